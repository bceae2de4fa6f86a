// kiv::DecimalTypeTraits<__int128, long, kiv::decimal>: the field type
// decimal(precision, scale). The record form is the unscaled value (the
// number times 10^scale) as a signed 128-bit integer, 16 bytes, whatever the
// precision; on the binary record stream a precision of 18 or less takes 8
// bytes (the low 64 bits, sign-extended when read), a larger one 16.
//
// Text form: kiv::__detail::ParseDecimalText with the field's separators
// (fraction digits beyond the scale are cut, a magnitude of 10^precision or
// more fails); printed with exactly `scale` fraction digits and, when a
// thousands separator is in force, grouped integer digits. The separators
// stored as NUL (decimal) or engaged NUL (thousands) mean the process
// defaults of kiv::g_TypeTraitsOptions, looked up at each use.
//
// Contract: as kiv::PrimitiveTypeTraits. One instantiation, in
// decimal_type_traits.cc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/runtime/values/decimal.h"
#include "common/types/classes/numeric_primitive_type_traits.h"

namespace kiv {

template <typename S, typename L, typename T>
class DecimalTypeTraits : public PrimitiveTypeTraits<S, T> {
 public:
  // Room for the longest text: sign, 39 digits, 12 group separators, the
  // decimal separator and up to 38 fraction digits.
  static constexpr std::size_t kTextMax = 76;

  explicit DecimalTypeTraits(const std::string& name);

  std::string GetTypeDesc() const override;
  DecimalTypeTraits* AsDecimal() override { return this; }
  const DecimalTypeTraits* AsDecimal() const override { return this; }

  void Prepare() override;
  bool MemoryEqual(const TypeTraits& other) const override;

  bool IsJsonSupported() const override { return true; }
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
  bool IsQvxSupported() const override { return precision < 19; }
  bool IsQvdSupported() const override { return true; }
  bool IsXlsxSupported() const override { return true; }
  // XLSX form (slots 91-92).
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
  // A numeric-form value must stay below 10^38 in magnitude.
  bool IsPostgreWritable() const override;
  const int& ParseFixedSize(IDataInput& input, void*& dst) override;
  int Print(FILE* out) override;
  int Print(FILE* out, const void*& cursor, unsigned long size, bool withNullFlag) override;

  const int& Read(IDataInput& input, unsigned long& size, bool& isNull) override;
  const int& ReadFixedSize(IDataInput& input, void*& dst) override;
  int Write(BufferedFileOutput& out) override;
  int Write(BufferedFileOutput& out, const void*& cursor, unsigned long size,
            bool withNullFlag) const override;

  // Text of the unscaled value at `value` (any alignment; null = NULL) with
  // quoting and the print separator.
  int print(FILE* out, const void* value);

  // The decimal text of an unscaled value with the separators in force, at
  // out (kTextMax bytes); returns its length. A magnitude beyond the
  // precision prints all of its digits.
  std::size_t FormatText(S unscaled, char* out) const;

  // Bytes of one value on the binary record stream: 8 up to precision 18.
  unsigned long StreamWidth() const { return precision < 19 ? 8 : 16; }

  // Reads the flag byte of a nullable field (bit 0 set: dst becomes null,
  // status 0) and then the value, sign-extending the 8-byte form into the 16
  // bytes at dst. Returns the status.
  const int& readBinary(IDataInput& input, void*& dst);

  // Object mode: the object takes the unscaled value at the field's scale;
  // back, the value is brought to the scale (truncated) and must stay below
  // 10^precision in magnitude (else false, record reduced modulo 10^precision).
  void toObject(const S& record, T& object) const override { object.set_internal(record, scale); }
  bool fromObject(const T& object, S& record) const override;
  void resetObject(T& object) const override { object.set_internal(0, scale); }

  std::uint8_t precision = 38;
  std::uint8_t scale = 0;
  char decimalSeparator = 0;                     // 0: the process default
  std::optional<char> thousandsSeparator{'\0'};  // engaged 0: the process default; empty: none
  bool pgMoney = false;

  // The separators in force: the decimal one (never 0) and the thousands one
  // (0 = none), as the text form reads and prints them.
  char resolvedDecimalSeparator() const;
  char resolvedThousandsSeparator() const;

 private:
  bool convert(const std::string& token, S& v) const;
  int writeValue(BufferedFileOutput& out, const void* data) const;
};

extern template class internal::ValueTypeTraits<__int128, decimal>;
extern template class DecimalTypeTraits<__int128, long, decimal>;

}  // namespace kiv
