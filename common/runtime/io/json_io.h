// JSON character sources and sinks.
//
// kiv::JsonInput: the characters of a JSON text read from a stdio FILE (by
// default standard input), in the stream shape rapidjson expects: peek(),
// take() and tell() (characters taken so far). Three kinds, as the record
// inputs: buffered (64 KiB blocks), direct (one fgetc per character) and
// debug (direct through a debug-keeping record input, for the dump of the
// last records). The end of input is the end of the file: peek() and take()
// then give 0, and atEnd() tells it apart from a 0 byte in the text.
//
// kiv::JsonOutput: the character sink of kiv::JsonWriter on a stdio FILE (by
// default standard output): buffered (64 KiB, written with fwrite by Flush or
// when full) or direct (one fputc per character). Flush never fflushes. A
// failed write is remembered (Failed()); nothing is retried. The buffered kind
// holds a begun record back until it is done, so that a failing record can be
// taken back whole.
//
// Neither kind opens or closes its FILE. One thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "common/runtime/io/data_input.h"
#include "common/runtime/io/non_copyable.h"
#include "common/runtime/io/utf8_scan.h"

namespace kiv {

class JsonInput : public IInputDebugDump, private NonCopyable {
 public:
  using Ch = char;

  // debug: a debug-keeping input holding the debug fail-records number of
  // records; else unbuffered: one fgetc per character; else 64 KiB blocks
  // (the first read here).
  static std::unique_ptr<JsonInput> Create(bool unbuffered, bool debug);
  static std::unique_ptr<JsonInput> Create(FILE* file, bool unbuffered, bool debug);

  ~JsonInput() override = default;

  // The next character without taking it; 0 at the end of input.
  char peek() { return cur_ != end_ || fill() ? *cur_ : '\0'; }
  // The next character, taken; 0 (nothing taken) at the end of input.
  char take() { return cur_ != end_ || fill() ? *cur_++ : '\0'; }
  // No character is left.
  bool atEnd() { return cur_ == end_ && !fill(); }
  // Characters taken so far.
  size_t tell() const { return static_cast<size_t>(before_ + (cur_ - begin_)); }
  // Takes the characters of the current block up to (not including) the
  // first '"', '\\', control character or byte that does not begin a valid
  // UTF-8 sequence whole within the block, and appends them to out; returns
  // whether any were taken.
  bool takePlain(std::string& out) {
    const char* p = cur_;
    unsigned char seen = 0;
    while (p != end_ && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) {
      seen |= static_cast<unsigned char>(*p);
      ++p;
    }
    if (seen >= 0x80) p = Utf8ValidEnd(cur_, p);
    if (p == cur_) return false;
    out.append(cur_, p);
    cur_ = p;
    return true;
  }

  // Unused parts of rapidjson's stream concept.
  char* PutBegin() { return nullptr; }
  void Put(char) {}
  void Flush() {}
  size_t PutEnd(char*) { return 0; }

 protected:
  JsonInput() = default;
  // Makes at least one character available at cur_ (setting begin_, cur_,
  // end_ and before_, the characters before begin_); false at the end.
  virtual bool fill() = 0;

  const char* begin_ = nullptr;
  const char* cur_ = nullptr;
  const char* end_ = nullptr;
  uint64_t before_ = 0;
};

class JsonOutput : private NonCopyable {
 public:
  using Ch = char;
  static constexpr size_t kBufferSize = 65536;

  static std::unique_ptr<JsonOutput> Create(bool unbuffered);
  static std::unique_ptr<JsonOutput> Create(FILE* file, bool unbuffered);

  virtual ~JsonOutput() = default;

  void Put(char c) {
    if (pos_ != end_) {
      *pos_++ = c;
    } else {
      overflow(c);
    }
  }
  // Writes the pending characters (no fflush).
  virtual void Flush() = 0;
  // Starts a record: until the next BeginRecord or Flush, the buffer writes
  // out nothing of it (it grows instead), so DropRecord can take it back.
  virtual void BeginRecord() {}
  // Takes back what was put since BeginRecord; false when some of it was
  // already written (direct output).
  virtual bool DropRecord() { return false; }
  // A write has failed since construction.
  bool Failed() const { return failed_; }
  FILE* GetFile() const { return file_; }

 protected:
  explicit JsonOutput(FILE* file) : file_(file) {}
  // Put of a character when the buffer is full (or there is none).
  virtual void overflow(char c) = 0;

  FILE* file_;
  char* pos_ = nullptr;
  char* end_ = nullptr;
  bool failed_ = false;
};

}  // namespace kiv
