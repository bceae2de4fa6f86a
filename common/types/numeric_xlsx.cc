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
      [p, s](double x, S& out) { return __detail::DecimalFromDouble(x, p, s, out); });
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
