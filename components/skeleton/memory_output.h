// kiv::MemoryOutput: a growing memory file under a buffered output; reused
// block after block. The file is an unbuffered stdio cookie stream that
// appends to `bytes_`, so that the size written is known without asking the
// stream. One thread at a time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "common/runtime/io/file_output.h"

namespace kiv {

class MemoryOutput {
 public:
  MemoryOutput();
  ~MemoryOutput();
  MemoryOutput(const MemoryOutput&) = delete;
  MemoryOutput& operator=(const MemoryOutput&) = delete;

  IFileOutput& output() { return *output_; }
  // Bytes written since the last Rewind.
  uint64_t Size() const { return bytes_.size() + output_->GetBufferedSize(); }
  // Everything written since the last Rewind; valid until the next write.
  std::string_view Bytes();
  void Rewind();

 private:
  static ssize_t append(void* cookie, const char* data, size_t n);

  std::string bytes_;
  FILE* file_ = nullptr;
  std::unique_ptr<IFileOutput> output_;
};

}  // namespace kiv
