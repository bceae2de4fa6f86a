// Whole records for kiv_sort. kiv::RecordRows holds every record read as its
// bytes in the binary record stream, one after the other (record i at
// offset i), beside the key columns that the sort orders: a sorted record
// is then gathered from one place instead of one column per field.
// kiv::RecordRowsReader fills them: the records at the front of the input's
// unread block that kiv::TextRecordConverter (text) or
// kiv::BinaryRecordFrame (binary) take whole go in as they are; every other
// record is read field by field, which gives the messages and the debug
// dump of the column-by-column reader. The key fields' values are taken
// from the held bytes into their columns.
//
// The fields must outlive both; RecordRows owns its memory (never spilled).
// WriteFields uses scratch held by the rows and may only be called from the
// thread that owns them; GetView may be read by any thread once the reading
// is done. One reader per input, one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/records/memory_record.h"
#include "common/runtime/io/buffer.h"
#include "common/runtime/io/file_input.h"
#include "common/runtime/io/file_output.h"
#include "common/types/fastpaths/record_paths.h"
#include "components/skeleton/memory_output.h"
#include "components/sort/lib/data_set.h"
#include "components/sort/lib/keyed_record.h"

namespace kiv {

class Index;

class RecordRows {
 public:
  explicit RecordRows(const TypeTraitsCollection& fields);

  // Appends `records` whole records lying at bytes, record k ending at
  // ends[k] (from bytes).
  void Add(const char* bytes, const size_t* ends, size_t records);

  // Room for about `bytes` of records, from the input's size when known.
  void Reserve(uint64_t bytes) { data_.Reserve(bytes); }

  uint64_t GetCount() const { return count_; }
  const TypeTraitsCollection& Fields() const { return fields_; }
  // The records as a variable-size column: value r is record r's bytes.
  ColumnView GetView() const;

  // Writes record r through its fields, as the column-by-column writer does
  // (record-memory Print for text, Write for binary): the first field whose
  // write fails is reported with recordNo and outputName (CheckWrite).
  bool WriteFields(uint64_t r, IFileOutput& output, bool text, unsigned long recordNo,
                   std::string_view outputName) const;

 private:
  const TypeTraitsCollection& fields_;
  Buffer data_;
  Buffer offsets_;
  uint64_t count_ = 0;
  mutable MemoryRecord record_;
};

class RecordRowsReader {
 public:
  // keyFields: the field indices of the keys, in the order of the key
  // columns that ReadAll fills.
  RecordRowsReader(TypeTraitsCollection& fields, const std::vector<uint64_t>& keyFields, bool text);

  // Whether the records can be taken whole: the fields have a frame and, for
  // text, a conversion, and the key values are found in the bytes.
  bool Usable() const;

  // Reads every record of the input into rows, the key columns and the
  // index (one number each). With `overlap`, the input is read and
  // converted on a thread of its own while the calling thread fills rows
  // and columns. False after the FAIL line (and the debug dump to
  // debugFile) of a record that failed; what was read before stays.
  bool ReadAll(IFileInput& input, RecordRows& rows, const std::vector<DataSet*>& keyColumns,
               Index& index, const std::string& debugFile, bool overlap);

 private:
  // Records taken from the input at once: their bytes in the binary record
  // stream, record k ending at ends[k].
  struct Run {
    std::vector<char> bytes;
    std::vector<size_t> ends;
    size_t records = 0;
    int status = 0;  // after the records: 0 more to come, 1 end, 2 failed
  };

  // The next records of the input into `run` (`before` records read before
  // it); touches the field types and logs. One thread.
  void fill(IFileInput& input, Run& run, uint64_t before, const std::string& debugFile);
  // One record field by field into run: 0 read, 1 clean end, 2 failed.
  int readGeneral(IFileInput& input, Run& run, uint64_t before, const std::string& debugFile);
  // A run's records into rows, key columns and index; reads only their
  // bytes.
  void add(const Run& run, RecordRows& rows, const std::vector<DataSet*>& keyColumns,
           Index& index) const;

  TypeTraitsCollection& fields_;
  bool text_;
  BinaryRecordFrame frame_;
  RecordKeyOrder keys_;
  std::unique_ptr<TextRecordConverter> converter_;
  MemoryRecord record_;
  MemoryOutput general_;
};

}  // namespace kiv
