// Internal: in the mapping kit only because a public header of the kit includes it.
// Civil time: a proleptic Gregorian date and time of day without a zone.
//
// Contract: header-only value types, always held normalised (64-bit year,
// month 1..12, day 1..days of the month, hour 0..23, minute and second 0..59).
// Construction and arithmetic normalise without any intermediate overflow for
// every 64-bit input; a year that leaves the 64-bit range wraps around (no
// undefined behaviour). Differences that do not fit 64 bits saturate.
// No state, no allocation: usable from any thread and before static
// initialisation (everything is constexpr).
#ifndef KIV_TIMEZONE_CIVIL_TIME_H_
#define KIV_TIMEZONE_CIVIL_TIME_H_

#include <compare>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace cctz {
namespace detail {

using year_t = std::int64_t;
using diff_t = std::int64_t;

struct second_tag {};
struct day_tag {};

// The raw fields of a civil time, normalised by the functions below.
struct fields {
  year_t y = 1970;
  std::int8_t m = 1;
  std::int8_t d = 1;
  std::int8_t hh = 0;
  std::int8_t mm = 0;
  std::int8_t ss = 0;
};

namespace impl {

constexpr year_t wrap_add(year_t a, year_t b) {
  return static_cast<year_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

constexpr diff_t floor_div(diff_t a, diff_t b) {  // b > 0
  diff_t q = a / b;
  return (a % b < 0) ? q - 1 : q;
}

constexpr diff_t floor_mod(diff_t a, diff_t b) {  // b > 0
  diff_t r = a % b;
  return r < 0 ? r + b : r;
}

// Leap year test on a year given modulo 400 (any sign) plus 0 or 1.
constexpr bool is_leap_small(diff_t y) {
  return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

constexpr bool is_leap_year(year_t y) { return is_leap_small(y % 400); }

// (y + (m > 2)) mod 400 in 0..399.
constexpr int year_index(year_t y, int m) {
  return static_cast<int>(floor_mod(y % 400 + (m > 2 ? 1 : 0), 400));
}

constexpr int days_per_century(int yi) {
  return 36524 + ((yi == 0 || yi > 300) ? 1 : 0);
}

constexpr int days_per_4years(int yi) {
  return 1460 + ((yi == 0 || yi > 300 || (yi - 1) % 100 < 96) ? 1 : 0);
}

// Days from (y, m) to (y + 1, m).
constexpr int days_per_year(year_t y, int m) {
  return is_leap_small(y % 400 + (m > 2 ? 1 : 0)) ? 366 : 365;
}

constexpr int days_per_month(year_t y, int m) {
  constexpr int k[] = {-1, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return k[m] + ((m == 2 && is_leap_year(y)) ? 1 : 0);
}

// Days of (y, m, d) since 0000-03-01 for a small year (|y| < 1000).
constexpr diff_t ordinal(diff_t y, int m, int d) {
  y -= (m <= 2) ? 1 : 0;
  const diff_t era = floor_div(y, 400);
  const diff_t yoe = y - era * 400;
  const diff_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const diff_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

constexpr diff_t sat(bool negative) {
  return negative ? std::numeric_limits<diff_t>::min() : std::numeric_limits<diff_t>::max();
}

// v * f + x, folded so that a result near the limits does not overflow in
// between; a result beyond the limits saturates.
constexpr diff_t fold(diff_t v, diff_t f, diff_t x) {
  diff_t r = 0;
  if (v >= 0) {
    if (__builtin_mul_overflow(v - 1, f, &r) || __builtin_add_overflow(r, x, &r) ||
        __builtin_add_overflow(r, f, &r))
      return sat(false);
  } else {
    if (__builtin_mul_overflow(v + 1, f, &r) || __builtin_add_overflow(r, x, &r) ||
        __builtin_sub_overflow(r, f, &r))
      return sat(true);
  }
  return r;
}

}  // namespace impl

// The day step of the normalisation: the date d - 1 days after the first of
// (y, m) plus cd days. m must be 1..12; hh, mm, ss must be in range.
constexpr fields normalize_day(year_t y, diff_t m, diff_t d, diff_t cd, diff_t hh, diff_t mm,
                               diff_t ss) {
  int mon = static_cast<int>(m);
  const year_t y400 = y % 400;
  year_t ey = y400;
  ey += (cd / 146097) * 400;
  cd %= 146097;
  if (cd < 0) {
    cd += 146097;
    ey -= 400;
  }
  ey += (d / 146097) * 400;
  d = d % 146097 + cd;
  if (d > 0) {
    if (d > 146097) {
      d -= 146097;
      ey += 400;
    }
  } else {
    if (d > -365) {
      ey -= 1;
      d += impl::days_per_year(ey, mon);
    } else {
      d += 146097;
      ey -= 400;
    }
  }
  if (d > 365) {
    int yi = impl::year_index(ey, mon);
    for (;;) {
      const int n = impl::days_per_century(yi);
      if (d <= n) break;
      d -= n;
      ey += 100;
      yi += 100;
      if (yi >= 400) yi -= 400;
    }
    for (;;) {
      const int n = impl::days_per_4years(yi);
      if (d <= n) break;
      d -= n;
      ey += 4;
      yi += 4;
      if (yi >= 400) yi -= 400;
    }
    for (;;) {
      const int n = impl::days_per_year(ey, mon);
      if (d <= n) break;
      d -= n;
      ey += 1;
    }
  }
  if (d > 28) {
    for (;;) {
      const int n = impl::days_per_month(ey, mon);
      if (d <= n) break;
      d -= n;
      if (++mon > 12) {
        ++ey;
        mon = 1;
      }
    }
  }
  fields f;
  f.y = impl::wrap_add(y, ey - y400);
  f.m = static_cast<std::int8_t>(mon);
  f.d = static_cast<std::int8_t>(d);
  f.hh = static_cast<std::int8_t>(hh);
  f.mm = static_cast<std::int8_t>(mm);
  f.ss = static_cast<std::int8_t>(ss);
  return f;
}

// Normalises any six 64-bit fields into a civil second.
constexpr fields normalize_second(year_t y, diff_t m, diff_t d, diff_t hh, diff_t mm, diff_t ss) {
  if (0 <= ss && ss < 60 && 0 <= mm && mm < 60 && 0 <= hh && hh < 24 && 1 <= d && d <= 28 &&
      1 <= m && m <= 12) {
    fields f;
    f.y = y;
    f.m = static_cast<std::int8_t>(m);
    f.d = static_cast<std::int8_t>(d);
    f.hh = static_cast<std::int8_t>(hh);
    f.mm = static_cast<std::int8_t>(mm);
    f.ss = static_cast<std::int8_t>(ss);
    return f;
  }
  // Carry c into the field v of base b: quotients and remainders are summed
  // apart, so that no sum overflows.
  diff_t c = 0;
  if (ss < 0 || ss >= 60) {
    c = impl::floor_div(ss, 60);
    ss = impl::floor_mod(ss, 60);
  }
  if (c != 0 || mm < 0 || mm >= 60) {
    const diff_t r = mm % 60 + c % 60;
    c = mm / 60 + c / 60 + impl::floor_div(r, 60);
    mm = impl::floor_mod(r, 60);
  } else {
    c = 0;
  }
  diff_t cd = 0;
  if (c != 0 || hh < 0 || hh >= 24) {
    const diff_t r = hh % 24 + c % 24;
    cd = hh / 24 + c / 24 + impl::floor_div(r, 24);
    hh = impl::floor_mod(r, 24);
  }
  if (m != 12) {
    y = impl::wrap_add(y, m / 12);
    m %= 12;
    if (m <= 0) {
      m += 12;
      y = impl::wrap_add(y, -1);
    }
  }
  return normalize_day(y, m, d, cd, hh, mm, ss);
}

// Days a - b (saturated).
constexpr diff_t day_difference(year_t ay, int am, int ad, year_t by, int bm, int bd) {
  const year_t ra = ay % 400;
  const year_t rb = by % 400;
  diff_t c4 = 0;
  if (__builtin_sub_overflow(ay - ra, by - rb, &c4)) return impl::sat(ay < by);
  diff_t delta = impl::ordinal(ra, am, ad) - impl::ordinal(rb, bm, bd);
  if (c4 > 0 && delta < 0) {
    delta += 2 * 146097;
    c4 -= 800;
  } else if (c4 < 0 && delta > 0) {
    delta -= 2 * 146097;
    c4 += 800;
  }
  diff_t days = 0;
  if (__builtin_mul_overflow(c4 / 400, diff_t{146097}, &days) ||
      __builtin_add_overflow(days, delta, &days))
    return impl::sat(c4 < 0);
  return days;
}

// a - b in seconds (saturated when the result does not fit 64 bits).
constexpr diff_t second_difference(const fields& a, const fields& b) {
  diff_t v = day_difference(a.y, a.m, a.d, b.y, b.m, b.d);
  v = impl::fold(v, 24, a.hh - b.hh);
  v = impl::fold(v, 60, a.mm - b.mm);
  v = impl::fold(v, 60, a.ss - b.ss);
  return v;
}

template <typename T>
class civil_time;

using civil_second = civil_time<second_tag>;
using civil_day = civil_time<day_tag>;

template <typename T>
class civil_time {
 public:
  // Fields beyond their ranges are normalised; a civil day ignores the time.
  explicit constexpr civil_time(year_t y, diff_t m = 1, diff_t d = 1, diff_t hh = 0,
                                diff_t mm = 0, diff_t ss = 0)
      : f_(make(y, m, d, hh, mm, ss)) {}
  constexpr civil_time() = default;
  // From already normalised fields (as the normalize_* functions give them).
  constexpr civil_time(const fields& f) : f_(trim(f)) {}  // NOLINT: implicit
  // A civil day widens to a civil second; a civil second narrows explicitly.
  template <typename U>
  explicit(!std::is_same_v<T, second_tag>) constexpr civil_time(const civil_time<U>& o)
      : f_(trim(o.raw())) {}

  constexpr year_t year() const { return f_.y; }
  constexpr int month() const { return f_.m; }
  constexpr int day() const { return f_.d; }
  constexpr int hour() const { return f_.hh; }
  constexpr int minute() const { return f_.mm; }
  constexpr int second() const { return f_.ss; }
  constexpr const fields& raw() const { return f_; }

  static constexpr civil_time min() {
    return civil_time(fields{std::numeric_limits<year_t>::min(), 1, 1, 0, 0, 0});
  }
  static constexpr civil_time max() {
    return civil_time(fields{std::numeric_limits<year_t>::max(), 12, 31, 23, 59, 59});
  }

  // Adds n units (seconds for a civil second, days for a civil day).
  constexpr civil_time& operator+=(diff_t n) {
    if constexpr (std::is_same_v<T, day_tag>) {
      f_ = normalize_day(f_.y, f_.m, f_.d, n, 0, 0, 0);
    } else {
      f_ = normalize_second(f_.y, f_.m, f_.d, f_.hh, f_.mm + n / 60, f_.ss + n % 60);
    }
    return *this;
  }
  constexpr civil_time& operator-=(diff_t n) {
    if constexpr (std::is_same_v<T, day_tag>) {
      if (n == std::numeric_limits<diff_t>::min())
        f_ = normalize_day(f_.y, f_.m, f_.d + 1, std::numeric_limits<diff_t>::max(), 0, 0, 0);
      else
        f_ = normalize_day(f_.y, f_.m, f_.d, -n, 0, 0, 0);
    } else {
      f_ = normalize_second(f_.y, f_.m, f_.d, f_.hh, f_.mm - n / 60, f_.ss - n % 60);
    }
    return *this;
  }
  constexpr civil_time& operator++() { return *this += 1; }
  constexpr civil_time operator++(int) {
    civil_time r = *this;
    *this += 1;
    return r;
  }
  constexpr civil_time& operator--() { return *this -= 1; }
  constexpr civil_time operator--(int) {
    civil_time r = *this;
    *this -= 1;
    return r;
  }
  friend constexpr civil_time operator+(civil_time a, diff_t n) { return a += n; }
  friend constexpr civil_time operator+(diff_t n, civil_time a) { return a += n; }
  friend constexpr civil_time operator-(civil_time a, diff_t n) { return a -= n; }
  // Difference in units (seconds or days), saturated.
  friend constexpr diff_t operator-(const civil_time& a, const civil_time& b) {
    if constexpr (std::is_same_v<T, day_tag>)
      return day_difference(a.f_.y, a.f_.m, a.f_.d, b.f_.y, b.f_.m, b.f_.d);
    else
      return second_difference(a.f_, b.f_);
  }

  friend constexpr bool operator==(const civil_time& a, const civil_time& b) {
    return a.f_.y == b.f_.y && a.f_.m == b.f_.m && a.f_.d == b.f_.d && a.f_.hh == b.f_.hh &&
           a.f_.mm == b.f_.mm && a.f_.ss == b.f_.ss;
  }
  friend constexpr std::strong_ordering operator<=>(const civil_time& a, const civil_time& b) {
    if (auto c = a.f_.y <=> b.f_.y; c != 0) return c;
    if (auto c = a.f_.m <=> b.f_.m; c != 0) return c;
    if (auto c = a.f_.d <=> b.f_.d; c != 0) return c;
    if (auto c = a.f_.hh <=> b.f_.hh; c != 0) return c;
    if (auto c = a.f_.mm <=> b.f_.mm; c != 0) return c;
    return a.f_.ss <=> b.f_.ss;
  }

 private:
  static constexpr fields trim(fields f) {
    if constexpr (std::is_same_v<T, day_tag>) f.hh = f.mm = f.ss = 0;
    return f;
  }
  static constexpr fields make(year_t y, diff_t m, diff_t d, diff_t hh, diff_t mm, diff_t ss) {
    if constexpr (std::is_same_v<T, day_tag>)
      return normalize_second(y, m, d, 0, 0, 0);
    else
      return normalize_second(y, m, d, hh, mm, ss);
  }

  fields f_;
};

enum class weekday { monday, tuesday, wednesday, thursday, friday, saturday, sunday };

constexpr weekday get_weekday(const civil_day& cd) {
  // 0000-03-01 was a Wednesday; 146097 days are whole weeks.
  const diff_t o = impl::ordinal(cd.year() % 400, cd.month(), cd.day());
  return static_cast<weekday>(impl::floor_mod(o + 2, 7));
}

// Day of the year, 1..366.
constexpr int get_yearday(const civil_day& cd) {
  const year_t y = cd.year() % 400;
  return static_cast<int>(impl::ordinal(y, cd.month(), cd.day()) - impl::ordinal(y, 1, 1) + 1);
}

constexpr bool is_leap_year(year_t y) { return impl::is_leap_year(y); }

}  // namespace detail

using civil_second = detail::civil_second;
using civil_day = detail::civil_day;
using detail::weekday;
using detail::get_weekday;
using detail::get_yearday;

}  // namespace cctz

#endif  // KIV_TIMEZONE_CIVIL_TIME_H_
