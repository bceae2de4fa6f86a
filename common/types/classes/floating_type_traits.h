// kiv::FloatingPointTypeTraits<T>: the field types float and double. The record
// form is the IEEE 754 value in its native bit pattern (4 or 8 bytes).
//
// Text form: read as strtof/strtod (leading white space, decimal or
// hexadecimal forms, inf and nan; the rest of the token is ignored); no
// number, an overflow, or an underflow to zero fails (status 2); a subnormal
// result is kept. Printed with
// "%.9g" (float, widened to double) or "%.17g" (double), so that every value
// reads back unchanged. Keys order NaN after every number (common/types/order/compare.h).
//
// Contract: as kiv::PrimitiveTypeTraits. Instantiated for float and double in
// floating_type_traits.cc.
#pragma once

#include <string>

#include "common/types/classes/numeric_primitive_type_traits.h"

namespace kiv {

template <typename T>
class FloatingPointTypeTraits : public PrimitiveTypeTraits<T, T> {
 public:
  static constexpr const char* kTypeWord = sizeof(T) == 4 ? "float" : "double";

  explicit FloatingPointTypeTraits(const std::string& name);

  void Prepare() override;
  bool MemoryEqual(const TypeTraits& other) const override;

  bool IsJsonSupported() const override { return true; }
  using PrimitiveTypeTraits<T, T>::Read;
  using PrimitiveTypeTraits<T, T>::Write;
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
  const int& ParseFixedSize(IDataInput& input, void*& dst) override;
  int Print(FILE* out) override;
  int Print(FILE* out, const void*& cursor, unsigned long size, bool withNullFlag) override;

  // Text of one value at `value` (any alignment; null = NULL) with quoting
  // and the print separator.
  int print(FILE* out, const void* value);

  // Object mode: an integer key loads the nearest value (signed or unsigned).
  bool ReadFromInteger(__int128 v, const void*& data, unsigned long& size) override {
    return this->loadInteger(v, data, size);
  }
  bool ReadFromInteger(unsigned __int128 v, const void*& data, unsigned long& size) override {
    return this->loadInteger(v, data, size);
  }

  // The token's value, and how many characters of the token the number took
  // (the rest was ignored): the token's size when nothing was left.
  static bool Convert(const std::string& token, T& value, std::size_t& used);
  // Room FormatText needs.
  static constexpr std::size_t kTextMax = 64;
  // The text form of v ("%.9g" or "%.17g") at out; returns its length.
  static std::size_t FormatText(T v, char* out);
};

extern template class internal::ValueTypeTraits<float, float>;
extern template class internal::ValueTypeTraits<double, double>;
extern template class FloatingPointTypeTraits<float>;
extern template class FloatingPointTypeTraits<double>;

}  // namespace kiv
