// kiv::DateTimeTypeTraits<kiv::datetime>: the field type datetime. The record
// form is a signed 64-bit count of seconds since 1970-01-01 00:00:00 UTC.
//
// Text form: strptime with the field's pattern (else the process default
// datetime pattern) on a zeroed broken-down time; text after the matched part
// is ignored; the fields are taken as UTC and normalised (2023-02-30 becomes
// 2023-03-02). Every instant reads, those before 1970 included. Printing
// breaks the seconds down as UTC (reentrantly) and formats them by strftime;
// a value whose year the broken-down time cannot hold, or a text that does
// not fit 511 characters, prints empty.
//
// Contract: as kiv::PrimitiveTypeTraits; the pattern is looked up at each use.
#pragma once

#include <optional>
#include <string>

#include "common/runtime/temporal/datetime.h"
#include "common/types/classes/numeric_primitive_type_traits.h"

namespace kiv {

template <typename T>
class DateTimeTypeTraits : public PrimitiveTypeTraits<long, T> {
 public:
  explicit DateTimeTypeTraits(const std::string& name);

  std::string GetTypeDesc() const override;
  DateTimeTypeTraits* AsDateTime() override { return this; }
  const DateTimeTypeTraits* AsDateTime() const override { return this; }

  void Prepare() override;
  bool MemoryEqual(const TypeTraits& other) const override;

  bool IsJsonSupported() const override { return true; }
  using PrimitiveTypeTraits<long, T>::Read;
  using PrimitiveTypeTraits<long, T>::Write;
  // JSON form (slots 57-59).
  void Read(JsonReader& reader, unsigned long& size, bool& isNull, ReadContext& ctx) override;
  bool Write(JsonWriter& writer) const override;
  bool Write(JsonWriter& writer, const void*& cursor, unsigned long size,
             bool withNullFlag) const override;
  bool IsXmlSupported() const override { return true; }
  // XML form (slots 61-63).
  bool Read(XmlReaderBase& reader, unsigned long& size, bool& isNull) override;
  bool Write(XmlWriterBase& writer) override;
  bool Write(XmlWriterBase& writer, const void*& cursor, unsigned long size,
             bool withNullFlag) override;
  bool IsAvroSupported() const override { return true; }
  std::string GetAvroScheme() const override;
  // Avro form (slots 66-68).
  bool Read(AvroDataFileReaderBase& reader, unsigned long& size, bool& isNull) override;
  void Write(AvroDataFileWriterBase& writer) const override;
  void Write(AvroDataFileWriterBase& writer, const void*& cursor, unsigned long size,
             bool withNullFlag) const override;
  bool IsParquetSupported() const override { return true; }
  // Parquet form (slots 70-73).
  void AddParquetColumn(ParquetWriterBase& writer) const override;
  bool CheckParquetColumnType(ParquetReaderBase& reader, unsigned long column) const override;
  bool Read(ParquetReaderBase& reader, unsigned long& size, bool& isNull) override;
  void Write(ParquetWriterBase& writer, const void* data, unsigned long size) const override;
  bool IsTeradataSupported() const override { return true; }
  bool IsPostgreSupported() const override { return true; }
  bool IsQvxSupported() const override { return true; }
  bool IsQvdSupported() const override { return true; }
  bool IsXlsxSupported() const override { return true; }
  // XLSX form (slots 90-92).
  std::optional<std::string> GetXlsxFormat() const override;
  bool Read(XlsxReaderBase& reader) override;
  bool Write(XlsxWriterBase& writer) override;
  // QVX form (slots 82-83) and QVD form (slots 85-88).
  int WriteQvxHeader(BufferedFileOutput& out) const override;
  void WriteQvx(BufferedFileOutput& out) const override;
  bool ReadQvdSymbol(const void* symbol, const QvdFieldMetadata& metadata,
                     unsigned long& size) override;
  unsigned long GetQvdSymbolSize(const void* data, unsigned long size) const override;
  int WriteQvdHeader(BufferedFileOutput& out) const override;
  void WriteQvdSymbol(BufferedFileOutput& out, const void* data,
                      unsigned long size) const override;

  const int& Parse(IDataInput& input, unsigned long& size, bool& isNull) override;
  // Teradata form (slots 75-77) and PostgreSQL binary COPY form (slots
  // 79-80).
  const int& ReadTeradata(IDataInput& input, bool isNull) override;
  unsigned long GetTeradataWriteSize(bool& isNull) const override;
  void WriteTeradata(BufferedFileOutput& out) const override;
  const int& ReadPostgre(IDataInput& input) override;
  void WritePostgre(BufferedFileOutput& out) override;
  // Teradata: a year of 1 to 9999; PostgreSQL: a microsecond count that
  // fits int64 and is not one of its infinities.
  bool IsTeradataWritable() const override;
  bool IsPostgreWritable() const override;
  const int& ParseFixedSize(IDataInput& input, void*& dst) override;
  int Print(FILE* out) override;
  int Print(FILE* out, const void*& cursor, unsigned long size, bool withNullFlag) override;

  // Text of one value at `value` (any alignment; null = NULL) with quoting
  // and the print separator.
  int print(FILE* out, const void* value);

  // The effective pattern: the field's own, else the process default.
  const std::string& Pattern() const;

  // Text to epoch seconds and back with a pattern (see above); FormatText
  // returns the length written into out (size bytes; 0 when it does not fit).
  static bool ParseText(const std::string& text, const std::string& pattern, long& seconds);
  // The same, and how many characters of the text the pattern took (the
  // rest was ignored): the text's size when nothing was left.
  static bool ParseText(const std::string& text, const std::string& pattern, long& seconds,
                        std::size_t& used);
  static std::size_t FormatText(long seconds, const std::string& pattern, char* out,
                                std::size_t size);

  // Object mode: epoch seconds as UTC civil time and back.
  void toObject(const long& seconds, T& object) const override { object.set_epoch_time(seconds); }
  bool fromObject(const T& object, long& seconds) const override {
    seconds = object.epoch_time();
    return true;
  }

  std::optional<std::string> format;     // datetime("..."); empty: the process default
  std::optional<std::string> qvdFormat;  // option qvd:format
  bool qvdTime = false;                  // option qvd:time
  bool qvdInterval = false;              // option qvd:interval
};

extern template class internal::ValueTypeTraits<long, datetime>;
extern template class DateTimeTypeTraits<datetime>;

}  // namespace kiv
