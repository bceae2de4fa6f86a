// Internal: in the mapping kit only because a public header of the kit includes it.
// Searches over a key column sorted by one key field: they narrow a half-open
// range [first, last) of record indices, read on entry and overwritten with
// the result. The searched value is record-memory bytes and their size (a
// null pointer is NULL), always the left operand of the comparator. Nothing
// is sorted, checked, copied or allocated. Pure; reentrant over a shared
// column.
#pragma once

#include <functional>

#include "common/records/table_data_set.h"
#include "common/types/order/compare_functor.h"

namespace kiv {

// A key column with the key field's three-way compare functor: compares a
// searched value with record i. Both are referenced and must outlive it.
class KeyComparator {
 public:
  KeyComparator(const TableDataSet& column, const CompareFunctor& functor)
      : column_(column), functor_(functor) {}

  CompareResult operator()(const void* value, unsigned long size, unsigned long i) const {
    unsigned long recordSize = 0;
    const void* record = column_.GetRecord(i, recordSize);
    return functor_.Compare(value, size, record, recordSize);
  }

 private:
  const TableDataSet& column_;
  const CompareFunctor& functor_;
};

// All records equal to the value; [0, 0) when none.
void EqualRange(const void* value, unsigned long size, const KeyComparator& comparator,
                unsigned long& first, unsigned long& last);
// One record equal to the value: the first of the equal ones unless
// `unique`; without a match first = last at the point the search stopped.
void BinarySearch(const void* value, unsigned long size, const KeyComparator& comparator,
                  bool unique, unsigned long& first, unsigned long& last);

// Range searches over lower bounds (`lower`, the sort column) and upper
// bounds (`upper`). P1(r, V1) is true when the lower bound fails for the
// comparison result r; P2(r, V2) tells for SearchRange that the upper bound
// holds, for SearchRangeUnique that it fails. SearchRange leaves the first
// record whose interval contains the value; SearchRangeUnique (intervals
// that do not overlap) the one found by binary search. Without a match the
// range is empty.
template <typename P1, CompareResult V1, typename P2, CompareResult V2>
void SearchRange(const void* value, unsigned long size, const KeyComparator& lower,
                 const KeyComparator& upper, unsigned long& first, unsigned long& last);
template <typename P1, CompareResult V1, typename P2, CompareResult V2>
void SearchRangeUnique(const void* value, unsigned long size, const KeyComparator& lower,
                       const KeyComparator& upper, unsigned long& first, unsigned long& last);

using SearchRangeFunction = void (*)(const void* value, unsigned long size,
                                     const KeyComparator& lower, const KeyComparator& upper,
                                     unsigned long& first, unsigned long& last);
// One of the eight instances.
SearchRangeFunction SelectSearchRange(bool unique, bool lowerExclusive, bool upperExclusive);

}  // namespace kiv
