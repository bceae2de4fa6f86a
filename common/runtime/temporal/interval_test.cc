/*
 * Checks the duration types against three references: text computed by a Python script, a table of
 * hand-written texts, and arithmetic with known results. The value types, the record parsers and
 * the validators are run on the same inputs, so a disagreement between them fails a test. Printed
 * text is also read back wherever the parser's range allows.
 */
#include "common/runtime/temporal/interval.h"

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

TEST(Interval, TextOfSecondsMatchesPython) {
  // The values cover zero, both signs, durations past 24 hours and the limits of a signed 32-bit
  // count.
  const std::vector<long> seconds = {0,     1,       -1,      59,         -1800,      -5400,
                                     90000, 3600000, -86399,  2147483647, -2147483647, -2147483648L,
                                     7322,  -7322,   359999};
  const std::vector<long> nanos = {0, 1, 500000000, 999999999};
  // Each case is one tab-separated line. The loop order here must match the checking loop below,
  // which pairs cases and rows by index.
  std::vector<std::string> cases;
  for (long s : seconds)
    for (long n : nanos) cases.push_back(std::to_string(s) + "\t" + std::to_string(n));
  // The script prints two columns per case: the whole-second text and the text with nanoseconds.
  // It works on the absolute total and adds the sign separately, because Python's floor division
  // would round negative values away from zero.
  const auto rows = PythonRows(R"(
def hms(m): return '%d:%02d:%02d' % (m // 3600, m % 3600 // 60, m % 60)
for l in lines:
    s, n = map(int, l.split('\t'))
    total = s * 10**9 + (n if s >= 0 else -n)  # the nanoseconds take the sign
    sign = '-' if total < 0 else ''
    m, f = divmod(abs(total), 10**9)
    print(('-' if s < 0 else '') + hms(abs(s)), sign + hms(m) + '.%09d' % f, sep='\t')
)", cases);
  // An assertion rather than an expectation, since the loop below indexes rows and must not run
  // when the counts differ.
  ASSERT_EQ(rows.size(), cases.size());
  size_t i = 0;
  for (long s : seconds)
    for (long n : nanos) {
      SCOPED_TRACE(cases[i]);
      const interval v = interval::from_seconds(s);
      EXPECT_EQ(v.to_string(), rows[i][0]);
      // The narrowing cast loses nothing, as all the listed seconds fit in 32 bits.
      EXPECT_EQ(internal::PrintInterval(Interval{static_cast<std::int32_t>(s)}), rows[i][0]);
      // The nanoseconds get the sign of s, as in the script; otherwise -1 second and 1 nanosecond
      // would move toward zero and print differently.
      const interval_ns vn = interval_ns::from_seconds(s, s < 0 ? -n : n);
      EXPECT_EQ(vn.to_string(), rows[i][1]);
      // The limit is 2147482799 seconds, or 596522:59:59. The values at the 32-bit limits lie
      // above it (2147483647 prints as 596523:14:07), so they are checked for printing only.
      if (std::labs(s) <= 596522L * 3600 + 3599) {  // the parser's hours range
        EXPECT_EQ(interval(rows[i][0]), v);
        EXPECT_EQ(interval_ns(rows[i][1]), vn);
        EXPECT_TRUE(is_valid_interval(rows[i][0]));
        EXPECT_TRUE(is_valid_interval_ns(&rows[i][1]));
      }
      ++i;
    }
}

TEST(Interval, ParseAndValidatorAgree) {
  // withFraction chooses the nanosecond parser or the plain one. Fraction digits are read as a
  // count of nanoseconds, not as a decimal fraction, so ".5" means 5 nanoseconds.
  struct Case {
    const char* text;
    bool withFraction;
    long seconds;  // meaningful when valid
    long nanoseconds;
    bool valid;
  } cases[] = {
      {"100:00:00", false, 360000, 0, true},
      {"-0:00:01", false, -1, 0, true},
      {"-0:30:00", false, -1800, 0, true},
      {"596522:59:59", false, 2147482799, 0, true},
      {"-596522:59:59", false, -2147482799, 0, true},
      {"596523:00:00", false, 0, 0, false},
      {"4294967297:00:00", false, 0, 0, false},  // must not wrap into 1 hour
      {"1:60:00", false, 0, 0, false},
      {"1:00:60", false, 0, 0, false},
      {"1:2:3", false, 3723, 0, true},
      {"+5:00:00", false, 18000, 0, true},
      {" 1:00:00xyz", false, 3600, 0, true},
      {"1:00", false, 0, 0, false},
      {"", false, 0, 0, false},
      {"1:00:00", true, 0, 0, false},
      {"1:00:00.000000001", true, 3600, 1, true},
      {"-0:00:00.500000000", true, 0, -500000000, true},
      {"0:00:01.5", true, 1, 5, true},
      {"0:00:01.-5", true, 0, 0, false},
      {"0:00:01.1000000000", true, 1, 100000000, true},  // nine characters read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.withFraction) {
      EXPECT_EQ(is_valid_interval_ns(c.text), c.valid);
      // The values 11 and 22 are markers: a failed parse must leave the record as it was, while
      // the value type built from the same text becomes zero.
      IntervalNano record{11, 22};
      EXPECT_EQ(__detail::ParseIntervalNs(c.text, nullptr, record), c.valid);
      const interval_ns v(c.text);
      if (c.valid) {
        EXPECT_EQ(record.seconds, c.seconds);
        EXPECT_EQ(record.nanoseconds, c.nanoseconds);
        EXPECT_EQ(v.to_nanoseconds(), static_cast<__int128>(c.seconds) * 1000000000 + c.nanoseconds);
      } else {
        EXPECT_EQ(record.seconds, 11);
        EXPECT_EQ(record.nanoseconds, 22);
        EXPECT_EQ(v, interval_ns());
      }
    } else {
      EXPECT_EQ(is_valid_interval(c.text), c.valid);
      EXPECT_EQ(interval(c.text).to_seconds(), c.valid ? c.seconds : 0);
      // Same marker check as above, for the record of whole seconds.
      Interval record{11};
      EXPECT_EQ(internal::ParseInterval(c.text, record), c.valid);
      EXPECT_EQ(record.seconds, c.valid ? c.seconds : 11);
    }
  }
  // A null pointer stands for an absent value and counts as valid.
  EXPECT_TRUE(is_valid_interval(static_cast<const std::string*>(nullptr)));
  // The seconds part is zero here, so the sign has to come through the nanoseconds.
  EXPECT_EQ(interval_ns("-0:00:00.500000000").to_string(), "-0:00:00.500000000");
}

TEST(Interval, ValuesAndArithmetic) {
  const interval v = interval::from_seconds(90000);
  // 90000 / 3600 = 25: hours run past a day instead of wrapping.
  EXPECT_EQ(v.hours(), 25u);
  EXPECT_EQ(v.sign(), 1);
  EXPECT_EQ(interval::from_seconds(0).sign(), 1);
  EXPECT_EQ(interval::from_seconds(-1800).sign(), -1);
  EXPECT_LT(interval(0, 0, 1), interval(0, 0, 2));
  EXPECT_LT(interval::from_seconds(-1), interval::from_seconds(0));
  // Parts of mixed sign are summed: 3600 - 1800 = 1800.
  EXPECT_EQ(interval(1, -30, 0).to_seconds(), 1800);
  EXPECT_EQ(interval(0, 0, 1) - 2, interval::from_seconds(-1));
  interval i;
  // Postfix decrement returns the old zero and leaves i at -1 second.
  EXPECT_EQ(i--, interval());
  EXPECT_EQ(i.to_string(), "-0:00:01");
  EXPECT_EQ(interval(1, 0, 0).add_minute(-90).to_string(), "-0:30:00");
  // 3600 - 7200 + 1 = -3599, which is 59:59 with a minus sign.
  EXPECT_EQ(interval(1, 0, 0).add_hour(-2).add_second(1).to_string(), "-0:59:59");

  const interval_ns m = interval_ns::from_nanoseconds(-1500000000);
  EXPECT_EQ(m.to_interval(), interval::from_seconds(-1));
  EXPECT_EQ(m.nanosecond(), -500000000);
  EXPECT_EQ(m.to_string(), "-0:00:01.500000000");
  const interval_ns half = interval_ns::from_nanoseconds(-500000000);
  // Taking only the interval of minus half a second drops both fraction and sign.
  EXPECT_EQ(half.to_interval(), interval());
  EXPECT_EQ(half.to_string(), "-0:00:00.500000000");
  EXPECT_EQ(interval_ns(0, 0, 1, 0).add_millisecond(-1500).to_string(), "-0:00:00.500000000");
  EXPECT_EQ(interval_ns(interval(0, 0, 1), -1).to_string(), "0:00:00.999999999");
  // The plain + counts seconds, so 61 gives 0:01:01; one microsecond then adds 1000 nanoseconds.
  EXPECT_EQ((interval_ns() + 61).add_microsecond(1).to_string(), "0:01:01.000001000");
  EXPECT_LT(half, interval_ns());
  // Huge arguments do not overflow.
  interval(LONG_MAX, LONG_MAX, LONG_MAX);
  // No result is compared from here on; the calls only have to run with extreme arguments. The
  // magnitude of LONG_MIN does not fit in a long.
  interval::from_seconds(LONG_MIN);
  interval(1, 0, 0).add_hour(LONG_MAX).add_minute(LONG_MIN);
  interval(1, 0, 0) += LONG_MAX;
  interval_ns(LONG_MAX, LONG_MAX, LONG_MAX, LONG_MAX).add_hour(LONG_MIN).add_nanosecond(LONG_MIN);
}

}  // namespace
}  // namespace kiv
