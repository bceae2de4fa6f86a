// QVX and QVD forms of the numeric field types.
//
// QVX: integers, float and double as their little-endian bytes of fixed
// width, decimal (precision 18 at most) as its unscaled value in 8 bytes with
// FixPointDecimals = scale. int128 and uint128 have neither form: their
// header and value writers write nothing at all.
//
// QVD: an integer symbol for values that fit 32 bits, a double symbol up to
// 15 digits, else (long, ulong, wide decimals) a text symbol. The readers take
// every symbol kind the writers make, within the type's range: a double must
// be a whole number for the integer types; a text is read as the text form
// reads it (decimals with "." as well as the field's separator).
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <type_traits>

#include "common/runtime/convert.h"
#include "common/runtime/float_widening.h"
#include "common/types/classes/decimal_type_traits.h"
#include "common/types/classes/field_classes.h"
#include "common/types/classes/floating_type_traits.h"
#include "common/types/classes/integral_type_traits.h"
#include "common/types/qv/qv_slots.h"

namespace kiv {

namespace {

using internal::QvdSymbol;
using internal::WriteQvxTypeLines;

constexpr const char* kUnknownFormat = "        <Type>UNKNOWN</Type>\n";
constexpr __int128 kQvdDoubleMax = 999999999999999;

// --- QVX

// Header of a fixed-width numeric field after the common lines.
int WriteQvxFixedLines(BufferedFileOutput& out, const char* type, unsigned width, int decimals) {
  return WriteQvxTypeLines(out, type, "QVX_FIX", width, decimals, kUnknownFormat);
}

// Flag byte, then `value` as its bytes.
template <typename F, typename V>
void WriteQvxFixed(const F& f, BufferedFileOutput& out, const V& value) {
  if (internal::WriteQvxFlag(out, f.nullable, f.current == nullptr)) out.Put(value);
}

// --- QVD: an integer value as the symbol the writers choose

enum class IntegerSymbol { Int, Double, Text };

IntegerSymbol ChooseSymbol(__int128 v) {
  if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
    return IntegerSymbol::Int;
  if (v >= -kQvdDoubleMax && v <= kQvdDoubleMax) return IntegerSymbol::Double;
  return IntegerSymbol::Text;
}

// The 20-character text of a 64-bit value beyond the double symbol's range.
int IntegerSymbolText(__int128 v, char* out, size_t size) {
  return v < 0 ? std::snprintf(out, size, "%020ld", static_cast<long>(v))
               : std::snprintf(out, size, "%020lu", static_cast<unsigned long>(v));
}

unsigned long IntegerSymbolSize(__int128 v) {
  switch (ChooseSymbol(v)) {
    case IntegerSymbol::Int:
      return internal::kQvdIntSize;
    case IntegerSymbol::Double:
      return internal::kQvdDoubleSize;
    default:
      return internal::QvdTextSize(20);
  }
}

void WriteIntegerSymbol(BufferedFileOutput& out, __int128 v) {
  switch (ChooseSymbol(v)) {
    case IntegerSymbol::Int:
      internal::WriteQvdInt(out, static_cast<int32_t>(v));
      return;
    case IntegerSymbol::Double:
      internal::WriteQvdDouble(out, static_cast<double>(v));
      return;
    default: {
      char text[32];
      internal::WriteQvdText(out, text, IntegerSymbolText(v, text, sizeof text));
      return;
    }
  }
}

template <typename T>
bool FitsInteger(__int128 w, T& v) {
  if (w < std::numeric_limits<T>::min() || w > std::numeric_limits<T>::max()) return false;
  v = static_cast<T>(w);
  return true;
}

// A whole double within T's range.
template <typename T>
bool IntegerOfDouble(double x, T& v) {
  const double lo = static_cast<double>(std::numeric_limits<T>::min());
  const double hi = std::ldexp(1.0, std::numeric_limits<T>::digits);  // exclusive
  if (!(x >= lo && x < hi) || std::trunc(x) != x) return false;
  v = static_cast<T>(x);
  return true;
}

template <typename T>
bool IntegerOfSymbol(const QvdSymbol& s, T& v) {
  if (s.isInt) return FitsInteger<T>(s.intValue, v);
  if (s.isDouble) return IntegerOfDouble<T>(s.doubleValue, v);
  thread_local std::string text;
  text = s.text;
  return __detail::convert::parse<T>(text, v);
}

template <typename T>
bool FloatingOfSymbol(const QvdSymbol& s, T& v) {
  if (s.isInt) {
    v = static_cast<T>(s.intValue);
    return true;
  }
  if (s.isDouble) {
    const double x = s.doubleValue;
    if (std::isfinite(x) && std::fabs(x) > static_cast<double>(std::numeric_limits<T>::max()))
      return false;
    v = FromDouble<T>(x);
    return true;
  }
  thread_local std::string text;
  text = s.text;
  return __detail::convert::parse<T>(text, v);
}

// Decodes the symbol and stores the value that take(symbol, Storage&) makes
// of it; size grows by the field's width.
template <typename F, typename Take>
bool ReadSymbol(F& f, const void* symbol, unsigned long& size, Take&& take) {
  QvdSymbol s;
  typename F::Storage v{};
  if (!internal::DecodeQvdSymbol(symbol, s) || !take(s, v)) return false;
  f.value = v;
  f.current = &f.value;
  size += F::kWidth;
  return true;
}

template <typename S>
S LoadValue(const void* data) {
  S v;
  std::memcpy(static_cast<void*>(&v), data, sizeof v);
  return v;
}

// The symbol of a decimal's unscaled value: an integer at scale 0 when it
// fits 32 bits, a double up to precision 15, else its text (made at text).
IntegerSymbol ChooseDecimalSymbol(__int128 v, int precision, int scale, char* text,
                                  std::size_t& length) {
  if (scale == 0 && ChooseSymbol(v) == IntegerSymbol::Int) return IntegerSymbol::Int;
  if (precision <= 15) return IntegerSymbol::Double;
  __detail::FormatDecimalText(v, precision, scale, text, length, '.', std::nullopt);
  return IntegerSymbol::Text;
}

}  // namespace

// --- integers

template <typename T>
int IntegralTypeTraits<T>::WriteQvxHeader(BufferedFileOutput& out) const {
  if constexpr (kWide) {
    return 1;
  } else {
    TypeTraits::WriteQvxHeader(out);
    return WriteQvxFixedLines(
        out, std::is_signed_v<T> ? "QVX_SIGNED_INTEGER" : "QVX_UNSIGNED_INTEGER", sizeof(T), -1);
  }
}

template <typename T>
void IntegralTypeTraits<T>::WriteQvx(BufferedFileOutput& out) const {
  if constexpr (!kWide) WriteQvxFixed(*this, out, this->value);
}

template <typename T>
bool IntegralTypeTraits<T>::ReadQvdSymbol(const void* symbol, const QvdFieldMetadata&,
                                          unsigned long& size) {
  if constexpr (kWide) {
    return false;
  } else {
    return ReadSymbol(*this, symbol, size, IntegerOfSymbol<T>);
  }
}

template <typename T>
unsigned long IntegralTypeTraits<T>::GetQvdSymbolSize(const void* data, unsigned long) const {
  if constexpr (kWide) {
    return 0;
  } else {
    return IntegerSymbolSize(LoadValue<T>(data));
  }
}

template <typename T>
int IntegralTypeTraits<T>::WriteQvdHeader(BufferedFileOutput& out) const {
  if constexpr (kWide) {
    return 1;
  } else {
    TypeTraits::WriteQvdHeader(out);
    return internal::WriteQvdTags(out, {"$numeric", "$integer"});
  }
}

template <typename T>
void IntegralTypeTraits<T>::WriteQvdSymbol(BufferedFileOutput& out, const void* data,
                                           unsigned long) const {
  if constexpr (!kWide) WriteIntegerSymbol(out, LoadValue<T>(data));
}

// --- float and double

template <typename T>
int FloatingPointTypeTraits<T>::WriteQvxHeader(BufferedFileOutput& out) const {
  TypeTraits::WriteQvxHeader(out);
  return WriteQvxFixedLines(out, "QVX_IEEE_REAL", sizeof(T), -1);
}

template <typename T>
void FloatingPointTypeTraits<T>::WriteQvx(BufferedFileOutput& out) const {
  WriteQvxFixed(*this, out, this->value);
}

template <typename T>
bool FloatingPointTypeTraits<T>::ReadQvdSymbol(const void* symbol, const QvdFieldMetadata&,
                                               unsigned long& size) {
  return ReadSymbol(*this, symbol, size, FloatingOfSymbol<T>);
}

template <typename T>
unsigned long FloatingPointTypeTraits<T>::GetQvdSymbolSize(const void*, unsigned long) const {
  return internal::kQvdDoubleSize;
}

template <typename T>
int FloatingPointTypeTraits<T>::WriteQvdHeader(BufferedFileOutput& out) const {
  TypeTraits::WriteQvdHeader(out);
  return internal::WriteQvdTags(out, {"$numeric"});
}

template <typename T>
void FloatingPointTypeTraits<T>::WriteQvdSymbol(BufferedFileOutput& out, const void* data,
                                                unsigned long) const {
  internal::WriteQvdDouble(out, ToDouble(LoadValue<T>(data)));
}

// --- decimal

template <typename S, typename L, typename T>
int DecimalTypeTraits<S, L, T>::WriteQvxHeader(BufferedFileOutput& out) const {
  TypeTraits::WriteQvxHeader(out);
  return WriteQvxFixedLines(out, "QVX_SIGNED_INTEGER", 8, scale);
}

template <typename S, typename L, typename T>
void DecimalTypeTraits<S, L, T>::WriteQvx(BufferedFileOutput& out) const {
  WriteQvxFixed(*this, out, static_cast<int64_t>(this->value));
}

template <typename S, typename L, typename T>
bool DecimalTypeTraits<S, L, T>::ReadQvdSymbol(const void* symbol, const QvdFieldMetadata&,
                                               unsigned long& size) {
  return ReadSymbol(*this, symbol, size, [this](const QvdSymbol& s, S& v) {
    if (s.isInt) {
      // Within the digits before the point (none when the scale is not below
      // the precision); then the product fits too.
      const int whole = precision - scale;
      const S n = s.intValue;
      if (n != 0 && (whole <= 0 || n <= -decimalPow10[whole] || n >= decimalPow10[whole]))
        return false;
      v = n * decimalPow10[scale];
      return true;
    }
    if (s.isDouble) return internal::DecimalFromDouble(s.doubleValue, precision, scale, v);
    // The field's separators, else the form the writer writes.
    thread_local std::string text;
    text = s.text;
    return convert(text, v) ||
           __detail::ParseDecimalText(s.text, precision, scale, v, '.', std::nullopt);
  });
}

template <typename S, typename L, typename T>
unsigned long DecimalTypeTraits<S, L, T>::GetQvdSymbolSize(const void* data, unsigned long) const {
  thread_local char text[internal::kDecimalTextMax];
  std::size_t length = 0;
  switch (ChooseDecimalSymbol(LoadValue<S>(data), precision, scale, text, length)) {
    case IntegerSymbol::Int:
      return internal::kQvdIntSize;
    case IntegerSymbol::Double:
      return internal::kQvdDoubleSize;
    default:
      return internal::QvdTextSize(length);
  }
}

template <typename S, typename L, typename T>
int DecimalTypeTraits<S, L, T>::WriteQvdHeader(BufferedFileOutput& out) const {
  TypeTraits::WriteQvdHeader(out);
  return internal::WriteQvdTags(out, {"$numeric"});
}

template <typename S, typename L, typename T>
void DecimalTypeTraits<S, L, T>::WriteQvdSymbol(BufferedFileOutput& out, const void* data,
                                                unsigned long) const {
  thread_local char text[internal::kDecimalTextMax];
  std::size_t length = 0;
  const S v = LoadValue<S>(data);
  switch (ChooseDecimalSymbol(v, precision, scale, text, length)) {
    case IntegerSymbol::Int:
      internal::WriteQvdInt(out, static_cast<int32_t>(v));
      return;
    case IntegerSymbol::Double:
      internal::WriteQvdDouble(out,
                               static_cast<double>(v) / static_cast<double>(decimalPow10[scale]));
      return;
    default:
      internal::WriteQvdText(out, text, length);
      return;
  }
}

KIV_NUMERIC_CLASSES(KIV_INSTANTIATE_QV_SLOTS)

}  // namespace kiv
