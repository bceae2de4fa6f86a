#include "components/skeleton/bulk_formats.h"

#include "common/runtime/logger.h"

namespace kiv {

bool CheckWritable(const TypeTraitsCollection& fields, FormatWritable writable,
                   unsigned long recordNo) {
  for (const auto& field : fields) {
    if (!((*field).*writable)()) {
      g_Logger->Log(FAIL, "Field writing failed: '%s' (record no. %lu), value out of range.",
                    field->GetFullName({}).c_str(), recordNo);
      return false;
    }
  }
  return true;
}

}  // namespace kiv
