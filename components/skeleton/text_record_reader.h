// kiv::TextRecordReader: text records read in runs. The records at the front
// of the input's unread block that kiv::TextRecordConverter takes are
// converted into the binary record stream in scratch memory at once and read
// from there one by one; every other record is parsed field by field from
// the input, which gives the messages and the debug dump.
//
// The fields must outlive the reader; one reader per input. Owns its
// scratch memory (no allocation per record). One thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/records/memory_record.h"
#include "common/runtime/io/file_input.h"
#include "common/runtime/io/memory_input.h"
#include "common/types/fastpaths/record_paths.h"

namespace kiv {

class TextRecordReader {
 public:
  // general: every record field by field (debug mode, debug dumps).
  TextRecordReader(TypeTraitsCollection& fields, bool general);

  // The input the next record is read from: the converted records while
  // any are left (binary record stream, text false), else `input` itself
  // (text true).
  IDataInput& Next(IFileInput& input, bool& text);

  // ReadMemoryRecord(record, input, true, recordNo, debugFile, inputNo).
  int Read(MemoryRecord& record, IFileInput& input, unsigned long recordNo,
           const std::string& debugFile, unsigned long inputNo = 0);

 private:
  std::unique_ptr<TextRecordConverter> converter_;
  std::vector<char> scratch_;
  std::optional<MemoryInput> converted_;
  size_t left_ = 0;  // records of converted_ not read yet
};

}  // namespace kiv
