// kiv::datetime: a proleptic Gregorian date and time of day to the second,
// without a time zone.
//
// Contract: plain value (copied bitwise, owns nothing), always normalised.
// Text goes through strptime/strftime with the default datetime pattern of
// kiv::g_TypeTraitsOptions (built-in "%Y-%m-%d %H:%M:%S" before boot) or a
// given pattern; a text that does not match leaves 1970-01-01 00:00:00 and a
// matching prefix is enough (a null text matches nothing). No operation
// reports an error. Values may be used
// from any thread; text buffers are per thread.
#ifndef KIV_COMMON_RUNTIME_TEMPORAL_DATETIME_H_
#define KIV_COMMON_RUNTIME_TEMPORAL_DATETIME_H_

#include <string>

#include "timezone/civil_time.h"

namespace kiv {

class date;
class time;
class time_ns;
class timestamp;
class timezone;

class datetime {
 public:
  using civil_type = cctz::detail::civil_time<cctz::detail::second_tag>;

  datetime() = default;  // 1970-01-01 00:00:00
  datetime(long year, long month, long day, long hour, long minute, long second);
  explicit datetime(const civil_type& cs) : cs_(cs) {}
  explicit datetime(const char* text);
  explicit datetime(const std::string& text);
  // A null pattern means the default datetime pattern.
  datetime(const char* text, const char* pattern);
  datetime(const char* text, const std::string& pattern);
  datetime(const std::string& text, const char* pattern);
  datetime(const std::string& text, const std::string& pattern);

  static datetime now();
  static datetime now(const timezone& zone);
  // The UTC date and time of the instant; 1970-01-01 00:00:00 when the year
  // does not fit the system's broken-down time.
  static datetime from_epoch_time(long seconds);
  datetime& set_epoch_time(long seconds);
  // Seconds since 1970-01-01 00:00:00 UTC, the fields taken as UTC.
  long epoch_time() const;

  long year() const { return cs_.year(); }
  int month() const { return cs_.month(); }
  int day() const { return cs_.day(); }
  int hour() const { return cs_.hour(); }
  int minute() const { return cs_.minute(); }
  int second() const { return cs_.second(); }
  const civil_type& to_cctz() const { return cs_; }

  // Empty text when the output does not fit 511 characters.
  std::string to_string() const;
  std::string to_string(const char* pattern) const;
  std::string to_string(const std::string& pattern) const;

  friend bool operator==(const datetime& a, const datetime& b) { return a.cs_ == b.cs_; }
  friend bool operator!=(const datetime& a, const datetime& b) { return !(a.cs_ == b.cs_); }
  friend bool operator<(const datetime& a, const datetime& b) { return a.cs_ < b.cs_; }
  friend bool operator>(const datetime& a, const datetime& b) { return a.cs_ > b.cs_; }
  friend bool operator<=(const datetime& a, const datetime& b) { return a.cs_ <= b.cs_; }
  friend bool operator>=(const datetime& a, const datetime& b) { return a.cs_ >= b.cs_; }

  datetime& operator++();
  datetime& operator--();
  datetime operator++(int);
  datetime operator--(int);
  datetime& operator+=(long n);  // n seconds
  datetime& operator-=(long n);
  datetime operator+(long n) const;
  datetime operator-(long n) const;
  // Signed number of seconds from other to this value (saturated).
  long operator-(const datetime& other) const;

  datetime& add_year(long n);
  datetime& add_month(long n);
  datetime& add_day(long n);
  datetime& add_hour(long n);
  datetime& add_minute(long n);
  datetime& add_second(long n);

  int weekday() const;  // 0 = Sunday .. 6 = Saturday
  int yearday() const;  // 1..366

  date to_date() const;
  time to_time() const;
  time_ns to_time_ns() const;
  timestamp to_timestamp() const;

  // Seconds to add to this civil time, read in zone from, to get the same
  // instant's civil time in zone to. A skipped civil time uses the transition
  // instant, a repeated one the earlier instant.
  long timezone_offset(const timezone& from, const timezone& to) const;
  datetime& timezone_shift(const timezone& from, const timezone& to);

 private:
  civil_type cs_;
};

}  // namespace kiv

#endif  // KIV_COMMON_RUNTIME_TEMPORAL_DATETIME_H_
