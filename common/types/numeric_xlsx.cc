// XLSX form of the numeric field types: integer and number cells within the
// type's range (number cells truncated toward zero for the integer types),
// written as number cells, or as their text-stream text in text mode. A
// decimal takes a number cell from the shortest decimal text of the number
// (what the cell holds), cut at the scale; a magnitude of 10^precision or
// more fails. int128 and uint128 read no cell and write none.
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "common/types/decimal_type_traits.h"
#include "common/types/floating_type_traits.h"
#include "common/types/integral_type_traits.h"
#include "common/types/numeric_text.h"
#include "common/types/xlsx_slots.h"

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

// The unscaled value at `scale` of the digits `digits` times 10^exponent
// (digits without leading zeros), cut toward zero; false when it reaches
// 10^precision.
bool ScaleDigits(std::string_view digits, int exponent, int scale, int precision,
                 unsigned __int128& out) {
  // Places of the digits kept: all of them shifted left by `shift` places,
  // or only the leading ones when shift is negative.
  const long shift = static_cast<long>(exponent) + scale;
  long kept = static_cast<long>(digits.size()) + (shift < 0 ? shift : 0);
  if (kept <= 0) {
    out = 0;
    return true;
  }
  const long places = kept + (shift > 0 ? shift : 0);
  if (places > precision) return false;
  unsigned __int128 v = 0;
  for (long i = 0; i < kept; ++i) v = v * 10 + static_cast<unsigned>(digits[i] - '0');
  for (long i = 0; i < shift; ++i) v *= 10;
  out = v;
  return true;
}

}  // namespace

template <typename T>
bool IntegralTypeTraits<T>::Read(XlsxReaderBase& reader) {
  if constexpr (kWide) {
    (void)reader;
    return false;
  } else {
    return __detail::ReadXlsxValue(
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
    (void)writer;
    return false;
  } else {
    return __detail::WriteXlsxValue(
        *this, writer, [](T v) { return static_cast<double>(v); },
        [](T v) {
          thread_local char text[__detail::kIntegerTextMax];
          return std::string_view(text, FormatText(v, text));
        });
  }
}

template <typename T>
bool FloatingPointTypeTraits<T>::Read(XlsxReaderBase& reader) {
  return __detail::ReadXlsxValue(
      *this, reader,
      [](long v, T& out) {
        out = static_cast<T>(v);
        return true;
      },
      [](double x, T& out) {
        constexpr double max = std::numeric_limits<T>::max();
        if (!(x >= -max && x <= max)) return false;
        out = static_cast<T>(x);
        return true;
      });
}

template <typename T>
bool FloatingPointTypeTraits<T>::Write(XlsxWriterBase& writer) {
  return __detail::WriteXlsxValue(
      *this, writer, [](T v) { return static_cast<double>(v); },
      [](T v) {
        thread_local char text[kTextMax];
        return std::string_view(text, FormatText(v, text));
      });
}

template <typename S, typename L, typename T>
bool DecimalTypeTraits<S, L, T>::Read(XlsxReaderBase& reader) {
  const int p = precision, s = scale;
  return __detail::ReadXlsxValue(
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
      [p, s](double x, S& out) {
        if (!std::isfinite(x)) return false;
        // Shortest text that reads back as x, in the form d.ddde±x.
        char text[32];
        const auto r = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific);
        const std::string_view t(text, static_cast<std::size_t>(r.ptr - text));
        const bool negative = t.front() == '-';
        const std::size_t e = t.find('e');
        char digits[24];
        std::size_t n = 0;
        for (std::size_t i = negative ? 1 : 0; i < e; ++i)
          if (t[i] != '.') digits[n++] = t[i];
        int exponent = 0;
        std::from_chars(t.data() + e + (t[e + 1] == '+' ? 2 : 1), t.data() + t.size(), exponent);
        // The digits d1 d2 ... dn stand for d1.d2...dn times 10^exponent.
        unsigned __int128 magnitude = 0;
        if (x != 0 && !ScaleDigits(std::string_view(digits, n), exponent - static_cast<int>(n) + 1,
                                   s, p, magnitude))
          return false;
        out = negative ? -static_cast<S>(magnitude) : static_cast<S>(magnitude);
        return true;
      });
}

template <typename S, typename L, typename T>
bool DecimalTypeTraits<S, L, T>::Write(XlsxWriterBase& writer) {
  return __detail::WriteXlsxValue(
      *this, writer,
      [this](S v) { return static_cast<double>(v) / static_cast<double>(decimalPow10[scale]); },
      [this](S v) {
        thread_local char text[kTextMax];
        return std::string_view(text, FormatText(v, text));
      });
}

KIV_INSTANTIATE_XLSX_SLOTS(IntegralTypeTraits<signed char>)
KIV_INSTANTIATE_XLSX_SLOTS(IntegralTypeTraits<unsigned char>)
KIV_INSTANTIATE_XLSX_SLOTS(IntegralTypeTraits<short>)
KIV_INSTANTIATE_XLSX_SLOTS(IntegralTypeTraits<unsigned short>)
KIV_INSTANTIATE_XLSX_SLOTS(IntegralTypeTraits<int>)
KIV_INSTANTIATE_XLSX_SLOTS(IntegralTypeTraits<unsigned int>)
KIV_INSTANTIATE_XLSX_SLOTS(IntegralTypeTraits<long>)
KIV_INSTANTIATE_XLSX_SLOTS(IntegralTypeTraits<unsigned long>)
KIV_INSTANTIATE_XLSX_SLOTS(IntegralTypeTraits<__int128>)
KIV_INSTANTIATE_XLSX_SLOTS(IntegralTypeTraits<unsigned __int128>)
KIV_INSTANTIATE_XLSX_SLOTS(FloatingPointTypeTraits<float>)
KIV_INSTANTIATE_XLSX_SLOTS(FloatingPointTypeTraits<double>)
KIV_INSTANTIATE_XLSX_SLOTS(DecimalTypeTraits<__int128, long, decimal>)

}  // namespace kiv
