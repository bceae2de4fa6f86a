// Record inputs over a memory block that the caller owns and keeps alive
// while the input is used: kiv::MemoryInput, and kiv::DebugMemoryInput which
// also serves the bytes of the last N records for the debug dump. The
// position is the read offset in the block. One thread at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "common/runtime/io/data_input.h"
#include "common/runtime/io/non_copyable.h"

namespace kiv {

class IMemoryInput : public IDataInput {
 public:
  static std::unique_ptr<IMemoryInput> Create(bool skipBom, const void* data, size_t length);
  // Keeps the debug fail-records number of records for the dump.
  static std::unique_ptr<IMemoryInput> CreateDebug(bool skipBom, const void* data, size_t length);

 protected:
  using IDataInput::IDataInput;
};

class MemoryInput : public IMemoryInput, private NonCopyable {
 public:
  MemoryInput(bool skipBom, const void* data, size_t length);

  void BeginRecordDebugDump() override {}
  std::string_view GetDebugDump() const override { return {}; }
  const int& Read(void* dst, size_t n) override;
  const int& ReadChar(char& c) override;
  const int& ReadUTF8Char(char* dst, size_t& length) override;
  const int& Skip(size_t n) override;
  int Peek(char& c) override;

  const char* GetData() const { return data_; }
  size_t GetLength() const { return length_; }

 protected:
  const char* data_;
  size_t length_;
};

class DebugMemoryInput : public MemoryInput {
 public:
  DebugMemoryInput(bool skipBom, const void* data, size_t length, unsigned long n);

  void BeginRecordDebugDump() override;
  std::string_view GetDebugDump() const override;

 private:
  unsigned long n_;
  std::deque<uint64_t> starts_;
};

}  // namespace kiv
