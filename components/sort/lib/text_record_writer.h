// kiv::TextRecordWriter: the text output of a kiv::MemoryRecord in one
// formatted piece. The record's fields are written in the binary record
// stream into scratch memory, printed as text with kiv::TextRecordPrinter and
// written in the writes the per-field prints make, so that the bytes and a
// failed flush are those of WriteMemoryRecord, which takes every record the
// printer leaves (and all of them when the fields have no fast text form,
// the stream is not fully buffered or in debug mode).
//
// The fields must outlive the writer. Owns its scratch memory, reused record
// after record. One thread.
#pragma once

#include <string_view>
#include <vector>

#include "common/records/memory_record.h"
#include "common/runtime/io/file_output.h"
#include "common/types/fastpaths/record_printer.h"
#include "components/sort/lib/output_blocks.h"

namespace kiv {

class TextRecordWriter {
 public:
  // debug: every record through WriteMemoryRecord with its output-error
  // check.
  TextRecordWriter(const TypeTraitsCollection& fields, bool debug);

  // WriteMemoryRecord(record, output, true, debug, recordNo, outputName).
  bool Write(const MemoryRecord& record, IFileOutput& output, unsigned long recordNo,
             std::string_view outputName = "standard output");

 private:
  // The record printed as text into text_; false when it is left to the
  // general path. `end` is the text's length.
  bool format(const MemoryRecord& record, size_t longest, size_t& end);

  TextRecordPrinter printer_;
  bool debug_;
  bool general_;  // every record through WriteMemoryRecord
  MemoryOutput binary_;
  std::vector<char> text_;
};

}  // namespace kiv
