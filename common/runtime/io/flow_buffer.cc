/*
 * Keeps a sliding window of bytes in one array. Appends go after the live bytes, releases move
 * start_ forward, and space is regained by moving or reallocating only when an append does not
 * fit.
 */
#include "common/runtime/io/flow_buffer.h"

#include <algorithm>
#include <cstring>

namespace kiv {

FlowBuffer::FlowBuffer() : capacity_(kInitialCapacity), storage_(new char[kInitialCapacity]) {}

FlowBuffer::~FlowBuffer() { delete[] storage_; }

uint64_t FlowBuffer::IncreaseSize(size_t n) {
  if (start_ + length_ + n > capacity_) {
    const uint64_t needed = length_ + n;
    // With 20000 live bytes and 20000 more, the move happens only if start_ is at least 20000;
    // otherwise the array grows.
    if (start_ < needed / 2 || needed > capacity_) {
      const uint64_t capacity = std::max<uint64_t>(2 * capacity_, needed);
      char* storage = new char[capacity];
      if (length_ != 0) std::memcpy(storage, storage_ + start_, length_);
      delete[] storage_;
      storage_ = storage;
      capacity_ = capacity;
    } else if (length_ != 0) {
      std::memmove(storage_, storage_ + start_, length_);
    }
    // base_ absorbs start_, so offsets already handed out still resolve.
    base_ += start_;
    start_ = 0;
  }
  const uint64_t offset = base_ + start_ + length_;
  length_ += n;
  return offset;
}

uint64_t FlowBuffer::AddData(const void* data, size_t n) {
  const uint64_t offset = IncreaseSize(n);
  if (n != 0) std::memcpy(At(offset), data, n);
  return offset;
}

void FlowBuffer::DecreaseSize(size_t n) { length_ -= n; }

void FlowBuffer::Flush(size_t n) {
  if (n == length_) {
    base_ += start_ + n;
    start_ = 0;
    length_ = 0;
  } else {
    start_ += n;
    length_ -= n;
  }
}

}  // namespace kiv
