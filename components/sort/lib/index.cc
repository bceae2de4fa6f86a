/*
 * Orders records by sorting their numbers rather than the records themselves, then writes the
 * records in that order. Each key level sorts ranges of positions and hands the runs of alike keys
 * to the next level, so later keys are compared only where earlier ones tie. The numbers are
 * shared by all steps and are implied by position, stored in 32 bits, or stored in 64 bits.
 * Sorting needs the current key column in memory. Output then reads the columns directly, or goes
 * through one temporary file per column in sorted order, so that the columns need not be in memory
 * together.
 */
#include "components/sort/lib/index.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>

#include "common/records/memory_record.h"
#include "common/records/output_error.h"
#include "common/types/fastpaths/record_printer.h"
#include "components/skeleton/record_failures.h"
#include "components/sort/lib/key_prefix.h"
#include "components/sort/lib/output_blocks.h"
#include "components/sort/lib/parallel.h"
#include "components/sort/lib/record_keys.h"
#include "components/sort/lib/sort_log.h"
#include "components/sort/lib/sorted_files.h"

namespace kiv {
namespace {

// The values of a streaming data set in the form the sort reads them.
struct FlowView {
  const FlowDataSet* set;

  // Has the same shape as ColumnView::Get, so that KeyOrder works on either. The values need no
  // widening, which leaves the last argument unused.
  const void* Get(uint64_t i, uint64_t& size, WideValue&) const {
    unsigned long n = 0;
    const void* p = set->GetRecord(i, n);
    size = n;
    return p;
  }
};

// Ranges at least this long are sorted by all threads together; shorter
// ones are shared out among the threads.
constexpr uint64_t kParallelLength = uint64_t(1) << 14;
// Samples per slice that choose the cuts of the parallel merge.
constexpr uint64_t kSamples = 64;
// Sorted positions per block of the parallel writers.
constexpr uint64_t kBlockLength = 4096;
// Positions ahead whose values the writers load into the cache.
constexpr uint64_t kPrefetchDistance = 16;
// Bytes of merged entries after which the merge gives their pages back.
constexpr uint64_t kReleaseBytes = uint64_t(64) << 10;

// Marks the text end of a record left to the general path.
constexpr size_t kGeneralText = size_t(1) << 63;
// The longest value text assumed for an output whose stream has no buffer
// yet: the records written through their fields before it has one show
// whether its buffer takes them.
constexpr size_t kAssumedLongest = 4095;

// The result limits the value texts that PrintBlock formats. It can be an assumption, so the
// consumer compares it with the stream's real buffer again before it writes a run.
size_t TextLongest(const IFileOutput& output) {
  size_t longest;
  return TextRecordPrinter::Writable(output.GetFile(), longest) ? longest : kAssumedLongest;
}

// Prints the records of a block formatted in the binary record stream as
// text, into block.buffers (one per target), their text ends into
// block.numbers.
void PrintBlock(const TextRecordPrinter& printer, size_t longest, OutputBlocks::Block& block) {
  // Past this, a record's text is left to the general path.
  constexpr size_t kMostText = size_t(64) << 20;
  block.buffers.resize(2);
  block.numbers.clear();
  const std::string_view bytes[2] = {block.streams[0].Bytes(), block.streams[1].Bytes()};
  uint64_t from[2] = {0, 0};
  size_t used[2] = {0, 0};
  // Goes by the ends and not by block.count: when a field fails, formatting stops early and the
  // failing record has a target but no end.
  for (size_t i = 0; i < block.ends.size(); ++i) {
    const unsigned target = block.targets[i];
    if (target == OutputBlocks::kDropped) {
      // Keeps block.numbers in step with the records, so that entry i is about record i. A dropped
      // record has no bytes in either stream, so nothing else moves.
      block.numbers.push_back(0);
      continue;
    }
    std::vector<char>& text = block.buffers[target];
    const char* const end = bytes[target].data() + block.ends[i];
    // Starts out as "left to the general path" with no text added. If 120 bytes are used and the
    // record cannot be printed, its entry is 120 with the top bit set, and the next record's text
    // starts at 120 again.
    size_t textEnd = used[target] | kGeneralText;
    for (;;) {
      // Both cursors are set afresh on each attempt: the record is formatted again from its start,
      // and the text may have moved when it was resized.
      const char* p = bytes[target].data() + from[target];
      char* w = text.data() + used[target];
      bool noRoom;
      if (printer.Format(p, end, w, text.data() + text.size(), longest, noRoom)) {
        if (p == end) textEnd = used[target] = static_cast<size_t>(w - text.data());
        break;
      }
      if (!noRoom || text.size() >= kMostText) break;
      // Grows from nothing to 64 KiB and then doubles, keeping the texts of earlier records. A
      // failure that is not for lack of room, or a text already at the limit, ends the attempts.
      text.resize(std::max(2 * text.size(), size_t(1) << 16));
    }
    block.numbers.push_back(textEnd);
    // Moves on even when the record was not printed, so that the next one starts at its own first
    // byte.
    from[target] = block.ends[i];
  }
}

// The order of one key over entries: prefixes first, then the values, then
// the record numbers (input order).
template <typename View>
struct KeyOrder {
  const View* view;
  const CompareFunctor* compare;
  const CompareFunctor* equal;
  KeyPrefix prefix;

  // Reads the value once to compute its prefix, so that most comparisons need not go back to the
  // column. The record number is cut to the width of the entry, which the caller has chosen to
  // fit.
  template <typename Entry>
  Entry entry(uint64_t record) const {
    uint64_t size;
    WideValue wide;
    const void* value = view->Get(record, size, wide);
    return {prefix(value, size), static_cast<decltype(Entry::record)>(record)};
  }

  // The record number breaks ties, so no two entries are equal. That keeps alike records in input
  // order although std::sort is not stable, and makes the result the same for any number of
  // threads: records 3 and 7 with the same key end up as 3, 7.
  template <typename Entry>
  bool less(const Entry& a, const Entry& b) const {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    // With an exact prefix, equal prefixes already mean equal keys, and the values are not read.
    if (!prefix.exact) {
      uint64_t sa, sb;
      WideValue wa, wb;
      const void* pa = view->Get(a.record, sa, wa);
      const void* pb = view->Get(b.record, sb, wb);
      const CompareResult r = compare->Compare(pa, sa, pb, sb);
      if (r != CompareResult::Equal) return r == CompareResult::Less;
    }
    return a.record < b.record;
  }

  // Leaves the record number out, unlike less: this asks whether two records tie on the key and so
  // need the next key to order them.
  template <typename Entry>
  bool same(const Entry& a, const Entry& b) const {
    if (a.prefix != b.prefix) return false;
    if (prefix.exact) return true;
    uint64_t sa, sb;
    WideValue wa, wb;
    const void* pa = view->Get(a.record, sa, wa);
    const void* pb = view->Get(b.record, sb, wb);
    return equal->Test(pa, sa, pb, sb);
  }
};

// The entries of a range sorted by all threads, in pages of their own that
// the merge gives back as it consumes them, so that the entries and the
// merged record numbers are not held in full at once.
template <typename Entry>
class EntryPages {
 public:
  // mmap refuses a length of zero; the caller passes ranges of at least kParallelLength entries.
  // The entries are plain memory, and each is assigned before it is read.
  explicit EntryPages(uint64_t n) : bytes_(n * sizeof(Entry)) {
    void* p = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<Entry*>(p);
  }
  ~EntryPages() { ::munmap(data_, bytes_); }
  EntryPages(const EntryPages&) = delete;
  EntryPages& operator=(const EntryPages&) = delete;

  Entry* data() const { return data_; }

  // The first page boundary at or after p.
  static uintptr_t PageAfter(const void* p) {
    // Rounds up: 4097 becomes 8192, and 8192 stays. The page holding the start of a part may also
    // hold the end of another thread's part, so giving back begins at the next boundary.
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return (a + kPage - 1) & ~(kPage - 1);
  }
  // Gives back the whole pages from `released` (a page boundary) up to
  // `consumed`; `released` moves on. Only entries nobody reads any more.
  static void Release(uintptr_t& released, const void* consumed) {
    // Rounds down, so the page holding the next entry to be read stays. Pages given back read as
    // zeros afterwards, hence nothing before `consumed` may be needed again. Waiting for 64 KiB
    // keeps the number of system calls low.
    const uintptr_t end = reinterpret_cast<uintptr_t>(consumed) & ~(kPage - 1);
    if (end < released + kReleaseBytes) return;
    ::madvise(reinterpret_cast<void*>(released), end - released, MADV_DONTNEED);
    released = end;
  }

 private:
  static constexpr uintptr_t kPage = 4096;
  Entry* data_ = nullptr;
  uint64_t bytes_;
};

}  // namespace

Index::Index() : numbers_(std::string()) {}

// Implied numbers are stored first, since an appended number need not equal its position. From the
// first number that does not fit 32 bits on, all are held in 64 bits.
void Index::appendNumber(uint64_t recordNo) {
  if (identity_) materialize({});
  if (!wide_ && recordNo >= narrowLimit) {
    // Widened in place from the end: number i moves from 4i to 8i.
    numbers_.IncreaseSize(count_ * sizeof(uint32_t));
    char* bytes = numbers_.GetData();
    // Going down, each write lands on slots already moved: number 1 goes from byte 4 to byte 8,
    // then number 0 is widened over bytes 0 to 7. Going up, number 0 would overwrite number 1
    // before it was read.
    for (uint64_t i = count_; i-- > 0;) {
      uint32_t narrow;
      std::memcpy(&narrow, bytes + i * sizeof narrow, sizeof narrow);
      const uint64_t wide = narrow;
      std::memcpy(bytes + i * sizeof wide, &wide, sizeof wide);
    }
    wide_ = true;
  }
  if (wide_) {
    numbers_.AddData(&recordNo, sizeof recordNo);
  } else {
    const uint32_t narrow = static_cast<uint32_t>(recordNo);
    numbers_.AddData(&narrow, sizeof narrow);
  }
  ++count_;
}

// Turns implied numbers into stored ones. The ranges in `skip` are about to be sorted, so their
// places are left unfilled, and the sort must take each position as its number there instead of
// reading it.
void Index::materialize(const std::vector<Range>& skip) {
  wide_ = count_ > narrowLimit;
  const size_t width = wide_ ? sizeof(uint64_t) : sizeof(uint32_t);
  numbers_.Clear();
  numbers_.IncreaseSize(count_ * width);
  identity_ = false;
  std::vector<Range> sorted;
  // A range of fewer than two positions is not touched by the sort, so it is filled here like the
  // rest.
  for (const Range& range : skip)
    if (range.length >= 2) sorted.push_back(range);
  std::sort(sorted.begin(), sorted.end(),
            [](const Range& a, const Range& b) { return a.start < b.start; });
  auto fill = [&](uint64_t from, uint64_t to) {
    if (wide_) {
      for (uint64_t j = from; j < to; ++j) numbersAs<uint64_t>()[j] = j;
    } else {
      for (uint64_t j = from; j < to; ++j) numbersAs<uint32_t>()[j] = static_cast<uint32_t>(j);
    }
  };
  uint64_t j = 0;
  // Fills the gaps between the ranges, which must not overlap. With 10 records and a range of 4
  // starting at 3, positions 0 to 2 are filled here and 7 to 9 after the loop.
  for (const Range& range : sorted) {
    fill(j, range.start);
    j = range.start + range.length;
  }
  fill(j, count_);
}

// The ordering and the equality functor must follow the same case setting; otherwise records that
// the order treats as tied could be split into different runs.
const CompareFunctor& Index::compareFunctor(const TypeTraits& field) const {
  return field.cachedFunctors[settings.ignoreCase ? 5 : 4];
}

const CompareFunctor& Index::equalFunctor(const TypeTraits& field) const {
  return field.cachedFunctors[settings.ignoreCase ? 3 : 2];
}

template <typename R>
auto& Index::scratch() {
  if constexpr (sizeof(R) == sizeof(uint32_t)) {
    return scratch32_;
  } else {
    return scratch64_;
  }
}

// Sorts one range on one thread through a copy of its entries, then writes the numbers back into
// place. If `runs` is given, it also receives each stretch of two or more records alike on this
// key.
template <typename R, typename Order>
void Index::sortSmall(const Order& order, Range range, std::vector<Entry<R>>& scratch,
                      std::vector<Range>* runs, bool fromIdentity) {
  using E = Entry<R>;
  R* first = numbersAs<R>() + range.start;
  const uint64_t n = range.length;
  // The scratch space only grows and is reused from range to range, so entries past n are left
  // over from earlier ranges and must stay out of the sort.
  if (scratch.size() < n) scratch.resize(n);
  for (uint64_t i = 0; i < n; ++i)
    scratch[i] = order.template entry<E>(fromIdentity ? range.start + i : first[i]);
  std::sort(scratch.begin(), scratch.begin() + n,
            [&order](const E& a, const E& b) { return order.less(a, b); });
  for (uint64_t i = 0; i < n; ++i) first[i] = scratch[i].record;
  if (runs == nullptr) return;
  // Here b is the start of the current run. For keys A A B C C in a range starting at 10, this
  // gives {10, 2} and {13, 2}; the lone B needs no further sorting. The step i == n closes the
  // last run without reading past it.
  uint64_t b = 0;
  for (uint64_t i = 1; i <= n; ++i) {
    if (i < n && order.same(scratch[b], scratch[i])) continue;
    if (i - b >= 2) runs->push_back({range.start + b, i - b});
    b = i;
  }
}

// Sorts one long range with all threads in two rounds: each sorts a slice of the entries, then
// each merges one part of the key order taken from all slices. The parts go to separate places of
// the range, so the threads write the numbers without locking.
template <typename R, typename Order>
void Index::sortLarge(const Order& order, Range range, std::vector<Range>* runs,
                      bool fromIdentity) {
  using E = Entry<R>;
  const unsigned threads = std::max(1u, settings.threads);
  const uint64_t n = range.length;
  R* first = numbersAs<R>() + range.start;
  auto less = [&order](const E& a, const E& b) { return order.less(a, b); };
  EntryPages<E> pages(n);
  E* entries = pages.data();
  std::vector<uint64_t> bounds(threads + 1);
  // Spreads the remainder over the slices: 10 entries on 3 threads give the bounds 0, 3, 6, 10.
  for (unsigned t = 0; t <= threads; ++t) bounds[t] = n * t / threads;

  // Sorted slices.
  RunParallel(threads, [&](unsigned t) {
    for (uint64_t i = bounds[t]; i < bounds[t + 1]; ++i)
      entries[i] = order.template entry<E>(fromIdentity ? range.start + i : first[i]);
    std::sort(entries + bounds[t], entries + bounds[t + 1], less);
  });

  // Cuts: the slices split at the same sampled entries, one part per thread.
  std::vector<E> samples;
  for (unsigned s = 0; s < threads; ++s) {
    const uint64_t length = bounds[s + 1] - bounds[s];
    const uint64_t m = std::min(length, kSamples);
    // Takes the middle of each of m equal stretches of the sorted slice; for a length of 8 and m =
    // 2 these are entries 2 and 6.
    for (uint64_t j = 0; j < m; ++j)
      samples.push_back(entries[bounds[s] + (2 * j + 1) * length / (2 * m)]);
  }
  std::sort(samples.begin(), samples.end(), less);
  std::vector<std::vector<uint64_t>> cut(threads, std::vector<uint64_t>(threads + 1));
  std::vector<uint64_t> at(threads + 1, 0);
  for (unsigned s = 0; s < threads; ++s) {
    cut[s][0] = bounds[s];
    cut[s][threads] = bounds[s + 1];
    // Every slice is split at the same entry under a total order, so whatever goes into part t
    // sorts before whatever goes into part t + 1, in whichever slice it lies. The samples affect
    // how even the parts are, not whether the result is right.
    for (unsigned t = 1; t < threads; ++t) {
      const E& splitter = samples[t * samples.size() / threads];
      cut[s][t] =
          std::lower_bound(entries + bounds[s], entries + bounds[s + 1], splitter, less) - entries;
    }
  }
  // The start of part t in the output is the number of entries that the slices put into the parts
  // before it.
  for (unsigned t = 1; t <= threads; ++t) {
    at[t] = 0;
    for (unsigned s = 0; s < threads; ++s) at[t] += cut[s][t] - bounds[s];
  }
  // Continuation marks: bit p set when position p is alike the one before.
  if (runs != nullptr) joins_.assign((n + 63) / 64, 0);
  uint64_t* joins = joins_.data();

  // Each thread merges its part of every slice into its place of the range.
  RunParallel(threads, [&](unsigned t) {
    struct Head {
      const E* at;
      const E* end;
      uintptr_t released;
    };
    std::vector<Head> heads;
    // Slices that add nothing to this part are left out, because the heap comparison reads the
    // entry at each head.
    for (unsigned s = 0; s < threads; ++s)
      if (cut[s][t] < cut[s][t + 1])
        heads.push_back({entries + cut[s][t], entries + cut[s][t + 1],
                         EntryPages<E>::PageAfter(entries + cut[s][t])});
    // The standard heap keeps the greatest element in front, so the comparison is turned round to
    // bring up the smallest entry.
    auto after = [&order](const Head& a, const Head& b) { return order.less(*b.at, *a.at); };
    std::make_heap(heads.begin(), heads.end(), after);
    const uint64_t begin = at[t], end = at[t + 1];
    uint64_t word = 0;  // marks of the word being filled
    E previous{};
    for (uint64_t o = begin; !heads.empty(); ++o) {
      std::pop_heap(heads.begin(), heads.end(), after);
      Head& head = heads.back();
      // Copied, because the page it lies on may be given back before the entry serves as
      // `previous` in the next step.
      const E e = *head.at;
      first[o] = e.record;
      if (runs != nullptr) {
        // The first position of a part has its predecessor in another thread's part, which may not
        // be written yet; that pair is compared after the threads have finished.
        if (o > begin && order.same(previous, e)) word |= uint64_t(1) << (o & 63);
        if (((o + 1) & 63) == 0 || o + 1 == end) {
          // Words at the ends of the part are shared with the next threads.
          if (word != 0)
            std::atomic_ref<uint64_t>(joins[o >> 6]).fetch_or(word, std::memory_order_relaxed);
          word = 0;
        }
        previous = e;
      }
      // pop_heap has moved this head to the back. It is dropped when its slice is used up, else it
      // goes back into the heap with its next entry.
      if (++head.at == head.end) {
        heads.pop_back();
      } else {
        EntryPages<E>::Release(head.released, head.at);
        std::push_heap(heads.begin(), heads.end(), after);
      }
    }
  });
  if (runs == nullptr) return;

  // Runs across the parts, then all runs in order.
  for (unsigned t = 1; t < threads; ++t) {
    const uint64_t p = at[t];
    // An empty part can start at 0 or at n, where there is no pair to compare. Two parts starting
    // at the same place just set the same bit twice.
    if (p == 0 || p >= n) continue;
    // The entries are built anew from the merged numbers, as the pages of the sorted ones may have
    // been given back.
    if (order.same(order.template entry<E>(first[p - 1]), order.template entry<E>(first[p])))
      joins[p >> 6] |= uint64_t(1) << (p & 63);
  }
  auto joined = [joins](uint64_t p) { return ((joins[p >> 6] >> (p & 63)) & 1) != 0; };
  // With n = 6 and marks at 1, 2 and 5, the runs are {0, 3} and {4, 2}; position 3 stands alone.
  for (uint64_t i = 0; i < n;) {
    uint64_t j = i + 1;
    while (j < n && joined(j)) ++j;
    if (j - i >= 2) runs->push_back({range.start + i, j - i});
    i = j;
  }
}

// Sorts the ranges of one key. Long ranges are sorted one after another by all threads, short ones
// are collected and shared out below. The runs of long ranges are therefore listed first and not
// by position, which does no harm since the ranges are disjoint.
template <typename R, typename Order>
void Index::sortLevel(const Order& order, const std::vector<Range>& ranges,
                      std::vector<Range>* runs, bool fromIdentity) {
  const unsigned threads = std::max(1u, settings.threads);
  auto& scratch = this->scratch<R>();
  if (scratch.size() < threads) scratch.resize(threads);
  std::vector<Range> small;
  uint64_t smallLength = 0;
  for (const Range& range : ranges) {
    if (range.length < 2) continue;
    if (range.length >= kParallelLength) {
      sortLarge<R>(order, range, runs, fromIdentity);
    } else {
      small.push_back(range);
      smallLength += range.length;
    }
  }
  // Starting threads is put off until the short ranges together reach the length that would make a
  // single range worth it.
  if (threads == 1 || smallLength < kParallelLength) {
    for (const Range& range : small) sortSmall<R>(order, range, scratch[0], runs, fromIdentity);
    return;
  }
  // Consecutive ranges of about equal total length per thread.
  std::vector<size_t> from(threads + 1, small.size());
  from[0] = 0;
  uint64_t sum = 0;
  unsigned t = 1;
  // Thread t takes the ranges from[t] up to from[t + 1]. Four ranges of length 5 on two threads
  // reach the half, 10, after the second, so from becomes 0, 2, 4. A range that passes several
  // shares at once leaves the threads in between without work.
  for (size_t i = 0; i < small.size() && t < threads; ++i) {
    sum += small[i].length;
    while (t < threads && sum >= smallLength * t / threads) from[t++] = i + 1;
  }
  // Each thread has its own list of runs and its own scratch entries, so nothing is shared while
  // they work; the lists are joined afterwards.
  std::vector<std::vector<Range>> found(threads);
  RunParallel(threads, [&](unsigned w) {
    for (size_t i = from[w]; i < from[w + 1]; ++i)
      sortSmall<R>(order, small[i], scratch[w], runs != nullptr ? &found[w] : nullptr,
                   fromIdentity);
  });
  if (runs != nullptr)
    for (const auto& list : found) runs->insert(runs->end(), list.begin(), list.end());
}

// Runs the key levels from k on, with `ranges` as the work of the current one. `place` is asked to
// bring a key column into memory before its view is taken and to put it away after its level.
template <typename ViewOf, typename FieldOf, typename Place>
bool Index::sortKeys(const ViewOf& viewOf, const FieldOf& fieldOf, const Place& place,
                     size_t keyCount, size_t k, std::vector<Range>& ranges) {
  // Stops as soon as no run is left: the keys so far have settled every position, and the columns
  // of later keys are not even loaded.
  for (; k < keyCount && !ranges.empty(); ++k) {
    if (!place(k, DataSet::kMemory)) return false;
    const auto view = viewOf(k);
    const TypeTraits& field = fieldOf(k);
    const KeyOrder<decltype(view)> order{&view, &compareFunctor(field), &equalFunctor(field),
                                         KeyPrefixOf(field, settings.ignoreCase)};
    // Identity numbers are stored once the first level sorts them.
    const bool fromIdentity = identity_;
    // materialize clears identity_, so the flag was saved above. sortLevel needs it to know that
    // the numbers of these ranges are not stored yet.
    if (fromIdentity) materialize(ranges);
    std::vector<Range> next;
    // After the last key ties stay in input order, so its runs are not collected; `next` stays
    // empty.
    std::vector<Range>* runs = k + 1 < keyCount ? &next : nullptr;
    if (wide_) {
      sortLevel<uint64_t>(order, ranges, runs, fromIdentity);
    } else {
      sortLevel<uint32_t>(order, ranges, runs, fromIdentity);
    }
    ranges.swap(next);
    if (!place(k, DataSet::kFile)) return false;
  }
  ranges.clear();
  return true;
}

// Expects the key columns to be in memory already; the place function does nothing.
void Index::sort(const std::vector<DataSet*>& keys, size_t k, uint64_t start, uint64_t length) {
  std::vector<Range> ranges{{start, length}};
  sortKeys([&](size_t i) { return keys[i]->GetView(); },
           [&](size_t i) -> const TypeTraits& { return keys[i]->GetField(); },
           [](size_t, int) { return true; }, keys.size(), k, ranges);
}

void Index::sort(const std::vector<const FlowDataSet*>& keys, size_t k, uint64_t start,
                 uint64_t length) {
  std::vector<Range> ranges{{start, length}};
  sortKeys([&](size_t i) { return FlowView{keys[i]}; },
           [&](size_t i) -> const TypeTraits& { return *keys[i]->type; },
           [](size_t, int) { return true; }, keys.size(), k, ranges);
}

bool Index::sortWithFileStorage(const std::vector<DataSet*>& keys, size_t k,
                                std::vector<Range>& ranges, bool switchStorage) {
  // A sorted key column goes back to its file only when the next one comes
  // into memory, so the last one sorted stays there for the output.
  DataSet* held = nullptr;
  return sortKeys([&](size_t i) { return keys[i]->GetView(); },
                  [&](size_t i) -> const TypeTraits& { return keys[i]->GetField(); },
                  [&](size_t i, int mode) {
                    if (!switchStorage) return true;
                    // The request to put the column away is merely noted here and carried out when
                    // another column is loaded.
                    if (mode == DataSet::kFile) {
                      held = keys[i];
                      return true;
                    }
                    // The earlier column leaves memory before the new one enters, so these
                    // switches keep one key column there at a time. For keys a and b: a is loaded
                    // and sorted, a goes to its file, b is loaded, and b stays. A failed switch
                    // ends the sort with false.
                    DataSet* previous = std::exchange(held, nullptr);
                    if (previous != nullptr && !SwitchStorage(*previous, DataSet::kFile))
                      return false;
                    return SwitchStorage(*keys[i], mode);
                  },
                  keys.size(), k, ranges);
}

// Logs what the field types find wrong with the record's values. It does not stop the output.
void Index::checkOutputErrors(const Columns& columns, uint64_t r) const {
  for (const auto& column : columns) {
    uint64_t size;
    WideValue wide;
    const void* cursor = column->GetValue(r, size, wide);
    OutputErrorContext ctx(settings.textOutput);
    column->GetField().FindOutputErrors(ctx, cursor, size, false);
    LogOutputErrors(ctx.errors);
  }
}

bool Index::writeRecord(const Columns& columns, uint64_t j, IFileOutput& output,
                        unsigned long recordNo, std::string_view outputName) const {
  // j is a position in the sorted order, r the number of the record that stands there. A failing
  // field ends the record at once, so the fields before it may already be written.
  const uint64_t r = Get(j);
  if (settings.debug) checkOutputErrors(columns, r);
  if (settings.textOutput) {
    FILE* file = output.GetFile();
    for (const auto& column : columns)
      if (!CheckWrite(column->PrintValue(r, file), column->GetField(), output, recordNo,
                      outputName))
        return false;
  } else {
    for (const auto& column : columns)
      if (!CheckWrite(column->WriteValue(r, output), column->GetField(), output, recordNo,
                      outputName))
        return false;
  }
  return true;
}

// Debug output logs errors record by record in writeRecord, a step that the block path does not
// have, so it stays with the simple loop. So do unbuffered outputs.
bool Index::blockOutput(const SortOutput& out) const {
  return !settings.debug && !out.output.IsUnbuffered() &&
         (out.duplicates == nullptr || !out.duplicates->IsUnbuffered());
}

// Below two full blocks, 8192 records, there is nothing to share out.
unsigned Index::writers() const { return count_ >= 2 * kBlockLength ? settings.threads : 1; }

void Index::prefetch(const std::vector<ColumnView>& views, uint64_t j) const {
  // The offsets of variable-size values twice the distance ahead, the values
  // (through those offsets) once the distance ahead.
  if (j + 2 * kPrefetchDistance < count_) {
    const uint64_t r = Get(j + 2 * kPrefetchDistance);
    for (const ColumnView& view : views)
      if (view.fixedSize == 0) __builtin_prefetch(view.offsets + r * sizeof(uint64_t));
  }
  if (j + kPrefetchDistance < count_) {
    const uint64_t r = Get(j + kPrefetchDistance);
    for (const ColumnView& view : views) __builtin_prefetch(view.At(r));
  }
}

// Formats blocks of sorted positions with `format`, which may run on several threads, and hands
// them to `consume`, which writes them and counts the records. A null uniqueColumns keeps every
// record; otherwise one record of each run of alike ones goes to the main output.
bool Index::writeInBlocks(const Columns& columns, const std::vector<DataSet*>* uniqueColumns,
                          SortOutput& out) const {
  std::vector<ColumnView> views, uniqueViews;
  std::vector<TypeTraits*> fields;
  for (const auto& column : columns) {
    views.push_back(column->GetView());
    fields.push_back(&column->GetField());
  }
  if (uniqueColumns != nullptr)
    for (const DataSet* column : *uniqueColumns) uniqueViews.push_back(column->GetView());
  const bool keepFirst = settings.keepFirst;
  const bool dropDuplicates = out.duplicates == nullptr;

  // Text output: each block's records formatted in the binary record stream
  // are printed into text of their own, a record that the printer leaves to
  // the general path marked in its end; the calling thread writes the text
  // in runs of records in the writes the per-field prints make.
  std::unique_ptr<TextRecordPrinter> printer;
  size_t longest = 0;
  if (settings.textOutput) {
    printer = std::make_unique<TextRecordPrinter>(fields);
    longest = TextLongest(out.output);
    // The smaller limit is used, because a block is printed before it is known how its records are
    // split between the two outputs.
    if (!dropDuplicates) longest = std::min(longest, TextLongest(*out.duplicates));
  }

  auto format = [&](OutputBlocks::Block& block) {
    for (uint64_t i = 0; i < block.count; ++i) {
      const uint64_t j = block.first + i;
      prefetch(views, j);
      OutputBlocks::Target target = OutputBlocks::kOutput;
      // The choice needs just the neighbouring position, read through the index even across a
      // block boundary, so blocks can be formatted independently. For alike records at positions 4
      // to 6, the first rule keeps 4 and the last rule keeps 6.
      if (uniqueColumns != nullptr) {
        // Keep the first of a run of alike records, or its last.
        const bool kept = keepFirst
                              ? j == 0 || !alike(uniqueViews, *uniqueColumns, j - 1, j)
                              : j + 1 == count_ || !alike(uniqueViews, *uniqueColumns, j, j + 1);
        if (!kept) target = dropDuplicates ? OutputBlocks::kDropped : OutputBlocks::kDuplicates;
      }
      if (target != OutputBlocks::kDropped) {
        const uint64_t r = Get(j);
        BufferedFileOutput& output = block.streams[target].output();
        for (size_t c = 0; c < views.size(); ++c) {
          uint64_t size;
          WideValue wide;
          const void* cursor = views[c].Get(r, size, wide);
          if (fields[c]->Write(output, cursor, size, false) == 0) {
            // Notes the place and the field, and the target too, so that the consumer knows which
            // output the failure belongs to. The rest of the block is not formatted.
            block.failed = i;
            block.failedField = fields[c];
            block.targets.push_back(target);
            // The whole records before the failing one still have to be written, so their text is
            // needed.
            if (printer) PrintBlock(*printer, longest, block);
            return;
          }
        }
      }
      OutputBlocks::Add(block, target);
    }
    if (printer) PrintBlock(*printer, longest, block);
  };

  auto consume = [&](OutputBlocks::Block& block) {
    const std::string_view bytes[2] = {block.streams[0].Bytes(), block.streams[1].Bytes()};
    // Where the next record of each target starts: within the printed text for text output, within
    // the formatted bytes for binary output.
    uint64_t begin[2] = {0, 0};
    for (uint64_t i = 0; i < block.count; ++i) {
      const unsigned target = block.targets[i];
      if (target == OutputBlocks::kDropped) {
        // Dropped records still count as progress, though not as written.
        out.Tick();
        continue;
      }
      const bool main = target == OutputBlocks::kOutput;
      IFileOutput& output = main ? out.output : *out.duplicates;
      unsigned long& written = main ? out.records : out.duplicateRecords;
      const std::string_view name =
          main ? SortOutput::kStandardOutput : SortOutput::kDuplicatesOutput;
      if (printer && i != block.failed) {
        // A run of printed records of this target, from i up to e.
        const size_t* ends = block.numbers.data();
        // The run also ends at a record for the other target or a dropped one. The limit is
        // compared again because `longest` may have been assumed before the stream had its buffer.
        uint64_t e = i;
        size_t fits;
        if (TextRecordPrinter::Writable(output.GetFile(), fits) && longest <= fits)
          while (e < block.count && e != block.failed && block.targets[e] == target &&
                 (ends[e] & kGeneralText) == 0)
            ++e;
        if (e > i) {
          bool failed;
          const size_t n =
              TextRecordPrinter::WriteRun(output.GetFile(), block.buffers[target].data(),
                                          begin[target], ends + i, e - i, failed);
          // The records that were written are counted even when the run fails, so the failure
          // names the one after them.
          for (size_t k = 0; k < n; ++k) {
            ++written;
            out.Tick();
          }
          if (failed) return ReportOutputFailure(name, written + 1);
          begin[target] = ends[e - 1];
          // The loop's own step then leads to record e.
          i = e - 1;
          continue;
        }
        // Steps over this record's printed text, if it has one, since writeRecord makes the text
        // anew. For a marked record the end without the mark is where it began, so nothing is
        // skipped.
        begin[target] = ends[i] & ~kGeneralText;
      }
      // The record whose bytes would flush the buffer, and the one whose
      // field failed, go through the fields as in the record-by-record writer.
      const bool copied = !settings.textOutput && i != block.failed &&
                          OutputBlocks::CopyWhole(output, bytes[target].data() + begin[target],
                                                  block.ends[i] - begin[target]);
      if (!copied && !writeRecord(columns, block.first + i, output, written + 1, name))
        return false;
      // Should the fields accept the record this time, the failure noted while formatting is still
      // reported.
      if (i == block.failed) return CheckWrite(0, *block.failedField, output, written + 1, name);
      if (!settings.textOutput) begin[target] = block.ends[i];
      ++written;
      out.Tick();
    }
    return true;
  };
  return OutputBlocks::Run(writers(), count_, kBlockLength, format, consume);
}

bool Index::textPrintable(const Columns& columns) const {
  std::vector<TypeTraits*> fields;
  for (const auto& column : columns) fields.push_back(&column->GetField());
  return TextRecordPrinter(fields).Usable();
}

bool Index::writeRecords(const Columns& columns, SortOutput& out) const {
  if (blockOutput(out) && (!settings.textOutput || textPrintable(columns)))
    return writeInBlocks(columns, nullptr, out);
  // The record-by-record path serves debug runs, unbuffered output and text with fields that the
  // block printer cannot handle.
  for (uint64_t j = 0; j < count_; ++j) {
    if (!writeRecord(columns, j, out.output, out.records + 1, SortOutput::kStandardOutput))
      return false;
    ++out.records;
    out.Tick();
  }
  return true;
}

// Compares the records at two sorted positions, not two record numbers. The first differing column
// decides.
bool Index::alike(const std::vector<ColumnView>& views, const std::vector<DataSet*>& uniqueColumns,
                  uint64_t a, uint64_t b) const {
  const uint64_t ra = Get(a);
  const uint64_t rb = Get(b);
  for (size_t u = 0; u < views.size(); ++u) {
    uint64_t sa, sb;
    WideValue wa, wb;
    const void* pa = views[u].Get(ra, sa, wa);
    const void* pb = views[u].Get(rb, sb, wb);
    if (!equalFunctor(uniqueColumns[u]->GetField()).Test(pa, sa, pb, sb)) return false;
  }
  return true;
}

bool Index::writeUniqueRecords(const Columns& columns, const std::vector<DataSet*>& uniqueColumns,
                               SortOutput& out) const {
  // Nothing to keep from an empty input.
  if (count_ == 0) return true;
  if (blockOutput(out) && (!settings.textOutput || textPrintable(columns)))
    return writeInBlocks(columns, &uniqueColumns, out);
  std::vector<ColumnView> views;
  for (const DataSet* column : uniqueColumns) views.push_back(column->GetView());

  // The count moves after a successful write, so the number passed along is that of the record
  // being written, starting at 1.
  auto toOutput = [&](uint64_t j) {
    if (!writeRecord(columns, j, out.output, out.records + 1, SortOutput::kStandardOutput))
      return false;
    ++out.records;
    return true;
  };
  auto toDuplicates = [&](uint64_t j) {
    if (out.duplicates == nullptr) return true;
    if (!writeRecord(columns, j, *out.duplicates, out.duplicateRecords + 1,
                     SortOutput::kDuplicatesOutput))
      return false;
    ++out.duplicateRecords;
    return true;
  };

  // Each record is compared with the one last kept. For A1 A2 B1 the output gets A1 and B1, and A2
  // is a duplicate.
  if (settings.keepFirst) {
    if (!toOutput(0)) return false;
    out.Tick();
    uint64_t kept = 0;
    for (uint64_t j = 1; j < count_; ++j) {
      if (!alike(views, uniqueColumns, kept, j)) {
        if (!toOutput(j)) return false;
        kept = j;
      } else if (!toDuplicates(j)) {
        return false;
      }
      out.Tick();
    }
    return true;
  }

  // A record can be placed only when the next one is known, so step j decides about j - 1. For A1
  // A2 B1, A1 is a duplicate at j = 1, A2 is written at j = 2, and B1 after the loop. The extra
  // Tick there brings the total to one per record.
  uint64_t b = 0;
  for (uint64_t j = 1; j < count_; ++j) {
    if (!alike(views, uniqueColumns, b, j)) {
      if (!toOutput(j - 1)) return false;
      b = j;
    } else if (!toDuplicates(j - 1)) {
      return false;
    }
    out.Tick();
  }
  if (!toOutput(count_ - 1)) return false;
  out.Tick();
  return true;
}

// Writes one column's values in sorted order to its file. blockEnds receives the running byte
// total after each block: blocks of 100 and 80 bytes give 100 and 180. If `alike` is given, its
// byte j is cleared where the value differs from the one at j - 1. Bytes are never set, so several
// columns can be run over the same array and a 1 remains where all agree.
bool Index::writeColumn(const DataSet& column, BufferedFileOutput& output, const std::string& path,
                        uint64_t blockLength, std::vector<uint64_t>& blockEnds,
                        unsigned char* alike) const {
  const std::vector<ColumnView> views{column.GetView()};
  const TypeTraits& field = column.GetField();
  const CompareFunctor& compare = compareFunctor(field);
  auto format = [&](OutputBlocks::Block& block) {
    BufferedFileOutput& to = block.streams[0].output();
    // The value of the position before, kept from one position to the next
    // (widened values alternate between the two).
    WideValue wides[2];
    uint64_t previousSize = 0;
    const void* previous = nullptr;
    // The first comparison of a block needs the last value of the block before. It is widened into
    // wides[1] because the value at i = 0 goes into wides[0].
    if (alike != nullptr && block.first > 0)
      previous = views[0].Get(Get(block.first - 1), previousSize, wides[1]);
    for (uint64_t i = 0; i < block.count; ++i) {
      const uint64_t j = block.first + i;
      prefetch(views, j);
      uint64_t size;
      const void* value = views[0].Get(Get(j), size, wides[i & 1]);
      if (alike != nullptr && j > 0 &&
          compare.Compare(previous, previousSize, value, size) != CompareResult::Equal)
        alike[j] = 0;
      previous = value;
      previousSize = size;
      const void* cursor = value;
      if (field.Write(to, cursor, size, false) == 0) {
        block.failed = i;
        return;
      }
    }
    // Into the block's memory here rather than on the calling thread.
    block.streams[0].Bytes();
  };
  uint64_t written = 0;
  auto consume = [&](OutputBlocks::Block& block) {
    const std::string_view bytes = block.streams[0].Bytes();
    if (!output.Write(bytes.data(), bytes.size())) return ReportTemporaryFileWriteFailure(path);
    // The values before the failing one have been written above; the record number in the message
    // counts from 1 over the whole column.
    if (block.failed < block.count)
      return CheckWrite(0, field, output, block.first + block.failed + 1, path);
    written += bytes.size();
    blockEnds.push_back(written);
    return true;
  };
  blockEnds.clear();
  return OutputBlocks::Run(writers(), count_, blockLength, format, consume);
}

// Turns each column into a file of its values in sorted order and frees the column once its file
// is complete. With keepOne, one column stays in memory instead and is given in
// sorted.memoryColumn.
bool Index::createSortedBinaryFiles(const TypeTraitsCollection& fields, Columns& columns,
                                    SortedColumnFiles& sorted,
                                    const std::vector<uint64_t>* uniqueIndices,
                                    bool keepOne) const {
  ScopedTimeProfiler profiler("generate sorted binary files");
  sorted.inputs.clear();
  sorted.files.clear();
  sorted.files.resize(fields.size());
  sorted.inputs.resize(fields.size());
  sorted.blockEnds.assign(fields.size(), {});
  sorted.alike.clear();
  sorted.memoryColumn = nullptr;
  sorted.blockLength = FileBlockLength(fields, kBlockLength);
  // Starts with every position alike its predecessor; each unique column then clears the positions
  // where it differs.
  if (uniqueIndices != nullptr) sorted.alike.assign(count_, 1);
  // A column still in memory from the sort comes first; the column kept in
  // memory (the largest of the others) last.
  std::vector<size_t> order;
  for (size_t i = 0; i < fields.size(); ++i)
    if (columns[i]->GetStorage() == DataSet::kMemory) order.push_back(i);
  // An index equal to fields.size() stands for "no column kept", so i == kept never holds in that
  // case.
  const size_t kept = keepOne ? LargestColumn(fields, order) : fields.size();
  for (size_t i = 0; i < fields.size(); ++i)
    if (columns[i]->GetStorage() != DataSet::kMemory && i != kept) order.push_back(i);
  if (kept < fields.size()) order.push_back(kept);
  for (const size_t i : order) {
    DataSet& column = *columns[i];
    const bool unique =
        uniqueIndices != nullptr &&
        std::find(uniqueIndices->begin(), uniqueIndices->end(), i) != uniqueIndices->end();
    if (i == kept) {
      // The kept column is handled last, when the others have been written and freed, so it is not
      // in memory beside them. Having no file, it gets its marks from MarkAlike instead of
      // writeColumn.
      if (!SwitchStorage(column, DataSet::kMemory)) return false;
      if (unique)
        MarkAlike(*this, column, compareFunctor(column.GetField()), writers(), sorted.alike.data());
      sorted.memoryColumn = &column;
      sorted.memoryIndex = i;
      continue;
    }
    const std::string path = TemporaryFileName("binary", fields[i]->name);
    FILE* file = CreateTemporaryFile(path);
    if (file == nullptr) return ReportTemporaryFileCreateFailure(path);
    sorted.files[i] = TemporaryFile(file, path);
    if (!SwitchStorage(column, DataSet::kMemory)) return false;
    {
      BufferedFileOutput output(file, false);
      if (!writeColumn(column, output, path, sorted.blockLength, sorted.blockEnds[i],
                       unique ? sorted.alike.data() : nullptr))
        return false;
      // Ends the buffered output before the same stream is moved back to its start and read from.
      if (!output.Finish()) return ReportTemporaryFileWriteFailure(path);
    }
    if (::fseeko(file, 0, SEEK_SET) != 0) return ReportTemporaryFileReadFailure(path);
    sorted.inputs[i] = std::make_unique<BufferedFileInput>(file, false);
    // Frees the column's memory and its spill files before the next one is loaded. columns[i] is
    // null from here on.
    columns[i].reset();
  }
  return true;
}

namespace {

// Each file yields its next value, so the files move forward together and records can be read just
// once, in sorted order. The end of a file counts as a failure too, since every file holds a value
// for each record.
bool ReadSortedRecord(MemoryRecord& record, SortedColumnFiles& sorted) {
  for (size_t i = 0; i < record.definition->size(); ++i)
    if (record.ReadField(*sorted.inputs[i], i, false) != 0)
      return ReportTemporaryFileReadFailure(sorted.files[i].path());
  return true;
}

}  // namespace

bool Index::writeFromSortedBinaryFiles(const TypeTraitsCollection& fields, Columns& columns,
                                       SortedColumnFiles& sorted, SortOutput& out) const {
  // The copier works on binary output written in blocks and needs no input for the column kept in
  // memory. Other cases go through the field types below.
  if (!settings.textOutput && blockOutput(out)) {
    const SortedFileCopier copier(fields);
    if (copier.Usable())
      return createSortedBinaryFiles(fields, columns, sorted, nullptr, true) &&
             copier.Write(sorted, *this, writers(), UniqueKeep::kAll, out);
  }
  if (!createSortedBinaryFiles(fields, columns, sorted)) return false;
  for (uint64_t j = 0; j < count_; ++j) {
    // The field types hold one record at a time, so it must be written before the next read
    // replaces it.
    if (!ReadSortedFields(fields, sorted)) return false;
    if (settings.debug) FindAndLogOutputErrors(fields, OutputErrorContext(settings.textOutput));
    const unsigned long recordNo = out.records + 1;
    if (settings.textOutput) {
      FILE* file = out.output.GetFile();
      for (const auto& field : fields)
        if (!CheckWrite(field->Print(file), *field, out.output, recordNo,
                        SortOutput::kStandardOutput))
          return false;
    } else if (!WriteHeldFields(fields, out.output, recordNo, SortOutput::kStandardOutput)) {
      return false;
    }
    ++out.records;
    out.Tick();
  }
  return true;
}

bool Index::writeUniqueFromSortedBinaryFiles(const TypeTraitsCollection& fields, Columns& columns,
                                             const std::vector<uint64_t>& uniqueIndices,
                                             SortedColumnFiles& sorted, SortOutput& out) const {
  if (!settings.textOutput && blockOutput(out)) {
    const SortedFileCopier copier(fields);
    if (copier.Usable())
      return createSortedBinaryFiles(fields, columns, sorted, &uniqueIndices, true) &&
             copier.Write(sorted, *this, writers(),
                          settings.keepFirst ? UniqueKeep::kFirst : UniqueKeep::kLast, out);
  }
  if (!createSortedBinaryFiles(fields, columns, sorted)) return false;
  if (count_ == 0) return true;
  // Finding duplicates needs two records at once, the remembered one and the one just read, so
  // they are read into two memory records rather than into the field types.
  MemoryRecord records[2];
  records[0].Init(fields);
  records[1].Init(fields);

  auto alikeRecords = [&](const MemoryRecord& a, const MemoryRecord& b) {
    uint64_t deciding = 0;
    return CompareRecordKeys(fields, uniqueIndices, a, b, settings.ignoreCase, deciding) ==
           CompareResult::Equal;
  };
  auto write = [&](const MemoryRecord& record, IFileOutput& output, unsigned long recordNo,
                   std::string_view name) {
    return WriteMemoryRecord(record, output, settings.textOutput, settings.debug, recordNo, name);
  };
  auto toOutput = [&](const MemoryRecord& record) {
    if (!write(record, out.output, out.records + 1, SortOutput::kStandardOutput)) return false;
    ++out.records;
    return true;
  };
  auto toDuplicates = [&](const MemoryRecord& record) {
    if (out.duplicates == nullptr) return true;
    if (!write(record, *out.duplicates, out.duplicateRecords + 1, SortOutput::kDuplicatesOutput))
      return false;
    ++out.duplicateRecords;
    return true;
  };

  // records[kept]: the kept record (keep first) or the previous one (keep last).
  int kept = 0;
  if (!ReadSortedRecord(records[0], sorted)) return false;
  if (settings.keepFirst) {
    if (!toOutput(records[0])) return false;
    out.Tick();
  }
  for (uint64_t j = 1; j < count_; ++j) {
    // Reads into the slot that does not hold the remembered record.
    MemoryRecord& current = records[1 - kept];
    if (!ReadSortedRecord(current, sorted)) return false;
    const bool same = alikeRecords(records[kept], current);
    if (settings.keepFirst) {
      if (!same) {
        if (!toOutput(current)) return false;
        // Changing slots keeps the current record without copying it. After a duplicate the slots
        // stay as they are, and the next read overwrites it.
        kept = 1 - kept;
      } else if (!toDuplicates(current)) {
        return false;
      }
    } else {
      // The previous record is the last of its run only if the current one differs; otherwise it
      // is a duplicate. The current one then takes its place.
      if (!(same ? toDuplicates(records[kept]) : toOutput(records[kept]))) return false;
      kept = 1 - kept;
    }
    out.Tick();
  }
  // The last record has no successor to decide about it and is kept as the end of its run.
  if (!settings.keepFirst) {
    if (!toOutput(records[kept])) return false;
    out.Tick();
  }
  return true;
}

}  // namespace kiv
