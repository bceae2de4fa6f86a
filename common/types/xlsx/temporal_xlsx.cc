// XLSX form of the temporal field types date, datetime and time: day numbers
// (days since 1899-12-30, the fraction of a day as the time of day, with no
// fictitious 1900-02-29) read from integer and number cells and written as
// number cells with the column's number format; a time is the bare
// fraction. A date or datetime read takes the reader's day-number offset
// (a 1904 workbook's numbers); a time, a fraction, does not. Text mode
// writes the text-stream text. time_ns and the interval types take only a
// null token of a nullable field and write no cell.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/types/classes/date_time_type_traits.h"
#include "common/types/classes/date_type_traits.h"
#include "common/types/text/temporal_text.h"
#include "common/types/classes/field_classes.h"
#include "common/types/classes/time_type_traits.h"
#include "common/runtime/type_traits_options.h"
#include "common/types/xlsx/xlsx_slots.h"
#include "timezone/civil_time.h"

namespace kiv {

namespace {

// Epoch seconds of 1899-12-30 00:00:00, day 0.
constexpr long kDayZeroSeconds = -2209161600L;
// Day numbers whose year a broken-down time (int tm_year) can hold, so that
// every datetime read can be printed.
constexpr double kMaxDays = 784'000'000'000.0;
// Day numbers that may reach the years 0..65535 of a date.
constexpr double kMaxDateDays = 100'000'000.0;

constexpr cctz::civil_day kDayZero(1899, 12, 30);

// The field's xlsx:format, else the default number format of its type.
std::optional<std::string> XlsxFormat(const TypeTraits& field,
                                      std::string TypeTraitsOptions::Default::*member) {
  if (field.xlsxFormat) return field.xlsxFormat;
  if (g_TypeTraitsOptions != nullptr) return g_TypeTraitsOptions->*member;
  static const TypeTraitsOptions::Default builtIn;
  return builtIn.*member;
}

template <typename F>
auto TextOf(const F& field) {
  return [&field](const typename F::Storage& v) { return internal::TemporalText(field, v); };
}

}  // namespace

template <typename T>
std::optional<std::string> DateTypeTraits<T>::GetXlsxFormat() const {
  return XlsxFormat(*this, &TypeTraitsOptions::Default::xlsxDateFormat);
}

template <typename T>
bool DateTypeTraits<T>::Read(XlsxReaderBase& reader) {
  // Day n of the years 0..65535 that the record form holds.
  const auto fromDays = [](double n, Date& out) {
    if (!(std::fabs(n) < kMaxDateDays)) return false;
    const cctz::civil_day d = kDayZero + static_cast<long>(n);
    if (d.year() < 0 || d.year() > 0xFFFF) return false;
    out = Pack(static_cast<unsigned>(d.year()), static_cast<unsigned>(d.month()),
               static_cast<unsigned>(d.day()));
    return true;
  };
  const auto offset = static_cast<double>(reader.DayNumberOffset());
  return internal::ReadXlsxValue(
      *this, reader,
      [&](long v, Date& out) { return fromDays(static_cast<double>(v) + offset, out); },
      [&](double x, Date& out) { return fromDays(std::trunc(x + offset), out); });
}

template <typename T>
bool DateTypeTraits<T>::Write(XlsxWriterBase& writer) {
  return internal::WriteXlsxValue(
      *this, writer,
      [](Date v) {
        return static_cast<double>(cctz::civil_day(Year(v), Month(v), Day(v)) - kDayZero);
      },
      TextOf(*this));
}

template <typename T>
std::optional<std::string> DateTimeTypeTraits<T>::GetXlsxFormat() const {
  return XlsxFormat(*this, &TypeTraitsOptions::Default::xlsxDateTimeFormat);
}

template <typename T>
bool DateTimeTypeTraits<T>::Read(XlsxReaderBase& reader) {
  const long offset = reader.DayNumberOffset();
  return internal::ReadXlsxValue(
      *this, reader,
      [&](long v, long& out) {
        constexpr auto kMax = static_cast<long>(kMaxDays);
        if (v < -kMax || v > kMax) return false;
        out = kDayZeroSeconds + (v + offset) * 86400;
        return true;
      },
      [&](double x, long& out) {
        x += static_cast<double>(offset);
        if (!(std::fabs(x) <= kMaxDays)) return false;
        // Whole days, and the remainder (negative for a negative x) to the
        // nearest second, halves away from zero.
        const double whole = std::trunc(x);
        out =
            kDayZeroSeconds + static_cast<long>(whole) * 86400 + std::lround((x - whole) * 86400.0);
        return true;
      });
}

template <typename T>
bool DateTimeTypeTraits<T>::Write(XlsxWriterBase& writer) {
  return internal::WriteXlsxValue(*this, writer, &internal::XlsxDayNumberOfSeconds, TextOf(*this));
}

template <bool I, bool N, typename T>
std::optional<std::string> TimeTypeTraits<I, N, T>::GetXlsxFormat() const {
  if constexpr (I || N)
    return this->xlsxFormat;
  else
    return XlsxFormat(*this, &TypeTraitsOptions::Default::xlsxTimeFormat);
}

template <bool I, bool N, typename T>
bool TimeTypeTraits<I, N, T>::Read(XlsxReaderBase& reader) {
  if constexpr (I || N) {
    if (!this->nullable || internal::ReadXlsxToken(*this, reader) != internal::XlsxTake::Null)
      return false;
    this->current = nullptr;
    return true;
  } else {
    return internal::ReadXlsxValue(
        *this, reader,
        [](long v, Record& out) {
          if (v < 0 || v > 86399) return false;
          out.seconds = static_cast<std::uint32_t>(v);
          return true;
        },
        [](double x, Record& out) {
          if (!(x >= 0 && x < 1)) return false;
          const auto s = static_cast<std::uint32_t>(x * 86400.0 + 0.5);
          out.seconds = s == 86400 ? 0 : s;
          return true;
        });
  }
}

template <bool I, bool N, typename T>
bool TimeTypeTraits<I, N, T>::Write(XlsxWriterBase& writer) {
  if constexpr (I || N) {
    return internal::RefuseXlsxType(*this, writer);
  } else {
    return internal::WriteXlsxValue(
        *this, writer, [](const Record& v) { return (v.seconds % 86400) / 86400.0; },
        TextOf(*this));
  }
}

// The slots and the cell format of the classes with an Excel format.
#define KIV_INSTANTIATE_XLSX_TEMPORAL(Class, ...) \
  KIV_INSTANTIATE_XLSX_SLOTS(Class)               \
  template std::optional<std::string> Class::GetXlsxFormat() const;
KIV_CALENDAR_CLASSES(KIV_INSTANTIATE_XLSX_TEMPORAL)
KIV_TIME_CLASSES(KIV_INSTANTIATE_XLSX_TEMPORAL)
#undef KIV_INSTANTIATE_XLSX_TEMPORAL

}  // namespace kiv
