// Whole records of the keyed components held as kiv::MemoryRecord: their
// read and checked write (memory_record_io.h) and their three-way comparison
// over key fields (the order check of kiv_sort, the merge, the removal of
// duplicates and the group change of sort-in-group).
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
#include "components/skeleton/memory_record_io.h"
#include "components/skeleton/record_failures.h"

namespace kiv {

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

}  // namespace kiv
