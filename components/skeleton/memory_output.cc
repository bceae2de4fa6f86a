/*
 * Collects what a buffered output writes in a string, by way of a stdio cookie stream. Data passes
 * from the output's buffer through append into bytes_, so Bytes and Rewind flush first.
 */
#include "components/skeleton/memory_output.h"

#include <new>

namespace kiv {

MemoryOutput::MemoryOutput() {
  const cookie_io_functions_t io{nullptr, &MemoryOutput::append, nullptr, nullptr};
  file_ = fopencookie(this, "w", io);
  if (file_ != nullptr) std::setvbuf(file_, nullptr, _IONBF, 0);
  output_ = IFileOutput::Create(file_, false);
}

MemoryOutput::~MemoryOutput() {
  // The output writes through file_, so it goes before the stream is closed.
  output_.reset();
  if (file_ != nullptr) std::fclose(file_);
}

ssize_t MemoryOutput::append(void* cookie, const char* data, size_t n) {
  try {
    static_cast<MemoryOutput*>(cookie)->bytes_.append(data, n);
  } catch (const std::bad_alloc&) {
    return -1;  // the write fails
  }
  return static_cast<ssize_t>(n);
}

std::string_view MemoryOutput::Bytes() {
  output_->flush();
  return bytes_;
}

void MemoryOutput::Rewind() {
  // Without this flush, bytes still buffered would turn up in the next block.
  output_->flush();
  bytes_.clear();
}

}  // namespace kiv
