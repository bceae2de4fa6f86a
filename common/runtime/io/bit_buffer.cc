/*
 * Packs bits into a heap block, lowest bit of each byte first, and in file mode moves whole bytes
 * to a spill file. Add writes into the block and, when it is full, spills it or doubles it.
 * SetFileStorage switches modes; switching off joins the spilled bytes and those in memory into
 * one block again. A failed write or read-back sets failed_, which stays set, and leaves the
 * counts as they were.
 */
#include <algorithm>
#include <cstring>

#include "common/runtime/io/buffer.h"
#include "common/runtime/io/spill_file.h"

namespace kiv {
namespace {

// Rounds up: 13 bits need 2 bytes.
uint64_t bytesFor(uint64_t bits) { return (bits + 7) / 8; }

}  // namespace

BitBuffer::BitBuffer(const std::string& spillFileName)
    : initialCapacity_(kInitialCapacity),
      capacity_(kInitialCapacity),
      used_(0),
      memory_(new unsigned char[kInitialCapacity / 8]),
      external_(false),
      name_(spillFileName) {}

BitBuffer::BitBuffer(void* memory, size_t nBytes)
    : initialCapacity_(nBytes * 8),
      capacity_(nBytes * 8),
      used_(nBytes * 8),
      memory_(static_cast<unsigned char*>(memory)),
      external_(true) {}

BitBuffer::~BitBuffer() {
  if (file_ != nullptr) internal::RemoveSpillFile(file_, name_);
  if (!external_) delete[] memory_;
}

void BitBuffer::Add(bool bit) {
  // A failed spill falls through to growth, so the new bit still finds room. The minimum of 64
  // matters for an empty view, whose capacity of 0 would stay 0 when doubled.
  if (used_ == capacity_ && !(fileStorage_ && flushToFile())) {
    const uint64_t capacity = std::max<uint64_t>(2 * capacity_, 64);
    unsigned char* memory = new unsigned char[capacity / 8];
    if (used_ != 0) std::memcpy(memory, memory_, bytesFor(used_));
    if (!external_) delete[] memory_;
    memory_ = memory;
    capacity_ = capacity;
    external_ = false;
  }
  unsigned char& byte = memory_[used_ >> 3];
  const unsigned char mask = static_cast<unsigned char>(1u << (used_ & 7));
  // Zero bits must be written too, because the block is neither cleared on allocation nor after a
  // spill.
  byte = bit ? (byte | mask) : (byte & ~mask);
  ++used_;
}

// Writes the whole bytes held in memory; a partial last byte stays in memory
// (moved to the front) so that no padding enters the logical content.
bool BitBuffer::flushToFile() {
  if (file_ == nullptr) return false;
  const uint64_t whole = used_ / 8;
  if (!internal::WriteSpill(file_, spilled_, memory_, whole)) {
    failed_ = true;
    return false;
  }
  spilled_ += whole;
  // With 13 bits held, byte 0 goes to the file, byte 1 moves to the front and used_ becomes 5.
  if (used_ % 8 != 0) memory_[0] = memory_[whole];
  used_ %= 8;
  return true;
}

bool BitBuffer::SetFileStorage(bool on) {
  if (on == fileStorage_) return true;
  if (on) {
    if (name_.empty() || external_) return false;
    if (!internal::OpenSpillFile(file_, name_)) return false;
    if (!flushToFile()) return false;
    fileStorage_ = true;
    if (capacity_ != initialCapacity_) {
      unsigned char* memory = new unsigned char[initialCapacity_ / 8];
      // After the flush fewer than 8 bits remain, so the first byte is all there is to carry over.
      memory[0] = memory_[0];
      delete[] memory_;
      memory_ = memory;
      capacity_ = initialCapacity_;
    }
    return true;
  }
  if (file_ == nullptr) {
    fileStorage_ = false;
    return false;
  }
  const uint64_t inMemory = bytesFor(used_);
  const uint64_t totalBits = spilled_ * 8 + used_;
  unsigned char* memory = memory_;
  // Spilled data is whole bytes, so the bits in memory can follow at byte spilled_ without
  // shifting. For 600013 bits in all, the new block has 75002 bytes.
  if (capacity_ < totalBits) {
    const uint64_t capacity = std::max<uint64_t>(bytesFor(totalBits), 1) * 8;
    memory = new unsigned char[capacity / 8];
    if (inMemory != 0) std::memcpy(memory + spilled_, memory_, inMemory);
    if (!internal::ReadSpill(file_, 0, memory, spilled_)) {
      delete[] memory;
      failed_ = true;
      return false;
    }
    delete[] memory_;
    memory_ = memory;
    capacity_ = capacity;
  } else {
    // The bytes in memory move up before the read fills the front, which would otherwise overwrite
    // them; a failed read moves them back.
    if (inMemory != 0) std::memmove(memory_ + spilled_, memory_, inMemory);
    if (!internal::ReadSpill(file_, 0, memory_, spilled_)) {
      if (inMemory != 0) std::memmove(memory_, memory_ + spilled_, inMemory);
      failed_ = true;
      return false;
    }
  }
  used_ = totalBits;
  spilled_ = 0;
  fileStorage_ = false;
  return true;
}

}  // namespace kiv
