// Fast paths of a record loop that reads each record with every top-level
// field's Read (or Parse) and writes it at once with every field's Write, for
// records that lie whole in a block of bytes:
// - kiv::BinaryRecordFrame finds the length of a binary-stream record from the
//   fields' fixed sizes and length and count prefixes, so that a record the
//   fields would read and write back unchanged is copied as bytes;
// - kiv::TextRecordConverter turns delimited text records into the binary
//   stream with the very conversions the fields' Parse uses.
// Both take a record only when the general path would succeed on it and write
// exactly the same bytes; anything else (a record cut by the end of the
// block, a flag byte other than 0 or 1, an odd UTF-16 length, a quoted field,
// a token that a conversion rejects or that needs the general reader, a field
// type without a fast form) is left to the general path, which gives the
// messages and statuses. Field types are recognised by their exact class, so
// a class derived from one of them has no fast form.
//
// Built from prepared top-level fields, which must outlive the object and
// keep their settings. The converter sets the fields' token-end marks as
// Parse does and reuses its own scratch string (no allocation once grown).
// It reads only the block it is given and writes only the room it is given,
// but copies short strings in whole blocks of 16 or 32 bytes, so bytes of the
// room past `written` may change. One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/runtime/io/file_input.h"
#include "common/types/classes/field_classes.h"
#include "common/types/classes/type_traits.h"

namespace kiv {

// Stream width of a field whose class reads and writes its record-memory
// bytes as they are (integers, floating point, temporals), else 0.
uint32_t RawValueWidth(const TypeTraits& field);

class BinaryRecordFrame {
 public:
  explicit BinaryRecordFrame(const TypeTraitsCollection& fields);
  // The frame of records of one field.
  explicit BinaryRecordFrame(const TypeTraits& field);

  // False when a field has no frame; Measure then takes no record.
  bool Usable() const { return usable_; }
  // The bytes of every record when they never vary (values of fixed size
  // without a flag byte), else 0.
  uint64_t FixedWidth() const;

  // Bytes of the leading whole records of [data, data + n), at most
  // maxRecords of them, that the fields read and write back unchanged;
  // `records` receives their number and `ends`, when not null, the offset
  // past each of them from data.
  size_t Measure(const char* data, size_t n, size_t maxRecords, size_t& records,
                 size_t* ends = nullptr) const;

  // One value's frame; a struct's members or a vector's element follow it.
  enum class Kind : uint8_t { Fixed, Bytes, Units, Struct, Vector };
  struct Step {
    Kind kind;
    bool nullable;
    uint32_t width;     // Fixed: value bytes
    uint32_t next;      // index after the step and its members or element
    uint64_t minBytes;  // fewest stream bytes of one value
  };

 private:
  // Steps of sibling fields; of one field.
  bool addLevel(const TypeTraitsCollection& fields);
  bool add(const TypeTraits& field);
  // Unusable when a record may take no bytes at all.
  void requireBytes();

  std::vector<Step> steps_;
  bool usable_ = true;
};

class TextRecordConverter {
 public:
  // Records a reader converts at once, and the scratch memory they may take.
  static constexpr size_t kRunRecords = 1000;
  static constexpr size_t kRunBytes = size_t(1) << 18;
  // Room for one value beyond its token's bytes: a flag byte, a length and
  // at most 16 value bytes.
  static constexpr size_t kValueExtra = 1 + sizeof(uint32_t) + 16;
  // Room in which every whole record of n bytes of text converts (a token
  // takes one byte at least, its separator).
  static constexpr size_t RoomFor(size_t n) { return n * (1 + kValueExtra); }

  explicit TextRecordConverter(TypeTraitsCollection& fields);

  // False when a field has no fast form; Convert then takes no record.
  bool Usable() const { return usable_; }

  // Converts the leading whole records of [data, data + n), at most
  // maxRecords of them, into the binary stream at out (room bytes). `input`
  // is the input the bytes belong to and `position` its position at data
  // (for the fields' token-end marks). `records` receives the number of
  // records converted, `written` the bytes written at out, and `ends` and
  // `inputEnds`, when not null, the offsets past each record written at out
  // and past its text at data; returns the input bytes they took.
  size_t Convert(const char* data, size_t n, char* out, size_t room, size_t maxRecords,
                 const IDataInput& input, uint64_t position, size_t& records, size_t& written,
                 size_t* ends = nullptr, size_t* inputEnds = nullptr);
  // Convert of the leading records (at most kRunRecords) of the input's
  // unread block, which is then consumed past them; when none is whole there
  // and `extend` is set, the block is extended once (IFileInput::ExtendBlock)
  // and tried again. Returns where their text lay (valid until the input
  // reads on), null when no record was taken.
  const char* ConvertUnread(IFileInput& input, char* out, size_t room, size_t& records,
                            size_t& written, size_t* ends = nullptr, size_t* inputEnds = nullptr,
                            bool extend = true);

  // Where the last record converted ended each field's token, as a parse
  // leaves it in the field (TypeTraits::lastToken): in the fields, unless
  // MarkFields(false), and in Marks (one per top-level field, after a call
  // that took records). A converter on a thread of its own leaves the
  // fields alone; its marks go where the input's parses are.
  using TokenMark = TypeTraits::TokenMark;
  void MarkFields(bool mark) { markFields_ = mark; }
  const std::vector<TokenMark>& Marks() const { return marks_; }

  // One top-level field: its conversion (by class) and separator.
  using Kind = FieldClass;

  struct Field {
    TypeTraits* field;
    Kind kind;
    bool nullable;
    // For the current call: Date: the pattern is "%Y-%m-%d"; Decimal: the
    // plain form applies, with this decimal separator.
    bool isoDate;
    bool plainDecimal;
    char decimalSeparator;
    Separator separator;
    uint64_t nullLengths;  // bit n: a null token of n bytes (bit 63: 63 or more)
    uint64_t width;        // FixedString: bytes taken; Decimal: stream bytes
    const char* end[2];    // past the token's separator, in alternate records
  };

 private:
  std::vector<Field> fields_;
  std::string scratch_;
  // The distinct first bytes of the fields' separators.
  std::string separatorBytes_;
  std::vector<TokenMark> marks_;
  bool markFields_ = true;
  bool usable_ = true;
};

}  // namespace kiv
