// kiv::FlowBuffer: a growable byte window addressed by absolute offsets
// (counted from the first byte ever appended). Bytes are appended at the end
// and released from the front; offsets stay valid while their bytes are live,
// pointers only until the next append. Owns its storage; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/runtime/io/non_copyable.h"

namespace kiv {

class FlowBuffer : public NonCopyable {
 public:
  static constexpr uint64_t kInitialCapacity = 65536;

  FlowBuffer();
  ~FlowBuffer();

  // Reserves n bytes at the end (content undefined); returns their absolute
  // offset. May move the storage.
  uint64_t IncreaseSize(size_t n);
  // Appends n bytes (nothing copied when n is 0); returns their absolute offset.
  uint64_t AddData(const void* data, size_t n);
  // Takes back the last n reserved bytes.
  void DecreaseSize(size_t n);
  // Releases the first n live bytes.
  void Flush(size_t n);

  // Live bytes: [Data(), Data() + Length()).
  char* Data() const { return storage_ + start_; }
  uint64_t Length() const { return length_; }
  uint64_t Capacity() const { return capacity_; }
  // Absolute offset of the first live byte and one past the last.
  uint64_t BeginOffset() const { return base_ + start_; }
  uint64_t EndOffset() const { return base_ + start_ + length_; }
  // Address of the live byte at an absolute offset.
  char* At(uint64_t offset) const { return storage_ + (offset - base_); }

 private:
  uint64_t capacity_;
  uint64_t base_ = 0;
  uint64_t start_ = 0;
  uint64_t length_ = 0;
  char* storage_;
};

}  // namespace kiv
