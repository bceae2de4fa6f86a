// Internal to the record I/O files: the process-wide settings and the log
// lines they use, in one place.
#pragma once

#include <string>

namespace kiv::internal {

// Records kept for the debug dump (KIV_DEBUG_FAIL_RECORDS_NUMBER, at least 1).
unsigned long DebugFailRecordsNumber();

// One log line of the library's own levels with a message that has exactly
// one %s, filled with arg.
void IoWarning(const char* format, const std::string& arg);
void IoDebug(const char* format, const std::string& arg);
void IoFail(const char* format, const std::string& arg);

}  // namespace kiv::internal
