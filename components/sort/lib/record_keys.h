// Whole records of the keyed components held as kiv::MemoryRecord: their
// read, their three-way comparison over key fields (the order check of kiv_sort, the
// merge, the removal of duplicates and the group change of sort-in-group),
// the FAIL line of a record out of order, and the checked write of a record.
// The records and the definition belong to the caller; the definition must be
// prepared with the key directions applied. Stateless; single-threaded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/records/memory_record.h"
#include "common/runtime/io/data_input.h"
#include "common/runtime/io/file_output.h"
#include "common/types/classes/type_traits.h"
#include "components/skeleton/record_failures.h"

namespace kiv {

// Reads one record into `record` (text or binary record stream), the record
// start marked for the debug dump: 0 read, 1 clean end (end of input at the
// first field), 2 read failure: FAIL line for recordNo (and inputNo, from 1,
// when not 0) and the debug dump written to debugFile.
int ReadMemoryRecord(MemoryRecord& record, IDataInput& input, bool text, unsigned long recordNo,
                     const std::string& debugFile, unsigned long inputNo = 0);

// Compares `left` with `right` key by key with each key field's cached
// three-way functor (ignoring case when asked); the first key that differs
// decides and its field index goes to `deciding`. Equal in every key: Equal.
inline CompareResult CompareRecordKeys(const TypeTraitsCollection& fields,
                                       const std::vector<uint64_t>& keyIndices,
                                       const MemoryRecord& left, const MemoryRecord& right,
                                       bool ignoreCase, uint64_t& deciding) {
  const int functor = ignoreCase ? 5 : 4;
  for (const uint64_t k : keyIndices) {
    const void* pl;
    const void* pr;
    unsigned long sl, sr;
    left.GetField(k, pl, sl);
    right.GetField(k, pr, sr);
    const CompareResult result = fields[k]->cachedFunctors[functor].Compare(pl, sl, pr, sr);
    if (result != CompareResult::Equal) {
      deciding = k;
      return result;
    }
  }
  return CompareResult::Equal;
}

// Writes every field of the record (Print for text, Write for binary), with
// `debug` after the output-error check. False after the FAIL line of the
// failed write, which names `outputName` and recordNo.
bool WriteMemoryRecord(const MemoryRecord& record, IFileOutput& output, bool text, bool debug,
                       unsigned long recordNo, std::string_view outputName = "standard output");

}  // namespace kiv
