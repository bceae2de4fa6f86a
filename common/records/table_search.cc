/*
 * Finds the records that match a key value by searching a sorted table through comparators that
 * compare the value with the key of a given record. Every search takes the candidates as a
 * half-open range [first, last) and narrows it in place, so the outcome of one key can be the
 * input for the next; an empty range means no match. EqualRange keeps all equal records, while the
 * others end with at most one. SelectSearchRange picks the range search whose template arguments
 * encode inclusive or exclusive bounds.
 */
#include "common/records/table_search.h"

namespace kiv {

namespace {
// Results describe the value relative to the record: kLess means the value sorts before it, so the
// search goes left.
constexpr CompareResult kLess = CompareResult::Less;
constexpr CompareResult kGreater = CompareResult::Greater;
using Eq = std::equal_to<CompareResult>;
using Ne = std::not_equal_to<CompareResult>;
}  // namespace

// Halves the range until it hits an equal record, then searches outward for both ends of the run.
// For 20 in 10, 20, 20, 20, 30 the probe hits index 2, the upper search ends at 4 and the lower at
// 1, giving [1, 4).
void EqualRange(const void* value, unsigned long size, const KeyComparator& comparator,
                unsigned long& first, unsigned long& last) {
  unsigned long n = last - first;
  for (;;) {
    if (n == 0) {
      // No match leaves 0, 0, which a later key's search also sees as empty.
      first = last = 0;
      return;
    }
    const unsigned long half = n / 2;
    const unsigned long mid = first + half;
    const CompareResult r = comparator(value, size, mid);
    if (r == kGreater) {
      first = mid + 1;
      n -= half + 1;
    } else if (r == kLess) {
      // Only n shrinks here; last keeps the caller's value. The upper search below may thus cover
      // records already known to be greater, which sorting makes harmless.
      n = half;
    } else {
      // Upper bound over (mid, last), lower bound over [first, mid).
      unsigned long lo = mid + 1;
      for (unsigned long k = last - lo; k > 0;) {
        const unsigned long h = k / 2;
        if (comparator(value, size, lo + h) != kLess) {
          lo += h + 1;
          k -= h + 1;
        } else {
          k = h;
        }
      }
      last = lo;
      for (unsigned long k = half; k > 0;) {
        const unsigned long h = k / 2;
        if (comparator(value, size, first + h) == kGreater) {
          first += h + 1;
          k -= h + 1;
        } else {
          k = h;
        }
      }
      return;
    }
  }
}

// Narrows to a single record: the first equal one, or with unique simply the one the probe hits.
// For 20 in 10, 20, 20, 20, 30 that is [1, 2) without unique and [2, 3) with it. Without a match,
// first meets last.
void BinarySearch(const void* value, unsigned long size, const KeyComparator& comparator,
                  bool unique, unsigned long& first, unsigned long& last) {
  while (first < last) {
    // Written this way because first + last could overflow.
    unsigned long mid = first + (last - first) / 2;
    const CompareResult r = comparator(value, size, mid);
    if (r == kLess) {
      last = mid;
    } else if (r == kGreater) {
      first = mid + 1;
    } else {
      // The first equal record: a lower bound over [first, mid) finds what
      // stepping back one record at a time would.
      if (!unique) {
        for (unsigned long k = mid - first; k > 0;) {
          const unsigned long h = k / 2;
          if (comparator(value, size, first + h) == kGreater) {
            first += h + 1;
            k -= h + 1;
          } else {
            k = h;
          }
        }
        mid = first;
      }
      first = mid;
      last = mid + 1;
      return;
    }
  }
}

// P1 with V1 is true when the value falls short of a record's lower bound; P2 with V2 is true when
// the upper bound admits it. Bisection cuts off the records starting too late, then a scan takes
// the first that admits the value. For 7 in 1-5, 3-9, 8-12, last becomes 2, record 0 fails and the
// result is [1, 2).
template <typename P1, CompareResult V1, typename P2, CompareResult V2>
void SearchRange(const void* value, unsigned long size, const KeyComparator& lower,
                 const KeyComparator& upper, unsigned long& first, unsigned long& last) {
  unsigned long lo = first;
  for (unsigned long k = last - first; k > 0;) {
    const unsigned long h = k / 2;
    const unsigned long m = lo + h;
    if (!P1()(lower(value, size, m), V1)) {
      lo = m + 1;
      k -= h + 1;
    } else {
      k = h;
    }
  }
  last = lo;
  // Scanned one by one because overlapping ranges need not have ascending upper bounds. If none
  // admits the value, first reaches last.
  for (; first < last; ++first) {
    if (P2()(upper(value, size, first), V2)) {
      last = first + 1;
      return;
    }
  }
}

// Here P2 has the opposite sense to SearchRange: true means the value lies past the upper bound.
// Bisecting on both bounds needs ranges that do not overlap. For 6 in 1-5, 8-12, 20-30 the probes
// go left at 1, then right at 0, leaving an empty range.
template <typename P1, CompareResult V1, typename P2, CompareResult V2>
void SearchRangeUnique(const void* value, unsigned long size, const KeyComparator& lower,
                       const KeyComparator& upper, unsigned long& first, unsigned long& last) {
  while (first < last) {
    const unsigned long mid = first + (last - first) / 2;
    if (P1()(lower(value, size, mid), V1)) {
      last = mid;
    } else if (!P2()(upper(value, size, mid), V2)) {
      first = mid;
      last = mid + 1;
      return;
    } else {
      first = mid + 1;
    }
  }
}

// For the lower bound, Eq with kLess rejects only smaller values (inclusive), while Ne with
// kGreater rejects an equal one too (exclusive).
template void SearchRange<Eq, kLess, Ne, kGreater>(const void*, unsigned long, const KeyComparator&,
                                                   const KeyComparator&, unsigned long&,
                                                   unsigned long&);
template void SearchRange<Ne, kGreater, Ne, kGreater>(const void*, unsigned long,
                                                      const KeyComparator&, const KeyComparator&,
                                                      unsigned long&, unsigned long&);
template void SearchRange<Eq, kLess, Eq, kLess>(const void*, unsigned long, const KeyComparator&,
                                                const KeyComparator&, unsigned long&,
                                                unsigned long&);
template void SearchRange<Ne, kGreater, Eq, kLess>(const void*, unsigned long, const KeyComparator&,
                                                   const KeyComparator&, unsigned long&,
                                                   unsigned long&);
// As the upper test rejects here, Eq with kGreater is the inclusive form and Ne with kLess the
// exclusive one.
template void SearchRangeUnique<Eq, kLess, Eq, kGreater>(const void*, unsigned long,
                                                         const KeyComparator&, const KeyComparator&,
                                                         unsigned long&, unsigned long&);
template void SearchRangeUnique<Ne, kGreater, Eq, kGreater>(const void*, unsigned long,
                                                            const KeyComparator&,
                                                            const KeyComparator&, unsigned long&,
                                                            unsigned long&);
template void SearchRangeUnique<Eq, kLess, Ne, kLess>(const void*, unsigned long,
                                                      const KeyComparator&, const KeyComparator&,
                                                      unsigned long&, unsigned long&);
template void SearchRangeUnique<Ne, kGreater, Ne, kLess>(const void*, unsigned long,
                                                         const KeyComparator&, const KeyComparator&,
                                                         unsigned long&, unsigned long&);

// The table order is tied to the index: 4 for unique, 2 for an exclusive upper bound, 1 for an
// exclusive lower one. Unique with an exclusive lower bound gives 5, the SearchRangeUnique with
// Ne, kGreater, Eq, kGreater.
SearchRangeFunction SelectSearchRange(bool unique, bool lowerExclusive, bool upperExclusive) {
  static constexpr SearchRangeFunction kInstances[8] = {
      &SearchRange<Eq, kLess, Ne, kGreater>,       &SearchRange<Ne, kGreater, Ne, kGreater>,
      &SearchRange<Eq, kLess, Eq, kLess>,          &SearchRange<Ne, kGreater, Eq, kLess>,
      &SearchRangeUnique<Eq, kLess, Eq, kGreater>, &SearchRangeUnique<Ne, kGreater, Eq, kGreater>,
      &SearchRangeUnique<Eq, kLess, Ne, kLess>,    &SearchRangeUnique<Ne, kGreater, Ne, kLess>,
  };
  return kInstances[(unique ? 4 : 0) + (upperExclusive ? 2 : 0) + (lowerExclusive ? 1 : 0)];
}

}  // namespace kiv
