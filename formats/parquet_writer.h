// kiv::ParquetFileWriter: a flat Parquet file (one column per field, every
// column REQUIRED or OPTIONAL) written by kiv's own code. Values go PLAIN
// into version 1 data pages, definition levels of OPTIONAL columns RLE /
// bit-packed; pages are uncompressed or snappy-compressed; a row group ends
// at the first record boundary where the buffered column chunks reach the
// row-group size; the footer is Thrift compact.
//
// Column types: Boolean BOOLEAN; the integers INT32 or INT64 with
// INTEGER(bits, signed); Float FLOAT; Double DOUBLE; Decimal DECIMAL(p, s) on
// INT64 (byte width 8) or FIXED_LEN_BYTE_ARRAY(16); Date DATE on INT32;
// Timestamp TIMESTAMP and Time TIME in MICROS or NANOS on INT64, both not
// adjusted to UTC (kiv's values are the UTC readings, which such a column
// shows as they are, in every time zone); fixed-length byte arrays FIXED_LEN_BYTE_ARRAY(n); byte
// arrays BYTE_ARRAY without annotation (their bytes need not be UTF-8).
//
// Contract: an object belongs to one thread and writes one file. Errors are
// texts that name the file, and the column and record (from 1) where there
// is one. The first error sticks: the writer fails (`ok` false), ignores
// every later call and Close returns that error without writing the footer,
// so that no reader takes the file for complete. The buffers of a row group
// are reused: records allocate nothing in steady state.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/types/classes/data_file_base.h"
#include "formats/parquet_format.h"

namespace kiv {

class ParquetFileWriter final : public ParquetWriterBase {
 public:
  enum class Codec { Uncompressed, Snappy };
  struct Options {
    Codec codec = Codec::Snappy;
    // A row group ends once its buffered bytes reach this size.
    unsigned long rowGroupBytes = 64ul << 20;
    // A page ends once its values and levels reach this size.
    unsigned long pageBytes = 1ul << 20;
  };

  ParquetFileWriter() = default;
  ParquetFileWriter(const ParquetFileWriter&) = delete;
  ParquetFileWriter& operator=(const ParquetFileWriter&) = delete;
  // Closes a file that Close did not finish, without its footer.
  ~ParquetFileWriter() override;

  // Creates (or truncates) `path`; the columns are declared next.
  std::optional<std::string> Open(const std::string& path, const Options& options);
  // Writes the last row group and the footer and closes the file; the
  // writer's error instead when it failed, or when the last record is
  // incomplete.
  std::optional<std::string> Close();
  const std::string& Error() const { return error_; }
  // Complete records written so far.
  unsigned long Records() const { return records_; }

  void AddBooleanColumn(const std::string& name, bool nullable) override;
  void AddInt8Column(const std::string& name, bool nullable) override;
  void AddUInt8Column(const std::string& name, bool nullable) override;
  void AddInt16Column(const std::string& name, bool nullable) override;
  void AddUInt16Column(const std::string& name, bool nullable) override;
  void AddInt32Column(const std::string& name, bool nullable) override;
  void AddUInt32Column(const std::string& name, bool nullable) override;
  void AddInt64Column(const std::string& name, bool nullable) override;
  void AddUInt64Column(const std::string& name, bool nullable) override;
  void AddFloatColumn(const std::string& name, bool nullable) override;
  void AddDoubleColumn(const std::string& name, bool nullable) override;
  void AddDecimalColumn(const std::string& name, bool nullable, unsigned byteWidth,
                        unsigned precision, unsigned scale) override;
  void AddDateColumn(const std::string& name, bool nullable) override;
  void AddTimestampColumn(const std::string& name, bool nullable, bool nanoseconds) override;
  void AddTimeColumn(const std::string& name, bool nullable, bool nanoseconds) override;
  void AddFixedLenByteArrayColumn(const std::string& name, bool nullable,
                                  unsigned long length) override;
  void AddByteArrayColumn(const std::string& name, bool nullable) override;

  void WriteBoolean(const bool* value) override;
  void WriteInt8(const int8_t* value) override;
  void WriteUInt8(const uint8_t* value) override;
  void WriteInt16(const int16_t* value) override;
  void WriteUInt16(const uint16_t* value) override;
  void WriteInt32(const int32_t* value) override;
  void WriteUInt32(const uint32_t* value) override;
  void WriteInt64(const int64_t* value) override;
  void WriteUInt64(const uint64_t* value) override;
  void WriteFloat(const float* value) override;
  void WriteDouble(const double* value) override;
  void WriteFixedLengthBytes(const void* bytes) override;
  void WriteTimestamp(bool nanoseconds, const int64_t* seconds, uint32_t nanosecondsValue) override;
  void WriteTime(bool nanoseconds, const uint32_t* seconds, uint32_t nanosecondsValue) override;
  void WriteFixedLenByteArray(const char* data) override;
  void WriteByteArray(const char* data, unsigned long size) override;

  using Kind = parquet::ColumnKind;

 private:
  struct Column {
    parquet::SchemaElement element;
    Kind kind = Kind::Boolean;
    bool nullable = false;
    bool nanoseconds = false;
    unsigned precision = 0;
    // The current page: PLAIN values, definition levels as bits.
    std::string values;
    std::string levels;
    uint32_t pageValues = 0;
    uint32_t pageNulls = 0;
    uint32_t booleans = 0;  // bits used in `values` (Boolean)
    // The pages of the current row group.
    std::string chunk;
    int64_t chunkValues = 0;
    int64_t chunkUncompressed = 0;
  };

  void addColumn(const std::string& name, bool nullable, Kind kind, parquet::PhysicalType type);
  // The current column when it takes `kind` and the value is present; null
  // after a NULL (written) or a failure.
  Column* begin(Kind kind, bool isNull);
  // After a value: ends a full page, moves to the next column.
  void end(Column& c);
  template <typename T>
  void putLittleEndian(Kind kind, const void* value, T v);
  void endPage(Column& c);
  void endRowGroup();
  bool write(const void* data, size_t n);
  void fail(const std::string& what);
  // "column 'x', record n".
  std::string where(const Column& c) const;
  std::string whereCurrent() const;

  std::string path_;
  Options options_;
  std::FILE* file_ = nullptr;
  uint64_t offset_ = 0;
  std::string error_;
  std::vector<Column> columns_;
  size_t current_ = 0;
  unsigned long records_ = 0;
  unsigned long groupRecords_ = 0;
  std::vector<parquet::RowGroup> rowGroups_;
  // Scratch of endPage, reused.
  std::string body_;
  std::string compressed_;
  std::string header_;
};

}  // namespace kiv
