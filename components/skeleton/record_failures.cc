/*
 * Turns a failed field read, field write, output write or key-order check into one FAIL log line
 * and leaves the stopping to the caller. ReportWriteFailure has to decide between two causes and
 * hands a broken output on to ReportOutputFailure. Field names are built here, after the failure,
 * so CheckWrite builds none for a field that passes.
 */
#include "components/skeleton/record_failures.h"

#include <cstdio>
#include <string>

#include "common/runtime/io/file_output.h"
#include "common/runtime/logger.h"
#include "common/runtime/string_helpers.h"
#include "common/types/classes/type_traits.h"

namespace kiv {

void ReportReadFailure(const TypeTraits& field, unsigned long recordNo, bool text,
                       unsigned long inputNo) {
  const std::string name = field.GetFullName({});
  // The piece carries its own leading space, so one format serves both cases: 2 gives "Field
  // (input no. 2) reading failed", 0 gives "Field reading failed".
  const std::string input = inputNo == 0 ? "" : " (input no. " + std::to_string(inputNo) + ")";
  if (text) {
    g_Logger->Log(FAIL, "Field%s reading failed: '%s' (record no. %lu), \"%s\" is not '%s'.",
                  input.c_str(), name.c_str(), recordNo, Shorten(field.token).c_str(),
                  field.GetTypeDesc().c_str());
  } else {
    g_Logger->Log(FAIL, "Field%s reading failed: '%s' (record no. %lu).", input.c_str(),
                  name.c_str(), recordNo);
  }
}

bool ReportWriteFailure(const TypeTraits& field, const BufferedFileOutput& output,
                        unsigned long recordNo, std::string_view outputName) {
  FILE* file = output.GetFile();
  // A zero result alone doesn't tell a full disk from a refused value, so the output is asked
  // first. Text prints go straight to the FILE, hence ferror besides HasFailed; the null test must
  // precede it.
  if (output.HasFailed() || (file != nullptr && std::ferror(file)))
    return ReportOutputFailure(outputName, recordNo);
  g_Logger->Log(FAIL, "Field writing failed: '%s' (record no. %lu), NULL in non-nullable field.",
                field.GetFullName({}).c_str(), recordNo);
  return false;
}

void ReportFieldWriteError(const TypeTraits& field, unsigned long recordNo,
                           const std::string& reason) {
  const std::string name = field.GetFullName({});
  if (reason.empty())
    g_Logger->Log(FAIL, "Field write error: '%s' (record no. %lu).", name.c_str(), recordNo);
  else
    g_Logger->Log(FAIL, "Field write error: '%s' (record no. %lu), %s.", name.c_str(), recordNo,
                  reason.c_str());
}

bool ReportOutputFailure(std::string_view outputName, unsigned long recordNo) {
  // The %s below needs a terminating NUL, which a string_view doesn't promise.
  const std::string name(outputName);
  g_Logger->Log(FAIL, "Output writing failed: '%s' (record no. %lu).", name.c_str(), recordNo);
  return false;
}

bool ReportOutputFailure(std::string_view outputName) {
  const std::string name(outputName);
  g_Logger->Log(FAIL, "Output writing failed: '%s'.", name.c_str());
  return false;
}

bool ReportUnsortedRecord(const TypeTraits& keyField, unsigned long recordNo) {
  g_Logger->Log(FAIL, "Input records aren't sorted according to key: '%s' (record no. %lu).",
                keyField.GetFullName({}).c_str(), recordNo);
  return false;
}

// Here inputNo precedes recordNo, the reverse of ReportReadFailure; both are unsigned long, so
// swapped arguments compile and log wrong numbers.
bool ReportUnsortedRecord(const TypeTraits& keyField, unsigned long inputNo,
                          unsigned long recordNo) {
  g_Logger->Log(FAIL,
                "Input records (input no. %lu) aren't sorted according to key: '%s' (record no. "
                "%lu).",
                inputNo, keyField.GetFullName({}).c_str(), recordNo);
  return false;
}

}  // namespace kiv
