// The data-file interfaces that the Avro, Parquet and QVD slots of the field
// types call value by value: kiv::AvroDataFileReaderBase and
// kiv::AvroDataFileWriterBase (Avro binary encoding), kiv::ParquetReaderBase
// and kiv::ParquetWriterBase (one column value at a time) and
// kiv::QvdFieldMetadata (what a QVD reader knows of a field). libkivcommon
// holds only these interfaces; the implementations on real files live in
// libkivformats (formats/).
//
// Contract: a reader or writer belongs to one thread. Once a reader or writer
// has failed (`ok` false) it stays failed: every further read answers false
// (counts and union indexes: 0 and -1) without consuming anything, every
// further write does nothing. Its owner checks `ok` after each record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kiv {

// Decoder of the Avro binary encoding of one record's values, in schema order.
class AvroDataFileReaderBase {
 public:
  virtual ~AvroDataFileReaderBase() = default;

  virtual bool ReadInt(int32_t& value) = 0;
  virtual bool ReadLong(int64_t& value) = 0;
  virtual bool ReadFloat(float& value) = 0;
  virtual bool ReadDouble(double& value) = 0;
  // The next length-prefixed byte string (Avro bytes or string).
  virtual bool ReadBytes(std::vector<char>& value) = 0;
  // The next Avro fixed of n bytes; `value` holds exactly those n bytes.
  virtual bool ReadFixed(unsigned long n, std::vector<uint8_t>& value) = 0;
  // The branch index of the next union (0 = first branch); -1 on failure.
  virtual long ReadUnionIndex() = 0;
  virtual bool ReadNull() = 0;
  // Item count of the first and of each further block of an array; 0 ends
  // the array (and is the answer of a failed reader: check `ok`).
  virtual unsigned long ArrayStart() = 0;
  virtual unsigned long ArrayNext() = 0;

  bool ok = true;
};

// Encoder of one record's values in the Avro binary encoding, in schema
// order. An array is ArrayStart, SetItemCount (once, before the items),
// StartItem before each item, ArrayEnd.
class AvroDataFileWriterBase {
 public:
  virtual ~AvroDataFileWriterBase() = default;

  virtual void WriteInt(int32_t value) = 0;
  virtual void WriteLong(int64_t value) = 0;
  virtual void WriteFloat(float value) = 0;
  virtual void WriteDouble(double value) = 0;
  // A length-prefixed byte string (Avro bytes or string).
  virtual void WriteBytes(const char* data, unsigned long size) = 0;
  // An Avro fixed: the bytes alone.
  virtual void WriteFixed(const void* data, unsigned long size) = 0;
  virtual void WriteUnionIndex(unsigned long index) = 0;
  virtual void WriteNull() = 0;
  virtual void ArrayStart() = 0;
  virtual void SetItemCount(unsigned long count) = 0;
  virtual void StartItem() = 0;
  virtual void ArrayEnd() = 0;

  bool ok = true;
};

// ---- Parquet
// Writer of a flat Parquet file, as the field types drive it. Its owner
// declares one column per field with the Add...Column operations (in field
// order) and then writes the records value by value: each Write... call
// appends the next value of the current column and moves on to the next
// column, so that a record is one call per column in column order. A null
// value pointer writes NULL. A value of a kind the current column does not
// take, a NULL in a column declared not nullable, and a value the column's
// type cannot carry fail the writer (`ok` false; the concrete writer keeps
// the reason and never finishes such a file).
class ParquetWriterBase {
 public:
  virtual ~ParquetWriterBase() = default;

  virtual void AddBooleanColumn(const std::string& name, bool nullable) = 0;
  virtual void AddInt8Column(const std::string& name, bool nullable) = 0;
  virtual void AddUInt8Column(const std::string& name, bool nullable) = 0;
  virtual void AddInt16Column(const std::string& name, bool nullable) = 0;
  virtual void AddUInt16Column(const std::string& name, bool nullable) = 0;
  virtual void AddInt32Column(const std::string& name, bool nullable) = 0;
  virtual void AddUInt32Column(const std::string& name, bool nullable) = 0;
  virtual void AddInt64Column(const std::string& name, bool nullable) = 0;
  virtual void AddUInt64Column(const std::string& name, bool nullable) = 0;
  virtual void AddFloatColumn(const std::string& name, bool nullable) = 0;
  virtual void AddDoubleColumn(const std::string& name, bool nullable) = 0;
  // byteWidth 8: unscaled values through WriteInt64; 16: through
  // WriteFixedLengthBytes as 16 big-endian two's-complement bytes.
  virtual void AddDecimalColumn(const std::string& name, bool nullable, unsigned byteWidth,
                                unsigned precision, unsigned scale) = 0;
  // Day counts since 1970-01-01 through WriteInt32.
  virtual void AddDateColumn(const std::string& name, bool nullable) = 0;
  virtual void AddTimestampColumn(const std::string& name, bool nullable, bool nanoseconds) = 0;
  virtual void AddTimeColumn(const std::string& name, bool nullable, bool nanoseconds) = 0;
  virtual void AddFixedLenByteArrayColumn(const std::string& name, bool nullable,
                                          unsigned long length) = 0;
  virtual void AddByteArrayColumn(const std::string& name, bool nullable) = 0;

  virtual void WriteBoolean(const bool* value) = 0;
  virtual void WriteInt8(const int8_t* value) = 0;
  virtual void WriteUInt8(const uint8_t* value) = 0;
  virtual void WriteInt16(const int16_t* value) = 0;
  virtual void WriteUInt16(const uint16_t* value) = 0;
  virtual void WriteInt32(const int32_t* value) = 0;
  virtual void WriteUInt32(const uint32_t* value) = 0;
  virtual void WriteInt64(const int64_t* value) = 0;
  virtual void WriteUInt64(const uint64_t* value) = 0;
  virtual void WriteFloat(const float* value) = 0;
  virtual void WriteDouble(const double* value) = 0;
  // 16 bytes (a decimal of byte width 16).
  virtual void WriteFixedLengthBytes(const void* bytes) = 0;
  // Seconds since the epoch (null: NULL) and nanoseconds 0..999999999.
  virtual void WriteTimestamp(bool nanoseconds, const int64_t* seconds,
                              uint32_t nanosecondsValue) = 0;
  // Seconds since midnight (null: NULL) and nanoseconds 0..999999999.
  virtual void WriteTime(bool nanoseconds, const uint32_t* seconds, uint32_t nanosecondsValue) = 0;
  // As many bytes as the column's length.
  virtual void WriteFixedLenByteArray(const char* data) = 0;
  virtual void WriteByteArray(const char* data, unsigned long size) = 0;

  bool ok = true;
};

// Reader of a flat Parquet file, as the field types drive it. Its owner
// checks every field against its column with the Check...Column operations,
// which also bind the column to that field's kind and nullability (a column
// that may hold NULLs fits a field that is not nullable; a NULL read for it
// then fails), and then reads the records value by value: each Read... call
// takes the next value of the current column and moves on to the next
// column. A read stores the value where its pointer points (it never
// redirects the pointer) or sets the pointer to null for NULL. A value that
// does not fit the bound field, a column that was not checked and a damaged
// file fail the reader (`ok` false; the concrete reader keeps the reason).
class ParquetReaderBase {
 public:
  virtual ~ParquetReaderBase() = default;

  virtual bool CheckBooleanColumn(unsigned long column, bool nullable) = 0;
  virtual bool CheckInt8Column(unsigned long column, bool nullable) = 0;
  virtual bool CheckUInt8Column(unsigned long column, bool nullable) = 0;
  virtual bool CheckInt16Column(unsigned long column, bool nullable) = 0;
  virtual bool CheckUInt16Column(unsigned long column, bool nullable) = 0;
  virtual bool CheckInt32Column(unsigned long column, bool nullable) = 0;
  virtual bool CheckUInt32Column(unsigned long column, bool nullable) = 0;
  virtual bool CheckInt64Column(unsigned long column, bool nullable) = 0;
  virtual bool CheckUInt64Column(unsigned long column, bool nullable) = 0;
  virtual bool CheckFloatColumn(unsigned long column, bool nullable) = 0;
  virtual bool CheckDoubleColumn(unsigned long column, bool nullable) = 0;
  virtual bool CheckDecimalColumn(unsigned long column, bool nullable, unsigned byteWidth,
                                  unsigned precision, unsigned scale) = 0;
  virtual bool CheckDateColumn(unsigned long column, bool nullable) = 0;
  virtual bool CheckTimestampColumn(unsigned long column, bool nullable, bool nanoseconds) = 0;
  virtual bool CheckTimeColumn(unsigned long column, bool nullable, bool nanoseconds) = 0;
  virtual bool CheckFixedLenByteArrayColumn(unsigned long column, bool nullable,
                                            unsigned long length) = 0;
  virtual bool CheckByteArrayColumn(unsigned long column, bool nullable) = 0;

  // One byte, 0 or 1.
  virtual bool ReadBoolean(bool*& value) = 0;
  virtual bool ReadInt8(int8_t*& value) = 0;
  virtual bool ReadUInt8(uint8_t*& value) = 0;
  virtual bool ReadInt16(int16_t*& value) = 0;
  virtual bool ReadUInt16(uint16_t*& value) = 0;
  // Also the day count of a date column.
  virtual bool ReadInt32(int32_t*& value) = 0;
  virtual bool ReadUInt32(uint32_t*& value) = 0;
  // Also the unscaled value of a decimal of byte width 8.
  virtual bool ReadInt64(int64_t*& value) = 0;
  virtual bool ReadUInt64(uint64_t*& value) = 0;
  virtual bool ReadFloat(float*& value) = 0;
  virtual bool ReadDouble(double*& value) = 0;
  // `length` big-endian bytes of a decimal's unscaled value.
  virtual bool ReadFixedLengthBytes(char*& bytes, unsigned long length) = 0;
  // Seconds through `seconds` (floored), nanoseconds through `nanosecondsValue`.
  virtual bool ReadTimestamp(bool nanoseconds, int64_t*& seconds, uint32_t* nanosecondsValue) = 0;
  virtual bool ReadTime(bool nanoseconds, uint32_t*& seconds, uint32_t* nanosecondsValue) = 0;
  // Fills `length` bytes at buffer.
  virtual bool ReadFixedLenByteArray(char*& buffer, unsigned long length) = 0;
  virtual bool ReadByteArray(std::string*& target) = 0;

  bool ok = true;
};
// ---- end of Parquet

// The number-format type that a QVD file's header gives for a field.
enum class QvdNumberFormatType : int {
  Unknown = 0,
  Date = 1,
  TimeStamp = 2,
  Time = 3,
  Interval = 4,
};

// What a QVD reader knows of the field whose symbol it hands to
// ReadQvdSymbol. (type_traits.h declares it as `struct`.)
struct QvdFieldMetadata {
  std::optional<QvdNumberFormatType> numberFormatType;
};

}  // namespace kiv
