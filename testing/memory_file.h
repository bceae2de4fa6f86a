// A FILE* over a growing buffer, for tests and fuzz targets that need what
// the field types print or write. One thread; the buffer lives as long as
// the object.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kiv::testing {

class MemoryFile {
 public:
  MemoryFile() : file_(open_memstream(&data_, &size_)) {}
  ~MemoryFile() {
    std::fclose(file_);
    std::free(data_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  FILE* get() { return file_; }
  std::string str() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  FILE* file_;
};

}  // namespace kiv::testing
