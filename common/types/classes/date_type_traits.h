// kiv::DateTypeTraits<kiv::date>: the field type date. The record form
// kiv::DateTypeTraits<kiv::date>::Date is one unsigned 32-bit word: year in
// bits 16-31, month in bits 8-15, day in bits 0-7 (so the unsigned order is
// the calendar order; 2024-05-06 is the bytes 06 05 E8 07).
//
// Text form: strptime with the field's pattern (else the process default
// date pattern) on a zeroed broken-down time; text after the matched part is
// ignored and the fields are packed as read, without a calendar check. A year
// outside 0..65535 cannot be packed and fails (status 2). Printing formats
// year, month and day (with their weekday and day of the year) by strftime;
// a text that does not fit 511 characters prints empty.
//
// Contract: as kiv::PrimitiveTypeTraits; the pattern is looked up at each use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/runtime/temporal/date.h"
#include "common/types/classes/numeric_primitive_type_traits.h"

namespace kiv {

template <typename T>
class DateTypeTraits : public PrimitiveTypeTraits<unsigned int, T> {
 public:
  using Date = unsigned int;

  static constexpr Date Pack(unsigned year, unsigned month, unsigned day) {
    return (year << 16) | ((month & 0xFF) << 8) | (day & 0xFF);
  }
  static constexpr unsigned Year(Date d) { return d >> 16; }
  static constexpr unsigned Month(Date d) { return (d >> 8) & 0xFF; }
  static constexpr unsigned Day(Date d) { return d & 0xFF; }

  explicit DateTypeTraits(const std::string& name);

  std::string GetTypeDesc() const override;
  DateTypeTraits* AsDate() override { return this; }
  const DateTypeTraits* AsDate() const override { return this; }

  void Prepare() override;
  bool MemoryEqual(const TypeTraits& other) const override;

  bool IsJsonSupported() const override { return true; }
  using PrimitiveTypeTraits<unsigned int, T>::Read;
  using PrimitiveTypeTraits<unsigned int, T>::Write;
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
  const int& ParseFixedSize(IDataInput& input, void*& dst) override;
  int Print(FILE* out) override;
  int Print(FILE* out, const void*& cursor, unsigned long size, bool withNullFlag) override;

  // Text of one value at `value` (any alignment; null = NULL) with quoting
  // and the print separator.
  int print(FILE* out, const void* value);

  // The effective pattern: the field's own, else the process default.
  const std::string& Pattern() const;

  // Text to record form and back with a pattern; false when the text does not
  // match or the year does not fit. Format returns the text length written
  // into out (size bytes; 0 when it does not fit).
  static bool ParseText(const std::string& text, const std::string& pattern, Date& value);
  // The same, and how many characters of the text the pattern took (the
  // rest was ignored): the text's size when nothing was left.
  static bool ParseText(const std::string& text, const std::string& pattern, Date& value,
                        std::size_t& used);
  static std::size_t FormatText(Date value, const std::string& pattern, char* out,
                                std::size_t size);

  // Object mode: the packed fields to a (normalised) date and back; a year
  // outside 0..65535 does not pack (false, the low 16 bits kept).
  void toObject(const Date& v, T& object) const override {
    object = T(Year(v), Month(v), Day(v));
  }
  bool fromObject(const T& object, Date& v) const override {
    const long year = object.year();
    v = Pack(static_cast<unsigned>(year) & 0xFFFF, object.month(), object.day());
    return year >= 0 && year <= 0xFFFF;
  }

  std::optional<std::string> format;     // date("..."); empty: the process default
  std::optional<std::string> qvdFormat;  // option qvd:format
};

extern template class internal::ValueTypeTraits<unsigned int, date>;
extern template class DateTypeTraits<date>;

}  // namespace kiv
