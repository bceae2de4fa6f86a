/*
 * Time-of-day values that wrap at midnight. Both classes do their arithmetic on seconds since
 * midnight: the new count is folded into one day and split again into hour, minute and second by
 * from_unsigned_seconds. time_ns holds a time plus a nanosecond count, and its sub-second changes
 * pass through normalize128, which carries whole seconds into the time. Reading and printing go
 * through the text functions on plain numbers.
 */
#include "common/runtime/temporal/time_of_day.h"

#include <ctime>

#include "common/runtime/temporal/datetime.h"
#include "common/runtime/temporal/nanoseconds_internal.h"
#include "common/runtime/temporal/temporal_text.h"

namespace kiv {

namespace {

constexpr long kDay = 86400;
constexpr long kNano = 1000000000;

// Floored modulo one day of any 128-bit number of seconds.
long DaySeconds(__int128 s) {
  __int128 r = s % kDay;
  if (r < 0) r += kDay;
  return static_cast<long>(r);
}

// The result of the parse is not passed on: on failure seconds keeps its 0, so unreadable text
// gives 00:00:00 just as midnight does.
std::uint32_t ReadTime(const std::string& text, const char* pattern) {
  std::uint32_t seconds = 0;
  __detail::ParseTime(text, pattern, seconds);
  return seconds;
}

}  // namespace

// time

time::time(long hour, long minute, long second)
    : time(from_seconds(DaySeconds(static_cast<__int128>(hour) * 3600 +
                                   static_cast<__int128>(minute) * 60 + second))) {}
time::time(const char* text) : time(std::string(text)) {}
time::time(const std::string& text) : time(from_unsigned_seconds(ReadTime(text, nullptr))) {}
time::time(const char* text, const char* pattern) : time(std::string(text), pattern) {}
time::time(const char* text, const std::string& pattern)
    : time(std::string(text), pattern.c_str()) {}
time::time(const std::string& text, const char* pattern)
    : time(from_unsigned_seconds(ReadTime(text, pattern))) {}
time::time(const std::string& text, const std::string& pattern)
    : time(text, pattern.c_str()) {}

// Only the hour needs the reduction to one day, because 3600 and 60 divide 86400: 90061 gives 1, 1
// and 1.
time time::from_unsigned_seconds(unsigned long s) {
  time t;
  t.hour_ = static_cast<std::uint8_t>((s % kDay) / 3600);
  t.minute_ = static_cast<std::uint8_t>((s % 3600) / 60);
  t.second_ = static_cast<std::uint8_t>(s % 60);
  return t;
}

// A negative s has to be folded before it becomes unsigned, since 2^64 is no multiple of 86400; -1
// gives 23:59:59.
time time::from_seconds(long s) { return from_unsigned_seconds(DaySeconds(s)); }

time time::now() { return datetime::now().to_time(); }
time time::now(const timezone& zone) { return datetime::now(zone).to_time(); }

std::string time::to_string() const { return to_string(internal::DefaultTimePattern()); }

std::string time::to_string(const char* pattern) const {
  return pattern ? to_string(std::string(pattern)) : to_string();
}

std::string time::to_string(const std::string& pattern) const {
  return internal::PrintTime(static_cast<std::uint32_t>(to_seconds()), pattern);
}

// 23:59:59 makes 86400 here, which the unsigned split turns into 0.
time& time::operator++() { return *this = from_unsigned_seconds(to_seconds() + 1); }
// Midnight makes -1, so this direction needs the signed from_seconds.
time& time::operator--() { return *this = from_seconds(to_seconds() - 1); }

time time::operator++(int) {
  time r = *this;
  ++*this;
  return r;
}

time time::operator--(int) {
  time r = *this;
  --*this;
  return r;
}

time& time::operator+=(long n) { return *this = from_seconds(DaySeconds(to_seconds() + (__int128)n)); }
// n is widened and then subtracted; negating it to reuse += would overflow for the smallest long.
time& time::operator-=(long n) { return *this = from_seconds(DaySeconds(to_seconds() - (__int128)n)); }
time time::operator+(long n) const { return time(*this) += n; }
time time::operator-(long n) const { return time(*this) -= n; }

time& time::add_hour(long n) {
  // Widened before the multiplication, so that no n overflows; 23:30 plus 25 hours gives 00:30.
  return *this = from_seconds(DaySeconds(to_seconds() + static_cast<__int128>(n) * 3600));
}

time& time::add_minute(long n) {
  return *this = from_seconds(DaySeconds(to_seconds() + static_cast<__int128>(n) * 60));
}

time& time::add_second(long n) { return *this += n; }

// time_ns

time_ns::time_ns(long hour, long minute, long second, long nanoseconds)
    : time_(hour, minute, second) {
  normalize(nanoseconds);
}

time_ns::time_ns(const time& t, long nanoseconds) : time_(t) { normalize(nanoseconds); }

time_ns::time_ns(const char* text) : time_ns(std::string(text)) {}
time_ns::time_ns(const std::string& text) : time_ns(text, static_cast<const char*>(nullptr)) {}
time_ns::time_ns(const char* text, const char* pattern) : time_ns(std::string(text), pattern) {}
time_ns::time_ns(const char* text, const std::string& pattern)
    : time_ns(std::string(text), pattern.c_str()) {}
time_ns::time_ns(const std::string& text, const std::string& pattern)
    : time_ns(text, pattern.c_str()) {}

time_ns::time_ns(const std::string& text, const char* pattern) {
  std::uint32_t seconds = 0, nanoseconds = 0;
  // The parsed nanoseconds are already below one second, so they are stored without normalize; on
  // failure both members keep their initial values.
  if (__detail::ParseTimeNs(text, pattern, seconds, nanoseconds)) {
    time_ = time::from_unsigned_seconds(seconds);
    nanoseconds_ = nanoseconds;
  }
}

time_ns time_ns::from_seconds(long s, long ns) { return time_ns(time::from_seconds(s), ns); }

time_ns time_ns::from_nanoseconds(long n) {
  // Division truncates toward zero, so n = -1 passes 0 seconds and -1 nanosecond, and normalize
  // borrows the second.
  return time_ns(time::from_seconds(n / kNano), n % kNano);
}

time_ns time_ns::from_unsigned_seconds(unsigned long s, unsigned long ns) {
  time_ns r(time::from_unsigned_seconds(s), 0);
  r.add_second(static_cast<long>(ns / kNano));
  r.add_nanosecond(static_cast<long>(ns % kNano));
  return r;
}

time_ns time_ns::now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  if (localtime_r(&ts.tv_sec, &tm) == nullptr) return time_ns();
  // tm_sec can be 60 in a leap second; the constructor then folds it into the next minute.
  return time_ns(tm.tm_hour, tm.tm_min, tm.tm_sec, ts.tv_nsec);
}

time_ns& time_ns::normalize(long n) { return normalize128(n); }

// n replaces the stored nanoseconds, so a caller that adds must pass the sum with nanoseconds_, as
// the sub-second adders do. The time moves by the whole seconds in q; a carry of -1 at 00:00:00
// gives 23:59:59.
time_ns& time_ns::normalize128(__int128 n) {
  __int128 q;
  nanoseconds_ = internal::FloorSplitNanoseconds(n, q);
  time_ = time::from_seconds(DaySeconds(time_.to_seconds() + q));
  return *this;
}

std::string time_ns::to_string() const { return to_string(internal::DefaultTimeNanoPattern()); }

std::string time_ns::to_string(const char* pattern) const {
  return pattern ? to_string(std::string(pattern)) : to_string();
}

std::string time_ns::to_string(const std::string& pattern) const {
  return internal::PrintTimeNs(static_cast<std::uint32_t>(to_seconds()), nanoseconds_, pattern);
}

// Steps are whole seconds, as with += and -=; the nanoseconds stay as they are.
time_ns& time_ns::operator++() {
  ++time_;
  return *this;
}

time_ns& time_ns::operator--() {
  --time_;
  return *this;
}

time_ns time_ns::operator++(int) {
  time_ns r = *this;
  ++time_;
  return r;
}

time_ns time_ns::operator--(int) {
  time_ns r = *this;
  --time_;
  return r;
}

time_ns& time_ns::operator+=(long n) {
  time_ += n;
  return *this;
}

time_ns& time_ns::operator-=(long n) {
  time_ -= n;
  return *this;
}

time_ns time_ns::operator+(long n) const { return time_ns(*this) += n; }
time_ns time_ns::operator-(long n) const { return time_ns(*this) -= n; }

time_ns& time_ns::add_hour(long n) {
  time_.add_hour(n);
  return *this;
}

time_ns& time_ns::add_minute(long n) {
  time_.add_minute(n);
  return *this;
}

time_ns& time_ns::add_second(long n) {
  time_.add_second(n);
  return *this;
}

time_ns& time_ns::add_millisecond(long n) {
  return normalize128(nanoseconds_ + static_cast<__int128>(n) * 1000000);
}

time_ns& time_ns::add_microsecond(long n) {
  return normalize128(nanoseconds_ + static_cast<__int128>(n) * 1000);
}

time_ns& time_ns::add_nanosecond(long n) {
  // Even without a factor the sum needs 128 bits, as a stored fraction plus the largest long would
  // overflow.
  return normalize128(nanoseconds_ + static_cast<__int128>(n));
}

}  // namespace kiv
