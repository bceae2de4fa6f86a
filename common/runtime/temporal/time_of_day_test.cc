/*
 * Checks the two time-of-day classes against Python's datetime and against fixed values.
 * Python-backed tests send one text line per case and read the rows back by index, so the loops
 * that build the cases and those that use the rows must run in the same order. Text is checked
 * through the classes, the record-level parse and print functions and the validators, which have
 * to agree. The rest covers wrapping at midnight and the carrying of nanoseconds.
 */
#include "common/runtime/temporal/time_of_day.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/runtime/temporal/temporal_test_util.h"
#include "common/runtime/temporal/temporal_text.h"
#include "common/runtime/temporal/validators.h"

namespace kiv {
namespace {

using testing::PythonRows;

TEST(Time, TextMatchesPython) {
  const std::vector<unsigned> seconds = {0, 1, 59, 60, 3599, 3600, 43199, 43200, 45296, 86399};
  const std::vector<unsigned> nanos = {0, 1, 500000000, 120000000, 999999999, 123456789};
  // Order matters: pattern p must be the p-th entry of the tuple in the script, because its output
  // is compared with rows[i][p]. The last pattern drops the seconds, so its text cannot give the
  // value back and the parse check below stops at p < 4.
  const char* patterns[] = {"%H:%M:%S", "%I:%M:%S %p", "%H%M%S", "%T", "%H:%M"};
  std::vector<std::string> cases;
  for (unsigned s : seconds)
    for (unsigned n : nanos) cases.push_back(std::to_string(s) + "\t" + std::to_string(n));
  // The sixth column is the default time_ns form, with trailing zeros of the fraction removed:
  // 120000000 ns gives .12 and 0 ns gives no point at all.
  const auto rows = PythonRows(R"(
import datetime
for l in lines:
    s, n = map(int, l.split('\t'))
    v = datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=s)
    frac = ('.' + ('%09d' % n).rstrip('0')) if n else ''
    out = [v.strftime(p) for p in ('%H:%M:%S', '%I:%M:%S %p', '%H%M%S', '%T', '%H:%M')]
    print(*out, v.strftime('%H:%M:%S') + frac, sep='\t')
)", cases);
  ASSERT_EQ(rows.size(), cases.size());
  size_t i = 0;
  for (unsigned s : seconds)
    for (unsigned n : nanos) {
      SCOPED_TRACE(cases[i]);
      const time t = time::from_unsigned_seconds(s);
      for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(t.to_string(patterns[p]), rows[i][p]);
        EXPECT_EQ(internal::PrintTime(Time{s}, patterns[p]), rows[i][p]);
        if (p < 4) {
          EXPECT_EQ(time(rows[i][p], patterns[p]), t) << patterns[p];
        }
      }
      const time_ns tn = time_ns::from_unsigned_seconds(s, n);
      EXPECT_EQ(tn.to_string(), rows[i][5]);
      EXPECT_EQ(time_ns(rows[i][5]), tn);
      TimeNano record;
      ASSERT_TRUE(__detail::ParseTimeNs(rows[i][5], nullptr, record));
      EXPECT_EQ(record.seconds, s);
      EXPECT_EQ(record.nanoseconds, n);
      ++i;
    }
}

TEST(Time, ParseIsStrictAndValidatorAgrees) {
  // Failure needs a value of its own, since 0 is a real result: 23:59:60 parses and lands on
  // 00:00:00. With an offset the text is moved to UTC and the date dropped, so 01:30 +0200 becomes
  // 23:30 of the day before, 23 * 3600 + 30 * 60 = 84600.
  struct Case {
    const char* text;
    const char* pattern;  // null: default
    long seconds;         // -1: does not parse
  } cases[] = {
      {"12:34:56", nullptr, 45296},
      {" 12:34:56  ", nullptr, 45296},
      {"12:34:56x", nullptr, -1},
      {"24:00:00", nullptr, -1},
      {"12:60:00", nullptr, -1},
      {"12:34", nullptr, -1},
      {"", nullptr, -1},
      {"23:59:60", nullptr, 0},  // a leap second is the next second
      {"12:34:56.75", nullptr, -1},
      {"07:05 PM", "%I:%M %p", 68700},
      {"2024-01-01 01:30:00 +0200", "%Y-%m-%d %H:%M:%S %z", 84600},
      {"2024-02-30 01:30:00", "%Y-%m-%d %H:%M:%S", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const time t(c.text, c.pattern);
    EXPECT_EQ(t.to_seconds(), c.seconds < 0 ? 0 : c.seconds);
    EXPECT_EQ(is_valid_time(c.text, c.pattern), c.seconds >= 0);
    // 777 marks the record, to show that a failed parse leaves it as it was, while the class falls
    // back to 00:00:00.
    Time record{777};
    EXPECT_EQ(__detail::ParseTime(c.text, c.pattern, record), c.seconds >= 0);
    EXPECT_EQ(record.seconds, c.seconds < 0 ? 777u : static_cast<unsigned>(c.seconds));
  }
  // The validators accept a null text, whereas the constructor throws on it, as the last line of
  // this test expects.
  EXPECT_TRUE(is_valid_time(static_cast<const char*>(nullptr)));
  EXPECT_TRUE(is_valid_time_ns("12:34:56"));
  EXPECT_TRUE(is_valid_time_ns(std::string("12:34:56.123456789123")));
  EXPECT_FALSE(is_valid_time_ns("12:34:56."));
  EXPECT_EQ(time_ns("12:34:56.5").nanosecond(), 500000000u);
  EXPECT_EQ(time_ns("12:34:56.5").to_string(), "12:34:56.5");
  EXPECT_EQ(time_ns("12:34:56").to_string(), "12:34:56");
  EXPECT_EQ(time_ns("12:34:56.000000001").to_string("%H:%M:%E3S"), "12:34:56.000");
  EXPECT_THROW(time(static_cast<const char*>(nullptr)), std::logic_error);
}

TEST(Time, WrapsWithinTheDay) {
  // Python's % takes the sign of the divisor, so -1 gives 86399 and -21600 gives 64800, which is
  // 18:00:00; C++ % would leave both negative.
  const std::vector<long> totals = {0, 1, -1, 86399, 86400, -86400, -86401, 90000, -21600,
                                    123456789, -987654321, LONG_MAX, LONG_MIN};
  std::vector<std::string> cases;
  for (long s : totals) cases.push_back(std::to_string(s));
  const auto rows = PythonRows(R"(
for l in lines:
    s = int(l) % 86400
    print('%02d:%02d:%02d' % (s // 3600, s % 3600 // 60, s % 60))
)", cases);
  ASSERT_EQ(rows.size(), cases.size());
  for (size_t i = 0; i < totals.size(); ++i) {
    SCOPED_TRACE(cases[i]);
    EXPECT_EQ(time::from_seconds(totals[i]).to_string(), rows[i][0]);
    EXPECT_EQ((time() + totals[i]).to_string(), rows[i][0]);
    EXPECT_EQ(time(0, 0, totals[i]).to_string(), rows[i][0]);
  }
  EXPECT_EQ(time(23, 59, 59) + 1, time(0, 0, 0));
  EXPECT_EQ(time(0, 0, 0) - 1, time(23, 59, 59));
  EXPECT_EQ(time(25, 0, 0), time(1, 0, 0));
  EXPECT_EQ(time(-1, 0, 0), time(23, 0, 0));
  EXPECT_EQ(time(5, 0, 0).add_hour(-6), time(23, 0, 0));
  time t(23, 59, 59);
  EXPECT_EQ(t++, time(23, 59, 59));
  EXPECT_EQ(t, time(0, 0, 0));
  EXPECT_EQ(--t, time(23, 59, 59));
  EXPECT_LT(time(0, 0, 1), time(0, 0, 2));
  // Huge arguments wrap without overflow.
  time(LONG_MAX, LONG_MAX, LONG_MAX);
  time(LONG_MIN, LONG_MIN, LONG_MIN);
  time(1, 2, 3).add_hour(LONG_MIN).add_minute(LONG_MAX).add_second(LONG_MIN);
  // -LONG_MIN does not fit in a long, so the subtraction cannot be done by negating the argument.
  time(1, 2, 3) -= LONG_MIN;
}

TEST(TimeNs, NanosecondsNormalise) {
  EXPECT_EQ(time_ns(time(0, 0, 0), -1).to_string("%H:%M:%E9S"), "23:59:59.999999999");
  EXPECT_EQ(time_ns::from_nanoseconds(-1), time_ns(23, 59, 59, 999999999));
  EXPECT_EQ(time_ns(23, 59, 59, 999999999).add_nanosecond(1), time_ns(0, 0, 0, 0));
  EXPECT_EQ(time_ns(0, 0, 0, 0).add_millisecond(-1), time_ns(23, 59, 59, 999000000));
  EXPECT_EQ(time_ns(0, 0, 0, 0).add_microsecond(1500001), time_ns(0, 0, 1, 500001000));
  // The old 5 ns are replaced, not added to: 2500000000 is 2 s and 500000000 ns.
  EXPECT_EQ(time_ns(1, 0, 0, 5).normalize(2500000000), time_ns(1, 0, 2, 500000000));
  EXPECT_EQ(time_ns::from_seconds(-1, 1000000000), time_ns(0, 0, 0, 0));
  // One second is carried out of 1999999999 ns, and 86399 + 1 wraps to midnight.
  EXPECT_EQ(time_ns::from_unsigned_seconds(86399, 1999999999), time_ns(0, 0, 0, 999999999));
  time_ns t(12, 0, 0, 7);
  t += 3600;
  EXPECT_EQ(t, time_ns(13, 0, 0, 7));
  EXPECT_EQ(t.to_nanoseconds(), 46800000000007ul);
  EXPECT_LT(time_ns(1, 0, 0, 1), time_ns(1, 0, 0, 2));
  EXPECT_LT(time_ns(1, 0, 0, 999999999), time_ns(1, 0, 1, 0));
  time_ns(0, 0, 0, 0).add_nanosecond(LONG_MIN).add_millisecond(LONG_MAX).add_microsecond(LONG_MIN);
  time_ns(LONG_MAX, LONG_MAX, LONG_MAX, LONG_MAX);
}

}  // namespace
}  // namespace kiv
