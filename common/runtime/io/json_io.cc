/*
 * Feeds JSON characters from a stdio file to a parser and gathers written ones for a file. The
 * inputs share the base class's window of begin_, cur_ and end_: characters are served from it
 * until cur_ meets end_, then the virtual fill loads a block or a single character and sets
 * before_ so that tell stays right. The outputs mirror this with pos_, end_ and overflow, and the
 * buffered one also marks where the current record starts so that it can be withdrawn. In the
 * input factory, debug wins over unbuffered.
 */
#include "common/runtime/io/json_io.h"

#include <cstring>
#include <vector>

#include "common/runtime/io/file_input.h"
#include "common/runtime/io/io_env.h"

namespace kiv {

namespace {

// 64 KiB blocks; the first one is read at creation.
class JsonBufferedFileInput final : public JsonInput {
 public:
  static constexpr size_t kBlockSize = 65536;

  explicit JsonBufferedFileInput(FILE* file) : file_(file), buffer_(new char[kBlockSize]) {
    begin_ = cur_ = end_ = buffer_.get();
    fill();
  }

  void BeginRecordDebugDump() override {}
  std::string_view GetDebugDump() const override { return {}; }

 private:
  bool fill() override {
    if (cur_ != end_) return true;
    // After a short read fread is not called again, so a terminal or pipe is not asked for more
    // once it has ended.
    if (eof_) return false;
    // Must run while begin_ and end_ still describe the old block: after one full block before_ is
    // 65536, and tell goes on from there.
    before_ += static_cast<uint64_t>(end_ - begin_);
    const size_t n = std::fread(buffer_.get(), 1, kBlockSize, file_);
    if (n < kBlockSize) eof_ = true;
    begin_ = cur_ = buffer_.get();
    end_ = begin_ + n;
    return n != 0;
  }

  FILE* file_;
  std::unique_ptr<char[]> buffer_;
  bool eof_ = false;
};

// One fgetc per character through a one-character look-ahead slot.
class JsonDirectFileInput final : public JsonInput {
 public:
  explicit JsonDirectFileInput(FILE* file) : file_(file) { begin_ = cur_ = end_ = &slot_; }

  void BeginRecordDebugDump() override {}
  std::string_view GetDebugDump() const override { return {}; }

 private:
  bool fill() override {
    if (cur_ != end_) return true;
    const int c = std::fgetc(file_);
    if (c == EOF) return false;
    slot_ = static_cast<char>(c);
    // before_ gets the count without this character: for the first one it is 0, and tell becomes 1
    // once cur_ has moved past the slot.
    before_ = count_++;
    begin_ = cur_ = &slot_;
    end_ = &slot_ + 1;
    return true;
  }

  FILE* file_;
  char slot_ = 0;
  uint64_t count_ = 0;
};

// Direct, through a record input that keeps the last records for the dump.
class JsonDebugFileInput final : public JsonInput {
 public:
  JsonDebugFileInput(FILE* file, unsigned long records) : input_(file, false, records) {
    begin_ = cur_ = end_ = &slot_;
  }

  void BeginRecordDebugDump() override { input_.BeginRecordDebugDump(); }
  std::string_view GetDebugDump() const override { return input_.GetDebugDump(); }

 private:
  bool fill() override {
    if (cur_ != end_) return true;
    if (input_.GetStatus() != 0 || input_.ReadChar(slot_) != 0) return false;
    before_ = input_.GetPosition() - 1;
    begin_ = cur_ = &slot_;
    end_ = &slot_ + 1;
    return true;
  }

  DirectFileInput<DebugExt> input_;
  char slot_ = 0;
};

class JsonBufferedFileOutput final : public JsonOutput {
 public:
  explicit JsonBufferedFileOutput(FILE* file) : JsonOutput(file), buffer_(kBufferSize) {
    pos_ = buffer_.data();
    end_ = pos_ + buffer_.size();
  }
  // Pending characters are written here, so the FILE must stay open until this object is gone.
  ~JsonBufferedFileOutput() override { Flush(); }

  void Flush() override {
    write(static_cast<size_t>(pos_ - buffer_.data()));
    mark_ = kNoRecord;
  }
  void BeginRecord() override { mark_ = static_cast<size_t>(pos_ - buffer_.data()); }
  bool DropRecord() override {
    if (mark_ == kNoRecord) return false;
    // Rewinding is enough, because overflow writes nothing from mark_ onwards while a record is
    // begun.
    pos_ = buffer_.data() + mark_;
    return true;
  }

 private:
  // Writes the first n buffered characters and moves the rest to the front.
  void write(size_t n) {
    // Leaves mark_ alone; each caller has to set it to fit the moved characters.
    if (n != 0 && std::fwrite(buffer_.data(), 1, n, file_) != n) failed_ = true;
    const size_t rest = static_cast<size_t>(pos_ - buffer_.data()) - n;
    std::memmove(buffer_.data(), buffer_.data() + n, rest);
    pos_ = buffer_.data() + rest;
  }

  // Writes what lies before the record begun; a record that fills the
  // buffer alone makes it grow.
  void overflow(char c) override {
    // With a full buffer of 65536 and mark_ at 60000, the first 60000 characters are written, the
    // record's 5536 move to the front and mark_ becomes 0. If the same record fills the buffer
    // again, it doubles to 131072.
    if (mark_ == kNoRecord) {
      write(static_cast<size_t>(pos_ - buffer_.data()));
    } else if (mark_ != 0) {
      write(mark_);
      mark_ = 0;
    } else {
      const size_t used = buffer_.size();
      buffer_.resize(used * 2);
      pos_ = buffer_.data() + used;
    }
    // Needed after a resize, which may move the storage and leaves the old end_ stale.
    end_ = buffer_.data() + buffer_.size();
    *pos_++ = c;
  }

  static constexpr size_t kNoRecord = static_cast<size_t>(-1);

  std::vector<char> buffer_;
  size_t mark_ = kNoRecord;  // where the begun record starts
};

class JsonDirectFileOutput final : public JsonOutput {
 public:
  // pos_ and end_ both stay null, so each Put finds them equal and goes straight to overflow.
  explicit JsonDirectFileOutput(FILE* file) : JsonOutput(file) {}
  void Flush() override {}

 private:
  void overflow(char c) override {
    if (std::fputc(static_cast<unsigned char>(c), file_) == EOF) failed_ = true;
  }
};

}  // namespace

std::unique_ptr<JsonInput> JsonInput::Create(bool unbuffered, bool debug) {
  return Create(stdin, unbuffered, debug);
}

std::unique_ptr<JsonInput> JsonInput::Create(FILE* file, bool unbuffered, bool debug) {
  if (debug) return std::make_unique<JsonDebugFileInput>(file, internal::DebugFailRecordsNumber());
  if (unbuffered) return std::make_unique<JsonDirectFileInput>(file);
  return std::make_unique<JsonBufferedFileInput>(file);
}

std::unique_ptr<JsonOutput> JsonOutput::Create(bool unbuffered) {
  return Create(stdout, unbuffered);
}

std::unique_ptr<JsonOutput> JsonOutput::Create(FILE* file, bool unbuffered) {
  if (unbuffered) return std::make_unique<JsonDirectFileOutput>(file);
  return std::make_unique<JsonBufferedFileOutput>(file);
}

}  // namespace kiv
