// kiv::Index: the permutation of record numbers that kiv_sort sorts instead
// of the records, the multi-key sorts (all key columns in memory, or one key
// column at a time with file storage), and the writers of the sorted records
// (plain or keeping one record per run of equal unique keys; from the
// columns or from sorted column files). The numbers and the sorts are in
// index_sort.cc, the writers in index_write.cc.
//
// The index owns its record numbers (memory only, never spilled): none while
// they are 0, 1, 2, ... as appended, then 32 bits each, or 64 once a number
// reaches narrowLimit. A sort holds 12-byte entries (16 with 64-bit numbers)
// per position of the range being sorted; a range sorted by all threads has
// them in pages of its own, given back as they are merged. The
// columns and the record definition belong to the caller and must outlive
// the calls; the sorted column files belong to the caller's
// kiv::SortedColumnFiles. Every failure is logged as exactly one FAIL line
// and reported as false; nothing is thrown. The writers route each record
// to the output, the duplicates or nowhere with kiv::RecordRouting, as the
// writer from the sorted column files (kiv::SortedFileCopier) does.
//
// Equal keys keep the order of their record numbers (input order), so the
// result does not depend on the number of threads. With settings.threads
// above 1 the sorts and the binary writers run on that many threads, which
// only read the columns and the field types (their compare functors and
// const record-memory Write); the calls themselves come from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/records/flow_data_set.h"
#include "common/runtime/io/buffer.h"
#include "common/runtime/io/file_input.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/io/non_copyable.h"
#include "common/runtime/logger.h"
#include "common/types/classes/type_traits.h"
#include "components/sort/lib/data_set.h"
#include "components/sort/lib/temporary_files.h"

namespace kiv {

class RecordRows;

using Columns = std::vector<std::unique_ptr<DataSet>>;

// The component's settings that the writers and sorts follow.
struct SortSettings {
  bool textOutput = false;
  bool ignoreCase = false;
  bool keepFirst = false;
  bool debug = false;    // debug mode: output-error check before every write
  unsigned threads = 1;  // threads of the sorts and of the binary writers
};

// The outputs of one writing run. `records` counts the records written to
// `output` and is observed by `stats` (Tick once per sorted position; the
// caller writes the SUCC line after finishing the outputs).
struct SortOutput {
  // The outputs' names in FAIL lines.
  static constexpr std::string_view kStandardOutput = "standard output";
  static constexpr std::string_view kDuplicatesOutput = "descriptor 3";

  IFileOutput& output;
  IFileOutput* duplicates = nullptr;  // null: duplicates are dropped
  unsigned long& records;
  IntervalStats* stats = nullptr;
  unsigned long duplicateRecords = 0;

  // One sorted position done.
  void Tick() const {
    if (stats != nullptr) stats->Tick();
  }
};

// The sorted column files: one per top-level field, with a buffered input
// over each once written. Destroying it closes and removes the files.
struct SortedColumnFiles {
  std::vector<TemporaryFile> files;
  std::vector<std::unique_ptr<IFileInput>> inputs;  // destroyed before files
  // Positions per block the files were written in; per file the byte end
  // of each block.
  uint64_t blockLength = 0;
  std::vector<std::vector<uint64_t>> blockEnds;
  // With unique keys: per position, whether it is alike the position before
  // in every unique-key column (position 0: unused).
  std::vector<unsigned char> alike;
  // A column left in memory instead of a file (its file and input empty),
  // owned by the caller's columns; null when every column has its file.
  const DataSet* memoryColumn = nullptr;
  size_t memoryIndex = 0;

  ~SortedColumnFiles() { inputs.clear(); }
};

class Index : private NonCopyable {
 public:
  struct Range {
    uint64_t start;
    uint64_t length;
  };

  // Record numbers below this are held in 32 bits, the sort entries of such
  // numbers in 12 bytes; any number at or above it widens them to 64 bits.
  static constexpr uint64_t kNarrowLimit = uint64_t(1) << 32;

  Index();

  // Numbers appended as 0, 1, 2, ... are not stored until a sort needs them.
  void Append(uint64_t recordNo) {
    if (identity_ && recordNo == count_) {
      ++count_;
      return;
    }
    appendNumber(recordNo);
  }
  void RemoveLast() {
    if (!identity_) numbers_.DecreaseSize(wide_ ? sizeof(uint64_t) : sizeof(uint32_t));
    --count_;
  }
  uint64_t GetCount() const { return count_; }
  // Empties the index, keeping its memory.
  void Clear() {
    numbers_.Clear();
    count_ = 0;
    identity_ = true;
    wide_ = false;
  }
  // The record number at sorted position j.
  uint64_t Get(uint64_t j) const {
    if (identity_) return j;
    return wide_ ? numbersAs<uint64_t>()[j] : numbersAs<uint32_t>()[j];
  }

  // Sorts positions start .. start + length - 1 by keys k, k + 1, ... (all
  // key columns in memory); equal records keep the order of their numbers.
  void sort(const std::vector<DataSet*>& keys, size_t k, uint64_t start, uint64_t length);
  // The same with the values taken from streaming data sets (record numbers
  // are their absolute record numbers).
  void sort(const std::vector<const FlowDataSet*>& keys, size_t k, uint64_t start, uint64_t length);
  // The same over a list of ranges, one key column in memory at a time (with
  // switchStorage it is brought into memory and sent back to its file when
  // the next one comes in; the last one sorted stays in memory). Empties the
  // ranges. False when a column failed to switch (logged).
  bool sortWithFileStorage(const std::vector<DataSet*>& keys, size_t k, std::vector<Range>& ranges,
                           bool switchStorage);

  // Writes the record at sorted position j to `output` (records counted by
  // the caller); recordNo and outputName go into failure messages.
  bool writeRecord(const Columns& columns, uint64_t j, IFileOutput& output, unsigned long recordNo,
                   std::string_view outputName) const;
  // Every position in order.
  bool writeRecords(const Columns& columns, SortOutput& out) const;
  // One record per run of positions alike in every unique-key column (the
  // first with keepFirst, else the last); the others to the duplicates.
  bool writeUniqueRecords(const Columns& columns, const std::vector<DataSet*>& uniqueColumns,
                          SortOutput& out) const;

  // Writes every column in sorted order to a file of its own, replaces the
  // column by a buffered input over that file and destroys the column; a
  // column in memory first, then the others in order. With uniqueIndices
  // (field indices) it also fills sorted.alike. With keepOne the largest of
  // the columns that are in their files is brought into memory last and kept
  // there instead (sorted.memoryColumn).
  bool createSortedBinaryFiles(const TypeTraitsCollection& fields, Columns& columns,
                               SortedColumnFiles& sorted,
                               const std::vector<uint64_t>* uniqueIndices = nullptr,
                               bool keepOne = false) const;
  bool writeFromSortedBinaryFiles(const TypeTraitsCollection& fields, Columns& columns,
                                  SortedColumnFiles& sorted, SortOutput& out) const;
  bool writeUniqueFromSortedBinaryFiles(const TypeTraitsCollection& fields, Columns& columns,
                                        const std::vector<uint64_t>& uniqueIndices,
                                        SortedColumnFiles& sorted, SortOutput& out) const;

  SortSettings settings;
  // Whole records (record r the r-th), when the caller holds them so: the
  // in-memory writers then take every record from them, and the columns
  // they are given hold the key fields only (null for the others).
  const RecordRows* rows = nullptr;
  // kNarrowLimit; tests lower it to reach the 64-bit numbers.
  uint64_t narrowLimit = kNarrowLimit;

 private:
  // A record number (R: 32 or 64 bits) with the prefix of its key value.
  template <typename R>
  struct __attribute__((packed, aligned(4))) Entry {
    uint64_t prefix;
    R record;
  };

  template <typename R>
  R* numbersAs() const {
    return reinterpret_cast<R*>(numbers_.GetData());
  }
  // Append of a number that is not the next identity one: stores the
  // numbers, widened when recordNo needs it.
  void appendNumber(uint64_t recordNo);
  // Stores the identity numbers at the width count_ needs, except in the
  // ranges of two or more positions of `sorted`, which their sort fills.
  void materialize(const std::vector<Range>& sorted);
  template <typename R>
  auto& scratch();
  const CompareFunctor& compareFunctor(const TypeTraits& field) const {
    return field.cachedFunctors[settings.ignoreCase ? 5 : 4];
  }
  const CompareFunctor& equalFunctor(const TypeTraits& field) const {
    return field.cachedFunctors[settings.ignoreCase ? 3 : 2];
  }
  // Sorts every range by one key (order: its Order over a ColumnView or a
  // data-set view) and appends the runs of equal values (two or more
  // positions) to `runs` when wanted. fromIdentity: position i holds record
  // i (numbers not stored yet).
  template <typename R, typename Order>
  void sortLevel(const Order& order, const std::vector<Range>& ranges, std::vector<Range>* runs,
                 bool fromIdentity);
  // One range on the calling thread, with `scratch` for its entries.
  template <typename R, typename Order>
  void sortSmall(const Order& order, Range range, std::vector<Entry<R>>& scratch,
                 std::vector<Range>* runs, bool fromIdentity);
  // One range on every thread: sorted slices merged in parallel.
  template <typename R, typename Order>
  void sortLarge(const Order& order, Range range, std::vector<Range>* runs, bool fromIdentity);
  // The ranges sorted key by key from key k: viewOf(k) gives the values of
  // key k, fieldOf(k) its field type, place(k, mode) brings the key column
  // into memory and back (false: failed, logged).
  template <typename ViewOf, typename FieldOf, typename Place>
  bool sortKeys(const ViewOf& viewOf, const FieldOf& fieldOf, const Place& place, size_t keyCount,
                size_t k, std::vector<Range>& ranges);
  bool alike(const std::vector<ColumnView>& views, const std::vector<DataSet*>& uniqueColumns,
             uint64_t a, uint64_t b) const;
  // writeRecords / writeUniqueRecords (unique columns given) formatted in
  // blocks of positions.
  bool writeInBlocks(const Columns& columns, const std::vector<DataSet*>* uniqueColumns,
                     SortOutput& out) const;
  // Whether the records go out in blocks: buffered, no debug checks (text
  // output also needs textPrintable).
  bool blockOutput(const SortOutput& out) const;
  // The fields of the records written: the held records', else the columns'.
  std::vector<TypeTraits*> outputFields(const Columns& columns) const;
  // Whether every column's field has a fast text form.
  bool textPrintable(const Columns& columns) const;
  // Threads formatting the blocks.
  unsigned writers() const;
  // Loads the values of sorted positions ahead of j into the cache.
  void prefetch(const std::vector<ColumnView>& views, uint64_t j) const;
  // Writes the values of a column in memory in sorted order (a sorted
  // column file at `path`) in blocks of blockLength positions, the byte end
  // of each block to blockEnds; with `alike`, clears alike[j] where position
  // j differs from j - 1.
  bool writeColumn(const DataSet& column, BufferedFileOutput& output, const std::string& path,
                   uint64_t blockLength, std::vector<uint64_t>& blockEnds,
                   unsigned char* alike) const;
  // The debug-mode output-error check of record r.
  void checkOutputErrors(const Columns& columns, uint64_t r) const;

  // The record numbers in 32 or 64 bits (wide_), unless identity_.
  Buffer numbers_;
  uint64_t count_ = 0;
  bool identity_ = true;
  bool wide_ = false;
  // Entries of the short ranges being sorted (one list per thread) and the
  // continuation marks (bits) of a range sorted by all threads; kept from
  // sort to sort.
  std::vector<std::vector<Entry<uint32_t>>> scratch32_;
  std::vector<std::vector<Entry<uint64_t>>> scratch64_;
  std::vector<uint64_t> joins_;
};

}  // namespace kiv
