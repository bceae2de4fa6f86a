// The record input and output of kiv_merge and kiv_uniq.
//
// kiv::KeyedRecordReader reads ReadMemoryRecord's records into a
// kiv::KeyedRecord. Where it may, it takes the records at the front of the
// input's unread block whole: text records converted by
// kiv::TextRecordConverter into the binary stream in its scratch memory at
// once, binary records framed by kiv::BinaryRecordFrame in the block itself;
// such a record is held as its bytes. Every other record is read field by
// field by ReadMemoryRecord, which gives the messages and the debug dump.
// A text input may be converted ahead on another thread (kiv::ReadAhead):
// the reader then takes that thread's runs until it stalls, reads on by
// itself, and hands the input back after a full run of its own. Each reader
// keeps its input's token marks and sets them in the fields before it reads
// field by field, so that readers of several inputs may share the fields.
//
// kiv::KeyedRecordWriter writes held records as WriteMemoryRecord would: a
// binary record's bytes into the output buffer where they fit as it stands;
// a text record printed by kiv::TextRecordPrinter, its text held back and
// written with the records after it (up to the next record number that is a
// multiple of 1000) in the writes the per-field prints make, so that the
// flushes and a failure's record number are theirs. The rest go field by
// field.
//
// Fields, inputs and outputs belong to the caller and outlive these objects,
// which own their scratch memory (no allocation per record). One thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/records/memory_record.h"
#include "common/runtime/io/file_input.h"
#include "common/runtime/io/file_output.h"
#include "common/types/fastpaths/record_paths.h"
#include "common/types/fastpaths/record_printer.h"
#include "components/skeleton/text_record_writer.h"
#include "components/sort/lib/keyed_record.h"
#include "components/sort/lib/read_ahead.h"
#include "components/sort/lib/record_keys.h"

namespace kiv {

class KeyedRecordReader {
 public:
  // text: the text record stream; fast: records may be taken whole (not in
  // debug mode, with a debug dump, or when the keys are not found in bytes).
  KeyedRecordReader(TypeTraitsCollection& fields, const RecordKeyOrder& order, bool text,
                    bool fast);

  // Whether the input's records may be converted ahead (text records that
  // are taken whole); then ReadAheadBy takes them from `ahead` (input
  // `index` there, held by it until it stalls) instead of converting them.
  bool CanReadAhead() const { return usable_ && converter_ != nullptr; }
  void ReadAheadBy(ReadAhead* ahead, size_t index) {
    ahead_ = ahead;
    index_ = index;
  }

  // Reads the next record into `to` (its key prefix loaded): 0 read, 1 clean
  // end, 2 after the FAIL line, as ReadMemoryRecord(to.record, input, text,
  // recordNo, debugFile, inputNo). `keep`, when not null, must stay valid:
  // its bytes are copied before the memory they lie in is reused.
  // beforeGeneral() is called before a record is read field by field (which
  // may fail); false from it ends the read with 2.
  template <typename F>
  int Read(KeyedRecord& to, IFileInput& input, KeyedRecord* keep, unsigned long recordNo,
           const std::string& debugFile, unsigned long inputNo, F&& beforeGeneral) {
    if (next_ == end_) {
      if (keep != nullptr) keep->Keep();
      refill(input);
    }
    if (next_ != end_) {
      take(to);
      return 0;
    }
    if (!beforeGeneral()) return 2;
    to.bytes = nullptr;
    setMarks();
    const int status = ReadMemoryRecord(to.record, input, textInput_, recordNo, debugFile, inputNo);
    keepMarks();
    if (status == 0) order_.Load(to);
    return status;
  }

 private:
  // The next run of whole records: from the thread reading ahead, or from
  // the input's unread block.
  void refill(IFileInput& input);
  bool takeAhead();
  // Scratch room of at least `room` bytes (its bytes may go).
  void reserveScratch(size_t room);
  // The input's token marks into the fields, and back.
  void setMarks();
  void keepMarks();
  void take(KeyedRecord& to) {
    to.bytes = next_;
    to.size = static_cast<size_t>(base_ + ends_[taken_] - next_);
    next_ += to.size;
    if (converter_) {
      const size_t from = taken_ == 0 ? 0 : textEnds_[taken_ - 1];
      to.text = text_ + from;
      to.textSize = textEnds_[taken_] - from;
    } else {
      to.text = nullptr;
    }
    ++taken_;
    order_.Load(to);
  }

  TypeTraitsCollection& fields_;
  const RecordKeyOrder& order_;
  bool textInput_;
  BinaryRecordFrame frame_;
  std::unique_ptr<TextRecordConverter> converter_;  // text input
  std::unique_ptr<char[]> scratch_;                 // converted records
  size_t scratchRoom_ = 0;
  std::unique_ptr<size_t[]> ownEnds_, ownTextEnds_;  // of a run converted here
  const char* base_ = nullptr;                       // where the run begins
  const size_t* ends_ = nullptr;                     // of its records, from base_
  const char* text_ = nullptr;                       // text input: the run's text
  const size_t* textEnds_ = nullptr;                 // of its records, from text_
  size_t taken_ = 0;                                 // records of the run taken
  const char* next_ = nullptr;                       // run of whole records left
  const char* end_ = nullptr;
  bool usable_ = true;                                 // records may be taken whole
  std::vector<TextRecordConverter::TokenMark> marks_;  // text input, per field
  ReadAhead* ahead_ = nullptr;
  size_t index_ = 0;
  bool holding_ = false;   // a run of ahead_ not released
  bool own_ = false;       // the input stalled ahead: read here
  bool handBack_ = false;  // to ahead_ at the next run
};

// Whether a text record prints as it was read: what the record printer makes
// of its converted bytes, field by field, equals its text. Of the values
// that are not nullable or quoted and print the separator they are read
// with, strings are compared by their lengths (a fixed-size one must fill
// its size) and integers must be in plain digits (no sign but a minus, no
// leading zero); every other value is printed alone and compared.
class TextEcho {
 public:
  explicit TextEcho(const TypeTraitsCollection& fields);

  bool Usable() const { return usable_; }
  // The record's text (its last separator included) and bytes; `longest`
  // as for the printer.
  bool Same(const char* text, size_t textSize, const char* bytes, size_t size, size_t longest);

 private:
  enum class Form : uint8_t {
    Bytes,    // a string printed as its bytes
    Integer,  // an integer printed in plain decimal digits
    Printed,  // anything else, printed alone
  };
  struct Field {
    Separator separator;  // read
    Form form;
    bool isSigned;   // Integer
    uint64_t width;  // Bytes of fixed size, Integer: value bytes; else 0
    std::unique_ptr<TextRecordPrinter> printer;  // Printed
  };

  std::vector<Field> fields_;
  std::vector<char> scratch_;
  bool usable_ = true;
};

class KeyedRecordWriter {
 public:
  // text: the text record stream; debug: every record through
  // WriteMemoryRecord with its output-error check. `name` names the output
  // in messages.
  KeyedRecordWriter(const TypeTraitsCollection& fields, IFileOutput& output, bool text, bool debug,
                    std::string_view name);

  // Writes the record as record recordNo of the output; false after the FAIL
  // line (of this record or of one held back).
  bool Write(const KeyedRecord& r, unsigned long recordNo);
  // Writes the text held back; false after the FAIL line of the record whose
  // write failed.
  bool Flush() { return held_ == 0 || writeHeld(); }
  bool Holds() const { return held_ != 0; }

 private:
  bool writeHeld();
  // A record in the bytes form through the fields.
  bool writeDecoded(const KeyedRecord& r, unsigned long recordNo);
  bool writeRecord(const MemoryRecord& record, unsigned long recordNo);

  IFileOutput& output_;
  bool text_;
  bool debug_;
  std::string_view name_;
  TextRecordPrinter printer_;
  bool fastText_;
  TextEcho echo_;
  TextRecordWriter writer_;
  MemoryRecord decoded_;
  std::vector<char> heldText_;
  std::vector<size_t> ends_;
  size_t held_ = 0;          // records whose text is held back
  unsigned long first_ = 0;  // the record number of the first of them
  size_t longest_ = 0;
};

}  // namespace kiv
