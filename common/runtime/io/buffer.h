// Internal: in the mapping kit only because a public header of the kit includes it.
// Growable byte and bit buffers that can move their contents to a spill file.
// The logical content is the spilled bytes followed by the bytes in memory;
// absolute offsets count from its start and survive every switch between
// memory and file storage. An owning buffer owns its block and its spill file
// (created 0600, exclusively, removed by the destructor). A buffer built over
// caller memory is a read-only view: never grown, freed or spilled.
// No lock: one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "common/runtime/io/non_copyable.h"

namespace kiv {

class Buffer : private NonCopyable {
 public:
  static constexpr uint64_t kInitialCapacity = 65536;

  // Owning, 64 KiB, empty; an empty name never goes to file storage.
  explicit Buffer(const std::string& spillFileName);
  // Read-only view over n bytes of caller memory.
  Buffer(void* memory, size_t n);
  ~Buffer();

  // Reserves n bytes at the end: their absolute offset and their address.
  std::pair<uint64_t, char*> IncreaseSize(size_t n);
  // Grows the block in memory to hold n bytes in all, so that appends up to
  // them move nothing; the pages are touched only when written.
  void Reserve(size_t n);
  // Appends n bytes; their absolute offset.
  uint64_t AddData(const void* data, size_t n);
  // Drops the last n bytes held in memory.
  void DecreaseSize(size_t n) { used_ -= n; }
  // Empties the buffer (memory and spill) without freeing the block.
  void Clear() {
    used_ = 0;
    spilled_ = 0;
  }

  // Switches between memory and file storage. False: no spill file name or
  // the file cannot be created (FAIL logged), or a spill write or read-back
  // failed; the content is then still held where it was.
  bool SetFileStorage(bool on);
  // Writes the bytes in memory to the spill file at their logical offset.
  // False when the write fails (the bytes stay in memory).
  bool flushToFile();

  char* GetData() const { return memory_; }
  uint64_t GetUsed() const { return used_; }
  uint64_t GetSpilled() const { return spilled_; }
  uint64_t GetSize() const { return spilled_ + used_; }
  uint64_t GetCapacity() const { return capacity_; }
  bool IsFileStorage() const { return fileStorage_; }
  // A spill write or read-back has failed since construction.
  bool HasFailed() const { return failed_; }
  const std::string& GetSpillFileName() const { return name_; }

 private:
  uint64_t initialCapacity_;
  uint64_t capacity_;
  uint64_t used_;
  uint64_t spilled_ = 0;
  char* memory_;
  bool external_;
  std::string name_;
  bool fileStorage_ = false;
  FILE* file_ = nullptr;
  bool failed_ = false;
};

// Bit i of the memory block is bit i % 8 of byte i / 8. Sizes in bits except
// the spilled count, which is in bytes (only whole bytes are spilled; a
// partial last byte stays in memory).
class BitBuffer : private NonCopyable {
 public:
  static constexpr uint64_t kInitialCapacity = 65536 * 8;

  explicit BitBuffer(const std::string& spillFileName);
  // Read-only view over nBytes of caller memory.
  BitBuffer(void* memory, size_t nBytes);
  ~BitBuffer();

  void Add(bool bit);
  // Bit i of the memory block; i below GetUsed().
  bool Get(size_t i) const {
    return (static_cast<const unsigned char*>(memory_)[i >> 3] >> (i & 7)) & 1;
  }

  bool SetFileStorage(bool on);
  bool flushToFile();

  unsigned char* GetData() const { return memory_; }
  uint64_t GetUsed() const { return used_; }                 // bits in memory
  uint64_t GetSpilled() const { return spilled_; }           // bytes in the file
  uint64_t GetSize() const { return spilled_ * 8 + used_; }  // logical bits
  uint64_t GetCapacity() const { return capacity_; }         // bits
  bool IsFileStorage() const { return fileStorage_; }
  bool HasFailed() const { return failed_; }
  const std::string& GetSpillFileName() const { return name_; }

 private:
  uint64_t initialCapacity_;
  uint64_t capacity_;
  uint64_t used_;
  uint64_t spilled_ = 0;
  unsigned char* memory_;
  bool external_;
  std::string name_;
  bool fileStorage_ = false;
  FILE* file_ = nullptr;
  bool failed_ = false;
};

}  // namespace kiv
