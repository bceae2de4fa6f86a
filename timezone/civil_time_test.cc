/*
 * Checks civil-time arithmetic in three ways: tables of edge cases written by hand, random cases
 * whose answers come from a Python run, and fields at or near the 64-bit limits. Raw fields, often
 * out of range, go through normalize_second and are compared with a civil_second built from fields
 * already in range. Sums, differences, weekdays and year days are then checked on such values. The
 * tests share nothing but the two limit constants, so they can run in any order.
 */
#include "timezone/civil_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>

#include "timezone/test_util.h"

namespace {

using cctz::civil_day;
using cctz::civil_second;
using cctz::detail::normalize_second;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(CivilTime, NormalisesCalendarEdges) {
  // The raw fields may lie outside their ranges, while want is written with fields in range. Month
  // 0 of 2021 is December 2020, month -11 is January 2020 and month -12 is December 2019. 1900 has
  // no 29 February but 2000 has, since a century year must be divisible by 400. In 24:60:60 the
  // carries add up from the right: 60 s make a minute, 61 minutes make 1 h 1 min, and 25 h give
  // 01:01:00 on the next day.
  struct Case {
    std::int64_t y, m, d, hh, mm, ss;
    civil_second want;
  } cases[] = {
      {2021, 2, 29, 0, 0, 0, civil_second(2021, 3, 1)},
      {2020, 2, 29, 0, 0, 0, civil_second(2020, 2, 29)},
      {1900, 2, 29, 0, 0, 0, civil_second(1900, 3, 1)},
      {2000, 2, 29, 0, 0, 0, civil_second(2000, 2, 29)},
      {2021, 3, 0, 0, 0, 0, civil_second(2021, 2, 28)},
      {2020, 3, 0, 0, 0, 0, civil_second(2020, 2, 29)},
      {2021, 0, 1, 0, 0, 0, civil_second(2020, 12, 1)},
      {2021, 13, 1, 0, 0, 0, civil_second(2022, 1, 1)},
      {2021, -11, 1, 0, 0, 0, civil_second(2020, 1, 1)},
      {2021, -12, 1, 0, 0, 0, civil_second(2019, 12, 1)},
      {1970, 1, 1, 0, 0, -1, civil_second(1969, 12, 31, 23, 59, 59)},
      {1970, 1, 1, 24, 60, 60, civil_second(1970, 1, 2, 1, 1, 0)},
      {0, 1, 1, 0, 0, -1, civil_second(-1, 12, 31, 23, 59, 59)},
  };
  for (const Case& c : cases) {
    const civil_second got = normalize_second(c.y, c.m, c.d, c.hh, c.mm, c.ss);
    EXPECT_EQ(got, c.want) << c.y << "-" << c.m << "-" << c.d << " " << c.hh << ":" << c.mm
                           << ":" << c.ss;
    // Always in range afterwards.
    EXPECT_TRUE(got.month() >= 1 && got.month() <= 12 && got.day() >= 1 && got.day() <= 31);
  }
  // The civil_day constructor has to normalise by itself too, and building one from a civil_second
  // drops the time of day.
  EXPECT_EQ(civil_day(2021, 2, 29), civil_day(2021, 3, 1));
  EXPECT_EQ(civil_day(civil_second(2021, 2, 3, 4, 5, 6)), civil_day(2021, 2, 3));
}

// Normalisation, difference, weekday and day of year against python3's datetime.
TEST(CivilTime, MatchesPythonDatetime) {
  int status = 0;
  // The fixed seed gives the same cases on every run. datetime rejects a month or day out of
  // range, so the script folds the month into the year with floor division, starts from day 1 and
  // adds the rest as a timedelta. Years from 200 to 9700 leave enough room for the sum to stay
  // within datetime's years 1 to 9999.
  const std::string out = kivtz_test::PythonOutput(R"(
import random, datetime
r = random.Random(4711)
E = datetime.datetime(1970, 1, 1)
for i in range(3000):
    y = r.randint(200, 9700); m = r.randint(-60, 60); d = r.randint(-3000, 3000)
    hh = r.choice([r.randint(0, 23), r.randint(-5000, 5000)])
    mm = r.choice([r.randint(0, 59), r.randint(-300000, 300000)])
    ss = r.choice([r.randint(0, 59), r.randint(-20000000, 20000000)])
    yy = y + (m - 1) // 12; mo = (m - 1) % 12 + 1
    t = datetime.datetime(yy, mo, 1) + datetime.timedelta(days=d - 1, hours=hh, minutes=mm, seconds=ss)
    b = datetime.datetime(r.randint(1, 9999), r.randint(1, 12), r.randint(1, 28), r.randint(0, 23), r.randint(0, 59), r.randint(0, 59))
    diff = int((t - b).total_seconds())
    print(y, m, d, hh, mm, ss, t.year, t.month, t.day, t.hour, t.minute, t.second,
          b.year, b.month, b.day, b.hour, b.minute, b.second, diff, t.weekday(), t.timetuple().tm_yday)
)",
                                                   &status);
  ASSERT_EQ(status, 0);
  std::istringstream in(out);
  int n = 0;
  // One line holds 21 numbers: six raw fields, six normalised ones, six of a second time b, then
  // the difference in seconds, the weekday and the day of the year.
  std::int64_t v[21];
  while (true) {
    for (auto& x : v) in >> x;
    // Extraction fails once the output is used up. Text that is not a number would end the loop
    // here as well, which the count after the loop reveals.
    if (!in) break;
    ++n;
    const civil_second got = normalize_second(v[0], v[1], v[2], v[3], v[4], v[5]);
    const civil_second want(v[6], v[7], v[8], v[9], v[10], v[11]);
    ASSERT_EQ(got, want) << "case " << n;
    const civil_second b(v[12], v[13], v[14], v[15], v[16], v[17]);
    ASSERT_EQ(got - b, v[18]) << "case " << n;
    ASSERT_EQ(b + v[18], got) << "case " << n;
    // Python counts weekdays from Monday as 0, so this match also pins down the numeric values of
    // cctz::weekday.
    ASSERT_EQ(static_cast<int>(cctz::get_weekday(civil_day(got))), v[19]) << "case " << n;
    ASSERT_EQ(cctz::get_yearday(civil_day(got)), v[20]) << "case " << n;
    // Both times are cut back to midnight first, so the division by 86400 leaves no remainder.
    ASSERT_EQ(civil_day(got) - civil_day(b), (civil_second(civil_day(got)) - civil_second(civil_day(b))) / 86400);
  }
  EXPECT_EQ(n, 3000);
}

TEST(CivilTime, FourHundredYearCycles) {
  const civil_second a(2021, 7, 8, 9, 10, 11);
  // 400 Gregorian years have 400 * 365 + 97 = 146097 days, so the same date and time must come
  // back.
  EXPECT_EQ(a + 146097LL * 86400, civil_second(2421, 7, 8, 9, 10, 11));
  EXPECT_EQ(a - 146097LL * 86400, civil_second(1621, 7, 8, 9, 10, 11));
  const civil_second top(kMax, 12, 31, 23, 59, 59);
  const civil_second lower(kMax - 400, 12, 31, 23, 59, 59);
  EXPECT_EQ(top, civil_second::max());
  // Both times lie far beyond what 64-bit seconds from 1970 can count, yet they differ by just
  // 146097 * 86400 s. A subtraction that went through such a count would overflow.
  EXPECT_EQ(top - lower, 12622780800);
  EXPECT_EQ(lower - top, -12622780800);
  const civil_second bottom(kMin, 1, 1, 0, 0, 0);
  EXPECT_EQ(bottom, civil_second::min());
  EXPECT_EQ(civil_second(kMin + 400, 1, 1) - bottom, 12622780800);
  // Weekdays and year days far from the epoch follow the 400-year cycle.
  EXPECT_EQ(cctz::get_weekday(civil_day(kMax - 206, 1, 1)), cctz::get_weekday(civil_day(2001, 1, 1)));
  // Year kMin leaves 192 modulo 400 and is a leap year like 2000, so both sides are 366.
  EXPECT_EQ(cctz::get_yearday(civil_day(kMin, 12, 31)), cctz::get_yearday(civil_day(2000, 12, 31)));
}

// Every field at a 64-bit extreme: no overflow, and the result agrees with
// step-wise arithmetic (the sanitizer build checks for undefined behaviour).
TEST(CivilTime, ExtremeFieldsDoNotOverflow) {
  const civil_second base(2000, 1, 1);
  for (std::int64_t v : {kMax, kMin, kMax - 1, kMin + 1}) {
    EXPECT_EQ(normalize_second(2000, 1, 1, 0, 0, v), base + v) << v;
    EXPECT_EQ((base + v) - base, v) << v;
    // Minutes alone must equal the same amount split into hours and minutes. Division truncates
    // toward zero, so for a negative v neither part is positive and the two still add up to v.
    EXPECT_EQ(civil_second(normalize_second(2000, 1, 1, 0, v, 0)),
              civil_second(normalize_second(2000, 1, 1, v / 60, v % 60, 0)))
        << v;
    const civil_second h = normalize_second(2000, 1, 1, v, 0, 0);
    // The expected day count is the floor of v / 24. As division truncates toward zero, a negative
    // remainder takes off one more day: -25 hours would give -1 - 1 = -2.
    EXPECT_EQ(civil_day(h) - civil_day(base), v / 24 - ((v % 24) < 0 ? 1 : 0)) << v;
    const civil_second d = normalize_second(2000, 1, v, 0, 0, 0);
    // Day v lies v - 1 days after day 1, and for kMin that expected value would itself overflow.
    if (v != kMin) {
      EXPECT_EQ(civil_day(d) - civil_day(base), v - 1) << v;
    }
    const civil_second m = normalize_second(2000, v, 1, 0, 0, 0);
    EXPECT_TRUE(m.month() >= 1 && m.month() <= 12);
    const civil_second all = normalize_second(v, v, v, v, v, v);
    EXPECT_TRUE(all.month() >= 1 && all.month() <= 12 && all.day() >= 1 && all.hour() < 24);
    civil_day day(2000, 1, 1);
    day += v;
    // The negation of kMin does not fit in 64 bits, so subtracting cannot simply add the negated
    // count.
    day -= v;
    EXPECT_EQ(day, civil_day(2000, 1, 1)) << v;
  }
  // Differences beyond 64 bits saturate.
  EXPECT_EQ(civil_second::max() - civil_second::min(), kMax);
  EXPECT_EQ(civil_second::min() - civil_second::max(), kMin);
  EXPECT_EQ(civil_day::max() - civil_day::min(), kMax);
  // Stepping past the last second wraps the year instead of failing.
  civil_second last = civil_second::max();
  ++last;
  EXPECT_EQ(last, civil_second::min());
}

TEST(CivilTime, DefaultsAndOrdering) {
  EXPECT_EQ(civil_second(), civil_second(1970, 1, 1, 0, 0, 0));
  EXPECT_EQ(civil_day(), civil_day(1970, 1, 1));
  // Year 0 exists and directly follows year -1.
  EXPECT_LT(civil_second(-1, 12, 31, 23, 59, 59), civil_second(0, 1, 1));
  EXPECT_LT(civil_second(2020, 5, 1, 10, 0, 0), civil_second(2020, 5, 1, 10, 0, 1));
  EXPECT_EQ(cctz::get_weekday(civil_day(1970, 1, 1)), cctz::weekday::thursday);
  EXPECT_EQ(cctz::get_weekday(civil_day(0, 3, 1)), cctz::weekday::wednesday);
  EXPECT_EQ(cctz::get_yearday(civil_day(2020, 12, 31)), 366);
  // 31 + 29 + 1 = 61.
  EXPECT_EQ(cctz::get_yearday(civil_day(-4, 3, 1)), 61);  // year -4 is a leap year
}

}  // namespace
