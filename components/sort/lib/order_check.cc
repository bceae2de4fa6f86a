/*
 * Streams the input through two reused buffers, comparing each record only with the one before it,
 * which has already been written by then.
 */
#include "components/sort/lib/order_check.h"

#include <utility>

#include "common/records/memory_record.h"
#include "components/sort/lib/record_keys.h"

namespace kiv {

bool CheckSortOrder(const TypeTraitsCollection& fields,
                    const std::vector<TypeTraitsParser::Key>& keys, IFileInput& input,
                    IFileOutput& output, const OrderCheckSettings& settings, unsigned long& records,
                    IntervalStats* stats) {
  std::vector<uint64_t> keyIndices;
  KeysToIndices(fields, keys, keyIndices);
  MemoryRecord buffers[2];
  buffers[0].Init(fields);
  buffers[1].Init(fields);
  MemoryRecord* current = &buffers[0];
  MemoryRecord* previous = &buffers[1];

  for (unsigned long recordNo = 1;; ++recordNo) {
    const int status =
        ReadMemoryRecord(*current, input, settings.textInput, recordNo, settings.debugFile);
    // Status 1 is the end of input, so an empty input counts as sorted.
    if (status == 1) return true;
    if (status != 0) return false;
    uint64_t deciding = 0;
    // Record 1 has no predecessor. Equal keys pass: ascending keys 3, 5, 5, 4 fail at record 4,
    // with three written.
    if (recordNo > 1 && CompareRecordKeys(fields, keyIndices, *current, *previous,
                                          settings.ignoreCase, deciding) == CompareResult::Less)
      return ReportUnsortedRecord(*fields[deciding], recordNo);
    if (!WriteMemoryRecord(*current, output, settings.textOutput, settings.debug, records + 1))
      return false;
    ++records;
    if (stats != nullptr) stats->Tick();
    // Swaps pointers, not contents: the next read overwrites the older record.
    std::swap(current, previous);
  }
}

}  // namespace kiv
