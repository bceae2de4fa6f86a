// The pieces shared by the QVX and QVD slots of the field types: header lines
// and the QVD symbols (a kind byte, then the little-endian number and/or a
// NUL-terminated text). Internal to the field-type files that implement them.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "common/runtime/io/file_output.h"

namespace kiv::internal {

inline bool WriteQvText(BufferedFileOutput& out, std::string_view text) {
  return out.Write(text.data(), text.size());
}

// Text as XML character data: '&', '<' and '>' as entities. Returns the
// result of the last write.
bool WriteXmlEscaped(BufferedFileOutput& out, std::string_view text);

// The type lines of a field's QVX header after the common lines:
// Type, Extent, ByteWidth, FixPointDecimals when `decimals` is not negative,
// then the FieldFormat element around `format` (its inner lines). Returns the
// result of the last write.
int WriteQvxTypeLines(BufferedFileOutput& out, std::string_view type, std::string_view extent,
                      unsigned width, int decimals, std::string_view format);

// The flag byte of a nullable field's QVX value (1 NULL, 0 value); true when
// a value follows.
inline bool WriteQvxFlag(BufferedFileOutput& out, bool nullable, bool isNull) {
  if (nullable) out.Put(static_cast<unsigned char>(isNull ? 1 : 0));
  return !isNull;
}

// A QVX counted text: the count in `countBytes` little-endian bytes, then the
// bytes.
void WriteQvxCounted(BufferedFileOutput& out, const char* data, uint64_t size, unsigned countBytes);

// The Tags element of a QVD header with one String line per tag.
int WriteQvdTags(BufferedFileOutput& out, std::initializer_list<std::string_view> tags);

// QVD symbol kinds.
enum QvdKind : unsigned char {
  kQvdInt = 1,
  kQvdDouble = 2,
  kQvdText = 4,
  kQvdDualInt = 5,
  kQvdDualDouble = 6,
};

// One decoded symbol. A dual symbol has both its number and its text.
struct QvdSymbol {
  unsigned char kind = 0;
  bool isInt = false;     // kinds 1 and 5
  bool isDouble = false;  // kinds 2 and 6
  int32_t intValue = 0;
  double doubleValue = 0;
  const char* text = nullptr;  // kinds 4, 5 and 6
};

// Decodes the symbol at p; false for a kind other than 1, 2, 4, 5, 6.
bool DecodeQvdSymbol(const void* p, QvdSymbol& s);

inline void WriteQvdInt(BufferedFileOutput& out, int32_t v) {
  out.Put(static_cast<unsigned char>(kQvdInt));
  out.Put(v);
}

inline void WriteQvdDouble(BufferedFileOutput& out, double v) {
  out.Put(static_cast<unsigned char>(kQvdDouble));
  out.Put(v);
}

inline void WriteQvdText(BufferedFileOutput& out, const char* data, uint64_t size) {
  out.Put(static_cast<unsigned char>(kQvdText));
  out.Write(data, size);
  out.Put(static_cast<unsigned char>(0));
}

// Sizes of the three symbols the writers choose.
inline constexpr unsigned long kQvdIntSize = 5;
inline constexpr unsigned long kQvdDoubleSize = 9;
inline constexpr unsigned long QvdTextSize(uint64_t size) { return size + 2; }

}  // namespace kiv::internal

// Explicit instantiation of the QVX and QVD slots of a concrete class whose
// other members are instantiated with the class in its own file.
#define KIV_INSTANTIATE_QV_SLOTS(Class, ...)                                                \
  template int Class::WriteQvxHeader(BufferedFileOutput&) const;                            \
  template void Class::WriteQvx(BufferedFileOutput&) const;                                 \
  template bool Class::ReadQvdSymbol(const void*, const QvdFieldMetadata&, unsigned long&); \
  template unsigned long Class::GetQvdSymbolSize(const void*, unsigned long) const;         \
  template int Class::WriteQvdHeader(BufferedFileOutput&) const;                            \
  template void Class::WriteQvdSymbol(BufferedFileOutput&, const void*, unsigned long) const;
