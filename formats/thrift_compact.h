// Internal: in the mapping kit only because a public header of the kit includes it.
// The Thrift compact protocol, as far as the Parquet footer and page headers
// use it: structs with short and long field headers, booleans in the field
// header, zigzag varints for i16/i32/i64, varint-length binaries, lists.
//
// Contract: a writer appends to the string it was given (owned by the
// caller, which must outlive the writer). A reader walks a byte range owned
// by the caller and never reads outside it: every read is bounds-checked,
// nesting is limited, and a malformed encoding makes the reader fail (`ok`
// false, every later read fails too) instead of guessing. One thread at a
// time per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::thrift {

// Field and element types on the wire.
enum class Type : uint8_t {
  Stop = 0,
  True = 1,
  False = 2,
  I8 = 3,
  I16 = 4,
  I32 = 5,
  I64 = 6,
  Double = 7,
  Binary = 8,
  List = 9,
  Set = 10,
  Map = 11,
  Struct = 12,
  Uuid = 13,
};

class CompactWriter {
 public:
  explicit CompactWriter(std::string& out) : out_(out) {}

  // The outermost struct, or a struct element of a list.
  void BeginStruct();
  // Writes the stop field and returns to the enclosing struct.
  void EndStruct();

  void FieldBool(int16_t id, bool value);
  void FieldI8(int16_t id, int8_t value);
  void FieldI32(int16_t id, int32_t value);
  void FieldI64(int16_t id, int64_t value);
  void FieldBinary(int16_t id, std::string_view value);
  // A struct-valued field; its fields follow, then EndStruct.
  void FieldStruct(int16_t id);
  // A list-valued field of `size` elements of `element` type, written next
  // with the Element calls (struct elements with BeginStruct/EndStruct).
  void FieldList(int16_t id, Type element, uint32_t size);

  void ElementI32(int32_t value);
  void ElementI64(int64_t value);
  void ElementBinary(std::string_view value);

 private:
  void fieldHeader(int16_t id, Type type);
  void varint(uint64_t value);
  void zigzag(int64_t value);

  std::string& out_;
  std::vector<int16_t> lastIds_;  // last field id per open struct
};

class CompactReader {
 public:
  // Deepest struct and list nesting accepted.
  static constexpr int kMaxDepth = 32;

  CompactReader(const void* data, size_t size)
      : p_(static_cast<const uint8_t*>(data)), end_(p_ + size), begin_(p_) {}

  bool ok() const { return ok_; }
  // Bytes consumed so far.
  size_t Position() const { return static_cast<size_t>(p_ - begin_); }

  // Enters a struct (the outermost, a struct field or a struct element).
  bool BeginStruct();
  // The next field's type and id; false at the stop field (which leaves the
  // struct) or on failure (check ok()).
  bool NextField(Type& type, int16_t& id);

  // Values of the field just announced by NextField with `type`; each fails
  // (and fails the reader) when the wire type is not the expected one or the
  // value does not fit.
  bool ReadBool(Type type, bool& value);
  bool ReadI32(Type type, int32_t& value);
  bool ReadI64(Type type, int64_t& value);
  bool ReadBinary(Type type, std::string_view& value);
  // The header of a list field; the elements follow. Sizes beyond what the
  // remaining bytes can hold fail.
  bool ReadList(Type type, Type& element, uint32_t& size);
  // List elements.
  bool ElementI32(Type element, int32_t& value);
  bool ElementI64(Type element, int64_t& value);
  bool ElementBinary(Type element, std::string_view& value);

  // Skips a value of any type (unknown fields, ignored elements).
  bool Skip(Type type);

  // Fails the reader (a field the caller finds wrong).
  bool Fail() {
    ok_ = false;
    return false;
  }

 private:
  bool readVarint(uint64_t& value);
  bool readZigzag(int64_t& value);
  bool skip(Type type, int depth);

  const uint8_t* p_;
  const uint8_t* end_;
  const uint8_t* begin_;
  bool ok_ = true;
  std::vector<int16_t> lastIds_;
};

}  // namespace kiv::thrift
