// The permutation of kiv::Index and its sorts: the record numbers as they
// are appended and stored, and the multi-key sorts over them.
#include "components/sort/lib/index.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>

#include "components/sort/lib/key_prefix.h"
#include "components/sort/lib/parallel.h"

namespace kiv {
namespace {

// The values of a streaming data set in the form the sort reads them.
struct FlowView {
  const FlowDataSet* set;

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
// Bytes of merged entries after which the merge gives their pages back.
constexpr uint64_t kReleaseBytes = uint64_t(64) << 10;

// The order of one key over entries: prefixes first, then the values, then
// the record numbers (input order).
template <typename View>
struct KeyOrder {
  const View* view;
  const CompareFunctor* compare;
  const CompareFunctor* equal;
  KeyPrefix prefix;

  template <typename Entry>
  Entry entry(uint64_t record) const {
    uint64_t size;
    WideValue wide;
    const void* value = view->Get(record, size, wide);
    return {prefix(value, size), static_cast<decltype(Entry::record)>(record)};
  }

  template <typename Entry>
  bool less(const Entry& a, const Entry& b) const {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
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
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return (a + kPage - 1) & ~(kPage - 1);
  }
  // Gives back the whole pages from `released` (a page boundary) up to
  // `consumed`; `released` moves on. Only entries nobody reads any more.
  static void Release(uintptr_t& released, const void* consumed) {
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

void Index::appendNumber(uint64_t recordNo) {
  if (identity_) materialize({});
  if (!wide_ && recordNo >= narrowLimit) {
    // Widened in place from the end: number i moves from 4i to 8i.
    numbers_.IncreaseSize(count_ * sizeof(uint32_t));
    char* bytes = numbers_.GetData();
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

void Index::materialize(const std::vector<Range>& skip) {
  wide_ = count_ > narrowLimit;
  const size_t width = wide_ ? sizeof(uint64_t) : sizeof(uint32_t);
  numbers_.Clear();
  numbers_.IncreaseSize(count_ * width);
  identity_ = false;
  std::vector<Range> sorted;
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
  for (const Range& range : sorted) {
    fill(j, range.start);
    j = range.start + range.length;
  }
  fill(j, count_);
}

template <typename R>
auto& Index::scratch() {
  if constexpr (sizeof(R) == sizeof(uint32_t)) {
    return scratch32_;
  } else {
    return scratch64_;
  }
}

template <typename R, typename Order>
void Index::sortSmall(const Order& order, Range range, std::vector<Entry<R>>& scratch,
                      std::vector<Range>* runs, bool fromIdentity) {
  using E = Entry<R>;
  R* first = numbersAs<R>() + range.start;
  const uint64_t n = range.length;
  if (scratch.size() < n) scratch.resize(n);
  for (uint64_t i = 0; i < n; ++i)
    scratch[i] = order.template entry<E>(fromIdentity ? range.start + i : first[i]);
  std::sort(scratch.begin(), scratch.begin() + n,
            [&order](const E& a, const E& b) { return order.less(a, b); });
  for (uint64_t i = 0; i < n; ++i) first[i] = scratch[i].record;
  if (runs == nullptr) return;
  uint64_t b = 0;
  for (uint64_t i = 1; i <= n; ++i) {
    if (i < n && order.same(scratch[b], scratch[i])) continue;
    if (i - b >= 2) runs->push_back({range.start + b, i - b});
    b = i;
  }
}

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
    for (uint64_t j = 0; j < m; ++j)
      samples.push_back(entries[bounds[s] + (2 * j + 1) * length / (2 * m)]);
  }
  std::sort(samples.begin(), samples.end(), less);
  std::vector<std::vector<uint64_t>> cut(threads, std::vector<uint64_t>(threads + 1));
  std::vector<uint64_t> at(threads + 1, 0);
  for (unsigned s = 0; s < threads; ++s) {
    cut[s][0] = bounds[s];
    cut[s][threads] = bounds[s + 1];
    for (unsigned t = 1; t < threads; ++t) {
      const E& splitter = samples[t * samples.size() / threads];
      cut[s][t] =
          std::lower_bound(entries + bounds[s], entries + bounds[s + 1], splitter, less) - entries;
    }
  }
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
    for (unsigned s = 0; s < threads; ++s)
      if (cut[s][t] < cut[s][t + 1])
        heads.push_back({entries + cut[s][t], entries + cut[s][t + 1],
                         EntryPages<E>::PageAfter(entries + cut[s][t])});
    auto after = [&order](const Head& a, const Head& b) { return order.less(*b.at, *a.at); };
    std::make_heap(heads.begin(), heads.end(), after);
    const uint64_t begin = at[t], end = at[t + 1];
    uint64_t word = 0;  // marks of the word being filled
    E previous{};
    for (uint64_t o = begin; !heads.empty(); ++o) {
      std::pop_heap(heads.begin(), heads.end(), after);
      Head& head = heads.back();
      const E e = *head.at;
      first[o] = e.record;
      if (runs != nullptr) {
        if (o > begin && order.same(previous, e)) word |= uint64_t(1) << (o & 63);
        if (((o + 1) & 63) == 0 || o + 1 == end) {
          // Words at the ends of the part are shared with the next threads.
          if (word != 0)
            std::atomic_ref<uint64_t>(joins[o >> 6]).fetch_or(word, std::memory_order_relaxed);
          word = 0;
        }
        previous = e;
      }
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
    if (p == 0 || p >= n) continue;
    if (order.same(order.template entry<E>(first[p - 1]), order.template entry<E>(first[p])))
      joins[p >> 6] |= uint64_t(1) << (p & 63);
  }
  auto joined = [joins](uint64_t p) { return ((joins[p >> 6] >> (p & 63)) & 1) != 0; };
  for (uint64_t i = 0; i < n;) {
    uint64_t j = i + 1;
    while (j < n && joined(j)) ++j;
    if (j - i >= 2) runs->push_back({range.start + i, j - i});
    i = j;
  }
}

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
  if (threads == 1 || smallLength < kParallelLength) {
    for (const Range& range : small) sortSmall<R>(order, range, scratch[0], runs, fromIdentity);
    return;
  }
  // Consecutive ranges of about equal total length per thread.
  std::vector<size_t> from(threads + 1, small.size());
  from[0] = 0;
  uint64_t sum = 0;
  unsigned t = 1;
  for (size_t i = 0; i < small.size() && t < threads; ++i) {
    sum += small[i].length;
    while (t < threads && sum >= smallLength * t / threads) from[t++] = i + 1;
  }
  std::vector<std::vector<Range>> found(threads);
  RunParallel(threads, [&](unsigned w) {
    for (size_t i = from[w]; i < from[w + 1]; ++i)
      sortSmall<R>(order, small[i], scratch[w], runs != nullptr ? &found[w] : nullptr,
                   fromIdentity);
  });
  if (runs != nullptr)
    for (const auto& list : found) runs->insert(runs->end(), list.begin(), list.end());
}

template <typename ViewOf, typename FieldOf, typename Place>
bool Index::sortKeys(const ViewOf& viewOf, const FieldOf& fieldOf, const Place& place,
                     size_t keyCount, size_t k, std::vector<Range>& ranges) {
  for (; k < keyCount && !ranges.empty(); ++k) {
    if (!place(k, DataSet::kMemory)) return false;
    const auto view = viewOf(k);
    const TypeTraits& field = fieldOf(k);
    const KeyOrder<decltype(view)> order{&view, &compareFunctor(field), &equalFunctor(field),
                                         KeyPrefixOf(field, settings.ignoreCase)};
    // Identity numbers are stored once the first level sorts them.
    const bool fromIdentity = identity_;
    if (fromIdentity) materialize(ranges);
    std::vector<Range> next;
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
                    if (mode == DataSet::kFile) {
                      held = keys[i];
                      return true;
                    }
                    DataSet* previous = std::exchange(held, nullptr);
                    if (previous != nullptr && !SwitchStorage(*previous, DataSet::kFile))
                      return false;
                    return SwitchStorage(*keys[i], mode);
                  },
                  keys.size(), k, ranges);
}

}  // namespace kiv
