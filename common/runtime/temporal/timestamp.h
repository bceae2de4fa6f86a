// kiv::timestamp: a point in time to the nanosecond, held as civil date and
// time (UTC for a parsed value) plus the UTC offset its text carried.
//
// Contract: plain value (owns nothing). Nanoseconds are 0..999999999; the
// offset (seconds east of UTC) only affects text output: comparison,
// arithmetic and conversions use the civil fields. Text goes through the
// time-zone library's parse (in UTC, subtracting an offset read from the text)
// and format (in the fixed zone of the stored offset) with the default
// timestamp pattern of kiv::g_TypeTraitsOptions (built-in
// "%Y-%m-%d %H:%M:%E*S" before boot) or a given pattern. A text that does
// not parse leaves 1970-01-01 00:00:00. No operation reports an error; a null
// const char* text throws std::logic_error as std::string does. Usable from
// any thread.
#ifndef KIV_COMMON_RUNTIME_TEMPORAL_TIMESTAMP_H_
#define KIV_COMMON_RUNTIME_TEMPORAL_TIMESTAMP_H_

#include <cstdint>
#include <string>

#include "timezone/civil_time.h"

namespace kiv {

class date;
class datetime;
class decimal;
class time;
class time_ns;
class timezone;

class timestamp {
 public:
  using civil_type = cctz::detail::civil_time<cctz::detail::second_tag>;

  timestamp() = default;  // 1970-01-01 00:00:00, 0 ns, offset 0
  timestamp(long year, long month, long day, long hour, long minute, long second,
            long nanoseconds);
  timestamp(const civil_type& cs, long nanoseconds);
  explicit timestamp(const char* text);
  explicit timestamp(const std::string& text);
  // A null pattern means the default timestamp pattern.
  timestamp(const char* text, const char* pattern);
  timestamp(const char* text, const std::string& pattern);
  timestamp(const std::string& text, const char* pattern);
  timestamp(const std::string& text, const std::string& pattern);

  // UTC civil time of the instant, offset 0; the default value when the year
  // does not fit the system's broken-down time.
  static timestamp from_epoch_time(long seconds, long nanoseconds);
  timestamp& set_epoch_time(long seconds, long nanoseconds);
  static timestamp utc_now();
  static timestamp now();  // local wall-clock time, offset 0
  static timestamp now(const timezone& zone);

  long year() const { return cs_.year(); }
  int month() const { return cs_.month(); }
  int day() const { return cs_.day(); }
  int hour() const { return cs_.hour(); }
  int minute() const { return cs_.minute(); }
  int second() const { return cs_.second(); }
  unsigned int millisecond() const { return nanoseconds_ / 1000000; }
  unsigned int microsecond() const { return nanoseconds_ / 1000; }
  unsigned int nanosecond() const { return nanoseconds_; }
  const civil_type& to_cctz() const { return cs_; }

  int _utc_offset() const { return offset_; }
  timestamp& _set_utc_offset(int seconds) {
    offset_ = seconds;
    return *this;
  }

  // The civil fields taken as UTC; offset not applied, nanoseconds dropped.
  long epoch_time() const;
  // Adds floor(n / 10^9) seconds and sets the nanoseconds to n mod 10^9.
  timestamp& normalize(long n);

  date to_date() const;
  datetime to_datetime() const;
  time to_time() const;
  time_ns to_time_ns() const;

  std::string to_string() const;
  std::string to_string(const char* pattern) const;
  std::string to_string(const std::string& pattern) const;

  friend bool operator==(const timestamp& a, const timestamp& b) {
    return a.cs_ == b.cs_ && a.nanoseconds_ == b.nanoseconds_;
  }
  friend bool operator!=(const timestamp& a, const timestamp& b) { return !(a == b); }
  friend bool operator<(const timestamp& a, const timestamp& b) {
    return a.cs_ < b.cs_ || (a.cs_ == b.cs_ && a.nanoseconds_ < b.nanoseconds_);
  }
  friend bool operator>(const timestamp& a, const timestamp& b) { return b < a; }
  friend bool operator<=(const timestamp& a, const timestamp& b) { return !(b < a); }
  friend bool operator>=(const timestamp& a, const timestamp& b) { return !(a < b); }

  timestamp& operator++();
  timestamp& operator--();
  timestamp operator++(int);
  timestamp operator--(int);
  timestamp& operator+=(long n);  // n seconds
  timestamp& operator-=(long n);
  timestamp operator+(long n) const;
  timestamp operator-(long n) const;

  timestamp& add_year(long n);
  timestamp& add_month(long n);
  timestamp& add_day(long n);
  timestamp& add_hour(long n);
  timestamp& add_minute(long n);
  timestamp& add_second(long n);
  timestamp& add_millisecond(long n);
  timestamp& add_microsecond(long n);
  timestamp& add_nanosecond(long n);

  // d seconds with fraction; parts finer than a nanosecond are dropped.
  timestamp& operator+=(const decimal& d);
  timestamp& operator-=(const decimal& d);
  timestamp operator+(const decimal& d) const;
  timestamp operator-(const decimal& d) const;
  // Exact difference in seconds, scale 9; offsets ignored.
  decimal operator-(const timestamp& other) const;

  long timezone_offset(const timezone& from, const timezone& to) const;
  timestamp& timezone_shift(const timezone& from, const timezone& to);

 private:
  timestamp& normalize128(__int128 n);

  civil_type cs_;
  std::uint32_t nanoseconds_ = 0;
  std::int32_t offset_ = 0;
};

}  // namespace kiv

#endif  // KIV_COMMON_RUNTIME_TEMPORAL_TIMESTAMP_H_
