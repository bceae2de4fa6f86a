/*
 * Turns one record into binary scratch bytes, prints those bytes as text into a reusable buffer
 * and passes the text to the output's FILE in a single run. Write chooses the path for each record
 * and falls back to WriteMemoryRecord when format returns false. That fallback cannot duplicate
 * text, because format touches nothing but the two scratch buffers.
 */
#include "components/sort/lib/text_record_writer.h"

#include <algorithm>

#include "components/skeleton/record_failures.h"
#include "components/sort/lib/record_keys.h"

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

bool TextRecordWriter::format(const MemoryRecord& record, size_t longest, size_t& end) {
  const TypeTraitsCollection& fields = *record.definition;
  IFileOutput& binary = binary_.output();
  binary.Discard();
  if (binary_.Size() != 0) binary_.Rewind();
  for (size_t i = 0; i < fields.size(); ++i)
    if (record.writeField(binary, i, *fields[i], false) == 0) return false;
  // A record larger than the scratch buffer went on to its memory file.
  if (binary_.Size() != binary.GetBufferedSize()) return false;
  const char* const bytes = binary.Tail() - binary.GetBufferedSize();
  for (;;) {
    const char* p = bytes;
    char* w = text_.data();
    bool noRoom;
    if (printer_.Format(p, binary.Tail(), w, text_.data() + text_.size(), longest, noRoom)) {
      end = static_cast<size_t>(w - text_.data());
      // Bytes left unread by the printer mean the text does not stand for the whole record, so it
      // is refused.
      return p == binary.Tail();
    }
    if (!noRoom || text_.size() >= kMostText) return false;
    // The next pass prints again from the first byte. Growth from 64 KiB takes ten doublings to
    // reach kMostText, and later records keep the larger buffer.
    text_.resize(2 * text_.size());
  }
}

bool TextRecordWriter::Write(const MemoryRecord& record, IFileOutput& output,
                             unsigned long recordNo, std::string_view outputName) {
  FILE* file = output.GetFile();
  size_t longest, end;
  if (general_ || !TextRecordPrinter::Writable(file, longest) || !format(record, longest, end))
    return WriteMemoryRecord(record, output, true, debug_, recordNo, outputName);
  bool failed;
  return TextRecordPrinter::WriteRun(file, text_.data(), 0, &end, 1, failed) == 1 ||
         ReportOutputFailure(outputName, recordNo);
}

}  // namespace kiv
