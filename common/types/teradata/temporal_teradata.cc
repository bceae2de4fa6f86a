// Teradata form of the temporal field types: date as the little-endian int32
// (year - 1900) * 10000 + month * 100 + day; datetime as the 19 characters
// "YYYY-MM-DD HH:MM:SS" of its UTC date-time; timestamp and timestamp_tz as
// the same text with p fraction digits (p = teradataPrecision; 19 + 1 + p
// characters, 19 for p = 0) of the UTC instant, so that timestamp_tz keeps
// its instant from FastLoad to FastExport (it reads back with offset 0).
// A date read must be a day of the calendar from year 1 to 9999.
// Years are written with four digits (zero-padded below 1000); a year
// outside 1 to 9999 is not writable (IsTeradataWritable). A NULL takes the
// field's width in zero bytes (date) or spaces (the texts).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "common/types/classes/date_time_type_traits.h"
#include "common/types/classes/date_type_traits.h"
#include "common/types/teradata/teradata_slots.h"
#include "common/types/classes/field_classes.h"
#include "common/types/classes/timestamp_type_traits.h"
#include "timezone/civil_time.h"

namespace kiv {

namespace {

constexpr unsigned long kDateTimeWidth = 19;

const cctz::civil_second kUnixEpoch(1970, 1, 1, 0, 0, 0);

// Width of a timestamp text with p fraction digits.
unsigned long TimeStampWidth(unsigned p) { return p == 0 ? kDateTimeWidth : 20 + p; }

// The UTC civil time of Unix seconds.
cctz::civil_second CivilOf(std::int64_t seconds) { return kUnixEpoch + seconds; }

bool YearFits(std::int64_t seconds) {
  // Beyond these the civil arithmetic itself would overflow.
  constexpr std::int64_t kLimit = std::int64_t{1} << 52;
  if (seconds < -kLimit || seconds > kLimit) return false;
  const std::int64_t year = CivilOf(seconds).year();
  return year >= 1 && year <= 9999;
}

// "YYYY-MM-DD HH:MM:SS" and, for p > 0, "." and the first p digits of the
// nanoseconds, at out (room for 48 bytes); returns the width written.
unsigned long FormatTeradataText(std::int64_t seconds, std::uint32_t nanoseconds, unsigned p,
                                 char* out) {
  const cctz::civil_second cs = CivilOf(seconds);
  std::snprintf(out, 48, "%04d-%02d-%02d %02d:%02d:%02d.%09u", static_cast<int>(cs.year()),
                cs.month(), cs.day(), cs.hour(), cs.minute(), cs.second(), nanoseconds);
  return TimeStampWidth(p);
}

// Reading patterns "%Y-%m-%d %H:%M:%E<p>S", p = 0..6.
const std::string& TeradataPattern(unsigned p) {
  static const std::string patterns[7] = {
      "%Y-%m-%d %H:%M:%E0S", "%Y-%m-%d %H:%M:%E1S", "%Y-%m-%d %H:%M:%E2S", "%Y-%m-%d %H:%M:%E3S",
      "%Y-%m-%d %H:%M:%E4S", "%Y-%m-%d %H:%M:%E5S", "%Y-%m-%d %H:%M:%E6S"};
  return patterns[p < 6 ? p : 6];
}

}  // namespace

template <typename T>
const int& DateTypeTraits<T>::ReadTeradata(IDataInput& input, bool isNull) {
  char buf[4];
  return internal::ReadTeradataValue(*this, input, isNull, 4, buf, [](const char* p, Date& v) {
    std::int32_t x;
    std::memcpy(&x, p, 4);
    std::int32_t q = x / 10000;
    std::int32_t r = x % 10000;
    if (r < 0) {
      --q;
      r += 10000;
    }
    const int year = 1900 + q, month = r / 100, day = r % 100;
    // Teradata's calendar: 0001-01-01 to 9999-12-31, days of real months.
    const cctz::civil_day cd(year, month, day);
    if (year < 1 || year > 9999 || cd.year() != year || cd.month() != month || cd.day() != day)
      return false;
    v = Pack(static_cast<unsigned>(year), static_cast<unsigned>(month), static_cast<unsigned>(day));
    return true;
  });
}

template <typename T>
unsigned long DateTypeTraits<T>::GetTeradataWriteSize(bool& isNull) const {
  isNull = this->current == nullptr;
  return 4;
}

template <typename T>
void DateTypeTraits<T>::WriteTeradata(BufferedFileOutput& out) const {
  if (this->current == nullptr) {
    internal::WriteTeradataFill(out, 4, 0);
    return;
  }
  const Date v = this->value;
  const std::int32_t x = (static_cast<std::int32_t>(Year(v)) - 1900) * 10000 +
                         static_cast<std::int32_t>(Month(v)) * 100 +
                         static_cast<std::int32_t>(Day(v));
  out.Put(x);
}

template <typename T>
const int& DateTimeTypeTraits<T>::ReadTeradata(IDataInput& input, bool isNull) {
  char buf[kDateTimeWidth + 1];
  return internal::ReadTeradataValue(*this, input, isNull, kDateTimeWidth, buf,
                                     [&buf](const char*, long& v) {
                                       buf[kDateTimeWidth] = 0;
                                       std::tm tm{};
                                       if (strptime(buf, "%Y-%m-%d %H:%M:%S", &tm) == nullptr)
                                         return false;
                                       // -1 is 1969-12-31 23:59:59, a value like any other.
                                       v = timegm(&tm);
                                       return true;
                                     });
}

template <typename T>
unsigned long DateTimeTypeTraits<T>::GetTeradataWriteSize(bool& isNull) const {
  isNull = this->current == nullptr;
  return kDateTimeWidth;
}

template <typename T>
void DateTimeTypeTraits<T>::WriteTeradata(BufferedFileOutput& out) const {
  if (this->current == nullptr) {
    internal::WriteTeradataFill(out, kDateTimeWidth, ' ');
    return;
  }
  char text[48];
  out.Write(text, FormatTeradataText(this->value, 0, 0, text));
}

template <typename T>
bool DateTimeTypeTraits<T>::IsTeradataWritable() const {
  return this->current == nullptr || YearFits(this->value);
}

template <bool O, typename T>
const int& TimeStampTypeTraits<O, T>::ReadTeradata(IDataInput& input, bool isNull) {
  const unsigned p = teradataPrecision;
  char buf[27];
  return internal::ReadTeradataValue(*this, input, isNull, TimeStampWidth(p), buf,
                                     [p](const char* text, Record& v) {
                                       thread_local std::string copy;
                                       copy.assign(text, TimeStampWidth(p));
                                       // The text carries no offset: the instant is read as UTC.
                                       return Parse(copy, TeradataPattern(p), v);
                                     });
}

template <bool O, typename T>
unsigned long TimeStampTypeTraits<O, T>::GetTeradataWriteSize(bool& isNull) const {
  isNull = this->current == nullptr;
  return TimeStampWidth(teradataPrecision);
}

template <bool O, typename T>
void TimeStampTypeTraits<O, T>::WriteTeradata(BufferedFileOutput& out) const {
  if (this->current == nullptr) {
    internal::WriteTeradataFill(out, TimeStampWidth(teradataPrecision), ' ');
    return;
  }
  char text[48];
  out.Write(text, FormatTeradataText(this->value.seconds, this->value.nanoseconds,
                                     teradataPrecision, text));
}

template <bool O, typename T>
bool TimeStampTypeTraits<O, T>::IsTeradataWritable() const {
  return this->current == nullptr || YearFits(this->value.seconds);
}

KIV_CALENDAR_CLASSES(KIV_INSTANTIATE_TERADATA_SLOTS)
KIV_TIMESTAMP_CLASSES(KIV_INSTANTIATE_TERADATA_SLOTS)
template bool DateTimeTypeTraits<datetime>::IsTeradataWritable() const;
template bool TimeStampTypeTraits<false, timestamp>::IsTeradataWritable() const;
template bool TimeStampTypeTraits<true, timestamp>::IsTeradataWritable() const;

}  // namespace kiv
