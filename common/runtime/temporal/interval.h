// kiv::interval and kiv::interval_ns: signed durations to the second and to
// the nanosecond; they do not wrap and keep the sign apart from the magnitude.
//
// Contract: plain values (owns nothing). interval: hours (no wrap), minutes
// and seconds 0..59, sign +1 or -1 (zero is +1). interval_ns: the whole
// seconds (truncated toward zero) plus nanoseconds -999999999..999999999 with
// the sign of the duration. One fixed text form, "%d:%02d:%02d" and
// "%d:%02d:%02d.%09d" with a leading '-' for negative values; no pattern.
// A text that does not read leaves 0:00:00. No operation reports an error; a
// null const char* text throws std::logic_error as std::string does. Usable
// from any thread; text buffers are per thread.
#ifndef KIV_COMMON_RUNTIME_TEMPORAL_INTERVAL_H_
#define KIV_COMMON_RUNTIME_TEMPORAL_INTERVAL_H_

#include <cstdint>
#include <string>

namespace kiv {

class interval {
 public:
  interval() = default;  // 0:00:00
  interval(long hours, long minutes, long seconds);
  explicit interval(const char* text);
  explicit interval(const std::string& text);

  static interval from_seconds(long s);
  long to_seconds() const {
    return (static_cast<long>(hours_) * 3600 + minutes_ * 60L + seconds_) * sign_;
  }

  unsigned int hours() const { return hours_; }
  int minutes() const { return minutes_; }
  int seconds() const { return seconds_; }
  int sign() const { return sign_; }

  std::string to_string() const;

  friend bool operator==(const interval& a, const interval& b) {
    return a.hours_ == b.hours_ && a.minutes_ == b.minutes_ && a.seconds_ == b.seconds_ &&
           a.sign_ == b.sign_;
  }
  friend bool operator!=(const interval& a, const interval& b) { return !(a == b); }
  friend bool operator<(const interval& a, const interval& b) {
    return a.to_seconds() < b.to_seconds();
  }
  friend bool operator>(const interval& a, const interval& b) { return b < a; }
  friend bool operator<=(const interval& a, const interval& b) { return !(b < a); }
  friend bool operator>=(const interval& a, const interval& b) { return !(a < b); }

  interval& operator++();
  interval& operator--();
  interval operator++(int);
  interval operator--(int);
  interval& operator+=(long n);  // n seconds
  interval& operator-=(long n);
  interval operator+(long n) const;
  interval operator-(long n) const;
  interval& add_hour(long n);
  interval& add_minute(long n);
  interval& add_second(long n);

 private:
  std::uint32_t hours_ = 0;
  std::uint8_t minutes_ = 0;
  std::uint8_t seconds_ = 0;
  std::int8_t sign_ = 1;
};

class interval_ns {
 public:
  interval_ns() = default;  // 0:00:00.000000000
  interval_ns(long hours, long minutes, long seconds, long nanoseconds);
  interval_ns(const interval& i, long nanoseconds);
  explicit interval_ns(const char* text);
  explicit interval_ns(const std::string& text);

  static interval_ns from_seconds(long s, long ns);
  // Interval part n / 10^9 and nanoseconds n % 10^9, both truncated.
  static interval_ns from_nanoseconds(__int128 n);

  interval to_interval() const { return interval_; }
  long to_seconds() const { return interval_.to_seconds(); }
  int nanosecond() const { return nanoseconds_; }
  __int128 to_nanoseconds() const {
    return static_cast<__int128>(interval_.to_seconds()) * 1000000000 + nanoseconds_;
  }

  std::string to_string() const;

  friend bool operator==(const interval_ns& a, const interval_ns& b) {
    return a.interval_ == b.interval_ && a.nanoseconds_ == b.nanoseconds_;
  }
  friend bool operator!=(const interval_ns& a, const interval_ns& b) { return !(a == b); }
  friend bool operator<(const interval_ns& a, const interval_ns& b) {
    return a.to_nanoseconds() < b.to_nanoseconds();
  }
  friend bool operator>(const interval_ns& a, const interval_ns& b) { return b < a; }
  friend bool operator<=(const interval_ns& a, const interval_ns& b) { return !(b < a); }
  friend bool operator>=(const interval_ns& a, const interval_ns& b) { return !(a < b); }

  interval_ns& operator++();
  interval_ns& operator--();
  interval_ns operator++(int);
  interval_ns operator--(int);
  interval_ns& operator+=(long n);  // n seconds
  interval_ns& operator-=(long n);
  interval_ns operator+(long n) const;
  interval_ns operator-(long n) const;
  interval_ns& add_hour(long n);
  interval_ns& add_minute(long n);
  interval_ns& add_second(long n);
  interval_ns& add_millisecond(long n);
  interval_ns& add_microsecond(long n);
  interval_ns& add_nanosecond(long n);

 private:
  interval interval_;
  std::int32_t nanoseconds_ = 0;
};

}  // namespace kiv

#endif  // KIV_COMMON_RUNTIME_TEMPORAL_INTERVAL_H_
