/*
 * Hands out records from a converted run while it lasts and from the input itself otherwise; a
 * null converter_ sends every record to the input.
 */
#include "components/skeleton/text_record_reader.h"

#include "components/skeleton/memory_record_io.h"

namespace kiv {

TextRecordReader::TextRecordReader(TypeTraitsCollection& fields, bool general) {
  if (general) return;
  converter_ = std::make_unique<TextRecordConverter>(fields);
  if (!converter_->Usable()) {
    converter_.reset();
    return;
  }
  scratch_.resize(TextRecordConverter::kRunBytes);
}

IDataInput& TextRecordReader::Next(IFileInput& input, bool& text) {
  // Refilled only when used up, since converted_ reads from scratch_. A failed conversion leaves
  // left_ at 0: this record is parsed from the input and the next call tries again.
  if (left_ == 0 && converter_) {
    size_t records, written;
    if (converter_->ConvertUnread(input, scratch_.data(), scratch_.size(), records, written)) {
      converted_.emplace(false, scratch_.data(), written);
      left_ = records;
    }
  }
  text = left_ == 0;
  if (text) return input;
  // Counted before the read, so the caller must take exactly one record per Next.
  --left_;
  return *converted_;
}

int TextRecordReader::Read(MemoryRecord& record, IFileInput& input, unsigned long recordNo,
                           const std::string& debugFile, unsigned long inputNo) {
  bool text;
  IDataInput& source = Next(input, text);
  return ReadMemoryRecord(record, source, text, recordNo, debugFile, inputNo);
}

}  // namespace kiv
