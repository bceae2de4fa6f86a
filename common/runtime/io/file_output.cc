/*
 * Gathers small writes in a heap block and passes them to stdio in larger pieces. Any short fwrite
 * sets a flag that nothing clears, so Finish still returns false when an early block was lost and
 * later ones went through.
 */
#include "common/runtime/io/file_output.h"

namespace kiv {

BufferedFileOutput::BufferedFileOutput(FILE* file, bool unbuffered)
    : file_(file), unbuffered_(unbuffered), buffer_(unbuffered ? nullptr : new char[kBufferSize]) {}

BufferedFileOutput::~BufferedFileOutput() {
  if (used_ != 0) flush();
  delete[] buffer_;
}

bool BufferedFileOutput::writeThrough(const void* data, size_t n) {
  const bool ok = file_ != nullptr && std::fwrite(data, 1, n, file_) == n;
  if (!ok) failed_ = true;
  return ok;
}

bool BufferedFileOutput::Write(const void* data, size_t n) {
  if (unbuffered_) return writeThrough(data, n);
  if (n < kBufferSize) {
    if (used_ + n > kBufferSize && !flush()) return false;
    std::memcpy(buffer_ + used_, data, n);
    used_ += n;
    return true;
  }
  // Pending bytes go out first, or this block would overtake them in the file.
  if (used_ != 0 && !flush()) return false;
  return writeThrough(data, n);
}

bool BufferedFileOutput::flush() {
  if (unbuffered_) return true;
  const size_t n = used_;
  // Emptied before the write, so a block that fails is dropped and not sent again.
  used_ = 0;
  return writeThrough(buffer_, n);
}

bool BufferedFileOutput::Finish() {
  bool ok = flush();
  if (file_ != nullptr) {
    if (std::fflush(file_) != 0 || std::ferror(file_)) ok = false;
  }
  if (!ok) failed_ = true;
  return !failed_;
}

IFileOutput::~IFileOutput() = default;

std::unique_ptr<IFileOutput> IFileOutput::Create(FILE* file, bool unbuffered) {
  return std::make_unique<IFileOutput>(file, unbuffered);
}

}  // namespace kiv
