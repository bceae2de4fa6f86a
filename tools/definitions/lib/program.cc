/*
 * Fail logs a message and returns the failure status, WriteOut does likewise when standard output
 * rejects text, and ReadAll appends a stream to a string.
 */
#include "tools/definitions/lib/program.h"

#include "common/runtime/errors.h"
#include "common/runtime/logger.h"
#include "components/skeleton/record_failures.h"

namespace kiv {

int Fail(const std::string& message) {
  g_Logger->Log(FAIL, message);
  return kFailureStatus;
}

int WriteOut(const std::string& text) {
  // Flushing matters because buffered text can still fail after fwrite succeeds.
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
    return 0;
  ReportOutputFailure("standard output");
  return kFailureStatus;
}

std::optional<std::string> ReadAll(FILE* file, std::string& out) {
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) out.append(buffer, n);
  if (std::ferror(file)) return std::string("Can't read standard input.");
  return std::nullopt;
}

}  // namespace kiv
