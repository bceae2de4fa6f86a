#include "components/sort/lib/sort_log.h"

#include <cstdio>

#include "common/runtime/io/file_output.h"
#include "common/runtime/logger.h"
#include "common/runtime/string_helpers.h"
#include "common/types/type_traits.h"

namespace kiv {

bool ReportFieldReadFailure(const TypeTraits& field, unsigned long recordNo, bool text) {
  const std::string name = field.GetFullName({});
  if (text) {
    g_Logger->Log(FAIL, "Field reading failed: '%s' (record no. %lu), \"%s\" is not '%s'.",
                  name.c_str(), recordNo, Shorten(field.token).c_str(),
                  field.GetTypeDesc().c_str());
  } else {
    g_Logger->Log(FAIL, "Field reading failed: '%s' (record no. %lu).", name.c_str(), recordNo);
  }
  return false;
}

bool CheckFieldWrite(int result, const TypeTraits& field, const BufferedFileOutput& output,
                     unsigned long recordNo, std::string_view outputName) {
  if (result != 0) return true;
  FILE* file = output.GetFile();
  if (output.HasFailed() || (file != nullptr && std::ferror(file))) {
    const std::string name(outputName);
    g_Logger->Log(FAIL, "Output writing failed: '%s' (record no. %lu).", name.c_str(), recordNo);
    return false;
  }
  g_Logger->Log(FAIL, "Field writing failed: '%s' (record no. %lu), NULL in non-nullable field.",
                field.GetFullName({}).c_str(), recordNo);
  return false;
}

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
