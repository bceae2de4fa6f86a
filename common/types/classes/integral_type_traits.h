// kiv::IntegralTypeTraits<T>: the field types of the ten integer types char,
// uchar, short, ushort, int, uint, long, ulong, int128 and uint128. The record
// form is T itself (1 to 16 bytes, little-endian, no padding).
//
// Text form: signed types up to 64 bits read as strtoll in base 10 (leading
// white space, a sign, digits; the rest of the token is ignored), unsigned
// ones alike but a negative number fails; the 128-bit types take no white
// space and no '+'. Values out of the type's range fail (status 2). Printing
// writes plain decimal digits with a '-' for negative values.
//
// Contract: as kiv::PrimitiveTypeTraits. The explicit instantiations live in
// integral_type_traits.cc.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>

#include "common/types/classes/numeric_primitive_type_traits.h"

namespace kiv {

// Index of an integral class in kiv::IntegralVariant.
enum class IntegralKind : std::size_t {
  Char = 0,
  UChar = 1,
  Short = 2,
  UShort = 3,
  Int = 4,
  UInt = 5,
  Long = 6,
  ULong = 7,
  Int128 = 8,
  UInt128 = 9,
};

namespace internal {

template <typename T>
constexpr IntegralKind IntegralKindOf() {
  if constexpr (std::is_same_v<T, signed char>) return IntegralKind::Char;
  else if constexpr (std::is_same_v<T, unsigned char>) return IntegralKind::UChar;
  else if constexpr (std::is_same_v<T, short>) return IntegralKind::Short;
  else if constexpr (std::is_same_v<T, unsigned short>) return IntegralKind::UShort;
  else if constexpr (std::is_same_v<T, int>) return IntegralKind::Int;
  else if constexpr (std::is_same_v<T, unsigned int>) return IntegralKind::UInt;
  else if constexpr (std::is_same_v<T, long>) return IntegralKind::Long;
  else if constexpr (std::is_same_v<T, unsigned long>) return IntegralKind::ULong;
  else if constexpr (std::is_same_v<T, __int128>) return IntegralKind::Int128;
  else return IntegralKind::UInt128;
}

inline constexpr const char* kIntegralTypeWords[10] = {
    "char", "uchar", "short", "ushort", "int", "uint", "long", "ulong", "int128", "uint128"};

}  // namespace internal

template <typename T>
class IntegralTypeTraits : public PrimitiveTypeTraits<T, T> {
 public:
  static constexpr IntegralKind kKind = internal::IntegralKindOf<T>();
  static constexpr const char* kTypeWord =
      internal::kIntegralTypeWords[static_cast<std::size_t>(kKind)];
  static constexpr bool kWide = sizeof(T) == 16;

  explicit IntegralTypeTraits(const std::string& name);

  std::optional<IntegralVariant> AsIntegral() override;
  std::optional<ConstIntegralVariant> AsIntegral() const override;

  void Prepare() override;
  bool MemoryEqual(const TypeTraits& other) const override;

  // Formats: every one for the narrower types; int128 and uint128 have XML,
  // Avro, ASN.1, and Parquet only as a BOOLEAN column (parquet:bool).
  bool IsJsonSupported() const override { return !kWide; }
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
  bool IsParquetSupported() const override { return !kWide || parquetBool; }
  // Parquet form (slots 70-73).
  void AddParquetColumn(ParquetWriterBase& writer) const override;
  bool CheckParquetColumnType(ParquetReaderBase& reader, unsigned long column) const override;
  bool Read(ParquetReaderBase& reader, unsigned long& size, bool& isNull) override;
  void Write(ParquetWriterBase& writer, const void* data, unsigned long size) const override;
  bool IsTeradataSupported() const override { return !kWide; }
  bool IsPostgreSupported() const override { return !kWide; }
  bool IsQvxSupported() const override { return !kWide; }
  bool IsQvdSupported() const override { return !kWide; }
  bool IsXlsxSupported() const override { return !kWide; }
  // XLSX form (slots 91-92).
  bool Read(XlsxReaderBase& reader) override;
  bool Write(XlsxWriterBase& writer) override;
  bool IsAsn1Supported() const override { return true; }
  // QVX form (slots 82-83) and QVD form (slots 85-88).
  int WriteQvxHeader(BufferedFileOutput& out) const override;
  void WriteQvx(BufferedFileOutput& out) const override;
  bool ReadQvdSymbol(const void* symbol, const QvdFieldMetadata& metadata,
                     unsigned long& size) override;
  unsigned long GetQvdSymbolSize(const void* data, unsigned long size) const override;
  int WriteQvdHeader(BufferedFileOutput& out) const override;
  void WriteQvdSymbol(BufferedFileOutput& out, const void* data,
                      unsigned long size) const override;
  // ASN.1 BER form (slot 94): the content octets of one INTEGER.
  void ReadAsn1(Asn1Reader& reader, unsigned long& size, bool& isNull, ReadContext& ctx) override;

  // Teradata form (slots 75-77) and PostgreSQL binary COPY form (slots
  // 79-80).
  const int& ReadTeradata(IDataInput& input, bool isNull) override;
  unsigned long GetTeradataWriteSize(bool& isNull) const override;
  void WriteTeradata(BufferedFileOutput& out) const override;
  const int& ReadPostgre(IDataInput& input) override;
  void WritePostgre(BufferedFileOutput& out) override;
  const int& Parse(IDataInput& input, unsigned long& size, bool& isNull) override;
  const int& ParseFixedSize(IDataInput& input, void*& dst) override;
  int Print(FILE* out) override;
  int Print(FILE* out, const void*& cursor, unsigned long size, bool withNullFlag) override;

  // Text of one value at `value` (record form, any alignment; null = NULL)
  // with quoting and the print separator.
  int print(FILE* out, const void* value);

  // Object mode: an integer key loads the held value (the low bytes of v).
  bool ReadFromInteger(__int128 v, const void*& data, unsigned long& size) override {
    return this->loadInteger(v, data, size);
  }
  bool ReadFromInteger(unsigned __int128 v, const void*& data, unsigned long& size) override {
    return this->loadInteger(v, data, size);
  }

  // The token's value, and how many characters of the token the number took
  // (the rest was ignored): the token's size when nothing was left; false
  // when it is not a number of T.
  static bool Convert(const std::string& token, T& value, std::size_t& used);
  // The text form of v at out (room for internal::kIntegerTextMax
  // characters); returns its length.
  static std::size_t FormatText(T v, char* out);

  // Option parquet:bool.
  bool parquetBool = false;
};

extern template class internal::ValueTypeTraits<signed char, signed char>;
extern template class internal::ValueTypeTraits<unsigned char, unsigned char>;
extern template class internal::ValueTypeTraits<short, short>;
extern template class internal::ValueTypeTraits<unsigned short, unsigned short>;
extern template class internal::ValueTypeTraits<int, int>;
extern template class internal::ValueTypeTraits<unsigned int, unsigned int>;
extern template class internal::ValueTypeTraits<long, long>;
extern template class internal::ValueTypeTraits<unsigned long, unsigned long>;
extern template class internal::ValueTypeTraits<__int128, __int128>;
extern template class internal::ValueTypeTraits<unsigned __int128, unsigned __int128>;
extern template class IntegralTypeTraits<signed char>;
extern template class IntegralTypeTraits<unsigned char>;
extern template class IntegralTypeTraits<short>;
extern template class IntegralTypeTraits<unsigned short>;
extern template class IntegralTypeTraits<int>;
extern template class IntegralTypeTraits<unsigned int>;
extern template class IntegralTypeTraits<long>;
extern template class IntegralTypeTraits<unsigned long>;
extern template class IntegralTypeTraits<__int128>;
extern template class IntegralTypeTraits<unsigned __int128>;

}  // namespace kiv
