// kiv::TextRecordWriter: the text output of one record in one formatted
// piece. The caller writes the record in the binary record stream into the
// writer's scratch memory; kiv::TextRecordPrinter prints it as text, and the
// text goes to the stream in the writes the per-field prints make, so that
// the bytes and a failed flush are those of the field-by-field Print. Every
// record the printer leaves (all of them when the fields have no fast text
// form, the stream is not fully buffered or in debug mode) is written field
// by field by the caller's general path, which gives the messages.
//
// The fields must outlive the writer. Owns its scratch memory, reused record
// after record. One thread at a time.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/records/memory_record.h"
#include "common/runtime/io/file_output.h"
#include "common/types/fastpaths/record_printer.h"
#include "components/skeleton/memory_output.h"

namespace kiv {

// Writes the values the field types hold as one record, field by field
// (Print for text, Write for binary), each write checked; false after the
// FAIL line naming outputName and recordNo.
bool WriteHeldFields(const TypeTraitsCollection& fields, IFileOutput& output, bool text,
                     unsigned long recordNo, std::string_view outputName);

class TextRecordWriter {
 public:
  // debug: every record through the general path (for a MemoryRecord, with
  // its output-error check).
  TextRecordWriter(const TypeTraitsCollection& fields, bool debug);

  // Writes one record as text to `output`. `binary(out)` writes the record
  // to `out` in the binary record stream, false when a value cannot be
  // written there; `general()` prints it field by field with its FAIL lines,
  // false after one. False after a FAIL line ("Output writing failed: ..."
  // with outputName and recordNo for a failed formatted write).
  template <typename Binary, typename General>
  bool Write(IFileOutput& output, unsigned long recordNo, std::string_view outputName,
             Binary&& binary, General&& general) {
    size_t longest, end;
    IFileOutput* scratch = begin(output, longest);
    if (scratch == nullptr || !binary(*scratch) || !format(longest, end)) return general();
    return writeText(output, end, recordNo, outputName);
  }

  // WriteMemoryRecord(record, output, true, debug, recordNo, outputName).
  bool Write(const MemoryRecord& record, IFileOutput& output, unsigned long recordNo,
             std::string_view outputName = "standard output");
  // The values the field types hold as one record: WriteHeldFields(fields,
  // output, true, recordNo, outputName) for a record the printer leaves.
  bool WriteHeld(const TypeTraitsCollection& fields, IFileOutput& output, unsigned long recordNo,
                 std::string_view outputName);

 private:
  // The scratch output, emptied, when a record may go formatted to
  // `output`; `longest` is the longest value text the stream takes then.
  IFileOutput* begin(IFileOutput& output, size_t& longest);
  // The record in the scratch output printed as text into text_; false when
  // it is left to the general path. `end` is the text's length.
  bool format(size_t longest, size_t& end);
  bool writeText(IFileOutput& output, size_t end, unsigned long recordNo,
                 std::string_view outputName);

  TextRecordPrinter printer_;
  bool debug_;
  bool general_;  // every record through the general path
  MemoryOutput binary_;
  std::vector<char> text_;
};

}  // namespace kiv
