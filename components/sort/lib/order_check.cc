#include "components/sort/lib/order_check.h"

#include <utility>

#include "common/records/memory_record.h"
#include "common/runtime/io/debug_dump.h"
#include "common/types/output_error.h"
#include "components/skeleton/record_failures.h"
#include "components/sort/lib/sort_log.h"

namespace kiv {

bool CheckSortOrder(const TypeTraitsCollection& fields,
                    const std::vector<TypeTraitsParser::Key>& keys, IFileInput& input,
                    IFileOutput& output, const OrderCheckSettings& settings,
                    unsigned long& records, IntervalStats* stats) {
  std::vector<uint64_t> keyIndices;
  KeysToIndices(fields, keys, keyIndices);
  MemoryRecord buffers[2];
  buffers[0].Init(fields);
  buffers[1].Init(fields);
  MemoryRecord* current = &buffers[0];
  MemoryRecord* previous = &buffers[1];
  const int compare = settings.ignoreCase ? 5 : 4;

  for (unsigned long recordNo = 1;; ++recordNo) {
    input.BeginRecordDebugDump();
    for (size_t i = 0; i < fields.size(); ++i) {
      const int status = current->ReadField(input, i, settings.textInput);
      if (status == 0) continue;
      if (status == 1 && i == 0) return true;
      ReportReadFailure(*fields[i], recordNo, settings.textInput);
      LogDebugDump(input, settings.debugFile);
      return false;
    }
    if (recordNo > 1) {
      for (const uint64_t k : keyIndices) {
        const void* pc;
        const void* pp;
        unsigned long sc, sp;
        current->GetField(k, pc, sc);
        previous->GetField(k, pp, sp);
        const CompareResult result = fields[k]->cachedFunctors[compare].Compare(pc, sc, pp, sp);
        if (result == CompareResult::Less) {
          g_Logger->Log(FAIL, "Input records aren't sorted according to key: '%s' (record no. %lu).",
                        fields[k]->GetFullName({}).c_str(), recordNo);
          return false;
        }
        if (result == CompareResult::Greater) break;
      }
    }
    if (settings.debug) FindAndLogOutputErrors(*current, OutputErrorContext(settings.textOutput));
    for (size_t i = 0; i < fields.size(); ++i)
      if (!CheckWrite(current->writeField(output, i, *fields[i], settings.textOutput),
                           *fields[i], output, records + 1, "standard output"))
        return false;
    ++records;
    if (stats != nullptr) stats->Tick();
    std::swap(current, previous);
  }
}

}  // namespace kiv
