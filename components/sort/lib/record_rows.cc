/*
 * Holds whole records as binary rows and fills them from an input, together with their key columns
 * and index. RecordRows keeps the bytes in one buffer and each record's start in another.
 * RecordRowsReader's fill takes a run of records in bulk, by conversion for text or by measuring
 * for binary input, and falls back to readGeneral for a single record; add then appends the run to
 * the rows, the key columns and the index. ReadAll repeats this until a status other than 0, on
 * one thread or with a second thread that fills while the caller adds.
 */
#include "components/sort/lib/record_rows.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "common/runtime/io/memory_input.h"
#include "components/skeleton/memory_record_io.h"
#include "components/skeleton/record_failures.h"
#include "components/sort/lib/index.h"
#include "components/sort/lib/temporary_files.h"

namespace kiv {

RecordRows::RecordRows(const TypeTraitsCollection& fields)
    : fields_(fields),
      data_(TemporaryFileName("buffer", "records")),
      offsets_(TemporaryFileName("indexbuffer", "records")) {
  record_.Init(fields);
}

void RecordRows::Add(const char* bytes, const size_t* ends, size_t records) {
  // Needed for the run that ends the input: with no records, ends[records - 1] would lie before
  // the array.
  if (records == 0) return;
  const uint64_t base = data_.AddData(bytes, ends[records - 1]);
  uint64_t* offsets =
      reinterpret_cast<uint64_t*>(offsets_.IncreaseSize(records * sizeof(uint64_t)).second);
  // ends counts from the start of this batch, so each start is the end before it plus base: base
  // 100 and ends 10, 25, 40 give 100, 110, 125.
  offsets[0] = base;
  for (size_t k = 1; k < records; ++k) offsets[k] = base + ends[k - 1];
  count_ += records;
}

ColumnView RecordRows::GetView() const { return ColumnView::Variable(data_, offsets_, count_); }

// Reads the row back as a binary record into record_ and writes that as text or binary; false when
// either step fails. Calls share record_, so they must not overlap.
bool RecordRows::WriteFields(uint64_t r, IFileOutput& output, bool text, unsigned long recordNo,
                             std::string_view outputName) const {
  uint64_t size;
  WideValue wide;
  const void* bytes = GetView().Get(r, size, wide);
  MemoryInput input(false, bytes, size);
  return ReadMemoryRecord(record_, input, false, recordNo, "") == 0 &&
         WriteMemoryRecord(record_, output, text, false, recordNo, outputName);
}

RecordRowsReader::RecordRowsReader(TypeTraitsCollection& fields,
                                   const std::vector<uint64_t>& keyFields, bool text)
    : fields_(fields), text_(text), frame_(fields), keys_(fields, keyFields, false) {
  record_.Init(fields);
  if (text) converter_ = std::make_unique<TextRecordConverter>(fields);
}

bool RecordRowsReader::Usable() const {
  return frame_.Usable() && keys_.BytesUsable() && (!converter_ || converter_->Usable());
}

void RecordRowsReader::fill(IFileInput& input, Run& run, uint64_t before,
                            const std::string& debugFile) {
  // Also brings the buffer back to its usual size after readGeneral has grown it for a long
  // record.
  run.bytes.resize(TextRecordConverter::kRunBytes);
  run.ends.resize(TextRecordConverter::kRunRecords);
  run.records = 0;
  run.status = 0;
  if (converter_) {
    size_t written;
    if (converter_->ConvertUnread(input, run.bytes.data(), run.bytes.size(), run.records, written,
                                  run.ends.data()))
      return;
  } else {
    const std::string_view block = input.UnreadBlock();
    // The smaller of the two sizes bounds the measuring, so the records found fit the run's
    // buffer. A record cut off at the end of the block stays unread in the input.
    frame_.Measure(block.data(), std::min(block.size(), run.bytes.size()),
                   TextRecordConverter::kRunRecords, run.records, run.ends.data());
    if (run.records > 0) {
      const size_t n = run.ends[run.records - 1];
      std::memcpy(run.bytes.data(), block.data(), n);
      input.ConsumeBlock(n);
      return;
    }
  }
  // No whole record could be taken in bulk. One record is read field by field here, and this is
  // also where the end of input or a failure turns into a status.
  const int status = readGeneral(input, run, before, debugFile);
  if (status != 0) run.status = status;
}

// Reads one record of either format into record_ and writes it to general_ in binary, so the run
// looks the same as one taken in bulk. Returns 0 with one record in the run, else the status that
// ends the reading. Record numbers count from 1: with 41 records before, this is record 42.
int RecordRowsReader::readGeneral(IFileInput& input, Run& run, uint64_t before,
                                  const std::string& debugFile) {
  const unsigned long recordNo = static_cast<unsigned long>(before) + 1;
  if (const int status = ReadMemoryRecord(record_, input, text_, recordNo, debugFile); status != 0)
    return status;
  general_.Rewind();
  for (size_t i = 0; i < fields_.size(); ++i)
    if (record_.writeField(general_.output(), i, *fields_[i], false) == 0) {
      // A value just read is written back; a type refusing it is reported
      // as that field's read failure rather than held half.
      ReportReadFailure(*fields_[i], recordNo, text_);
      return 2;
    }
  const std::string_view bytes = general_.Bytes();
  if (run.bytes.size() < bytes.size()) run.bytes.resize(bytes.size());
  std::memcpy(run.bytes.data(), bytes.data(), bytes.size());
  run.ends[0] = bytes.size();
  run.records = 1;
  return 0;
}

void RecordRowsReader::add(const Run& run, RecordRows& rows,
                           const std::vector<DataSet*>& keyColumns, Index& index) const {
  // Taken before Add moves the count on: with 1000 rows held, a run of 3 gets index entries 1000,
  // 1001 and 1002.
  const uint64_t first = rows.GetCount();
  rows.Add(run.bytes.data(), run.ends.data(), run.records);
  const char* begin = run.bytes.data();
  for (size_t k = 0; k < run.records; ++k) {
    const char* const end = run.bytes.data() + run.ends[k];
    for (size_t i = 0; i < keyColumns.size(); ++i) {
      const void* value;
      unsigned long size;
      alignas(16) unsigned char wide[16];
      keys_.ValueIn(begin, static_cast<size_t>(end - begin), i, value, size, wide);
      keyColumns[i]->AppendValue(value, size);
    }
    index.Append(first + k);
    begin = end;
  }
}

// Returns true only for status 1; another nonzero status gives false, with the records of earlier
// runs already added.
bool RecordRowsReader::ReadAll(IFileInput& input, RecordRows& rows,
                               const std::vector<DataSet*>& keyColumns, Index& index,
                               const std::string& debugFile, bool overlap) {
  uint64_t read = 0;
  if (!overlap) {
    Run run;
    for (;;) {
      fill(input, run, read, debugFile);
      read += run.records;
      add(run, rows, keyColumns, index);
      if (run.status != 0) return run.status == 1;
    }
  }

  // Runs handed between the reading thread and this one in turn: `filled`
  // counts the runs the reader has filled, `taken` those added here.
  constexpr size_t kRuns = 4;
  Run runs[kRuns];
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t filled = 0, taken = 0;
  auto reader = [&] {
    for (uint64_t n = 0;; ++n) {
      {
        std::unique_lock lock(mutex);
        // Run 4 reuses slot 0, so it waits until run 0 has been added.
        changed.wait(lock, [&] { return n - taken < kRuns; });
      }
      Run& run = runs[n % kRuns];
      // Runs outside the lock, since the slot is the reader's until filled counts it. Of this
      // object's members that change while reading, add uses none.
      fill(input, run, read, debugFile);
      read += run.records;
      {
        std::lock_guard lock(mutex);
        ++filled;
      }
      changed.notify_all();
      if (run.status != 0) return;
    }
  };
  std::thread thread;
  try {
    thread = std::thread(reader);
  } catch (const std::system_error&) {
    // The reader never ran, so nothing has been consumed and the input can be read from its start
    // here.
    return ReadAll(input, rows, keyColumns, index, debugFile, false);
  }
  int status = 0;
  for (uint64_t n = 0; status == 0; ++n) {
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return filled > n; });
    }
    const Run& run = runs[n % kRuns];
    add(run, rows, keyColumns, index);
    // Copied before taken is raised, because the reader may then refill the slot and reset its
    // status.
    status = run.status;
    {
      std::lock_guard lock(mutex);
      ++taken;
    }
    changed.notify_all();
  }
  // Both loops end at the same run, the first with a nonzero status, so the reader is not left
  // waiting for a slot.
  thread.join();
  return status == 1;
}

}  // namespace kiv
