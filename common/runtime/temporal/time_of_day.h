// kiv::time and kiv::time_ns: a time of day to the second and to the
// nanosecond, always wrapping within one day.
//
// Contract: plain values (owns nothing); hour 0..23, minute and second 0..59,
// nanoseconds 0..999999999. Text goes through the time-zone library's parse
// and format in UTC on 1970-01-01 with the default time / time_ns pattern of
// kiv::g_TypeTraitsOptions (built-in "%H:%M:%S" / "%H:%M:%E*S" before boot)
// or a given pattern: trailing text and out-of-range fields fail, leaving
// 00:00:00. No operation reports an error; a null const char* text throws
// std::logic_error as std::string does. Usable from any thread.
#ifndef KIV_COMMON_RUNTIME_TEMPORAL_TIME_OF_DAY_H_
#define KIV_COMMON_RUNTIME_TEMPORAL_TIME_OF_DAY_H_

#include <cstdint>
#include <string>

namespace kiv {

class timezone;

class time {
 public:
  time() = default;  // 00:00:00
  time(long hour, long minute, long second);
  explicit time(const char* text);
  explicit time(const std::string& text);
  // A null pattern means the default time pattern.
  time(const char* text, const char* pattern);
  time(const char* text, const std::string& pattern);
  time(const std::string& text, const char* pattern);
  time(const std::string& text, const std::string& pattern);

  static time from_unsigned_seconds(unsigned long s);
  static time from_seconds(long s);  // floored modulo one day
  static time now();
  static time now(const timezone& zone);

  int hour() const { return hour_; }
  int minute() const { return minute_; }
  int second() const { return second_; }
  long to_seconds() const { return hour_ * 3600L + minute_ * 60L + second_; }

  std::string to_string() const;
  std::string to_string(const char* pattern) const;
  std::string to_string(const std::string& pattern) const;

  friend bool operator==(const time& a, const time& b) {
    return a.hour_ == b.hour_ && a.minute_ == b.minute_ && a.second_ == b.second_;
  }
  friend bool operator!=(const time& a, const time& b) { return !(a == b); }
  friend bool operator<(const time& a, const time& b) { return a.to_seconds() < b.to_seconds(); }
  friend bool operator>(const time& a, const time& b) { return a.to_seconds() > b.to_seconds(); }
  friend bool operator<=(const time& a, const time& b) { return a.to_seconds() <= b.to_seconds(); }
  friend bool operator>=(const time& a, const time& b) { return a.to_seconds() >= b.to_seconds(); }

  time& operator++();
  time& operator--();
  time operator++(int);
  time operator--(int);
  time& operator+=(long n);  // n seconds, wrapping within the day
  time& operator-=(long n);
  time operator+(long n) const;
  time operator-(long n) const;
  time& add_hour(long n);
  time& add_minute(long n);
  time& add_second(long n);

 private:
  std::uint8_t hour_ = 0;
  std::uint8_t minute_ = 0;
  std::uint8_t second_ = 0;
};

class time_ns {
 public:
  time_ns() = default;  // 00:00:00.000000000
  time_ns(long hour, long minute, long second, long nanoseconds);
  time_ns(const time& t, long nanoseconds);
  explicit time_ns(const char* text);
  explicit time_ns(const std::string& text);
  // A null pattern means the default time_ns pattern.
  time_ns(const char* text, const char* pattern);
  time_ns(const char* text, const std::string& pattern);
  time_ns(const std::string& text, const char* pattern);
  time_ns(const std::string& text, const std::string& pattern);

  static time_ns from_seconds(long s, long ns);
  static time_ns from_nanoseconds(long n);
  static time_ns from_unsigned_seconds(unsigned long s, unsigned long ns);
  static time_ns now();  // local wall clock

  // Adds floor(n / 10^9) seconds and sets the nanoseconds to n mod 10^9
  // (floored); it replaces the nanoseconds.
  time_ns& normalize(long n);

  int hour() const { return time_.hour(); }
  int minute() const { return time_.minute(); }
  int second() const { return time_.second(); }
  unsigned int nanosecond() const { return nanoseconds_; }
  time to_time() const { return time_; }
  long to_seconds() const { return time_.to_seconds(); }
  unsigned long to_nanoseconds() const {
    return static_cast<unsigned long>(time_.to_seconds()) * 1000000000UL + nanoseconds_;
  }

  std::string to_string() const;
  std::string to_string(const char* pattern) const;
  std::string to_string(const std::string& pattern) const;

  friend bool operator==(const time_ns& a, const time_ns& b) {
    return a.time_ == b.time_ && a.nanoseconds_ == b.nanoseconds_;
  }
  friend bool operator!=(const time_ns& a, const time_ns& b) { return !(a == b); }
  friend bool operator<(const time_ns& a, const time_ns& b) {
    return a.to_nanoseconds() < b.to_nanoseconds();
  }
  friend bool operator>(const time_ns& a, const time_ns& b) { return b < a; }
  friend bool operator<=(const time_ns& a, const time_ns& b) { return !(b < a); }
  friend bool operator>=(const time_ns& a, const time_ns& b) { return !(a < b); }

  // These act on the time part; the nanoseconds stay.
  time_ns& operator++();
  time_ns& operator--();
  time_ns operator++(int);
  time_ns operator--(int);
  time_ns& operator+=(long n);
  time_ns& operator-=(long n);
  time_ns operator+(long n) const;
  time_ns operator-(long n) const;
  time_ns& add_hour(long n);
  time_ns& add_minute(long n);
  time_ns& add_second(long n);

  time_ns& add_millisecond(long n);
  time_ns& add_microsecond(long n);
  time_ns& add_nanosecond(long n);

 private:
  time_ns& normalize128(__int128 n);

  time time_;
  std::uint32_t nanoseconds_ = 0;
};

}  // namespace kiv

#endif  // KIV_COMMON_RUNTIME_TEMPORAL_TIME_OF_DAY_H_
