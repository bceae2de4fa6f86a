// The text of a temporal value in its field's pattern, exactly as the text
// record stream prints it, for the outside forms that carry temporal values
// as text (JSON, XML), and the same with the year written with at least four
// digits. Internal to the temporal field-type files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/runtime/temporal/temporal_records.h"
#include "timezone/civil_time.h"

namespace kiv::internal {

// The text of v in `pattern`; valid until the next call for the same class
// on this thread. date and datetime format into a buffer, the others print
// into a kept string.
template <typename F>
std::string_view TemporalTextIn(const typename F::Storage& v, const std::string& pattern) {
  if constexpr (requires(char* out, std::size_t n) { F::FormatText(v, pattern, out, n); }) {
    thread_local char text[512];
    return {text, F::FormatText(v, pattern, text, sizeof text)};
  } else {
    thread_local std::string text;
    F::Print(v, pattern, text);
    return text;
  }
}

// The text of v in its field's pattern.
template <typename F>
std::string_view TemporalText(const F& field, const typename F::Storage& v) {
  return TemporalTextIn<F>(v, field.Pattern());
}

// A year that %Y writes with fewer than four digits: 0 to 999, or -999 to -1.
enum class ShortYear { None, Positive, Negative };

// The year of v as its pattern shows it: the date's own year, the UTC year
// of a datetime, the year of a timestamp at its UTC offset. The time-of-day
// and interval types have none to show but 1970.
template <typename F>
ShortYear ShortYearOf(const typename F::Storage& v) {
  using S = typename F::Storage;
  constexpr long kYearMinus999 = cctz::civil_second(-999) - cctz::civil_second(1970);
  constexpr long kYear0 = cctz::civil_second(0) - cctz::civil_second(1970);
  constexpr long kYear1000 = cctz::civil_second(1000) - cctz::civil_second(1970);
  const auto ofSeconds = [](__int128 s) {
    if (s < kYearMinus999 || s >= kYear1000) return ShortYear::None;
    return s < kYear0 ? ShortYear::Negative : ShortYear::Positive;
  };
  if constexpr (requires { F::Year(v); }) {
    return F::Year(v) < 1000 ? ShortYear::Positive : ShortYear::None;
  } else if constexpr (std::is_same_v<S, long>) {
    return ofSeconds(v);
  } else if constexpr (std::is_same_v<S, TimeStamp>) {
    return ofSeconds(__int128{v.seconds} + v.nanoseconds / 1000000000);
  } else if constexpr (std::is_same_v<S, TimeStampOffset>) {
    return ofSeconds(__int128{v.seconds} + v.nanoseconds / 1000000000 + v.offset);
  } else {
    return ShortYear::None;
  }
}

// `pattern` with %Y, also within %F, written as %4Y (year 0009) or, for a
// negative year, %5Y (-0009); every other conversion as it is. Valid until
// the next call with the same kind of year on this thread.
const std::string& FourDigitYearPattern(const std::string& pattern, ShortYear year);

// The text of v in its field's pattern, with the year of %Y written with at
// least four digits (the sign not counted).
template <typename F>
std::string_view FourDigitYearTemporalText(const F& field, const typename F::Storage& v) {
  const ShortYear year = ShortYearOf<F>(v);
  if (year == ShortYear::None) return TemporalTextIn<F>(v, field.Pattern());
  return TemporalTextIn<F>(v, FourDigitYearPattern(field.Pattern(), year));
}

}  // namespace kiv::internal
