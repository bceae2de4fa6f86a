/*
 * Puts the path into a fixed message per kind of failure and logs it at FAIL level through
 * g_Logger, which must point to a logger before a call.
 */
#include "components/sort/lib/sort_log.h"

#include "common/runtime/logger.h"

namespace kiv {

bool ReportTemporaryFileCreateFailure(const std::string& path) {
  g_Logger->Log(FAIL, "Can't open temporary file for writing: '%s'.", path.c_str());
  return false;
}

bool ReportTemporaryFileWriteFailure(const std::string& path) {
  g_Logger->Log(FAIL, "Can't write temporary file: '%s'.", path.c_str());
  return false;
}

bool ReportTemporaryFileReadFailure(const std::string& path) {
  g_Logger->Log(FAIL, "Can't read temporary file: '%s'.", path.c_str());
  return false;
}

}  // namespace kiv
