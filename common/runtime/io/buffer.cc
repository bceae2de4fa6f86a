/*
 * Appends bytes to one malloc block and, in file mode, writes the block out to a spill file
 * whenever an append does not fit. AddData goes through IncreaseSize, which alone decides between
 * spilling and growing. spilled_ is both the count of bytes in the file and the offset of the
 * block's first byte, so an offset handed out earlier stays valid across spills and switches.
 * Addresses do not: a later append, Reserve or storage switch may move or reuse the block.
 */
#include "common/runtime/io/buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/runtime/io/spill_file.h"

namespace kiv {

namespace {

// The bytes live in malloc memory so that growing a large buffer can remap
// its pages (realloc) instead of copying them into fresh ones.
char* allocate(size_t n) {
  // malloc(0) may return null, which would be mistaken for lack of memory.
  void* p = std::malloc(n != 0 ? n : 1);
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<char*>(p);
}

// Large buffers are read in random order (a sort's output gathers its
// records from them): huge pages spare most of the address translations.
void adviseHugePages(char* memory, size_t n) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (n < 2 * kHuge) return;
  // Rounds the start up and the end down to 2 MiB boundaries, so the advice stays inside the
  // block: one from 1 to 6 MiB is advised from 2 to 6.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(memory) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + n) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

char* reallocate(char* memory, size_t n) {
  // When realloc fails the old block is still valid, and the throw leaves the caller's pointer to
  // it unchanged.
  void* p = std::realloc(memory, n != 0 ? n : 1);
  if (p == nullptr) throw std::bad_alloc();
  adviseHugePages(static_cast<char*>(p), n);
  return static_cast<char*>(p);
}

}  // namespace

Buffer::Buffer(const std::string& spillFileName)
    : initialCapacity_(kInitialCapacity),
      capacity_(kInitialCapacity),
      used_(0),
      memory_(allocate(kInitialCapacity)),
      external_(false),
      name_(spillFileName) {}

Buffer::Buffer(void* memory, size_t n)
    : initialCapacity_(n),
      capacity_(n),
      used_(n),
      memory_(static_cast<char*>(memory)),
      external_(true) {}

Buffer::~Buffer() {
  if (file_ != nullptr) internal::RemoveSpillFile(file_, name_);
  if (!external_) std::free(memory_);
}

// The n bytes returned are contiguous and uninitialized; the caller fills them before the next
// call that may move the block.
std::pair<uint64_t, char*> Buffer::IncreaseSize(size_t n) {
  if (used_ + n > capacity_) {
    if (fileStorage_ && flushToFile()) {
      // The flush has emptied the block, so it can be replaced without copying. With 65536 bytes
      // of capacity, an append of 100000 gets a block of exactly 100000.
      if (n > capacity_) {
        std::free(memory_);
        // Cleared first so that the destructor does not free the old block again if allocate
        // throws.
        memory_ = nullptr;
        memory_ = allocate(n);
        capacity_ = n;
      }
    } else {
      // Memory mode, or a spill write failed: keep every byte in memory.
      const uint64_t capacity = std::max<uint64_t>(2 * capacity_, used_ + n);
      // Caller memory cannot be passed to realloc, so its bytes are copied into an owned block and
      // the original is left alone.
      if (external_) {
        char* memory = allocate(capacity);
        if (used_ != 0) std::memcpy(memory, memory_, used_);
        memory_ = memory;
      } else {
        memory_ = reallocate(memory_, capacity);
      }
      capacity_ = capacity;
      external_ = false;
    }
  }
  const std::pair<uint64_t, char*> at(spilled_ + used_, memory_ + used_);
  used_ += n;
  return at;
}

void Buffer::Reserve(size_t n) {
  // n counts the bytes already held. In file mode the block is left as it is, since a full one is
  // spilled rather than grown.
  if (n <= capacity_ || fileStorage_ || external_) return;
  memory_ = reallocate(memory_, n);
  capacity_ = n;
}

uint64_t Buffer::AddData(const void* data, size_t n) {
  // data must not point into this buffer, because making room can free or reuse the block before
  // the copy.
  const auto [offset, at] = IncreaseSize(n);
  if (n != 0) std::memcpy(at, data, n);
  return offset;
}

bool Buffer::flushToFile() {
  if (file_ == nullptr) return false;
  // On failure used_ and spilled_ keep their values, so a later flush writes the same bytes at the
  // same offset.
  if (!internal::WriteSpill(file_, spilled_, memory_, used_)) {
    failed_ = true;
    return false;
  }
  spilled_ += used_;
  used_ = 0;
  return true;
}

bool Buffer::SetFileStorage(bool on) {
  if (on == fileStorage_) return true;
  if (on) {
    if (name_.empty() || external_) return false;
    if (!internal::OpenSpillFile(file_, name_)) return false;
    // The mode changes only after this write succeeds; until then the buffer keeps working from
    // memory.
    if (!flushToFile()) return false;
    fileStorage_ = true;
    if (capacity_ != initialCapacity_) {
      std::free(memory_);
      memory_ = nullptr;
      memory_ = allocate(initialCapacity_);
      capacity_ = initialCapacity_;
    }
    return true;
  }
  if (file_ == nullptr) {
    fileStorage_ = false;
    return false;
  }
  // Read the spilled bytes back in front of the bytes still in memory.
  const uint64_t total = spilled_ + used_;
  char* memory = memory_;
  if (capacity_ < total) {
    memory = allocate(total);
    // The old block stays untouched until the read succeeds, so a failure only has to free the new
    // one.
    if (used_ != 0) std::memcpy(memory + spilled_, memory_, used_);
  } else if (used_ != 0) {
    std::memmove(memory + spilled_, memory_, used_);
  }
  if (!internal::ReadSpill(file_, 0, memory, spilled_)) {
    if (memory != memory_) {
      std::free(memory);
    } else if (used_ != 0) {
      // The read may have overwritten the front of the block, so the bytes in memory go back to
      // where used_ expects them.
      std::memmove(memory_, memory_ + spilled_, used_);
    }
    failed_ = true;
    return false;
  }
  if (memory != memory_) {
    std::free(memory_);
    memory_ = memory;
    capacity_ = total;
  }
  used_ = total;
  // The next flush starts at offset 0 again and rewrites the whole content instead of appending a
  // second copy.
  spilled_ = 0;
  fileStorage_ = false;
  return true;
}

}  // namespace kiv
