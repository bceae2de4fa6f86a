/*
 * Turns a failed object write into one FAIL line and false. Output failures go to the shared
 * report; the others name the field and the reason.
 */
#include "components/skeleton/object_write_failure.h"

#include <string>

#include "common/runtime/logger.h"
#include "components/skeleton/record_failures.h"

namespace kiv {

bool ReportObjectWriteFailure(const ObjectRecord& record, const ObjectWriteError& error,
                              unsigned long recordNo, std::string_view outputName) {
  if (error.kind == ObjectWriteError::OUTPUT) return ReportOutputFailure(outputName, recordNo);
  const std::string name = (*record.definition)[error.field]->GetFullName({});
  // Kinds other than OUTPUT and NULL_VALUE are logged as out of range, so a new kind needs its own
  // text here.
  g_Logger->Log(FAIL, "Field writing failed: '%s' (record no. %lu), %s.", name.c_str(), recordNo,
                error.kind == ObjectWriteError::NULL_VALUE ? "NULL in non-nullable field"
                                                           : "value out of range");
  return false;
}

}  // namespace kiv
