/*
 * Writes and reads Parquet's mix of repeated and bit-packed runs. A varint header opens each run:
 * its lowest bit tells the two kinds apart, the rest counts values or groups of eight.
 * EncodeBitRuns makes one run for a whole bit string. Next takes values from the current run and
 * calls nextRun when that is used up; after a failure it keeps returning false.
 */
#include "formats/parquet_encoding.h"

#include <algorithm>

namespace kiv::parquet {

namespace {

void PutVarint(uint64_t v, std::string& out) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

}  // namespace

void EncodeBitRuns(const std::string& bits, uint32_t count, uint32_t ones, std::string& out) {
  if (count == 0) return;
  if (ones == 0 || ones == count) {
    PutVarint(static_cast<uint64_t>(count) << 1, out);
    out.push_back(ones == 0 ? 0 : 1);
    return;
  }
  const uint64_t groups = (count + 7) / 8;
  PutVarint((groups << 1) | 1, out);
  out.append(bits, 0, groups);
}

bool HybridDecoder::nextRun() {
  uint64_t header = 0;
  for (int shift = 0;; shift += 7) {
    // Six header bytes at most give 42 bits, so groups * width_ below stays far from overflowing.
    if (p_ == end_ || shift > 35) {
      ok_ = false;
      return false;
    }
    const uint8_t b = *p_++;
    header |= static_cast<uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) break;
  }
  if (header & 1) {
    // Bit-packed: groups of 8 values, width_ bytes per group.
    const uint64_t groups = header >> 1;
    const uint64_t bytes = groups * static_cast<uint64_t>(width_);
    if (groups == 0 || bytes > static_cast<uint64_t>(end_ - p_)) {
      ok_ = false;
      return false;
    }
    packed_ = true;
    packedData_ = p_;
    packedIndex_ = 0;
    // This includes the padding of the last group, so callers have to stop at their own count.
    left_ = groups * 8;
    p_ += bytes;
    return true;
  }
  const uint64_t n = header >> 1;
  const int bytes = (width_ + 7) / 8;
  if (n == 0 || bytes > end_ - p_) {
    ok_ = false;
    return false;
  }
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(*p_++) << (8 * i);
  // A value wider than width_ is damage. Width 32 is left out because shifting by 32 is undefined.
  if (width_ < 32 && (v >> width_) != 0) {
    ok_ = false;
    return false;
  }
  packed_ = false;
  repeated_ = v;
  left_ = n;
  return true;
}

bool HybridDecoder::Next(uint32_t& value) {
  if (!ok_) return false;
  if (left_ == 0 && !nextRun()) return false;
  --left_;
  if (!packed_) {
    value = repeated_;
    return true;
  }
  // Value i of a packed run: width_ bits from bit i * width_, LSB first.
  const uint64_t bit = packedIndex_++ * static_cast<uint64_t>(width_);
  uint64_t v = 0;
  for (int got = 0; got < width_;) {
    const uint64_t at = bit + got;
    const int shift = static_cast<int>(at % 8);
    const int take = std::min(8 - shift, width_ - got);
    const uint64_t byte = packedData_[at / 8];
    v |= ((byte >> shift) & ((1u << take) - 1)) << got;
    got += take;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace kiv::parquet
