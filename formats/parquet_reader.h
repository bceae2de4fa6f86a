// kiv::ParquetFileReader: reads a flat Parquet file (every column a
// top-level REQUIRED or OPTIONAL primitive) with kiv's own code: data pages
// of version 1 and 2, PLAIN and dictionary encodings (PLAIN_DICTIONARY,
// RLE_DICTIONARY; RLE booleans), definition levels RLE / bit-packed,
// uncompressed or snappy-compressed pages.
//
// A column fits a field (the Check... operations) by its type:
// - integers: INT32 or INT64, unannotated or INTEGER(bits, signed) of any
//   width; a value outside the field's range fails the read;
// - float FLOAT; double DOUBLE or FLOAT; boolean BOOLEAN;
// - decimal: DECIMAL of the field's scale on INT32, INT64 or
//   FIXED_LEN_BYTE_ARRAY of up to 16 bytes; a value of the field's precision
//   or more digits fails the read;
// - date DATE; timestamp TIMESTAMP of any unit (floored to the field's
//   resolution); time TIME of any unit, within one day;
// - fixed-length byte array FIXED_LEN_BYTE_ARRAY of that length, or
//   BYTE_ARRAY whose values all have that length; byte array BYTE_ARRAY
//   (with or without STRING or another annotation) or FIXED_LEN_BYTE_ARRAY.
// An OPTIONAL column fits a field that is not nullable; a NULL in it then
// fails the read. Anything else (nested or repeated columns, INT96, other
// encodings and codecs, encrypted files) is a failure with its reason.
//
// Contract: an object belongs to one thread and reads one file, through its
// own descriptor; each column keeps its own position, so that values can be
// read record by record or column by column (SelectColumn). Every length and
// offset of the file is checked against the file before use: a damaged or
// hostile file fails with a text naming the file, the column and the record
// (from 1), never reads outside its buffers. After a failure the reader
// stays failed. Pages are read into buffers that are reused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/types/classes/data_file_base.h"
#include "formats/parquet_encoding.h"
#include "formats/parquet_format.h"

namespace kiv {

class ParquetFileReader final : public ParquetReaderBase {
 public:
  ParquetFileReader() = default;
  ParquetFileReader(const ParquetFileReader&) = delete;
  ParquetFileReader& operator=(const ParquetFileReader&) = delete;
  ~ParquetFileReader() override;

  // Opens `path` and reads its footer.
  std::optional<std::string> Open(const std::string& path);
  unsigned long ColumnCount() const { return columns_.size(); }
  uint64_t RowCount() const { return rows_; }
  // The column's name, and its type for messages ("INT64 DECIMAL(18,4)
  // OPTIONAL").
  const std::string& ColumnName(unsigned long column) const;
  std::string ColumnDescription(unsigned long column) const;
  // The column that the next read takes its value from.
  void SelectColumn(unsigned long column) { current_ = column; }
  const std::string& Error() const { return error_; }

  bool CheckBooleanColumn(unsigned long column, bool nullable) override;
  bool CheckInt8Column(unsigned long column, bool nullable) override;
  bool CheckUInt8Column(unsigned long column, bool nullable) override;
  bool CheckInt16Column(unsigned long column, bool nullable) override;
  bool CheckUInt16Column(unsigned long column, bool nullable) override;
  bool CheckInt32Column(unsigned long column, bool nullable) override;
  bool CheckUInt32Column(unsigned long column, bool nullable) override;
  bool CheckInt64Column(unsigned long column, bool nullable) override;
  bool CheckUInt64Column(unsigned long column, bool nullable) override;
  bool CheckFloatColumn(unsigned long column, bool nullable) override;
  bool CheckDoubleColumn(unsigned long column, bool nullable) override;
  bool CheckDecimalColumn(unsigned long column, bool nullable, unsigned byteWidth,
                          unsigned precision, unsigned scale) override;
  bool CheckDateColumn(unsigned long column, bool nullable) override;
  bool CheckTimestampColumn(unsigned long column, bool nullable, bool nanoseconds) override;
  bool CheckTimeColumn(unsigned long column, bool nullable, bool nanoseconds) override;
  bool CheckFixedLenByteArrayColumn(unsigned long column, bool nullable,
                                    unsigned long length) override;
  bool CheckByteArrayColumn(unsigned long column, bool nullable) override;

  bool ReadBoolean(bool*& value) override;
  bool ReadInt8(int8_t*& value) override;
  bool ReadUInt8(uint8_t*& value) override;
  bool ReadInt16(int16_t*& value) override;
  bool ReadUInt16(uint16_t*& value) override;
  bool ReadInt32(int32_t*& value) override;
  bool ReadUInt32(uint32_t*& value) override;
  bool ReadInt64(int64_t*& value) override;
  bool ReadUInt64(uint64_t*& value) override;
  bool ReadFloat(float*& value) override;
  bool ReadDouble(double*& value) override;
  bool ReadFixedLengthBytes(char*& bytes, unsigned long length) override;
  bool ReadTimestamp(bool nanoseconds, int64_t*& seconds, uint32_t* nanosecondsValue) override;
  bool ReadTime(bool nanoseconds, uint32_t*& seconds, uint32_t* nanosecondsValue) override;
  bool ReadFixedLenByteArray(char*& buffer, unsigned long length) override;
  bool ReadByteArray(std::string*& target) override;

 private:
  using Kind = parquet::ColumnKind;

  // One value as stored: the PLAIN bytes of a fixed-width or byte-array
  // value, or a boolean.
  struct Raw {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    bool boolean = false;
  };

  struct Column {
    parquet::SchemaElement element;
    unsigned long index = 0;
    // Set by a successful Check.
    bool bound = false;
    Kind kind = Kind::Boolean;
    bool nullable = false;
    bool nanoseconds = false;
    unsigned precision = 0;
    unsigned long length = 0;
    // Position: next row group, the current chunk's unread byte range and
    // values.
    size_t nextRowGroup = 0;
    uint64_t chunkPos = 0;
    uint64_t chunkEnd = 0;
    int64_t chunkValues = 0;
    parquet::Codec codec = parquet::Codec::Uncompressed;
    bool seenDataPage = false;
    // Dictionary of the current chunk: its page and the entries in it.
    bool hasDictionary = false;
    std::string dictionary;
    std::vector<Raw> entries;
    // Current data page.
    std::string raw;
    std::string page;
    uint32_t pageValues = 0;
    bool hasLevels = false;
    parquet::HybridDecoder levels;
    parquet::Encoding encoding = parquet::Encoding::Plain;
    parquet::HybridDecoder runs;  // dictionary indexes or RLE booleans
    const uint8_t* values = nullptr;
    const uint8_t* valuesEnd = nullptr;
    uint64_t bit = 0;  // PLAIN booleans
    uint64_t valuesRead = 0;
  };

  bool check(unsigned long column, bool nullable, Kind kind, bool fits);
  // The current column when it is bound to `kind`, and its next value
  // (isNull for a NULL, which is a failure when the field is not nullable);
  // null after a failure.
  Column* next(Kind kind, Raw& raw, bool& isNull);
  bool nextValue(Column& c, Raw& raw, bool& isNull);
  bool loadPage(Column& c);
  bool loadChunk(Column& c);
  bool readDictionary(Column& c, const parquet::PageHeader& h, const std::string& body);
  bool decodePlain(Column& c, const uint8_t*& p, const uint8_t* end, Raw& raw);
  // Page payload: `body` when it is stored uncompressed, else `out`.
  bool uncompress(Column& c, const std::string& in, size_t from, uint32_t size, std::string& out);
  bool readAt(uint64_t offset, size_t n, std::string& out);
  template <typename T>
  bool readInteger(Kind kind, T*& value);
  // The integer value of an INT32/INT64 column (unsigned when annotated so).
  __int128 integerOf(const Column& c, const Raw& raw) const;
  // The unscaled decimal value.
  __int128 decimalOf(const Column& c, const Raw& raw) const;
  bool valueFails(const Column& c, const std::string& what);
  bool fail(const std::string& what);
  bool failColumn(const Column& c, const std::string& what);

  std::string path_;
  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t footerStart_ = 0;
  uint64_t rows_ = 0;
  std::string error_;
  parquet::FileMetaData meta_;
  std::vector<Column> columns_;
  unsigned long current_ = 0;
  std::string header_;  // page header bytes, reused
};

}  // namespace kiv
