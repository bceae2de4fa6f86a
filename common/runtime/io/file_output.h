// Binary record output over a stdio FILE that the caller owns: a 64 KiB write
// buffer (or straight fwrite when unbuffered). Text output is printed to
// GetFile() directly. The destructor flushes pending bytes but never closes
// the FILE and never fflushes it; call Finish() at the end of a run to learn
// whether every byte reached the system. No lock: one thread at a time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>

#include "common/runtime/io/non_copyable.h"

namespace kiv {

class BufferedFileOutput : private NonCopyable {
 public:
  static constexpr size_t kBufferSize = 65536;

  BufferedFileOutput(FILE* file, bool unbuffered);
  virtual ~BufferedFileOutput();

  // True when all n bytes were accepted (buffered or written). Blocks of
  // 64 KiB or more go straight to the FILE after the pending bytes.
  bool Write(const void* data, size_t n);

  // A 1-, 2-, 4-, 8-, 12- or 16-byte value in its memory byte order. False
  // (value dropped) when the flush that makes room for it fails.
  template <typename T>
  bool Put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8 ||
                  sizeof(T) == 12 || sizeof(T) == 16);
    if (unbuffered_) return writeThrough(&value, sizeof(T));
    if (used_ + sizeof(T) > kBufferSize && !flush()) return false;
    std::memcpy(buffer_ + used_, &value, sizeof(T));
    used_ += sizeof(T);
    return true;
  }

  // Writes the buffered bytes with one fwrite; the buffer is empty afterwards
  // whatever the outcome. True when every byte was written.
  bool flush();

  // End of a run: flush(), then fflush of the FILE. True when no write of
  // this output has failed since construction and the FILE reports no error.
  bool Finish();

  // Bytes that Write and Put take without a flush (0 when unbuffered). A
  // caller may put up to that many at Tail() and then Commit them.
  size_t Room() const { return unbuffered_ ? 0 : kBufferSize - used_; }
  char* Tail() { return buffer_ + used_; }
  void Commit(size_t n) { used_ += n; }
  // Drops the buffered bytes unwritten (an output reused as scratch memory).
  void Discard() { used_ = 0; }

  // A write of this output has failed since construction.
  bool HasFailed() const { return failed_; }
  FILE* GetFile() const { return file_; }
  bool IsUnbuffered() const { return unbuffered_; }
  size_t GetBufferedSize() const { return used_; }

 private:
  bool writeThrough(const void* data, size_t n);

  FILE* file_;
  bool unbuffered_;
  char* buffer_;
  size_t used_ = 0;
  bool failed_ = false;
};

class IFileOutput : public BufferedFileOutput {
 public:
  using BufferedFileOutput::BufferedFileOutput;
  ~IFileOutput() override;

  static std::unique_ptr<IFileOutput> Create(FILE* file, bool unbuffered);
};

}  // namespace kiv
