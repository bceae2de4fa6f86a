/*
 * Implements a calendar day as a thin layer over a cctz civil day. Text goes in through Parse and
 * the libc helpers, and out through LibcFormat. Both current-day lookups and epoch conversion end
 * in year, month and day fields, the zoned and epoch ones by way of timestamp and datetime.
 * Arithmetic either steps the civil day directly or rebuilds it from shifted fields, leaving cctz
 * to normalise the result.
 */
#include "common/runtime/temporal/date.h"

#include <climits>
#include <ctime>

#include "common/runtime/temporal/datetime.h"
#include "common/runtime/temporal/libc_text.h"
#include "common/runtime/temporal/temporal_text.h"
#include "common/runtime/temporal/timestamp.h"

namespace kiv {

namespace {

using cctz::detail::civil_second;

const civil_second kEpoch(1970, 1, 1, 0, 0, 0);

date::civil_type Parse(const char* text, const char* pattern) {
  internal::LibcFields f;
  if (!internal::LibcParse(text, pattern ? pattern : internal::DefaultDatePattern().c_str(), f))
    return date::civil_type();
  return date::civil_type(f.year, f.month, f.day);
}

// Adds through unsigned long, where overflow wraps instead of being undefined as it is for signed
// long. An extreme year step therefore gives a meaningless year but no undefined behaviour.
long WrapAdd(long a, long b) {
  return static_cast<long>(static_cast<unsigned long>(a) + static_cast<unsigned long>(b));
}

}  // namespace

date::date(long year, long month, long day) : cd_(year, month, day) {}
date::date(const char* text) : cd_(Parse(text, nullptr)) {}
date::date(const std::string& text) : cd_(Parse(text.c_str(), nullptr)) {}
date::date(const char* text, const char* pattern) : cd_(Parse(text, pattern)) {}
date::date(const char* text, const std::string& pattern) : cd_(Parse(text, pattern.c_str())) {}
date::date(const std::string& text, const char* pattern) : cd_(Parse(text.c_str(), pattern)) {}
date::date(const std::string& text, const std::string& pattern)
    : cd_(Parse(text.c_str(), pattern.c_str())) {}

date date::now() {
  const std::time_t t = ::time(nullptr);
  struct tm tm;
  if (localtime_r(&t, &tm) == nullptr) return date();
  // struct tm counts years from 1900 and months from 0, hence the two corrections.
  return date(tm.tm_year + 1900L, tm.tm_mon + 1L, tm.tm_mday);
}

date date::now(const timezone& zone) { return timestamp::now(zone).to_date(); }

// Going through datetime rounds towards the earlier day for negative input: -1 is 1969-12-31
// 23:59:59, so the day is 1969-12-31 and not the epoch.
date date::from_epoch_time(long seconds) { return datetime::from_epoch_time(seconds).to_date(); }

date& date::set_epoch_time(long seconds) { return *this = from_epoch_time(seconds); }

long date::epoch_time() const { return civil_second(cd_) - kEpoch; }

std::string date::to_string() const { return to_string(static_cast<const char*>(nullptr)); }

std::string date::to_string(const char* pattern) const {
  return internal::LibcFormat(civil_second(cd_),
                              pattern ? pattern : internal::DefaultDatePattern().c_str(), false);
}

std::string date::to_string(const std::string& pattern) const {
  return to_string(pattern.c_str());
}

date& date::operator++() { return *this += 1; }
date& date::operator--() { return *this -= 1; }

date date::operator++(int) {
  date r = *this;
  *this += 1;
  return r;
}

date date::operator--(int) {
  date r = *this;
  *this -= 1;
  return r;
}

date& date::operator+=(long n) {
  cd_ += n;
  return *this;
}

date& date::operator-=(long n) {
  // -LONG_MIN does not fit in a long, so that one value is added in two steps, LONG_MAX and then
  // 1.
  if (n == LONG_MIN) {
    cd_ += LONG_MAX;
    cd_ += 1;
  } else {
    cd_ += -n;
  }
  return *this;
}

date date::operator+(long n) const { return date(*this) += n; }
date date::operator-(long n) const { return date(*this) -= n; }
long date::operator-(const date& other) const { return cd_ - other.cd_; }

date& date::add_year(long n) {
  cd_ = civil_type(WrapAdd(cd_.year(), n), cd_.month(), cd_.day());
  return *this;
}

// The remainder keeps the sign of n and may push the month outside 1..12, which the constructor
// normalises. For n = -13 the year drops by 1 and the month by 1. A day too large for the target
// month carries over: 2023-01-31 plus one month is February 31, which becomes 2023-03-03.
date& date::add_month(long n) {
  // Whole years first, so that month + n cannot overflow.
  cd_ = civil_type(WrapAdd(cd_.year(), n / 12), cd_.month() + n % 12, cd_.day());
  return *this;
}

date& date::add_day(long n) { return *this += n; }

// cctz numbers weekdays from Monday = 0, so adding 1 modulo 7 moves Sunday from 6 to 0. Thursday
// 1970-01-01 goes from 3 to 4.
int date::weekday() const { return (static_cast<int>(cctz::get_weekday(cd_)) + 1) % 7; }

int date::yearday() const { return cctz::get_yearday(cd_); }

datetime date::to_datetime() const { return datetime(civil_second(cd_)); }

timestamp date::to_timestamp() const { return timestamp(civil_second(cd_), 0); }

}  // namespace kiv
