// Internal: in the mapping kit only because a public header of the kit includes it.
// The RLE / bit-packed hybrid encoding of Parquet (definition levels,
// dictionary indexes, RLE booleans), both ways.
//
// Contract: the decoder walks a byte range owned by the caller and never
// reads outside it; a damaged run fails it (`ok` false). Plain values, one
// thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kiv::parquet {

// Appends the hybrid encoding (bit width 1, no length prefix) of `count`
// bits held LSB first in `bits`: one RLE run when all are equal (`ones` of
// them are 1), else one bit-packed run.
void EncodeBitRuns(const std::string& bits, uint32_t count, uint32_t ones, std::string& out);

class HybridDecoder {
 public:
  HybridDecoder() = default;
  // Values of bitWidth bits (0 to 32) in [data, data + size).
  HybridDecoder(const uint8_t* data, size_t size, int bitWidth)
      : p_(data), end_(data + size), width_(bitWidth) {}

  bool ok() const { return ok_; }
  // The next value; false when the runs end or are damaged.
  bool Next(uint32_t& value);

 private:
  bool nextRun();

  const uint8_t* p_ = nullptr;
  const uint8_t* end_ = nullptr;
  int width_ = 0;
  bool ok_ = true;
  // Current run: repeated value, or bit-packed values at packed_.
  uint64_t left_ = 0;
  bool packed_ = false;
  uint32_t repeated_ = 0;
  const uint8_t* packedData_ = nullptr;
  uint64_t packedIndex_ = 0;
};

}  // namespace kiv::parquet
