/*
 * Serves reads straight from a memory block by moving one offset, position. Reads and skips set
 * and return a status: 0 when done in full, 1 when nothing was left, 2 when the block ended
 * partway and the remainder was used up. The debug variant notes the offset at which a record
 * begins and returns the bytes from the oldest start it still holds up to the current position.
 */
#include "common/runtime/io/memory_input.h"

#include <cstring>

#include "common/runtime/io/io_env.h"

namespace kiv {

std::unique_ptr<IMemoryInput> IMemoryInput::Create(bool skipBom, const void* data, size_t length) {
  return std::make_unique<MemoryInput>(skipBom, data, length);
}

std::unique_ptr<IMemoryInput> IMemoryInput::CreateDebug(bool skipBom, const void* data, size_t length) {
  return std::make_unique<DebugMemoryInput>(skipBom, data, length,
                                            internal::DebugFailRecordsNumber());
}

MemoryInput::MemoryInput(bool skipBom, const void* data, size_t length)
    : IMemoryInput(skipBom), data_(static_cast<const char*>(data)), length_(length) {
  // The length is tested first so that the comparison cannot run past a shorter block. Offsets
  // still count from the block's first byte, mark included.
  if (skipBom && length_ > 2 && std::memcmp(data_, _BOM, 3) == 0) position = 3;
}

const int& MemoryInput::Read(void* dst, size_t n) {
  const size_t rest = length_ - position;
  // Tested before the end of the block, so a read of zero bytes succeeds even there.
  if (n == 0) return status = 0;
  if (rest == 0) return status = 1;
  if (rest < n) {
    std::memcpy(dst, data_ + position, rest);
    position = length_;
    return status = 2;
  }
  std::memcpy(dst, data_ + position, n);
  position += n;
  return status = 0;
}

const int& MemoryInput::ReadChar(char& c) {
  if (position == length_) return status = 1;
  c = data_[position++];
  return status = 0;
}

const int& MemoryInput::ReadUTF8Char(char* dst, size_t& length) {
  const size_t rest = length_ - position;
  length = 0;
  if (rest == 0) return status = 1;
  // The first byte alone gives the length; the bytes after it are copied unchecked.
  const size_t len = UTF8Length(static_cast<unsigned char>(data_[position]));
  if (rest < len) {
    std::memcpy(dst, data_ + position, rest);
    length = rest;
    position = length_;
    return status = 2;
  }
  std::memcpy(dst, data_ + position, len);
  length = len;
  position += len;
  return status = 0;
}

const int& MemoryInput::Skip(size_t n) {
  const size_t rest = length_ - position;
  if (n == 0) return status = 0;
  if (rest == 0) return status = 1;
  if (rest < n) {
    position = length_;
    return status = 2;
  }
  position += n;
  return status = 0;
}

int MemoryInput::Peek(char& c) {
  if (position == length_) return 1;
  c = data_[position];
  return 0;
}

// A count of 0 becomes 1, since otherwise the first record would pop from an empty deque.
DebugMemoryInput::DebugMemoryInput(bool skipBom, const void* data, size_t length, unsigned long n)
    : MemoryInput(skipBom, data, length), n_(n == 0 ? 1 : n) {}

void DebugMemoryInput::BeginRecordDebugDump() {
  // With n_ at 2 and starts 0 and 40 held, a record at 90 drops 0, and the dump then begins at 40.
  if (starts_.size() >= n_) starts_.pop_front();
  starts_.push_back(position);
}

std::string_view DebugMemoryInput::GetDebugDump() const {
  const uint64_t from = starts_.empty() ? 0 : starts_.front();
  return std::string_view(data_ + from, position - from);
}

}  // namespace kiv
