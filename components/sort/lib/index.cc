#include "components/sort/lib/index.h"

#include <algorithm>

#include "common/records/memory_record.h"
#include "common/types/output_error.h"
#include "components/skeleton/record_failures.h"
#include "components/sort/lib/record_keys.h"
#include "components/sort/lib/sort_log.h"

namespace kiv {
namespace {

constexpr std::string_view kStandardOutput = "standard output";
constexpr std::string_view kDuplicatesOutput = "descriptor 3";

// The values of a streaming data set in the form the sort reads them.
struct FlowView {
  const FlowDataSet* set;

  const void* Get(uint64_t i, uint64_t& size) const {
    unsigned long n = 0;
    const void* p = set->GetRecord(i, n);
    size = n;
    return p;
  }
};

template <typename View>
struct KeyLess {
  const View* view;
  const CompareFunctor* less;

  bool operator()(uint64_t a, uint64_t b) const {
    uint64_t sa, sb;
    const void* pa = view->Get(a, sa);
    const void* pb = view->Get(b, sb);
    return less->Test(pa, sa, pb, sb);
  }
};

}  // namespace

Index::Index() : numbers_(std::string()) {}

const CompareFunctor& Index::lessFunctor(const TypeTraits& field) const {
  return field.cachedFunctors[settings.ignoreCase ? 1 : 0];
}

const CompareFunctor& Index::equalFunctor(const TypeTraits& field) const {
  return field.cachedFunctors[settings.ignoreCase ? 3 : 2];
}

template <typename View>
void Index::sortRange(const View& view, const TypeTraits& field, uint64_t start, uint64_t length,
                      std::vector<Range>* runs) const {
  uint64_t* first = numbers() + start;
  if (length > 1) std::sort(first, first + length, KeyLess<View>{&view, &lessFunctor(field)});
  if (runs == nullptr) return;
  const CompareFunctor& equal = equalFunctor(field);
  uint64_t b = 0;
  uint64_t sb;
  const void* pb = view.Get(first[0], sb);
  for (uint64_t i = 1; i <= length; ++i) {
    uint64_t si = 0;
    const void* pi = nullptr;
    if (i < length) {
      pi = view.Get(first[i], si);
      if (equal.Test(pb, sb, pi, si)) continue;
    }
    if (i - b >= 2) runs->push_back({start + b, i - b});
    b = i;
    pb = pi;
    sb = si;
  }
}

template <typename ViewOf, typename FieldOf>
void Index::sortKeys(const ViewOf& viewOf, const FieldOf& fieldOf, size_t keyCount, size_t k,
                     uint64_t start, uint64_t length) {
  if (k >= keyCount || length == 0) return;
  const auto view = viewOf(k);
  if (k + 1 >= keyCount) {
    sortRange(view, fieldOf(k), start, length, nullptr);
    return;
  }
  if (runsOfKey_.size() < keyCount) runsOfKey_.resize(keyCount);
  std::vector<Range>& runs = runsOfKey_[k];
  runs.clear();
  sortRange(view, fieldOf(k), start, length, &runs);
  // Deeper keys use their own lists, so this one stays intact meanwhile.
  for (const Range& run : runs) sortKeys(viewOf, fieldOf, keyCount, k + 1, run.start, run.length);
}

void Index::sort(const std::vector<DataSet*>& keys, size_t k, uint64_t start, uint64_t length) {
  sortKeys([&](size_t i) { return keys[i]->GetView(); },
           [&](size_t i) -> const TypeTraits& { return keys[i]->GetField(); }, keys.size(), k,
           start, length);
}

void Index::sort(const std::vector<const FlowDataSet*>& keys, size_t k, uint64_t start,
                 uint64_t length) {
  sortKeys([&](size_t i) { return FlowView{keys[i]}; },
           [&](size_t i) -> const TypeTraits& { return *keys[i]->type; }, keys.size(), k, start,
           length);
}

bool Index::sortWithFileStorage(const std::vector<DataSet*>& keys, size_t k,
                                std::vector<Range>& ranges, bool switchStorage) {
  for (; k < keys.size() && !ranges.empty(); ++k) {
    DataSet& column = *keys[k];
    if (switchStorage && !SwitchStorage(column, DataSet::kMemory)) return false;
    const ColumnView view = column.GetView();
    std::vector<Range> next;
    const bool more = k + 1 < keys.size();
    for (const Range& range : ranges)
      if (range.length != 0)
        sortRange(view, column.GetField(), range.start, range.length, more ? &next : nullptr);
    ranges.swap(next);
    if (switchStorage && !SwitchStorage(column, DataSet::kFile)) return false;
  }
  ranges.clear();
  return true;
}

void Index::checkOutputErrors(const Columns& columns, uint64_t r) const {
  for (const auto& column : columns) {
    uint64_t size;
    const void* cursor = column->GetValue(r, size);
    OutputErrorContext ctx(settings.textOutput);
    column->GetField().FindOutputErrors(ctx, cursor, size, false);
    LogOutputErrors(ctx.errors);
  }
}

bool Index::writeRecord(const Columns& columns, uint64_t j, IFileOutput& output,
                        unsigned long recordNo, std::string_view outputName) const {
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

bool Index::writeRecords(const Columns& columns, SortOutput& out) const {
  for (uint64_t j = 0; j < count_; ++j) {
    if (!writeRecord(columns, j, out.output, out.records + 1, kStandardOutput)) return false;
    ++out.records;
    tick(out);
  }
  return true;
}

bool Index::alike(const std::vector<ColumnView>& views, const std::vector<DataSet*>& uniqueColumns,
                  uint64_t a, uint64_t b) const {
  const uint64_t ra = Get(a);
  const uint64_t rb = Get(b);
  for (size_t u = 0; u < views.size(); ++u) {
    uint64_t sa, sb;
    const void* pa = views[u].Get(ra, sa);
    const void* pb = views[u].Get(rb, sb);
    if (!equalFunctor(uniqueColumns[u]->GetField()).Test(pa, sa, pb, sb)) return false;
  }
  return true;
}

bool Index::writeUniqueRecords(const Columns& columns, const std::vector<DataSet*>& uniqueColumns,
                               SortOutput& out) const {
  // Nothing to keep from an empty input.
  if (count_ == 0) return true;
  std::vector<ColumnView> views;
  for (const DataSet* column : uniqueColumns) views.push_back(column->GetView());

  auto toOutput = [&](uint64_t j) {
    if (!writeRecord(columns, j, out.output, out.records + 1, kStandardOutput)) return false;
    ++out.records;
    return true;
  };
  auto toDuplicates = [&](uint64_t j) {
    if (out.duplicates == nullptr) return true;
    if (!writeRecord(columns, j, *out.duplicates, out.duplicateRecords + 1, kDuplicatesOutput))
      return false;
    ++out.duplicateRecords;
    return true;
  };

  if (settings.keepFirst) {
    if (!toOutput(0)) return false;
    tick(out);
    uint64_t kept = 0;
    for (uint64_t j = 1; j < count_; ++j) {
      if (!alike(views, uniqueColumns, kept, j)) {
        if (!toOutput(j)) return false;
        kept = j;
      } else if (!toDuplicates(j)) {
        return false;
      }
      tick(out);
    }
    return true;
  }

  uint64_t b = 0;
  for (uint64_t j = 1; j < count_; ++j) {
    if (!alike(views, uniqueColumns, b, j)) {
      if (!toOutput(j - 1)) return false;
      b = j;
    } else if (!toDuplicates(j - 1)) {
      return false;
    }
    tick(out);
  }
  if (!toOutput(count_ - 1)) return false;
  tick(out);
  return true;
}

bool Index::createSortedBinaryFiles(const TypeTraitsCollection& fields, Columns& columns,
                                    SortedColumnFiles& sorted) const {
  ScopedTimeProfiler profiler("generate sorted binary files");
  sorted.inputs.clear();
  sorted.files.clear();
  sorted.files.resize(fields.size());
  sorted.inputs.resize(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    DataSet& column = *columns[i];
    const std::string path = TemporaryFileName("binary", fields[i]->name);
    FILE* file = CreateTemporaryFile(path);
    if (file == nullptr) return ReportTemporaryFileCreateFailure(path);
    sorted.files[i] = TemporaryFile(file, path);
    if (!SwitchStorage(column, DataSet::kMemory)) return false;
    {
      BufferedFileOutput output(file, false);
      for (uint64_t j = 0; j < count_; ++j)
        if (column.WriteValue(Get(j), output) == 0) {
          if (output.HasFailed()) return ReportTemporaryFileWriteFailure(path);
          return CheckWrite(0, column.GetField(), output, j + 1, path);
        }
      if (!output.Finish()) return ReportTemporaryFileWriteFailure(path);
    }
    if (::fseeko(file, 0, SEEK_SET) != 0) return ReportTemporaryFileReadFailure(path);
    sorted.inputs[i] = std::make_unique<BufferedFileInput>(file, false);
    columns[i].reset();
  }
  return true;
}

namespace {

// Reads the next record from the sorted column files into the field types.
bool ReadSortedFields(const TypeTraitsCollection& fields, SortedColumnFiles& sorted) {
  for (size_t i = 0; i < fields.size(); ++i) {
    unsigned long size = 0;
    bool isNull = false;
    if (fields[i]->Read(*sorted.inputs[i], size, isNull) != 0)
      return ReportTemporaryFileReadFailure(sorted.files[i].path());
  }
  return true;
}

bool ReadSortedRecord(MemoryRecord& record, SortedColumnFiles& sorted) {
  for (size_t i = 0; i < record.definition->size(); ++i)
    if (record.ReadField(*sorted.inputs[i], i, false) != 0)
      return ReportTemporaryFileReadFailure(sorted.files[i].path());
  return true;
}

}  // namespace

bool Index::writeFromSortedBinaryFiles(const TypeTraitsCollection& fields, Columns& columns,
                                       SortedColumnFiles& sorted, SortOutput& out) const {
  if (!createSortedBinaryFiles(fields, columns, sorted)) return false;
  for (uint64_t j = 0; j < count_; ++j) {
    if (!ReadSortedFields(fields, sorted)) return false;
    if (settings.debug) FindAndLogOutputErrors(fields, OutputErrorContext(settings.textOutput));
    const unsigned long recordNo = out.records + 1;
    if (settings.textOutput) {
      FILE* file = out.output.GetFile();
      for (const auto& field : fields)
        if (!CheckWrite(field->Print(file), *field, out.output, recordNo, kStandardOutput))
          return false;
    } else {
      for (const auto& field : fields)
        if (!CheckWrite(field->Write(out.output), *field, out.output, recordNo, kStandardOutput))
          return false;
    }
    ++out.records;
    tick(out);
  }
  return true;
}

bool Index::writeUniqueFromSortedBinaryFiles(const TypeTraitsCollection& fields, Columns& columns,
                                             const std::vector<uint64_t>& uniqueIndices,
                                             SortedColumnFiles& sorted, SortOutput& out) const {
  if (!createSortedBinaryFiles(fields, columns, sorted)) return false;
  if (count_ == 0) return true;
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
    if (!write(record, out.output, out.records + 1, kStandardOutput)) return false;
    ++out.records;
    return true;
  };
  auto toDuplicates = [&](const MemoryRecord& record) {
    if (out.duplicates == nullptr) return true;
    if (!write(record, *out.duplicates, out.duplicateRecords + 1, kDuplicatesOutput)) return false;
    ++out.duplicateRecords;
    return true;
  };

  // records[kept]: the kept record (keep first) or the previous one (keep last).
  int kept = 0;
  if (!ReadSortedRecord(records[0], sorted)) return false;
  if (settings.keepFirst) {
    if (!toOutput(records[0])) return false;
    tick(out);
  }
  for (uint64_t j = 1; j < count_; ++j) {
    MemoryRecord& current = records[1 - kept];
    if (!ReadSortedRecord(current, sorted)) return false;
    const bool same = alikeRecords(records[kept], current);
    if (settings.keepFirst) {
      if (!same) {
        if (!toOutput(current)) return false;
        kept = 1 - kept;
      } else if (!toDuplicates(current)) {
        return false;
      }
    } else {
      if (!(same ? toDuplicates(records[kept]) : toOutput(records[kept]))) return false;
      kept = 1 - kept;
    }
    tick(out);
  }
  if (!settings.keepFirst) {
    if (!toOutput(records[kept])) return false;
    tick(out);
  }
  return true;
}

}  // namespace kiv
