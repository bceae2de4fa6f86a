/*
 * Reads the identifier, length and content of ASN.1 elements from an input. Each reading method
 * stores its outcome in status_, 0 for success, and returns a reference to it, so a later call
 * changes what an earlier reference shows. Lengths are held against Remaining before content is
 * read.
 */
#include "common/runtime/io/asn1_reader.h"

#include <algorithm>

namespace kiv {
namespace {

constexpr size_t kContentChunk = 65536;

}  // namespace

const int& Asn1Reader::readByte(unsigned char& b) { return status_ = input_.Read(&b, 1); }

uint64_t Asn1Reader::Remaining() const {
  if (end_ == kNoLimit) return kNoLimit;
  const uint64_t at = input_.GetPosition();
  // A position past the end gives 0; the unsigned difference would wrap to a huge number.
  return end_ > at ? end_ - at : 0;
}

const int& Asn1Reader::ReadIdentifier(Asn1Identifier& id) {
  unsigned char b;
  if (readByte(b) != 0) return status_;
  id.tagClass = static_cast<uint8_t>(b >> 6);
  id.constructed = (b & 0x20) != 0;
  if (b == 0 && readByte(b) != 0) return status_;
  if ((b & 0x1F) != 0x1F) {
    id.tag = b & 0x1F;
    return status_ = 0;
  }
  id.tag = 0;
  unsigned char c;
  do {
    if (readByte(c) != 0) return status_;
    // Seven bits per byte, high bit set on all but the last: 0x81 0x00 gives 1 * 128 + 0 = 128.
    id.tag = id.tag * 128 + (c & 0x7F);
  } while ((c & 0x80) != 0);
  return status_ = 0;
}

const int& Asn1Reader::ReadLength(std::optional<unsigned long>& length) {
  unsigned char a;
  if (readByte(a) != 0) return status_;
  if (a < 0x80) {
    length = a;
  } else if (a == 0x80) {
    length.reset();
    return status_ = 0;
  } else {
    const unsigned count = a & 0x7F;
    uint64_t value = 0;
    bool lost = false;
    for (unsigned i = 0; i < count; ++i) {
      unsigned char c;
      if (readByte(c) != 0) return status_;
      // The next shift would push out a nonzero top byte. Leading zero bytes lose nothing, so they
      // may exceed eight.
      lost = lost || (value >> 56) != 0;
      value = (value << 8) | c;
    }
    length = value;
    // A length beyond 64 bits cannot be held by any input.
    if (lost) return status_ = 2;
  }
  // A length the input cannot still hold is damage, refused before anyone
  // allocates by it.
  if (*length > Remaining()) return status_ = 2;
  return status_ = 0;
}

const int& Asn1Reader::Read(void* dst, size_t n) { return status_ = input_.Read(dst, n); }

const int& Asn1Reader::ReadContent(std::string& out, unsigned long n) {
  out.clear();
  if (n > Remaining()) return status_ = 2;
  status_ = 0;
  while (out.size() < n) {
    const size_t have = out.size();
    // The buffer grows only as data arrives: 150000 bytes come as 65536, 65536 and 18928.
    const size_t piece = std::min<size_t>(kContentChunk, n - have);
    out.resize(have + piece);
    if (input_.Read(out.data() + have, piece) != 0) {
      status_ = input_.GetStatus();
      // Status 1 is kept only if the first piece fails; after that the content is cut short.
      if (status_ == 1 && have != 0) status_ = 2;
      out.resize(have);
      return status_;
    }
  }
  return status_;
}

}  // namespace kiv
