// The writers of kiv::Index: the sorted records from the columns (plain or
// with unique keys, record by record or in blocks on several threads), and
// the sorted column files and the writers from them.
#include "components/sort/lib/index.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "common/records/memory_record.h"
#include "common/records/output_error.h"
#include "common/types/fastpaths/record_printer.h"
#include "components/skeleton/record_failures.h"
#include "components/skeleton/text_record_writer.h"
#include "components/sort/lib/output_blocks.h"
#include "components/sort/lib/record_keys.h"
#include "components/sort/lib/record_routing.h"
#include "components/sort/lib/record_rows.h"
#include "components/sort/lib/sort_log.h"
#include "components/sort/lib/sorted_files.h"

namespace kiv {
namespace {

// Sorted positions per block of the parallel writers.
constexpr uint64_t kBlockLength = 4096;
// Positions ahead whose values the writers load into the cache.
constexpr uint64_t kPrefetchDistance = 48;

// Marks the text end of a record left to the general path.
constexpr size_t kGeneralText = size_t(1) << 63;
// The longest value text assumed for an output whose stream has no buffer
// yet: the records written through their fields before it has one show
// whether its buffer takes them.
constexpr size_t kAssumedLongest = 4095;

// The bound is taken once, before any block is printed. The consume step of writeInBlocks asks
// Writable again for each run and takes the printed text only while this bound is within what the
// stream then reports.
size_t TextLongest(const IFileOutput& output) {
  size_t longest;
  return TextRecordPrinter::Writable(output.GetFile(), longest) ? longest : kAssumedLongest;
}

// Prints the records of a block formatted in the binary record stream as
// text, into block.buffers (one per target), their text ends into
// block.numbers.
void PrintBlock(const TextRecordPrinter& printer, size_t longest, OutputBlocks::Block& block) {
  block.buffers.resize(2);
  block.numbers.clear();
  const std::string_view bytes[2] = {block.streams[0].Bytes(), block.streams[1].Bytes()};
  // A target's records lie one after another in its own stream, and ends[i] is an offset in that
  // stream. With targets A, B, A and ends 10, 7, 25, the third record is bytes 10 to 24 of A's
  // stream.
  uint64_t from[2] = {0, 0};
  size_t used[2] = {0, 0};
  // A record whose field failed has a target but no end, so the loop stops before it and its
  // partial bytes are not printed.
  for (size_t i = 0; i < block.ends.size(); ++i) {
    const unsigned target = block.targets[i];
    if (target == OutputBlocks::kDropped) {
      block.numbers.push_back(0);
      continue;
    }
    const char* const data = bytes[target].data();
    const bool formatted = printer.FormatGrowing(data + from[target], data + block.ends[i],
                                                 block.buffers[target], used[target], longest);
    // The top bit says that the record needs the general path; the bits below still hold the
    // offset where the next record's text starts. An end of 120 becomes 120 + 2^63, and consume
    // masks the bit off again.
    block.numbers.push_back(formatted ? used[target] : used[target] | kGeneralText);
    // Moved on for a record the printer declined too, or the next one of this target would start
    // inside it.
    from[target] = block.ends[i];
  }
}

// Which record of a run of alike positions the settings keep.
UniqueKeep KeepOf(const SortSettings& settings) {
  return settings.keepFirst ? UniqueKeep::kFirst : UniqueKeep::kLast;
}

}  // namespace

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

// Turns sorted position j into record number r and writes the fields in order, ending at the first
// that fails; the fields before it have then already gone to the output. With whole records held,
// the debug check is not made.
bool Index::writeRecord(const Columns& columns, uint64_t j, IFileOutput& output,
                        unsigned long recordNo, std::string_view outputName) const {
  const uint64_t r = Get(j);
  if (rows != nullptr)
    return rows->WriteFields(r, output, settings.textOutput, recordNo, outputName);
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

// Debug runs stay with the record-by-record writers because the block formatter does not call
// checkOutputErrors.
bool Index::blockOutput(const SortOutput& out) const {
  return !settings.debug && !out.output.IsUnbuffered() &&
         (out.duplicates == nullptr || !out.duplicates->IsUnbuffered());
}

// Several threads only from two full blocks on: 8191 positions are written with one, 8192 with
// settings.threads.
unsigned Index::writers() const { return count_ >= 2 * kBlockLength ? settings.threads : 1; }

// Neighbouring sorted positions can lie far apart in the columns, hence the explicit loads. At j =
// 0 they cover the offsets of position 96 and the values of position 48; the values of 96 follow
// at j = 48. Both conditions keep Get below count_ near the end.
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

// format may run on several threads at once, so it writes to nothing but its block. consume does
// the output, the counting and the error reports, and has to see the blocks in ascending order for
// the output to be sorted. A null uniqueColumns keeps every record.
bool Index::writeInBlocks(const Columns& columns, const std::vector<DataSet*>* uniqueColumns,
                          SortOutput& out) const {
  // Held whole records are one view of their bytes.
  std::vector<ColumnView> views, uniqueViews;
  // fields[c] belongs to views[c] only when columns are written; held records have a single view
  // for all their fields.
  const std::vector<TypeTraits*> fields = outputFields(columns);
  if (rows != nullptr) {
    views.push_back(rows->GetView());
  } else {
    for (const auto& column : columns) views.push_back(column->GetView());
  }
  if (uniqueColumns != nullptr)
    for (const DataSet* column : *uniqueColumns) uniqueViews.push_back(column->GetView());
  const bool dropDuplicates = out.duplicates == nullptr;
  const RecordRouting routing(uniqueColumns != nullptr ? KeepOf(settings) : UniqueKeep::kAll,
                              count_, out);
  // Comparing with the position just before, rather than with the kept record, lets a block decide
  // its first position without the result of the block before. It needs j > 0 and a non-null
  // uniqueColumns.
  auto alikeBefore = [&](uint64_t j) { return alike(uniqueViews, *uniqueColumns, j - 1, j); };

  // Text output: each block's records formatted in the binary record stream
  // are printed into text of their own, a record that the printer leaves to
  // the general path marked in its end; the calling thread writes the text
  // in runs of records in the writes the per-field prints make.
  std::unique_ptr<TextRecordPrinter> printer;
  size_t longest = 0;
  if (settings.textOutput) {
    printer = std::make_unique<TextRecordPrinter>(fields);
    longest = TextLongest(out.output);
    // One bound serves both buffers of a block, so the smaller counts: 4095 and 1023 give 1023.
    if (!dropDuplicates) longest = std::min(longest, TextLongest(*out.duplicates));
  }

  auto format = [&](OutputBlocks::Block& block) {
    for (uint64_t i = 0; i < block.count; ++i) {
      const uint64_t j = block.first + i;
      prefetch(views, j);
      const OutputBlocks::Target target = routing.At(j, alikeBefore);
      if (target != OutputBlocks::kDropped) {
        const uint64_t r = Get(j);
        BufferedFileOutput& output = block.streams[target].output();
        if (rows != nullptr) {
          // Bytes that their fields read whole write back unchanged.
          uint64_t size;
          WideValue wide;
          const void* bytes = views[0].Get(r, size, wide);
          output.Write(bytes, size);
          OutputBlocks::Add(block, target);
          continue;
        }
        for (size_t c = 0; c < views.size(); ++c) {
          uint64_t size;
          WideValue wide;
          const void* cursor = views[c].Get(r, size, wide);
          if (fields[c]->Write(output, cursor, size, false) == 0) {
            // The position, the field and the target are noted, but no end, since the record's
            // bytes are incomplete. The complete records before it remain in the block for consume
            // to write.
            block.failed = i;
            block.failedField = fields[c];
            block.targets.push_back(target);
            if (printer) PrintBlock(*printer, longest, block);
            return;
          }
        }
      }
      // Dropped records are added too, which keeps targets[i] matched to position block.first + i.
      OutputBlocks::Add(block, target);
    }
    if (printer) PrintBlock(*printer, longest, block);
  };

  auto consume = [&](OutputBlocks::Block& block) {
    const std::string_view bytes[2] = {block.streams[0].Bytes(), block.streams[1].Bytes()};
    // Start of the next record of each target: an offset into the printed text when there is a
    // printer, into the binary stream otherwise.
    uint64_t begin[2] = {0, 0};
    for (uint64_t i = 0; i < block.count; ++i) {
      const unsigned target = block.targets[i];
      const std::optional<RoutedOutput> to = RecordRouting::Take(out, target);
      if (!to) continue;
      if (printer && i != block.failed) {
        // A run of printed records of this target, from i up to e.
        const size_t* ends = block.numbers.data();
        // A run can go out together because its records are adjacent in the target's buffer. With
        // targets A, A, B, A and no marks, i = 0 gives e = 2. Another target, a dropped record, a
        // mark or the failed record ends it.
        uint64_t e = i;
        size_t fits;
        if (TextRecordPrinter::Writable(to->output.GetFile(), fits) && longest <= fits)
          while (e < block.count && e != block.failed && block.targets[e] == target &&
                 (ends[e] & kGeneralText) == 0)
            ++e;
        if (e > i) {
          bool failed;
          const size_t n =
              TextRecordPrinter::WriteRun(to->output.GetFile(), block.buffers[target].data(),
                                          begin[target], ends + i, e - i, failed);
          // The n records that went out are counted even when the run failed, so that the report
          // names the right one: with 10 records before the run and n = 3, it names record 14.
          for (size_t k = 0; k < n; ++k) {
            ++to->records;
            out.Tick();
          }
          if (failed) return ReportOutputFailure(to->name, to->records + 1);
          begin[target] = ends[e - 1];
          i = e - 1;
          continue;
        }
        // The printed text of this record is passed over, as writeRecord produces it anew from the
        // values.
        begin[target] = ends[i] & ~kGeneralText;
      }
      // The record whose bytes would flush the buffer, and the one whose
      // field failed, go through the fields as in the record-by-record writer.
      const bool copied = !settings.textOutput && i != block.failed &&
                          OutputBlocks::CopyWhole(to->output, bytes[target].data() + begin[target],
                                                  block.ends[i] - begin[target]);
      if (!copied && !writeRecord(columns, block.first + i, to->output, to->records + 1, to->name))
        return false;
      // Reached if the fields got through on this second attempt: the failure met while formatting
      // still ends the writing, reported for its field.
      if (i == block.failed)
        return CheckWrite(0, *block.failedField, to->output, to->records + 1, to->name);
      if (!settings.textOutput) begin[target] = block.ends[i];
      ++to->records;
      out.Tick();
    }
    return true;
  };
  return OutputBlocks::Run(writers(), count_, kBlockLength, format, consume);
}

std::vector<TypeTraits*> Index::outputFields(const Columns& columns) const {
  std::vector<TypeTraits*> fields;
  if (rows != nullptr) {
    for (const auto& field : rows->Fields()) fields.push_back(field.get());
  } else {
    for (const auto& column : columns) fields.push_back(&column->GetField());
  }
  return fields;
}

bool Index::textPrintable(const Columns& columns) const {
  const std::vector<TypeTraits*> fields = outputFields(columns);
  return TextRecordPrinter(fields).Usable();
}

bool Index::writeRecords(const Columns& columns, SortOutput& out) const {
  if (blockOutput(out) && (!settings.textOutput || textPrintable(columns)))
    return writeInBlocks(columns, nullptr, out);
  for (uint64_t j = 0; j < count_; ++j) {
    // The number is one past the records already counted, and the count moves only after success,
    // so after a failure it excludes the broken record.
    if (!writeRecord(columns, j, out.output, out.records + 1, SortOutput::kStandardOutput))
      return false;
    ++out.records;
    out.Tick();
  }
  return true;
}

// a and b are sorted positions, and uniqueColumns[u] must be the column behind views[u]. The first
// differing column decides; with no columns, two positions are alike. Each side has its own
// WideValue because both values are in use at once.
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

// An empty input is turned away first, since both orders below address a first or last record
// without a check, and count_ - 1 would wrap round at zero.
bool Index::writeUniqueRecords(const Columns& columns, const std::vector<DataSet*>& uniqueColumns,
                               SortOutput& out) const {
  // Nothing to keep from an empty input.
  if (count_ == 0) return true;
  if (blockOutput(out) && (!settings.textOutput || textPrintable(columns)))
    return writeInBlocks(columns, &uniqueColumns, out);
  std::vector<ColumnView> views;
  for (const DataSet* column : uniqueColumns) views.push_back(column->GetView());

  const RecordRouting routing(KeepOf(settings), count_, out);
  auto send = [&](OutputBlocks::Target target, uint64_t j) {
    return RecordRouting::Send(
        out, target, [&](IFileOutput& output, unsigned long recordNo, std::string_view name) {
          return writeRecord(columns, j, output, recordNo, name);
        });
  };

  // A position is compared with the kept one of its run (keep first) or
  // with the run's first (keep last).
  if (settings.keepFirst) {
    if (!send(OutputBlocks::kOutput, 0)) return false;
    out.Tick();
    uint64_t kept = 0;
    for (uint64_t j = 1; j < count_; ++j) {
      // For keys 5, 5, 7 positions 0 and 2 are kept and position 1 is the duplicate.
      const bool differs = !alike(views, uniqueColumns, kept, j);
      if (!send(routing.Of(differs), j)) return false;
      if (differs) kept = j;
      out.Tick();
    }
    return true;
  }

  // Whether a position is the last of its run shows only at the next one, so each step sends j -
  // 1. For keys 5, 5, 7, j = 1 sends 0 as a duplicate, j = 2 sends 1 as kept, and 2 follows after
  // the loop.
  uint64_t b = 0;
  for (uint64_t j = 1; j < count_; ++j) {
    const bool differs = !alike(views, uniqueColumns, b, j);
    if (!send(routing.Of(differs), j - 1)) return false;
    if (differs) b = j;
    out.Tick();
  }
  if (!send(OutputBlocks::kOutput, count_ - 1)) return false;
  out.Tick();
  return true;
}

// alike, when given, must hold count_ entries set to 1 beforehand. Entries are only cleared here,
// so after several unique columns entry j is still 1 just where all of them match position j - 1.
// blockEnds gets the running file size after each block.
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
    // Read again from the column, so that no block depends on another: a block starting at 4096
    // fetches position 4095 itself. It goes to wides[1] because i = 0 uses wides[0].
    if (alike != nullptr && block.first > 0)
      previous = views[0].Get(Get(block.first - 1), previousSize, wides[1]);
    for (uint64_t i = 0; i < block.count; ++i) {
      const uint64_t j = block.first + i;
      prefetch(views, j);
      uint64_t size;
      const void* value = views[0].Get(Get(j), size, wides[i & 1]);
      // Each position clears at most its own entry, so blocks on different threads do not write
      // the same one. Entry 0 has nothing before it and keeps its value.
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
    // Positions count from 0 and record numbers from 1: a block starting at 4096 with failed = 3
    // reports 4100.
    if (block.failed < block.count)
      return CheckWrite(0, field, output, block.first + block.failed + 1, path);
    written += bytes.size();
    blockEnds.push_back(written);
    return true;
  };
  blockEnds.clear();
  return OutputBlocks::Run(writers(), count_, blockLength, format, consume);
}

// Writes the columns one at a time in sorted order, each to its own file, and releases each before
// loading the next to limit memory. On success columns[i] is null except for the column kept in
// memory, whose inputs[i] stays null instead.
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
  if (uniqueIndices != nullptr) sorted.alike.assign(count_, 1);
  // A column still in memory from the sort comes first; the column kept in
  // memory (the largest of the others) last.
  std::vector<size_t> order;
  // With four fields, column 2 in memory and column 1 the largest of the rest, the order becomes
  // 2, 0, 3, 1. Loaded earlier, the kept column would take up memory beside each column still to
  // be written.
  for (size_t i = 0; i < fields.size(); ++i)
    if (columns[i]->GetStorage() == DataSet::kMemory) order.push_back(i);
  // fields.size() is an index no column has, so without keepOne each column gets a file.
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
      // The scope ends this output before the same handle is rewound for reading; Finish comes
      // first so that a late write error is reported.
      BufferedFileOutput output(file, false);
      if (!writeColumn(column, output, path, sorted.blockLength, sorted.blockEnds[i],
                       unique ? sorted.alike.data() : nullptr))
        return false;
      if (!output.Finish()) return ReportTemporaryFileWriteFailure(path);
    }
    if (::fseeko(file, 0, SEEK_SET) != 0) return ReportTemporaryFileReadFailure(path);
    sorted.inputs[i] = std::make_unique<BufferedFileInput>(file, false);
    columns[i].reset();
  }
  return true;
}

namespace {

// Each call takes one value from every input, so the files advance together, one sorted position
// per call. A column kept in memory has no input, hence the files have to be made without keepOne.
bool ReadSortedRecord(MemoryRecord& record, SortedColumnFiles& sorted) {
  for (size_t i = 0; i < record.definition->size(); ++i)
    if (record.ReadField(*sorted.inputs[i], i, false) != 0)
      return ReportTemporaryFileReadFailure(sorted.files[i].path());
  return true;
}

}  // namespace

bool Index::writeFromSortedBinaryFiles(const TypeTraitsCollection& fields, Columns& columns,
                                       SortedColumnFiles& sorted, SortOutput& out) const {
  if (!settings.textOutput && blockOutput(out)) {
    const SortedFileCopier copier(fields);
    if (copier.Usable())
      return createSortedBinaryFiles(fields, columns, sorted, nullptr, true) &&
             copier.Write(sorted, *this, writers(), UniqueKeep::kAll, out);
  }
  if (!createSortedBinaryFiles(fields, columns, sorted)) return false;
  std::unique_ptr<TextRecordWriter> text;
  if (settings.textOutput) text = std::make_unique<TextRecordWriter>(fields, settings.debug);
  for (uint64_t j = 0; j < count_; ++j) {
    // The fields themselves hold the record between reading and writing, so the debug check and
    // the write must come before the next read replaces it.
    if (!ReadSortedFields(fields, sorted)) return false;
    if (settings.debug) FindAndLogOutputErrors(fields, OutputErrorContext(settings.textOutput));
    const unsigned long recordNo = out.records + 1;
    const bool written =
        text ? text->WriteHeld(fields, out.output, recordNo, SortOutput::kStandardOutput)
             : WriteHeldFields(fields, out.output, false, recordNo, SortOutput::kStandardOutput);
    if (!written) return false;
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
             copier.Write(sorted, *this, writers(), KeepOf(settings), out);
  }
  if (!createSortedBinaryFiles(fields, columns, sorted)) return false;
  // Without this the first ReadSortedRecord would fail at the end of the empty files.
  if (count_ == 0) return true;
  // Two records are enough, as each decision needs just a pair; they change roles by index,
  // without copying.
  MemoryRecord records[2];
  records[0].Init(fields);
  records[1].Init(fields);

  auto alikeRecords = [&](const MemoryRecord& a, const MemoryRecord& b) {
    uint64_t deciding = 0;
    return CompareRecordKeys(fields, uniqueIndices, a, b, settings.ignoreCase, deciding) ==
           CompareResult::Equal;
  };
  const RecordRouting routing(KeepOf(settings), count_, out);
  std::unique_ptr<TextRecordWriter> text;
  if (settings.textOutput) text = std::make_unique<TextRecordWriter>(fields, settings.debug);
  auto send = [&](OutputBlocks::Target target, const MemoryRecord& record) {
    return RecordRouting::Send(
        out, target, [&](IFileOutput& output, unsigned long recordNo, std::string_view name) {
          return text ? text->Write(record, output, recordNo, name)
                      : WriteMemoryRecord(record, output, false, settings.debug, recordNo, name);
        });
  };

  // records[kept]: the kept record (keep first) or the previous one (keep last).
  int kept = 0;
  if (!ReadSortedRecord(records[0], sorted)) return false;
  if (settings.keepFirst) {
    if (!send(OutputBlocks::kOutput, records[0])) return false;
    out.Tick();
  }
  for (uint64_t j = 1; j < count_; ++j) {
    MemoryRecord& current = records[1 - kept];
    if (!ReadSortedRecord(current, sorted)) return false;
    const bool same = alikeRecords(records[kept], current);
    if (settings.keepFirst) {
      if (!send(routing.Of(!same), current)) return false;
      // A duplicate's slot is free for the next read. For keys 5, 5, 7 slot 1 takes the second 5
      // and then the 7, which becomes the kept one.
      if (!same) kept = 1 - kept;
    } else {
      // Sent before the roles change, since the next read overwrites this slot.
      if (!send(routing.Of(!same), records[kept])) return false;
      kept = 1 - kept;
    }
    out.Tick();
  }
  if (!settings.keepFirst) {
    if (!send(OutputBlocks::kOutput, records[kept])) return false;
    out.Tick();
  }
  return true;
}

}  // namespace kiv
