/*
 * Gives record I/O one place to reach the process-wide options and logger. Either may still be
 * null: the record count is then 2 and log lines are dropped.
 */
#include "common/runtime/io/io_env.h"

#include <tuple>

#include "common/runtime/boot.h"
#include "common/runtime/logger.h"

namespace kiv::internal {
namespace {

void logLine(LogLevel level, const char* format, const std::string& arg) {
  if (g_Logger == nullptr) return;
  std::string text(format);
  const size_t at = text.find("%s");
  // Replaces the first %s; a format without one is logged unchanged and arg is lost.
  if (at != std::string::npos) text.replace(at, 2, arg);
  g_Logger->Log(level, text);
}

}  // namespace

unsigned long DebugFailRecordsNumber() {
  if (g_Options == nullptr) return 2;
  const unsigned long n = std::get<DEBUG_FAIL_RECORDS_NUMBER>(*g_Options);
  return n == 0 ? 1 : n;
}

void IoWarning(const char* format, const std::string& arg) { logLine(WARNING, format, arg); }
void IoDebug(const char* format, const std::string& arg) { logLine(DEBUG, format, arg); }
void IoFail(const char* format, const std::string& arg) { logLine(FAIL, format, arg); }

}  // namespace kiv::internal
