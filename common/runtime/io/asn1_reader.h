// BER primitives over a record input that the caller owns: identifiers and
// lengths. Contents are read by the field types through Read/ReadContent.
// The status is that of the input's reads (0 read, 1 end of input before the
// item, 2 error); a length longer than the input can still hold is status 2.
// One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/runtime/io/data_input.h"
#include "common/runtime/io/memory_input.h"
#include "common/runtime/io/non_copyable.h"

namespace kiv {

struct Asn1Identifier {
  uint8_t tagClass = 0;  // 0 universal, 1 application, 2 context-specific, 3 private
  uint64_t tag = 0;
  bool constructed = false;
};

class Asn1Reader : private NonCopyable {
 public:
  static constexpr uint64_t kNoLimit = UINT64_MAX;

  // endPosition: the input position after its last byte when known (e.g. the
  // length of a memory block); lengths are checked against it.
  explicit Asn1Reader(IDataInput& input, uint64_t endPosition = kNoLimit)
      : input_(input), end_(endPosition) {}
  // Over a memory block: lengths are checked against the block's end.
  explicit Asn1Reader(MemoryInput& input) : Asn1Reader(input, input.GetLength()) {}

  const int& ReadIdentifier(Asn1Identifier& id);
  // Definite length, or empty for the indefinite form.
  const int& ReadLength(std::optional<unsigned long>& length);
  // n content bytes into dst.
  const int& Read(void* dst, size_t n);
  // n content bytes into out (cleared first), read in bounded chunks so that
  // memory grows only with bytes that actually arrive.
  const int& ReadContent(std::string& out, unsigned long n);

  const int& GetStatus() const { return status_; }
  uint64_t GetPosition() const { return input_.GetPosition(); }
  // Bytes the input can still hold, or kNoLimit when unknown.
  uint64_t Remaining() const;
  IDataInput& GetInput() const { return input_; }

  // Narrows the end to `end` (where a definite-length element's contents
  // end) for the reads inside it, never widening it; returns the end to give
  // back to RestoreEnd when the element is done.
  uint64_t NarrowEnd(uint64_t end) {
    const uint64_t previous = end_;
    if (end < end_) end_ = end;
    return previous;
  }
  void RestoreEnd(uint64_t end) { end_ = end; }

  // End-of-contents flag: set by a CHOICE struct that met "00 00", consumed
  // by the enclosing vector.
  bool GetEndOfContents() const { return endOfContents_; }
  void SetEndOfContents(bool on) { endOfContents_ = on; }

 private:
  const int& readByte(unsigned char& b);

  IDataInput& input_;
  uint64_t end_;
  int status_ = 0;
  bool endOfContents_ = false;
};

}  // namespace kiv
