// QVX and QVD forms of the temporal field types date and datetime (the other
// temporal types have neither).
//
// QVX: a counted text (one count byte) in the fixed forms "%Y-%m-%d" and
// "%Y-%m-%d %H:%M:%S" (UTC), whatever the field's own pattern.
//
// QVD: day numbers. A date is the integer symbol of its days since
// 1899-12-30; a datetime the double symbol of the days since 1899-12-30 (or
// since 1970-01-01 for qvd:time and qvd:interval fields) plus the fraction of
// the day. A date reads integer symbols only; a datetime integer and double
// symbols, its epoch taken from the reader's number-format type. Day numbers
// whose date the field cannot hold are read failures.
#include <cmath>
#include <cstring>
#include <string>

#include "common/types/classes/data_file_base.h"
#include "common/types/classes/date_time_type_traits.h"
#include "common/types/classes/date_type_traits.h"
#include "common/types/classes/field_classes.h"
#include "common/types/qv/qv_slots.h"
#include "common/runtime/type_traits_options.h"
#include "timezone/civil_time.h"

namespace kiv {

namespace {

constexpr long kSecondsPerDay = 86400;
// Epoch seconds of 1899-12-30 00:00:00, day 0 of the QVD day numbers.
constexpr long kDayZero = -2209161600L;
const cctz::civil_day kDayZeroDate(1899, 12, 30);

// Day numbers beyond this many days are read failures for a datetime (their
// seconds would leave 64 bits).
constexpr double kMaxDays = 1e13;

int WriteQvxTextLines(BufferedFileOutput& out, const char* type, const char* fmt) {
  std::string format = "        <Type>";
  format += type;
  format += "</Type>\n        <Fmt>";
  format += fmt;
  format += "</Fmt>\n";
  return internal::WriteQvxTypeLines(out, "QVX_TEXT", "QVX_COUNTED", 1, -1, format);
}

// Flag byte, then the count byte and the text of the held value in the
// fixed pattern.
template <typename F>
void WriteQvxText(const F& f, BufferedFileOutput& out, const std::string& pattern) {
  if (!internal::WriteQvxFlag(out, f.nullable, f.current == nullptr)) return;
  thread_local char text[512];
  internal::WriteQvxCounted(out, text, F::FormatText(f.value, pattern, text, sizeof text), 1);
}

// The NumberFormat element of a QVD header with the type and the Fmt text.
void WriteQvdNumberFormat(BufferedFileOutput& out, const char* type, const std::string& fmt) {
  internal::WriteQvText(out, "      <NumberFormat>\n        <Type>");
  internal::WriteQvText(out, type);
  internal::WriteQvText(out,
                        "</Type>\n        <nDec>0</nDec>\n        <UseThou>0</UseThou>\n"
                        "        <Fmt>");
  internal::WriteXmlEscaped(out, fmt);
  internal::WriteQvText(out,
                        "</Fmt>\n        <Dec></Dec>\n        <Thou></Thou>\n"
                        "      </NumberFormat>\n");
}

long FloorDiv(long a, long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

// --- date

template <typename T>
int DateTypeTraits<T>::WriteQvxHeader(BufferedFileOutput& out) const {
  TypeTraits::WriteQvxHeader(out);
  return WriteQvxTextLines(out, "DATE", "YYYY-MM-DD");
}

template <typename T>
void DateTypeTraits<T>::WriteQvx(BufferedFileOutput& out) const {
  static const std::string kPattern = "%Y-%m-%d";
  WriteQvxText(*this, out, kPattern);
}

template <typename T>
bool DateTypeTraits<T>::ReadQvdSymbol(const void* symbol, const QvdFieldMetadata&,
                                      unsigned long& size) {
  internal::QvdSymbol s;
  if (!internal::DecodeQvdSymbol(symbol, s) || !s.isInt) return false;
  const cctz::civil_day d = kDayZeroDate + s.intValue;
  if (d.year() < 0 || d.year() > 0xFFFF) return false;
  this->value = Pack(static_cast<unsigned>(d.year()), static_cast<unsigned>(d.month()),
                     static_cast<unsigned>(d.day()));
  this->current = &this->value;
  size += sizeof(Date);
  return true;
}

template <typename T>
unsigned long DateTypeTraits<T>::GetQvdSymbolSize(const void*, unsigned long) const {
  return internal::kQvdIntSize;
}

template <typename T>
int DateTypeTraits<T>::WriteQvdHeader(BufferedFileOutput& out) const {
  TypeTraits::WriteQvdHeader(out);
  WriteQvdNumberFormat(out, "DATE", qvdFormat ? *qvdFormat : g_TypeTraitsOptions->qvdDateFormat);
  return internal::WriteQvdTags(out, {"$numeric", "$integer", "$timestamp", "$date"});
}

template <typename T>
void DateTypeTraits<T>::WriteQvdSymbol(BufferedFileOutput& out, const void* data,
                                       unsigned long) const {
  Date v;
  std::memcpy(&v, data, sizeof v);
  const cctz::civil_day d(Year(v), Month(v), Day(v));
  internal::WriteQvdInt(out, static_cast<int32_t>(d - kDayZeroDate));
}

// --- datetime

template <typename T>
int DateTimeTypeTraits<T>::WriteQvxHeader(BufferedFileOutput& out) const {
  TypeTraits::WriteQvxHeader(out);
  return WriteQvxTextLines(out, "TIMESTAMP", "YYYY-MM-DD hh:mm:ss");
}

template <typename T>
void DateTimeTypeTraits<T>::WriteQvx(BufferedFileOutput& out) const {
  static const std::string kPattern = "%Y-%m-%d %H:%M:%S";
  WriteQvxText(*this, out, kPattern);
}

template <typename T>
bool DateTimeTypeTraits<T>::ReadQvdSymbol(const void* symbol, const QvdFieldMetadata& metadata,
                                          unsigned long& size) {
  internal::QvdSymbol s;
  if (!internal::DecodeQvdSymbol(symbol, s) || s.kind == internal::kQvdText) return false;
  long days = s.intValue, seconds = 0;
  if (s.isDouble) {
    const double x = s.doubleValue;
    if (!(std::fabs(x) < kMaxDays)) return false;
    days = static_cast<long>(std::trunc(x));
    seconds = std::lround((x - static_cast<double>(days)) * kSecondsPerDay);
  }
  const auto type = metadata.numberFormatType;
  const bool fromUnixEpoch =
      type && (*type == QvdNumberFormatType::Time || *type == QvdNumberFormatType::Interval);
  this->value = (fromUnixEpoch ? 0 : kDayZero) + days * kSecondsPerDay + seconds;
  this->current = &this->value;
  size += sizeof(long);
  return true;
}

template <typename T>
unsigned long DateTimeTypeTraits<T>::GetQvdSymbolSize(const void*, unsigned long) const {
  return internal::kQvdDoubleSize;
}

template <typename T>
int DateTimeTypeTraits<T>::WriteQvdHeader(BufferedFileOutput& out) const {
  TypeTraits::WriteQvdHeader(out);
  const TypeTraitsOptions& o = *g_TypeTraitsOptions;
  const char* type = qvdTime ? "TIME" : qvdInterval ? "INTERVAL" : "TIMESTAMP";
  const std::string& fallback = qvdTime       ? o.qvdTimeFormat
                                : qvdInterval ? o.qvdIntervalFormat
                                              : o.qvdTimeStampFormat;
  WriteQvdNumberFormat(out, type, qvdFormat ? *qvdFormat : fallback);
  if (qvdTime || qvdInterval) return internal::WriteQvdTags(out, {"$numeric"});
  return internal::WriteQvdTags(out, {"$numeric", "$timestamp"});
}

template <typename T>
void DateTimeTypeTraits<T>::WriteQvdSymbol(BufferedFileOutput& out, const void* data,
                                           unsigned long) const {
  long v;
  std::memcpy(&v, data, sizeof v);
  // Whole days and the seconds of the day apart, so that no instant overflows.
  long days = FloorDiv(v, kSecondsPerDay);
  const long seconds = v - days * kSecondsPerDay;
  if (!qvdTime && !qvdInterval) days -= kDayZero / kSecondsPerDay;
  internal::WriteQvdDouble(
      out, static_cast<double>(days) + static_cast<double>(seconds) / kSecondsPerDay);
}

KIV_CALENDAR_CLASSES(KIV_INSTANTIATE_QV_SLOTS)

}  // namespace kiv
