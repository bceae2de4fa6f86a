// Record inputs over a stdio FILE that the caller owns (never closed here):
// kiv::BufferedFileInput (blocks of up to 64 KiB, each one read of the FILE's
// descriptor, so a pipe's records are handed over as they arrive; it bypasses
// the FILE's stdio buffer, which must hold nothing), kiv::DirectFileInput<
// kiv::NoExt> (stdio calls per byte) and kiv::DirectFileInput<kiv::DebugExt>
// (direct, and keeps the bytes of the last N records for the debug dump).
// An input created with keepRecord also keeps the bytes of the current record
// (from BeginRecordDebugDump on) for GetRecordBytes. Status rules are those
// of kiv::IDataInput. One thread at a time per input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/runtime/io/data_input.h"
#include "common/runtime/io/flow_buffer.h"
#include "common/runtime/io/non_copyable.h"

namespace kiv {

struct Separator;

class IFileInput : public IDataInput {
 public:
  // debug: DirectFileInput<DebugExt> keeping the debug fail-records number of
  // records; else unbuffered: DirectFileInput<NoExt>, or DirectFileInput<
  // DebugExt> keeping one record with keepRecord; else BufferedFileInput,
  // keeping the current record with keepRecord.
  static std::unique_ptr<IFileInput> Create(FILE* file, bool unbuffered, bool debug, bool skipBom,
                                            bool keepRecord = false);

  // Replaces the FILE (skipping a byte-order mark when the flag is set).
  virtual void SetFile(FILE* file) = 0;
  // Bytes up to and including the first c, appended to out (cleared first).
  virtual const int& ReadTo(char c, std::string& out) = 0;
  // Consumes bytes up to and including the first c; count receives how many.
  virtual const int& SkipTo(char c, size_t& count) = 0;
  // The same up to a one- or two-character separator.
  const int& ReadTo(const Separator& sep, std::string& out);
  const int& SkipTo(const Separator& sep, size_t& count);

  // The bytes consumed since the last BeginRecordDebugDump, as they were
  // read, for an input that keeps them (see Create); an empty view otherwise.
  // Valid until the next operation on the input.
  virtual std::string_view GetRecordBytes() = 0;

  // For record loops that take whole records from the input's block: the
  // bytes of the block not yet consumed (none for an input without a block,
  // while a peeked status is pending, or when the input keeps the record's
  // bytes), and consuming n <= their number of them as reads would.
  virtual std::string_view UnreadBlock() const { return {}; }
  virtual void ConsumeBlock(size_t /*n*/) {}
  // For such a loop that found no whole record in the unread bytes: moves
  // them to the block's start and reads once more after them. False, and
  // nothing read, while a quarter of the block or more is unread (or there
  // is no block); false too when the read gives nothing (the end of input
  // or a read failure), which the next read then meets without reading
  // again, as it would have.
  virtual bool ExtendBlock() { return false; }

 protected:
  using IDataInput::IDataInput;
};

class BufferedFileInput : public IFileInput, private NonCopyable {
 public:
  static constexpr size_t kBlockSize = 65536;

  // keepRecord: the current record's bytes are kept for GetRecordBytes (in
  // the block while they stay there, else copied to a buffer that keeps its
  // capacity from record to record).
  BufferedFileInput(FILE* file, bool skipBom, bool keepRecord = false);
  ~BufferedFileInput() override;

  void BeginRecordDebugDump() override;
  std::string_view GetDebugDump() const override { return {}; }
  std::string_view GetRecordBytes() override;
  const int& Read(void* dst, size_t n) override;
  const int& ReadChar(char& c) override;
  const int& ReadUTF8Char(char* dst, size_t& length) override;
  const int& Skip(size_t n) override;
  int Peek(char& c) override;
  const int& ReadCharsUntil(char c, std::string& out) override;
  void SetFile(FILE* file) override;
  using IFileInput::ReadTo;
  using IFileInput::SkipTo;
  const int& ReadTo(char c, std::string& out) override;
  const int& SkipTo(char c, size_t& count) override;
  std::string_view UnreadBlock() const override;
  void ConsumeBlock(size_t n) override;
  bool ExtendBlock() override;

 private:
  bool takePeek();
  void retire();
  size_t refill();
  size_t fill(size_t from);
  size_t readSome(char* dst, size_t n);
  int endStatus() const;

  FILE* file_;
  int fd_ = -1;
  bool ended_ = false;            // a read found the end of the file
  bool readGaveNothing_ = false;  // ExtendBlock's read: the next read gives nothing
  char* buffer_;
  size_t filled_ = 0;
  size_t offset_ = 0;
  std::optional<int> peek_;
  bool keepRecord_;
  size_t mark_ = 0;     // first byte of the block not yet in record_
  std::string record_;  // the current record's bytes from blocks gone by
};

// Plain direct input: no debug bytes kept.
struct NoExt {};

// Debug-keeping direct input: the bytes of the last n records.
struct DebugExt {
  unsigned long n = 1;
  FlowBuffer window;
  std::deque<uint64_t> starts;
};

template <typename T>
class DirectFileInput : public IFileInput, private NonCopyable {
 public:
  // n: records kept by the DebugExt kind (0 is taken as 1); unused otherwise.
  DirectFileInput(FILE* file, bool skipBom, unsigned long n = 1);
  ~DirectFileInput() override;

  void BeginRecordDebugDump() override;
  std::string_view GetDebugDump() const override;
  // The DebugExt kind only; the last record of its window.
  std::string_view GetRecordBytes() override;
  const int& Read(void* dst, size_t n) override;
  const int& ReadChar(char& c) override;
  const int& ReadUTF8Char(char* dst, size_t& length) override;
  const int& Skip(size_t n) override;
  int Peek(char& c) override;
  void SetFile(FILE* file) override;
  using IFileInput::ReadTo;
  using IFileInput::SkipTo;
  const int& ReadTo(char c, std::string& out) override;
  const int& SkipTo(char c, size_t& count) override;

 private:
  void skipByteOrderMark();
  void keep(const void* data, size_t n);
  void giveBack(size_t n);
  int endStatus() const;

  FILE* file_;
  T ext_;
};

extern template class DirectFileInput<NoExt>;
extern template class DirectFileInput<DebugExt>;

// fopen(path, "rb") for an input file. A directory, which fopen opens and whose
// reads then fail, is refused: null with errno EISDIR.
FILE* OpenInputFile(const char* path);

}  // namespace kiv
