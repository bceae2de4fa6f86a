/*
 * Reads keyed records in runs and writes them, avoiding field-by-field work where it can. The
 * reader's refill sets up a run from the thread ahead, the input's block or its own conversion,
 * and each read then takes one record by its end offset. The writer copies binary bytes, or
 * gathers text in heldText_, asking TextEcho first whether the original text may be copied.
 * Records that fit no fast way go through the fields, after held text has gone out, so output
 * order is kept.
 */
#include "components/sort/lib/keyed_record_io.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <initializer_list>

#include "common/runtime/io/memory_input.h"
#include "common/types/classes/field_visitor.h"
#include "common/types/classes/integral_type_traits.h"
#include "common/types/classes/string_type_traits.h"
#include "components/skeleton/record_failures.h"

namespace kiv {

namespace {

constexpr size_t kRunRecords = TextRecordConverter::kRunRecords;

}  // namespace

KeyedRecordReader::KeyedRecordReader(TypeTraitsCollection& fields, const RecordKeyOrder& order,
                                     bool text, bool fast)
    : fields_(fields), order_(order), textInput_(text), frame_(fields) {
  if (text) marks_.resize(fields.size());
  // Once usable_ is false refill returns at once, so Read takes the general path for each record
  // and the run buffers may stay null.
  if (!fast || !order.BytesUsable() || !frame_.Usable()) {
    usable_ = false;
    return;
  }
  // Memory of a run is left uninitialised (pages are touched as used).
  ownEnds_.reset(new size_t[kRunRecords]);
  if (!text) return;
  converter_ = std::make_unique<TextRecordConverter>(fields);
  if (!converter_->Usable()) {
    converter_.reset();
    usable_ = false;
    return;
  }
  converter_->MarkFields(false);
  ownTextEnds_.reset(new size_t[kRunRecords]);
}

void KeyedRecordReader::setMarks() {
  for (size_t i = 0; i < marks_.size(); ++i) fields_[i]->lastToken = marks_[i];
}

void KeyedRecordReader::keepMarks() {
  for (size_t i = 0; i < marks_.size(); ++i) marks_[i] = fields_[i]->lastToken;
}

// Decides who supplies the next run: true when the thread ahead gave one, false when this reader
// must read by itself. A null run sets own_, which lasts until a full run read here sets handBack_
// and the following call resumes the thread. Releasing is possible here because the previous run's
// records are taken and Read has copied the one to be kept.
bool KeyedRecordReader::takeAhead() {
  if (holding_) {
    ahead_->Release(index_);
    holding_ = false;
  }
  if (handBack_) {
    ahead_->Resume(index_);
    handBack_ = false;
    own_ = false;
  }
  if (own_) return false;
  const ReadAhead::Run* run = ahead_->Next(index_);
  if (run == nullptr) {
    own_ = true;
    return false;
  }
  holding_ = true;
  taken_ = 0;
  base_ = next_ = run->bytes.get();
  // Ends count from the start of the run: ends 10 and 25 make a first record of 10 bytes and a
  // second of 15. A run must hold at least one record for this index.
  end_ = base_ + run->ends[run->records - 1];
  ends_ = run->ends.get();
  text_ = run->text.get();
  textEnds_ = run->textEnds.get();
  marks_.assign(run->marks.begin(), run->marks.end());
  return true;
}

// A request for 3000 bytes gets 4096 and one for 100 gets 1024, as far as the cap kRunBytes
// allows. Growing drops the old contents, so call it only when the records there are used up.
void KeyedRecordReader::reserveScratch(size_t room) {
  // From 1 KiB, by doubling; not cleared.
  room = std::min(std::bit_ceil(std::max<size_t>(room, 1024)), TextRecordConverter::kRunBytes);
  if (room <= scratchRoom_) return;
  scratch_.reset(new char[room]);
  scratchRoom_ = room;
}

// Leaves next_ equal to end_ when there is no whole record to take, which is how Read knows to go
// field by field.
void KeyedRecordReader::refill(IFileInput& input) {
  if (!usable_) return;
  if (ahead_ != nullptr && takeAhead()) return;
  ends_ = ownEnds_.get();
  if (!converter_) {
    const std::string_view block = input.UnreadBlock();
    size_t records;
    frame_.Measure(block.data(), block.size(), kRunRecords, records, ownEnds_.get());
    if (records == 0) return;
    taken_ = 0;
    base_ = next_ = block.data();
    end_ = base_ + ownEnds_[records - 1];
    // The records stay where they lie in the block, so their pointers are good only until the
    // input is read again.
    input.ConsumeBlock(ownEnds_[records - 1]);
    return;
  }
  // The scratch takes what the unread bytes convert to (little for a small
  // input: a merge of thousands of them holds one each), at most kRunBytes.
  reserveScratch(TextRecordConverter::RoomFor(input.UnreadBlock().size()));
  size_t records, written;
  const char* text = converter_->ConvertUnread(input, scratch_.get(), scratchRoom_, records,
                                               written, ownEnds_.get(), ownTextEnds_.get());
  // No record in the room sized before the block was extended past a record
  // cut at its end: the full room, as without the sizing (no second extension).
  if (text == nullptr && scratchRoom_ < TextRecordConverter::kRunBytes &&
      !input.UnreadBlock().empty()) {
    reserveScratch(TextRecordConverter::kRunBytes);
    text = converter_->ConvertUnread(input, scratch_.get(), scratchRoom_, records, written,
                                     ownEnds_.get(), ownTextEnds_.get(), false);
  }
  if (text == nullptr) return;
  marks_.assign(converter_->Marks().begin(), converter_->Marks().end());
  // A full run: the input goes back to the thread reading ahead after it.
  if (ahead_ != nullptr && records == kRunRecords) handBack_ = true;
  taken_ = 0;
  text_ = text;
  textEnds_ = ownTextEnds_.get();
  base_ = next_ = scratch_.get();
  end_ = next_ + written;
}

// Sorts the fields into those whose text can be checked against the bytes directly and those that
// must be printed to compare. One field without a separator or a usable printer rules out the echo
// for whole records.
TextEcho::TextEcho(const TypeTraitsCollection& fields) : scratch_(4096) {
  for (const auto& f : fields) {
    const TypeTraits& field = *f;
    if (!field.parseSeparator || !field.printSeparator) {
      usable_ = false;
      return;
    }
    // A field read with a comma and printed with a semicolon is not plain: it goes to the printer,
    // whose separator then differs from the text.
    const bool plain =
        !field.nullable && !field.quoted && *field.parseSeparator == *field.printSeparator;
    Field echo{*field.parseSeparator, Form::Printed, false, 0, nullptr};
    FieldClass fieldClass{};
    const bool known = plain && ExactFieldClass(field, fieldClass);
    auto is = [&](std::initializer_list<FieldClass> classes) {
      if (!known) return false;
      for (const FieldClass c : classes)
        if (c == fieldClass) return true;
      return false;
    };
    if (is({FieldClass::VariableString, FieldClass::FixedString})) {
      echo.form = Form::Bytes;
      echo.width = field.fixedSize;
    } else if (is({FieldClass::Int8, FieldClass::Int16, FieldClass::Int32, FieldClass::Int64})) {
      echo.form = Form::Integer;
      echo.isSigned = true;
      echo.width = RawValueWidth(field);
    } else if (is({FieldClass::UInt8, FieldClass::UInt16, FieldClass::UInt32,
                   FieldClass::UInt64})) {
      echo.form = Form::Integer;
      echo.width = RawValueWidth(field);
    } else {
      echo.printer = std::make_unique<TextRecordPrinter>(std::vector<TypeTraits*>{f.get()});
      if (!echo.printer->Usable()) usable_ = false;
    }
    fields_.push_back(std::move(echo));
  }
}

// Moves q through the text and b through the bytes, one field at a time, and stops at the first
// doubt. False costs only speed, since Write then has the record printed.
bool TextEcho::Same(const char* text, size_t textSize, const char* bytes, size_t size,
                    size_t longest) {
  const char* q = text;
  const char* const textEnd = text + textSize;
  const char* b = bytes;
  const char* const end = bytes + size;
  // Past a token of `length` bytes at q: its separator, or null.
  const auto separated = [&](const Field& f, size_t length) -> const char* {
    if (static_cast<size_t>(textEnd - q) < length + f.separator.length) return nullptr;
    const char* s = q + length;
    if (s[0] != f.separator.chars[0] || (f.separator.length == 2 && s[1] != f.separator.chars[1]))
      return nullptr;
    return s + f.separator.length;
  };
  for (const Field& f : fields_) {
    const char* next;
    if (f.form == Form::Bytes) {
      // The token's bytes, after their length when the size is not fixed;
      // the token ends at the first separator, so a fixed-size string that
      // is followed by its separator filled its size.
      size_t length = f.width;
      if (static_cast<size_t>(end - b) < (length != 0 ? length : sizeof(uint32_t))) return false;
      if (length == 0) {
        uint32_t stored;
        std::memcpy(&stored, b, sizeof stored);
        length = stored;
        b += sizeof stored;
        if (static_cast<size_t>(end - b) < length) return false;
      }
      if (length > longest || (next = separated(f, length)) == nullptr) return false;
      b += length;
    } else if (f.form == Form::Integer) {
      // The converter read the token's value: plain digits print back.
      if (static_cast<size_t>(end - b) < f.width) return false;
      b += f.width;
      const char* d = q;
      if (f.isSigned && d != textEnd && *d == '-') ++d;
      const char* const digits = d;
      while (d != textEnd && *d >= '0' && *d <= '9') ++d;
      // Refuses what printing would change: 007 for its leading zeros, -0 for its sign, +5 and a
      // lone minus for having no digits where they are expected. A plain 0 passes.
      if (d == digits || (*digits == '0' && (d - digits > 1 || digits != q))) return false;
      if ((next = separated(f, static_cast<size_t>(d - q))) == nullptr) return false;
    } else {
      // Printed alone, the value must give its token and separator.
      char* w = scratch_.data();
      bool noRoom;
      if (!f.printer->Format(b, end, w, scratch_.data() + scratch_.size(), longest, noRoom))
        return false;
      const auto printed = static_cast<size_t>(w - scratch_.data());
      if (printed < f.separator.length ||
          (next = separated(f, printed - f.separator.length)) == nullptr)
        return false;
      for (const char* c = scratch_.data(); q != next; ++q, ++c)
        if (*c != *q) return false;
    }
    q = next;
  }
  // Both must be used up; text left after the last field would otherwise be copied out.
  return q == textEnd && b == end;
}

KeyedRecordWriter::KeyedRecordWriter(const TypeTraitsCollection& fields, IFileOutput& output,
                                     bool text, bool debug, std::string_view name)
    : output_(output),
      text_(text),
      debug_(debug),
      name_(name),
      printer_(fields),
      fastText_(text && !debug && printer_.Usable()),
      echo_(fields),
      writer_(fields, debug) {
  decoded_.Init(fields);
  if (fastText_) {
    heldText_.resize(TextRecordPrinter::kTextBytes);
    ends_.resize(TextRecordPrinter::kRunRecords);
  }
}

bool KeyedRecordWriter::Write(const KeyedRecord& r, unsigned long recordNo) {
  if (r.bytes == nullptr) return Flush() && writeRecord(r.record, recordNo);
  if (!text_) {
    if (debug_ || r.size > output_.Room()) return writeDecoded(r, recordNo);
    std::memcpy(output_.Tail(), r.bytes, r.size);
    output_.Commit(r.size);
    return true;
  }
  if (fastText_ && (held_ != 0 || TextRecordPrinter::Writable(output_.GetFile(), longest_))) {
    // A text record that prints as it was read is copied.
    const bool echo = r.text != nullptr && echo_.Usable() &&
                      echo_.Same(r.text, r.textSize, r.bytes, r.size, longest_);
    // At most two passes: after writeHeld the held count is zero, so a second lack of room breaks
    // out to the field path.
    for (;;) {
      char* const begin = heldText_.data() + (held_ == 0 ? 0 : ends_[held_ - 1]);
      char* const textEnd = heldText_.data() + heldText_.size();
      char* w = begin;
      bool noRoom = false, done;
      if (echo) {
        noRoom = static_cast<size_t>(textEnd - begin) < r.textSize;
        done = !noRoom;
        if (done) w = static_cast<char*>(std::memcpy(begin, r.text, r.textSize)) + r.textSize;
      } else {
        const char* p = r.bytes;
        done = printer_.Format(p, r.bytes + r.size, w, textEnd, longest_, noRoom);
      }
      if (done) {
        if (held_ == 0) first_ = recordNo;
        ends_[held_++] = static_cast<size_t>(w - heldText_.data());
        // With runs of 1000 and holding begun at record 998, 998 and 999 are held and 1000 writes
        // all three. True for a held record says nothing yet about its write; a failure shows in a
        // later Write or Flush, so the caller must flush at the end.
        return (held_ < ends_.size() && recordNo % TextRecordPrinter::kRunRecords != 0) ||
               writeHeld();
      }
      // Text that does not fit after the held text is tried again alone.
      if (!noRoom || held_ == 0) break;
      if (!writeHeld()) return false;
    }
  }
  return Flush() && writeDecoded(r, recordNo);
}

bool KeyedRecordWriter::writeHeld() {
  bool failed;
  const size_t written = TextRecordPrinter::WriteRun(output_.GetFile(), heldText_.data(), 0,
                                                     ends_.data(), held_, failed);
  // With first_ 41 and two records written, the failure is record 43. The held count is cleared
  // even then, so a later Flush does not write the run again.
  const unsigned long failedNo = first_ + written;
  held_ = 0;
  return !failed || ReportOutputFailure(name_, failedNo);
}

bool KeyedRecordWriter::writeDecoded(const KeyedRecord& r, unsigned long recordNo) {
  // The bytes are read back as a binary record into decoded_, which is reused, so each call
  // overwrites the previous record.
  MemoryInput input(false, r.bytes, r.size);
  if (ReadMemoryRecord(decoded_, input, false, recordNo, "") != 0) return false;
  return writeRecord(decoded_, recordNo);
}

bool KeyedRecordWriter::writeRecord(const MemoryRecord& record, unsigned long recordNo) {
  return text_ ? writer_.Write(record, output_, recordNo, name_)
               : WriteMemoryRecord(record, output_, false, debug_, recordNo, name_);
}

}  // namespace kiv
