#include "components/skeleton/bulk_formats.h"

#include <cstdio>
#include <utility>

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

BulkFormatComponent::BulkFormatComponent(std::string programName, bool writer,
                                         FormatSupported supported)
    : Component(
          std::move(programName), writer ? ":d:x" : ":d:y",
          writer ? DATA_DEFINITION | TEXT_INPUT | ALLOW_MISSING_SEPARATOR | UNBUFFERED | DEBUG_FILE
                 : DATA_DEFINITION | TEXT_OUTPUT | UNBUFFERED),
      writer_(writer),
      supported_(supported) {}

bool BulkFormatComponent::CheckOptions() {
  return Component::CheckOptions() && CheckSupported(fields, supported_) &&
         (!writer_ || CheckMissingSeparatorOption());
}

std::unique_ptr<IFileInput> BulkFormatComponent::StartRun() {
  StartStats();
  StartProfiler();
  std::unique_ptr<IFileInput> input = CreateInput(stdin, false);
  CreateOutput();
  return input;
}

}  // namespace kiv
