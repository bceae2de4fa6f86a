// XLSX form of the numeric field types: integer and number cells within the
// type's range (number cells truncated toward zero for the integer types),
// written as number cells, or as their text-stream text in text mode. A
// decimal takes a number cell from the shortest decimal text of the number
// (what the cell holds), cut at the scale; a magnitude of 10^precision or
// more fails. int128 and uint128 read no cell and write none. A long, ulong
// or decimal whose digits a number cell would not give back is not written;
// the writer's failReason names the value and what the cell gives back.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/runtime/float_widening.h"
#include "common/types/classes/decimal_type_traits.h"
#include "common/types/classes/field_classes.h"
#include "common/types/classes/floating_type_traits.h"
#include "common/types/classes/integral_type_traits.h"
#include "common/types/text/numeric_text.h"
#include "common/types/xlsx/xlsx_slots.h"

namespace kiv {

namespace {

// A number cell within the range of the integer type T, truncated toward
// zero: bounds included, except 2^63 and 2^64 for the 64-bit types, whose
// maximum has no double.
template <typename T>
bool IntegerOfNumber(double x, T& v) {
  constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
  if constexpr (sizeof(T) == 8) {
    constexpr double end = std::is_signed_v<T> ? 9223372036854775808.0 : 18446744073709551616.0;
    if (!(x >= lo && x < end)) return false;
  } else if (!(x >= lo && x <= static_cast<double>(std::numeric_limits<T>::max()))) {
    return false;
  }
  v = static_cast<T>(x);
  return true;
}

// The double nearest to v / 10^scale: the quotient of two exact doubles, or
// else the value's decimal text read by strtod.
double DecimalToDouble(__int128 v, int scale) {
  constexpr unsigned __int128 kExact = std::uint64_t{1} << 53;
  const unsigned __int128 magnitude =
      v < 0 ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  if (magnitude <= kExact && scale <= 22)
    return static_cast<double>(v) / static_cast<double>(decimalPow10[scale]);
  char text[internal::kIntegerTextMax + 8];
  const size_t n = internal::FormatInteger(text, magnitude, v < 0);
  std::snprintf(text + n, sizeof text - n, "e-%d", scale);
  return std::strtod(text, nullptr);
}

// What the number cell of x gives back at `scale` fraction digits, as an
// unscaled magnitude and its sign: the cell holds x as "%.16G", whose double
// is rounded to `scale` digits. False when that is no signed 128-bit value.
bool CellGivesBack(double x, int scale, unsigned __int128& magnitude, bool& negative) {
  char text[32];
  std::snprintf(text, sizeof text, "%.16G", x);
  char cell[128];
  const int n = std::snprintf(cell, sizeof cell, "%.*f", scale, std::strtod(text, nullptr));
  if (n <= 0 || static_cast<size_t>(n) >= sizeof cell) return false;
  constexpr unsigned __int128 kMax = static_cast<unsigned __int128>(-1) >> 1;
  magnitude = 0;
  for (const char* p = cell; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') continue;
    const unsigned digit = static_cast<unsigned>(*p - '0');
    if (magnitude > (kMax - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  negative = cell[0] == '-' && magnitude != 0;
  return true;
}

// What a number cell gives back of a value refused, for the writer's
// failReason.
struct CellBack {
  bool known = false;
  unsigned __int128 magnitude = 0;
  bool negative = false;
};

// Whether the number cell of x gives back the value magnitude / 10^scale
// (negative when `negative`); when it does not, `back` tells what it gives.
// Values of at most 15 significant digits always come back.
bool NumberCellKeeps(double x, unsigned __int128 magnitude, bool negative, int scale,
                     CellBack& back) {
  if (magnitude < 1000000000000000) return true;
  back.known = CellGivesBack(x, scale, back.magnitude, back.negative);
  return back.known && back.magnitude == magnitude && back.negative == negative;
}

// "<value> comes back from a number cell as <back>", both texts in the
// field's text form.
std::string NotKeptReason(std::string_view value, const CellBack& back, std::string_view backText) {
  std::string reason(value);
  if (!back.known) return reason + " does not come back from a number cell";
  return reason.append(" comes back from a number cell as ").append(backText);
}

}  // namespace

template <typename T>
bool IntegralTypeTraits<T>::Read(XlsxReaderBase& reader) {
  if constexpr (kWide) {
    (void)reader;
    return false;
  } else {
    return internal::ReadXlsxValue(
        *this, reader,
        [](long v, T& out) {
          if (!std::in_range<T>(v)) return false;
          out = static_cast<T>(v);
          return true;
        },
        [](double x, T& out) { return IntegerOfNumber(x, out); });
  }
}

template <typename T>
bool IntegralTypeTraits<T>::Write(XlsxWriterBase& writer) {
  if constexpr (kWide) {
    return internal::RefuseXlsxType(*this, writer);
  } else {
    if constexpr (sizeof(T) == 8) {
      if (!writer._textOutput && this->current != nullptr) {
        const T v = *this->current;
        bool negative = false;
        if constexpr (std::is_signed_v<T>) negative = v < 0;
        const unsigned __int128 magnitude =
            negative ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
        CellBack back;
        if (!NumberCellKeeps(static_cast<double>(v), magnitude, negative, 0, back)) {
          char own[internal::kIntegerTextMax];
          char given[internal::kIntegerTextMax];
          writer.failReason =
              NotKeptReason({own, FormatText(v, own)}, back,
                            {given, internal::FormatInteger(given, back.magnitude, back.negative)});
          return false;
        }
      }
    }
    return internal::WriteXlsxValue(
        *this, writer, [](T v) { return static_cast<double>(v); },
        [](T v) {
          thread_local char text[internal::kIntegerTextMax];
          return std::string_view(text, FormatText(v, text));
        });
  }
}

template <typename T>
bool FloatingPointTypeTraits<T>::Read(XlsxReaderBase& reader) {
  return internal::ReadXlsxValue(
      *this, reader,
      [](long v, T& out) {
        out = static_cast<T>(v);
        return true;
      },
      [](double x, T& out) {
        constexpr double max = std::numeric_limits<T>::max();
        if (!(x >= -max && x <= max)) return false;
        out = FromDouble<T>(x);
        return true;
      });
}

template <typename T>
bool FloatingPointTypeTraits<T>::Write(XlsxWriterBase& writer) {
  return internal::WriteXlsxValue(
      *this, writer, [](T v) { return ToDouble(v); },
      [](T v) {
        thread_local char text[kTextMax];
        return std::string_view(text, FormatText(v, text));
      });
}

template <typename S, typename L, typename T>
bool DecimalTypeTraits<S, L, T>::Read(XlsxReaderBase& reader) {
  const int p = precision, s = scale;
  return internal::ReadXlsxValue(
      *this, reader,
      [p, s](long v, S& out) {
        // |v| * 10^s < 10^p, that is |v| < 10^(p - s).
        const unsigned __int128 magnitude =
            v < 0 ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
        if (p >= s ? magnitude >= static_cast<unsigned __int128>(decimalPow10[p - s])
                   : magnitude != 0)
          return false;
        out = static_cast<S>(v) * decimalPow10[s];
        return true;
      },
      [p, s](double x, S& out) { return internal::DecimalFromDouble(x, p, s, out); });
}

template <typename S, typename L, typename T>
bool DecimalTypeTraits<S, L, T>::Write(XlsxWriterBase& writer) {
  const auto toNumber = [this](S v) { return DecimalToDouble(v, scale); };
  if (!writer._textOutput && this->current != nullptr) {
    const S v = *this->current;
    const unsigned __int128 magnitude =
        v < 0 ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    CellBack back;
    if (!NumberCellKeeps(toNumber(v), magnitude, v < 0, scale, back)) {
      char own[kTextMax];
      char given[kTextMax];
      const S backValue =
          back.negative ? -static_cast<S>(back.magnitude) : static_cast<S>(back.magnitude);
      writer.failReason =
          NotKeptReason({own, FormatText(v, own)}, back, {given, FormatText(backValue, given)});
      return false;
    }
  }
  return internal::WriteXlsxValue(*this, writer, toNumber, [this](S v) {
    thread_local char text[kTextMax];
    return std::string_view(text, FormatText(v, text));
  });
}

KIV_NUMERIC_CLASSES(KIV_INSTANTIATE_XLSX_SLOTS)

}  // namespace kiv
