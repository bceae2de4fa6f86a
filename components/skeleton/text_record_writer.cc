/*
 * Writes a record as text by way of a binary copy: begin empties the scratch output, the caller's
 * function fills it, format prints it into text_ and writeText sends that to the stream. Until
 * writeText runs the real output has received nothing, so an earlier step can give up and let the
 * general path write the whole record without duplicate bytes.
 */
#include "components/skeleton/text_record_writer.h"

#include "components/skeleton/memory_record_io.h"
#include "components/skeleton/record_failures.h"

namespace kiv {

// printer_ must stay declared before general_, whose initialiser asks it.
TextRecordWriter::TextRecordWriter(const TypeTraitsCollection& fields, bool debug)
    : printer_(fields),
      debug_(debug),
      general_(debug || !printer_.Usable()),
      text_(size_t(1) << 16) {}

IFileOutput* TextRecordWriter::begin(IFileOutput& output, size_t& longest) {
  if (general_ || !TextRecordPrinter::Writable(output.GetFile(), longest)) return nullptr;
  IFileOutput& binary = binary_.output();
  binary.Discard();
  // A size left after Discard is an earlier large record's spill; if it stayed, the size test in
  // format would turn down later records too.
  if (binary_.Size() != 0) binary_.Rewind();
  return &binary;
}

bool TextRecordWriter::format(size_t longest, size_t& end) {
  IFileOutput& binary = binary_.output();
  // A record larger than the scratch buffer went on to its memory file.
  if (binary_.Size() != binary.GetBufferedSize()) return false;
  end = 0;
  // The record is the last GetBufferedSize() bytes before Tail().
  return printer_.FormatGrowing(binary.Tail() - binary.GetBufferedSize(), binary.Tail(), text_, end,
                                longest);
}

bool TextRecordWriter::writeText(IFileOutput& output, size_t end, unsigned long recordNo,
                                 std::string_view outputName) {
  bool failed;
  // The run is one record ending at end, so 1 means success. There is no fallback from here: part
  // of the text may already be out.
  return TextRecordPrinter::WriteRun(output.GetFile(), text_.data(), 0, &end, 1, failed) == 1 ||
         ReportOutputFailure(outputName, recordNo);
}

bool TextRecordWriter::Write(const MemoryRecord& record, IFileOutput& output,
                             unsigned long recordNo, std::string_view outputName) {
  const TypeTraitsCollection& fields = *record.definition;
  return Write(
      output, recordNo, outputName,
      [&](IFileOutput& binary) {
        // A refused value isn't logged here; the general path starts the record again and does the
        // reporting.
        for (size_t i = 0; i < fields.size(); ++i)
          if (record.writeField(binary, i, *fields[i], false) == 0) return false;
        return true;
      },
      [&] { return WriteMemoryRecord(record, output, true, debug_, recordNo, outputName); });
}

bool TextRecordWriter::WriteHeld(const TypeTraitsCollection& fields, IFileOutput& output,
                                 unsigned long recordNo, std::string_view outputName) {
  return Write(
      output, recordNo, outputName,
      [&](IFileOutput& binary) {
        for (const auto& field : fields)
          if (field->Write(binary) == 0) return false;
        return true;
      },
      [&] { return WriteHeldFields(fields, output, true, recordNo, outputName); });
}

bool WriteHeldFields(const TypeTraitsCollection& fields, IFileOutput& output, bool text,
                     unsigned long recordNo, std::string_view outputName) {
  FILE* file = output.GetFile();
  // Stops at the first failed field, with the fields before it already handed to the output.
  for (const auto& field : fields)
    if (!CheckWrite(text ? field->Print(file) : field->Write(output), *field, output, recordNo,
                    outputName))
      return false;
  return true;
}

}  // namespace kiv
