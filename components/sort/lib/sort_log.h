// FAIL lines of the sort code's temporary files. Each function logs exactly
// one line and returns false, so callers can end with `return Report...(...)`.
// Stateless.
#pragma once

#include <string>

namespace kiv {

bool ReportTemporaryFileCreateFailure(const std::string& path);
bool ReportTemporaryFileWriteFailure(const std::string& path);
bool ReportTemporaryFileReadFailure(const std::string& path);

}  // namespace kiv
