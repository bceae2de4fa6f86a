// Helpers of the record I/O tests and fuzz targets: deterministic sample
// bytes, a boot of the runtime, and the bytes that writes through a buffered
// output put out. Tests only; one thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/runtime/boot.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/logger.h"

namespace kiv::testing {

// n bytes of every value, with a line feed about every 60 bytes.
inline std::string SampleBytes(size_t n, uint32_t seed = 1) {
  std::string s(n, '\0');
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    const unsigned char b = static_cast<unsigned char>(x >> 16);
    s[i] = b % 61 == 0 ? '\n' : static_cast<char>(b);
  }
  return s;
}

// Boots once so that log lines and options exist.
inline void BootOnce() {
  if (g_Logger == nullptr) Boot("runtime_io_test");
}

// Runs `write` against a buffered output over a memory stream and returns
// the bytes that reached the stream.
template <typename Fn>
std::string Written(Fn write) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  {
    BufferedFileOutput out(f, false);
    write(out);
  }
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

}  // namespace kiv::testing
