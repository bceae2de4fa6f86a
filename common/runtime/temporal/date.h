// kiv::date: a proleptic Gregorian day without a time zone.
//
// Contract: plain value (copied bitwise, owns nothing), always normalised;
// every constructor and arithmetic operation normalises (day overflow carries
// into the next month). Text goes through strptime/strftime with the default
// date pattern of kiv::g_TypeTraitsOptions (built-in "%Y-%m-%d" before boot)
// or a given pattern; a text that does not match leaves 1970-01-01 and a
// matching prefix is enough (a null text matches nothing). No operation
// reports an error. Values may be used
// from any thread; text buffers are per thread.
#ifndef KIV_COMMON_RUNTIME_TEMPORAL_DATE_H_
#define KIV_COMMON_RUNTIME_TEMPORAL_DATE_H_

#include <string>
#include <tuple>

#include "timezone/civil_time.h"

namespace kiv {

class datetime;
class timestamp;
class timezone;

class date {
 public:
  using civil_type = cctz::detail::civil_time<cctz::detail::day_tag>;

  date() = default;  // 1970-01-01
  date(long year, long month, long day);
  explicit date(const civil_type& cd) : cd_(cd) {}
  explicit date(const char* text);
  explicit date(const std::string& text);
  // A null pattern means the default date pattern.
  date(const char* text, const char* pattern);
  date(const char* text, const std::string& pattern);
  date(const std::string& text, const char* pattern);
  date(const std::string& text, const std::string& pattern);

  static date now();
  static date now(const timezone& zone);
  static date from_epoch_time(long seconds);
  date& set_epoch_time(long seconds);
  // Seconds since 1970-01-01 00:00:00 UTC of the day's midnight.
  long epoch_time() const;

  long year() const { return cd_.year(); }
  int month() const { return cd_.month(); }
  int day() const { return cd_.day(); }
  std::tuple<long, int, int> tuple() const { return {year(), month(), day()}; }
  const civil_type& to_cctz() const { return cd_; }

  // Empty text when the output does not fit 511 characters.
  std::string to_string() const;
  std::string to_string(const char* pattern) const;
  std::string to_string(const std::string& pattern) const;

  friend bool operator==(const date& a, const date& b) { return a.cd_ == b.cd_; }
  friend bool operator!=(const date& a, const date& b) { return !(a.cd_ == b.cd_); }
  friend bool operator<(const date& a, const date& b) { return a.cd_ < b.cd_; }
  friend bool operator>(const date& a, const date& b) { return a.cd_ > b.cd_; }
  friend bool operator<=(const date& a, const date& b) { return a.cd_ <= b.cd_; }
  friend bool operator>=(const date& a, const date& b) { return a.cd_ >= b.cd_; }

  date& operator++();
  date& operator--();
  date operator++(int);
  date operator--(int);
  date& operator+=(long n);  // n days
  date& operator-=(long n);
  date operator+(long n) const;
  date operator-(long n) const;
  // Signed number of days from other to this date.
  long operator-(const date& other) const;

  date& add_year(long n);
  date& add_month(long n);
  date& add_day(long n);

  int weekday() const;  // 0 = Sunday .. 6 = Saturday
  int yearday() const;  // 1..366

  datetime to_datetime() const;
  timestamp to_timestamp() const;

 private:
  civil_type cd_;
};

}  // namespace kiv

#endif  // KIV_COMMON_RUNTIME_TEMPORAL_DATE_H_
