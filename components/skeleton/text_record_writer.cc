#include "components/skeleton/text_record_writer.h"

#include "components/skeleton/memory_record_io.h"
#include "components/skeleton/record_failures.h"

namespace kiv {

namespace {

// Past this a record's text is left to the general path.
constexpr size_t kMostText = size_t(64) << 20;

}  // namespace

TextRecordWriter::TextRecordWriter(const TypeTraitsCollection& fields, bool debug)
    : printer_(fields),
      debug_(debug),
      general_(debug || !printer_.Usable()),
      text_(size_t(1) << 16) {}

IFileOutput* TextRecordWriter::begin(IFileOutput& output, size_t& longest) {
  if (general_ || !TextRecordPrinter::Writable(output.GetFile(), longest)) return nullptr;
  IFileOutput& binary = binary_.output();
  binary.Discard();
  if (binary_.Size() != 0) binary_.Rewind();
  return &binary;
}

bool TextRecordWriter::format(size_t longest, size_t& end) {
  IFileOutput& binary = binary_.output();
  // A record larger than the scratch buffer went on to its memory file.
  if (binary_.Size() != binary.GetBufferedSize()) return false;
  const char* const bytes = binary.Tail() - binary.GetBufferedSize();
  for (;;) {
    const char* p = bytes;
    char* w = text_.data();
    bool noRoom;
    if (printer_.Format(p, binary.Tail(), w, text_.data() + text_.size(), longest, noRoom)) {
      end = static_cast<size_t>(w - text_.data());
      return p == binary.Tail();
    }
    if (!noRoom || text_.size() >= kMostText) return false;
    text_.resize(2 * text_.size());
  }
}

bool TextRecordWriter::writeText(IFileOutput& output, size_t end, unsigned long recordNo,
                                 std::string_view outputName) {
  bool failed;
  return TextRecordPrinter::WriteRun(output.GetFile(), text_.data(), 0, &end, 1, failed) == 1 ||
         ReportOutputFailure(outputName, recordNo);
}

bool TextRecordWriter::Write(const MemoryRecord& record, IFileOutput& output,
                             unsigned long recordNo, std::string_view outputName) {
  const TypeTraitsCollection& fields = *record.definition;
  return Write(
      output, recordNo, outputName,
      [&](IFileOutput& binary) {
        for (size_t i = 0; i < fields.size(); ++i)
          if (record.writeField(binary, i, *fields[i], false) == 0) return false;
        return true;
      },
      [&] { return WriteMemoryRecord(record, output, true, debug_, recordNo, outputName); });
}

}  // namespace kiv
