/*
 * Moves one record between a stream and a MemoryRecord, field by field in definition order, and
 * stops at the first field that fails. Reading folds the field statuses into one record status,
 * while writing leaves the verdict on each field to CheckWrite.
 */
#include "components/skeleton/memory_record_io.h"

#include "common/records/output_error.h"
#include "common/runtime/io/debug_dump.h"
#include "common/runtime/logger.h"
#include "common/types/text/text_drops.h"
#include "components/skeleton/record_failures.h"

namespace kiv {

int ReadMemoryRecord(MemoryRecord& record, IDataInput& input, bool text, unsigned long recordNo,
                     const std::string& debugFile, unsigned long inputNo) {
  const TypeTraitsCollection& fields = *record.definition;
  input.BeginRecordDebugDump();
  for (size_t i = 0; i < fields.size(); ++i) {
    const int status = record.ReadField(input, i, text);
    if (status == 0) {
      ReportDroppedTextOf(*fields[i], recordNo, inputNo);
      continue;
    }
    // Status 1 at field 0 is the clean end between records. The same status at field 1 means a
    // record cut short, so it falls through to the failure report and returns 2.
    if (status == 1 && i == 0) return 1;
    ReportReadFailure(*fields[i], recordNo, text, inputNo);
    LogDebugDump(input, debugFile);
    return 2;
  }
  return 0;
}

bool WriteMemoryRecord(const MemoryRecord& record, IFileOutput& output, bool text, bool debug,
                       unsigned long recordNo, std::string_view outputName) {
  const TypeTraitsCollection& fields = *record.definition;
  if (debug) FindAndLogOutputErrors(record, OutputErrorContext(text));
  // Fields before the failed one have already gone to the output.
  for (size_t i = 0; i < fields.size(); ++i)
    if (!CheckWrite(record.writeField(output, i, *fields[i], text), *fields[i], output, recordNo,
                    outputName))
      return false;
  return true;
}

}  // namespace kiv
