/*
 * Implements a nanosecond timestamp as civil fields, a nanosecond count and an offset used for
 * display. Text is parsed into seconds since 1970 and turned into fields by from_epoch_time;
 * printing goes the opposite way through epoch_time. Steps of whole seconds up to years are done
 * by datetime through Moved, while sub-second steps go through normalize128, which keeps the
 * nanoseconds in 0..999999999. The arithmetic leaves the offset alone.
 */
#include "common/runtime/temporal/timestamp.h"

#include <chrono>
#include <climits>

#include "common/runtime/temporal/date.h"
#include "common/runtime/temporal/datetime.h"
#include "common/runtime/temporal/nanoseconds_internal.h"
#include "common/runtime/temporal/temporal_text.h"
#include "common/runtime/temporal/time_of_day.h"
#include "common/runtime/temporal/timezone.h"

namespace kiv {

namespace {

using cctz::detail::civil_second;

constexpr long kNano = 1000000000;
const civil_second kEpoch(1970, 1, 1, 0, 0, 0);

// The civil fields moved as datetime's operation op moves them (the
// nanoseconds and the offset are the caller's to keep).
civil_second Moved(const civil_second& cs, datetime& (datetime::*op)(long), long n) {
  // Going through datetime gives both classes one rule for overflowing fields: one month after
  // 2024-01-31 is 31 February, which becomes 2024-03-02.
  datetime d(cs);
  (d.*op)(n);
  return d.to_cctz();
}

// The seconds already have the text's offset subtracted, so 12:00 +0200 is held as 10:00 with
// offset 7200. The offset goes in last because from_epoch_time returns a value with offset 0.
timestamp Parse(const std::string& text, const std::string& pattern) {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  std::int32_t offset = 0;
  if (!internal::ParseTimeStamp(text, pattern, seconds, nanoseconds, &offset)) return timestamp();
  timestamp t = timestamp::from_epoch_time(seconds, nanoseconds);
  t._set_utc_offset(offset);
  return t;
}

// The result may refer to holder, so holder has to outlive every use of it.
const std::string& PatternOf(const char* pattern, std::string& holder) {
  if (!pattern) return internal::DefaultTimeStampPattern();
  holder = pattern;
  return holder;
}

}  // namespace

timestamp::timestamp(long year, long month, long day, long hour, long minute, long second,
                     long nanoseconds)
    : cs_(year, month, day, hour, minute, second) {
  normalize(nanoseconds);
}

timestamp::timestamp(const civil_type& cs, long nanoseconds) : cs_(cs) { normalize(nanoseconds); }

timestamp::timestamp(const char* text) : timestamp(std::string(text)) {}
timestamp::timestamp(const std::string& text)
    : timestamp(Parse(text, internal::DefaultTimeStampPattern())) {}
timestamp::timestamp(const char* text, const char* pattern)
    : timestamp(std::string(text), pattern) {}
timestamp::timestamp(const char* text, const std::string& pattern)
    : timestamp(Parse(std::string(text), pattern)) {}
timestamp::timestamp(const std::string& text, const std::string& pattern)
    : timestamp(Parse(text, pattern)) {}

timestamp::timestamp(const std::string& text, const char* pattern) {
  std::string holder;
  *this = Parse(text, PatternOf(pattern, holder));
}

timestamp timestamp::from_epoch_time(long seconds, long nanoseconds) {
  // The limits below come from tm_year, an int counted from 1900, so the last year accepted is
  // 2147483647 + 1900 = 2147485547. They are checked before the nanoseconds are carried.
  const civil_second cs = kEpoch + seconds;
  // Where gmtime would fail (a year beyond the int range): the default value.
  if (cs.year() > INT_MAX + 1900L || cs.year() < INT_MIN + 1900L) return timestamp();
  return timestamp(cs, nanoseconds);
}

timestamp& timestamp::set_epoch_time(long seconds, long nanoseconds) {
  return *this = from_epoch_time(seconds, nanoseconds);
}

timestamp timestamp::utc_now() {
  const long n = std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  // For a clock before 1970 both parts are zero or negative, which the floored carry in the
  // constructor settles: -1 s and -500000000 ns become 23:59:58.5.
  return from_epoch_time(n / kNano, n % kNano);
}

// The shift moves the fields and leaves the offset at 0, so epoch_time() of the result counts
// local wall-clock seconds, not UTC ones.
timestamp timestamp::now() { return utc_now().timezone_shift(timezone::_utc, timezone::_local); }

timestamp timestamp::now(const timezone& zone) {
  return utc_now().timezone_shift(timezone::_utc, zone);
}

long timestamp::epoch_time() const { return cs_ - kEpoch; }

timestamp& timestamp::normalize(long n) { return normalize128(n); }

timestamp& timestamp::normalize128(__int128 n) {
  __int128 q;
  // Splits n into q * 10^9 + r with r never negative: -1 gives q = -1 and r = 999999999. Since r
  // overwrites the old nanoseconds, callers that want to keep them add them into n first.
  const std::uint32_t r = internal::FloorSplitNanoseconds(n, q);
  // q stays far inside the 64-bit range: n is at most a long plus 10^9 times
  // a long (see add_millisecond), so q < 2^63.
  cs_ += static_cast<long>(q);
  nanoseconds_ = r;
  return *this;
}

date timestamp::to_date() const { return date(cctz::civil_day(cs_)); }
datetime timestamp::to_datetime() const { return datetime(cs_); }
time timestamp::to_time() const { return time(cs_.hour(), cs_.minute(), cs_.second()); }

time_ns timestamp::to_time_ns() const {
  return time_ns(cs_.hour(), cs_.minute(), cs_.second(), nanoseconds_);
}

std::string timestamp::to_string() const { return to_string(internal::DefaultTimeStampPattern()); }

std::string timestamp::to_string(const char* pattern) const {
  return pattern ? to_string(std::string(pattern)) : to_string();
}

std::string timestamp::to_string(const std::string& pattern) const {
  // The fields are passed as UTC and the offset is applied in printing: a stored 00:00 with offset
  // 3600 prints as 01:00.
  return internal::PrintTimeStamp(epoch_time(), nanoseconds_, offset_, pattern);
}

timestamp& timestamp::operator++() { return *this += 1; }
timestamp& timestamp::operator--() { return *this -= 1; }

timestamp timestamp::operator++(int) {
  timestamp r = *this;
  *this += 1;
  return r;
}

timestamp timestamp::operator--(int) {
  timestamp r = *this;
  *this -= 1;
  return r;
}

timestamp& timestamp::operator+=(long n) {
  cs_ = Moved(cs_, &datetime::operator+=, n);
  return *this;
}

timestamp& timestamp::operator-=(long n) {
  // Uses datetime's own subtraction rather than += with -n, which would overflow for LONG_MIN.
  cs_ = Moved(cs_, &datetime::operator-=, n);
  return *this;
}

timestamp timestamp::operator+(long n) const { return timestamp(*this) += n; }
timestamp timestamp::operator-(long n) const { return timestamp(*this) -= n; }

timestamp& timestamp::add_year(long n) {
  cs_ = Moved(cs_, &datetime::add_year, n);
  return *this;
}

timestamp& timestamp::add_month(long n) {
  cs_ = Moved(cs_, &datetime::add_month, n);
  return *this;
}

timestamp& timestamp::add_day(long n) {
  cs_ = Moved(cs_, &datetime::add_day, n);
  return *this;
}

timestamp& timestamp::add_hour(long n) {
  cs_ = Moved(cs_, &datetime::add_hour, n);
  return *this;
}

timestamp& timestamp::add_minute(long n) {
  cs_ = Moved(cs_, &datetime::add_minute, n);
  return *this;
}

timestamp& timestamp::add_second(long n) { return *this += n; }

timestamp& timestamp::add_millisecond(long n) {
  // Widened before multiplying, as n * 1000000 can overflow a long. From 5 ns, -1 ms gives
  // -999995, that is one second back and 999000005 ns.
  return normalize128(nanoseconds_ + static_cast<__int128>(n) * 1000000);
}

timestamp& timestamp::add_microsecond(long n) {
  return normalize128(nanoseconds_ + static_cast<__int128>(n) * 1000);
}

timestamp& timestamp::add_nanosecond(long n) { return normalize128(nanoseconds_ + static_cast<__int128>(n)); }

long timestamp::timezone_offset(const timezone& from, const timezone& to) const {
  return datetime(cs_).timezone_offset(from, to);
}

timestamp& timestamp::timezone_shift(const timezone& from, const timezone& to) {
  // The fields are read as wall-clock time in from and rewritten for to; nanoseconds and offset
  // stay.
  cs_ = datetime(cs_).timezone_shift(from, to).to_cctz();
  return *this;
}

}  // namespace kiv
