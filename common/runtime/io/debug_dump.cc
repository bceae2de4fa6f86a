/*
 * Picks the bytes to dump, from an input's kept window or a buffer's memory, and passes them to
 * one helper that replaces the file at the path.
 */
#include "common/runtime/io/debug_dump.h"

#include <cstdio>

#include "common/runtime/io/buffer.h"
#include "common/runtime/io/io_env.h"

namespace kiv {
namespace {

void writeDump(const char* data, size_t n, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    internal::IoDebug("Error creating debug dump file: '%s'.", path);
    return;
  }
  // With n of 0 the file is still created, and stays empty.
  if (n != 0) std::fwrite(data, 1, n, file);
  std::fclose(file);
}

}  // namespace

void LogDebugDump(const IInputDebugDump& input, const std::string& path) {
  const std::string_view dump = input.GetDebugDump();
  if (dump.data() == nullptr || path.empty()) return;
  writeDump(dump.data(), dump.size(), path);
}

void LogDebugDump(const Buffer& buffer, const std::string& path) {
  if (path.empty()) return;
  writeDump(buffer.GetData(), buffer.GetUsed(), path);
}

}  // namespace kiv
