/*
 * Implements a date and time to the second on top of a cctz civil second, with no zone attached.
 * Parsing and formatting go through the libc helpers, and arithmetic rebuilds or steps the civil
 * value so that overflowing fields carry upwards. Larger units are split into whole days and a
 * small remainder before adding, which keeps extreme arguments from overflowing. Zone conversion
 * reads the fields in one zone, finds the instant and reads that instant in the other zone.
 */
#include "common/runtime/temporal/datetime.h"

#include <climits>
#include <ctime>

#include "common/runtime/temporal/date.h"
#include "common/runtime/temporal/libc_text.h"
#include "common/runtime/temporal/temporal_text.h"
#include "common/runtime/temporal/time_of_day.h"
#include "common/runtime/temporal/timestamp.h"
#include "common/runtime/temporal/timezone.h"

namespace kiv {

namespace {

using cctz::detail::civil_second;
using cctz::detail::normalize_day;
using cctz::detail::normalize_second;

const civil_second kEpoch(1970, 1, 1, 0, 0, 0);

// Fields that the pattern does not mention keep what LibcParse leaves in f. Out-of-range
// combinations are normalised by the civil_second constructor, so 2023-02-29 10:00:00 becomes
// 2023-03-01 10:00:00.
civil_second Parse(const char* text, const char* pattern) {
  internal::LibcFields f;
  if (!internal::LibcParse(text, pattern ? pattern : internal::DefaultDateTimePattern().c_str(), f))
    return civil_second();
  return civil_second(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

// Unsigned addition wraps where signed addition would be undefined, so a year step near the limits
// of long is harmless to compute even though the resulting year has no meaning.
long WrapAdd(long a, long b) {
  return static_cast<long>(static_cast<unsigned long>(a) + static_cast<unsigned long>(b));
}

// The civil second in zone to of the instant that cs names in zone from.
civil_second Shift(const civil_second& cs, const timezone& from, const timezone& to) {
  // A civil time may name no instant or two of them around an offset change. In a gap the
  // transition instant is used: 02:30 in Paris on 2024-03-31 becomes 01:00 UTC. Otherwise the
  // offset from before the change applies, which for a repeated time selects the earlier instant:
  // 02:30 on 2024-10-27 becomes 00:30 UTC.
  const auto r = from.zone().lookup(cs);
  const auto tp = r.kind == cctz::time_zone::civil_resolution::gap ? r.at_transition
                                                                   : r.with_old_offset;
  return to.zone().lookup(tp).civil;
}

}  // namespace

datetime::datetime(long year, long month, long day, long hour, long minute, long second)
    : cs_(year, month, day, hour, minute, second) {}
datetime::datetime(const char* text) : cs_(Parse(text, nullptr)) {}
datetime::datetime(const std::string& text) : cs_(Parse(text.c_str(), nullptr)) {}
datetime::datetime(const char* text, const char* pattern) : cs_(Parse(text, pattern)) {}
datetime::datetime(const char* text, const std::string& pattern)
    : cs_(Parse(text, pattern.c_str())) {}
datetime::datetime(const std::string& text, const char* pattern)
    : cs_(Parse(text.c_str(), pattern)) {}
datetime::datetime(const std::string& text, const std::string& pattern)
    : cs_(Parse(text.c_str(), pattern.c_str())) {}

datetime datetime::now() {
  const std::time_t t = ::time(nullptr);
  struct tm tm;
  // If the system cannot break down the current time, the default value is returned instead of
  // reading an unfilled tm.
  if (localtime_r(&t, &tm) == nullptr) return datetime();
  return datetime(tm.tm_year + 1900L, tm.tm_mon + 1L, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
}

datetime datetime::now(const timezone& zone) { return timestamp::now(zone).to_datetime(); }

datetime datetime::from_epoch_time(long seconds) {
  // Same result as gmtime, without its lock: the epoch plus the seconds, and
  // the default value where gmtime fails (a year beyond the int range).
  const civil_second cs = kEpoch + seconds;
  // tm_year is an int counted from 1900, so the years it can hold are the int range moved up by
  // 1900. The L suffix makes the sum a long; in int, INT_MAX + 1900 would overflow.
  if (cs.year() > INT_MAX + 1900L || cs.year() < INT_MIN + 1900L) return datetime();
  return datetime(cs);
}

datetime& datetime::set_epoch_time(long seconds) { return *this = from_epoch_time(seconds); }

// Takes the fields as if they were UTC, so a value holding local time gives a count that is off by
// the zone's offset. Times before 1970 are negative: 1969-12-31 23:59:59 gives -1.
long datetime::epoch_time() const { return cs_ - kEpoch; }

std::string datetime::to_string() const { return to_string(static_cast<const char*>(nullptr)); }

std::string datetime::to_string(const char* pattern) const {
  return internal::LibcFormat(cs_, pattern ? pattern : internal::DefaultDateTimePattern().c_str(),
                              true);
}

std::string datetime::to_string(const std::string& pattern) const {
  return to_string(pattern.c_str());
}

datetime& datetime::operator++() { return *this += 1; }
datetime& datetime::operator--() { return *this -= 1; }

datetime datetime::operator++(int) {
  datetime r = *this;
  *this += 1;
  return r;
}

datetime datetime::operator--(int) {
  datetime r = *this;
  *this -= 1;
  return r;
}

datetime& datetime::operator+=(long n) {
  cs_ += n;
  return *this;
}

datetime& datetime::operator-=(long n) {
  // Negating LONG_MIN would overflow, so its magnitude is added as LONG_MAX plus 1.
  if (n == LONG_MIN) {
    cs_ += LONG_MAX;
    cs_ += 1;
  } else {
    cs_ += -n;
  }
  return *this;
}

datetime datetime::operator+(long n) const { return datetime(*this) += n; }
datetime datetime::operator-(long n) const { return datetime(*this) -= n; }
long datetime::operator-(const datetime& other) const { return cs_ - other.cs_; }

// Keeps the other fields and lets the constructor normalise, so February 29 moved to a common year
// becomes March 1 with the same time of day.
datetime& datetime::add_year(long n) {
  cs_ = civil_type(WrapAdd(cs_.year(), n), cs_.month(), cs_.day(), cs_.hour(), cs_.minute(),
                   cs_.second());
  return *this;
}

// Splits n into years and a remainder of at most 11 months either way, so the month sum stays
// small for any n. A day missing from the target month carries into the next one.
datetime& datetime::add_month(long n) {
  cs_ = civil_type(WrapAdd(cs_.year(), n / 12), cs_.month() + n % 12, cs_.day(), cs_.hour(),
                   cs_.minute(), cs_.second());
  return *this;
}

datetime& datetime::add_day(long n) {
  // Passes n as a separate day carry instead of adding it to the day field, where a value near
  // LONG_MAX would overflow before normalisation could reduce it.
  cs_ = normalize_day(cs_.year(), cs_.month(), cs_.day(), n, cs_.hour(), cs_.minute(),
                      cs_.second());
  return *this;
}

// Whole days go first, leaving an hour sum between -23 and 46. Adding 50 hours to 23:00 moves two
// days, then 23 + 2 = 25 carries to 01:00 of a third day. Turning n into seconds instead could
// overflow.
datetime& datetime::add_hour(long n) {
  add_day(n / 24);
  cs_ = normalize_second(cs_.year(), cs_.month(), cs_.day(), cs_.hour() + n % 24, cs_.minute(),
                         cs_.second());
  return *this;
}

// Works like add_hour with 1440 minutes to the day: 2000 minutes are one day and 560 minutes. For
// negative n both parts are negative or zero, so they pull in the same direction.
datetime& datetime::add_minute(long n) {
  add_day(n / 1440);
  cs_ = normalize_second(cs_.year(), cs_.month(), cs_.day(), cs_.hour(), cs_.minute() + n % 1440,
                         cs_.second());
  return *this;
}

datetime& datetime::add_second(long n) { return *this += n; }

int datetime::weekday() const {
  // Drops the time of day, then shifts cctz's Monday = 0 numbering so that Sunday becomes 0.
  return (static_cast<int>(cctz::get_weekday(cctz::civil_day(cs_))) + 1) % 7;
}

int datetime::yearday() const { return cctz::get_yearday(cctz::civil_day(cs_)); }

date datetime::to_date() const { return date(cctz::civil_day(cs_)); }

time datetime::to_time() const { return time(cs_.hour(), cs_.minute(), cs_.second()); }

time_ns datetime::to_time_ns() const {
  return time_ns(cs_.hour(), cs_.minute(), cs_.second(), 0);
}

timestamp datetime::to_timestamp() const { return timestamp(cs_, 0); }

// The difference is taken between two civil readings, so it includes a change of date and, for a
// time in a gap, the distance to the transition: 02:30 in Paris on 2024-03-31 to UTC is -5400, not
// a whole zone offset.
long datetime::timezone_offset(const timezone& from, const timezone& to) const {
  return Shift(cs_, from, to) - cs_;
}

// Shifting there and back need not restore the value. 01:30 UTC on 2024-10-27 becomes 02:30 in
// Paris, a repeated time, and shifting back picks the earlier instant, 00:30 UTC.
datetime& datetime::timezone_shift(const timezone& from, const timezone& to) {
  cs_ = Shift(cs_, from, to);
  return *this;
}

}  // namespace kiv
