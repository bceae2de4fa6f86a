/*
 * Checks the day type against Python's datetime module and against fixed expectations. The Python
 * tests build a list of text cases, hand them to a script through PythonRows, and compare the
 * tab-separated columns of row i with the result for input i, so cases and inputs must stay in the
 * same order. The remaining tests cover lenient parsing next to the validators, text output,
 * normalisation and arguments at the limits of long.
 */
#include "common/runtime/temporal/date.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/runtime/temporal/datetime.h"
#include "common/runtime/temporal/temporal_test_util.h"
#include "common/runtime/temporal/timestamp.h"
#include "common/runtime/temporal/validators.h"

namespace kiv {
namespace {

using testing::PythonRows;

// Joins the fields without zero padding and without going through to_string, so a fault in text
// formatting cannot hide or cause a failure in the field checks. The scripts print dates in the
// same unpadded form.
std::string Ymd(const date& d) {
  return std::to_string(d.year()) + "-" + std::to_string(d.month()) + "-" + std::to_string(d.day());
}

std::vector<date> SampleDates() {
  std::vector<date> dates;
  // The years include centuries with and without a leap day (1600, 2000 and 2400 against 1900 and
  // 2100) and both sides of 1970. February 29 is kept for leap years alone, because Python's date
  // constructor rejects it elsewhere.
  for (long y : {1L, 4L, 100L, 999L, 1600L, 1899L, 1900L, 1969L, 1970L, 2000L, 2023L, 2024L, 2100L,
                 2400L, 9999L})
    for (auto [m, d] : {std::pair{1, 1}, {2, 28}, {2, 29}, {3, 1}, {6, 15}, {12, 31}})
      if (m != 2 || d != 29 || cctz::detail::is_leap_year(y)) dates.emplace_back(y, m, d);
  return dates;
}

TEST(Date, CalendarFieldsMatchPython) {
  const auto dates = SampleDates();
  std::vector<std::string> cases;
  for (const auto& d : dates) cases.push_back(Ymd(d));
  // isoweekday() % 7 turns Python's Sunday = 7 into 0, matching weekday(). calendar.timegm reads
  // the fields as UTC, matching epoch_time().
  const auto rows = PythonRows(R"(
import datetime, calendar
for l in lines:
    y, m, d = map(int, l.split('-'))
    v = datetime.date(y, m, d)
    print(v.isoweekday() % 7, v.timetuple().tm_yday, calendar.timegm(v.timetuple()),
          v.strftime('%d.%m. %A %a %B %b %j'), sep='\t')
)", cases);
  ASSERT_EQ(rows.size(), dates.size());
  for (size_t i = 0; i < dates.size(); ++i) {
    SCOPED_TRACE(cases[i]);
    EXPECT_EQ(std::to_string(dates[i].weekday()), rows[i][0]);
    EXPECT_EQ(std::to_string(dates[i].yearday()), rows[i][1]);
    EXPECT_EQ(std::to_string(dates[i].epoch_time()), rows[i][2]);
    EXPECT_EQ(dates[i].to_string("%d.%m. %A %a %B %b %j"), rows[i][3]);
    // Holds because epoch_time() gives midnight, the first second of the day, so converting back
    // lands on the same day.
    EXPECT_EQ(date::from_epoch_time(dates[i].epoch_time()), dates[i]);
  }
}

TEST(Date, ArithmeticMatchesPython) {
  // Month and year steps carry an overflowing day into the next month; python
  // gives that as the first of the target month plus (day - 1) days.
  const std::vector<long> steps = {0, 1, -1, 11, 12, 13, -13, 59, -400, 1000, -100000, 1234567};
  std::vector<std::string> cases;
  std::vector<std::pair<date, long>> inputs;
  for (const auto& d : SampleDates()) {
    // Python's date covers years 1 to 9999. Without this filter the script would raise for samples
    // such as 9999-12-31 plus 12 months or year 1 minus 400 months, as only the day column catches
    // OverflowError.
    if (d.year() < 300 || d.year() > 9000) continue;
    for (long n : steps) {
      inputs.emplace_back(d, n);
      cases.push_back(Ymd(d) + "\t" + std::to_string(n));
    }
  }
  // Builds the expected month result from a running month number: for 2023-01-31 and n = 1 that is
  // 2023 * 12 + 1, which divmod splits into 2023 and index 1, February. Adding 30 days to February
  // 1 then gives 2023-03-03. Empty columns mark results that Python cannot represent or that fall
  // outside the script's year range.
  const auto rows = PythonRows(R"(
import datetime
def fmt(v): return '%d-%d-%d' % (v.year, v.month, v.day)
for l in lines:
    ymd, n = l.split('\t')
    y, m, d = map(int, ymd.split('-'))
    n = int(n)
    v = datetime.date(y, m, d)
    try: plus = fmt(v + datetime.timedelta(days=n))
    except OverflowError: plus = ''
    ny, nm = divmod(y * 12 + m - 1 + (n if abs(n) < 2000 else 0), 12)
    month = datetime.date(ny, nm + 1, 1) + datetime.timedelta(days=d - 1)
    year = datetime.date(y + n, m, 1) + datetime.timedelta(days=d - 1) if 0 < y + n < 9999 else None
    print(plus, fmt(month), fmt(year) if year else '', sep='\t')
)", cases);
  ASSERT_EQ(rows.size(), inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    const auto [d, n] = inputs[i];
    SCOPED_TRACE(cases[i]);
    // An empty column means Python overflowed, so there is nothing to compare with.
    if (!rows[i][0].empty()) {
      EXPECT_EQ(Ymd(d + n), rows[i][0]);
      EXPECT_EQ(Ymd(date(d).add_day(n)), rows[i][0]);
      // Subtracting the negated step must equal adding the step, which exercises operator-= with
      // both signs.
      EXPECT_EQ(Ymd(d - (-n)), rows[i][0]);
      EXPECT_EQ((d + n) - d, n);
    }
    // Must use the same limit as the script, which replaces larger steps by 0 in the month column;
    // comparing those rows would fail.
    if (std::labs(n) < 2000) {
      EXPECT_EQ(Ymd(date(d).add_month(n)), rows[i][1]);
    }
    if (!rows[i][2].empty()) {
      EXPECT_EQ(Ymd(date(d).add_year(n)), rows[i][2]);
    }
  }
}

struct ParseCase {
  const char* text;
  const char* pattern;  // null: default pattern
  // In the unpadded form that Ymd produces, for example 2024-2-29.
  const char* expected;
  bool valid;
};

// A date counts as valid when the text matches the pattern, even if the day does not exist in that
// month. February 30 of 2023 passes and carries to March 2, whereas month 13 or day 32 is outside
// what strptime accepts and leaves the default date.
TEST(Date, ParseIsLenientAndValidatorAgrees) {
  const ParseCase cases[] = {
      {"2024-02-29", nullptr, "2024-2-29", true},
      {"2023-02-29", nullptr, "2023-3-1", true},
      {"2023-02-30", nullptr, "2023-3-2", true},
      {"2023-02-31", nullptr, "2023-3-3", true},
      {"2023-12-31xyz", nullptr, "2023-12-31", true},
      {"2023-12-31 23:59", nullptr, "2023-12-31", true},
      {"garbage", nullptr, "1970-1-1", false},
      {"", nullptr, "1970-1-1", false},
      {"2023-13-01", nullptr, "1970-1-1", false},
      {"2023-12-32", nullptr, "1970-1-1", false},
      {"31.12.2023", "%d.%m.%Y", "2023-12-31", true},
      {"2023-12-31", "%d.%m.%Y", "1970-1-1", false},
      {"2023-05", "%Y-%m", "2023-4-30", true},  // no day: day 0
      {"anything", "", "1899-12-31", true},     // empty pattern matches every text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const date d = c.pattern ? date(c.text, c.pattern) : date(c.text);
    EXPECT_EQ(Ymd(d), c.expected);
    // Hands a null pattern straight to the two-argument constructor, which must then behave like
    // the one-argument form used above.
    EXPECT_EQ(Ymd(date(std::string(c.text), c.pattern)), c.expected);
    EXPECT_EQ(c.pattern ? is_valid_date(c.text, c.pattern) : is_valid_date(c.text), c.valid);
    // The validators also take a pointer to a std::string, so the text needs a named object whose
    // address can be passed.
    const std::string s(c.text);
    EXPECT_EQ(c.pattern ? is_valid_date(&s, c.pattern) : is_valid_date(&s), c.valid);
  }
  // Null is where validator and parser part: the validator accepts it, while parsing it yields the
  // default date. The casts choose between the char and std::string overloads, which a bare
  // nullptr would leave ambiguous.
  EXPECT_TRUE(is_valid_date(static_cast<const char*>(nullptr)));
  EXPECT_EQ(date(static_cast<const char*>(nullptr)), date());
  EXPECT_EQ(datetime(static_cast<const char*>(nullptr), "%Y"), datetime());
  EXPECT_TRUE(is_valid_date(static_cast<const std::string*>(nullptr), "%Y"));
}

TEST(Date, TextOutput) {
  EXPECT_EQ(date(2024, 5, 8).to_string(), "2024-05-08");
  EXPECT_EQ(date(2024, 5, 8).to_string("%A %j"), "Wednesday 129");
  EXPECT_EQ(date(2024, 5, 8).to_string(std::string("%d.%m.%Y")), "08.05.2024");
  EXPECT_EQ(date(2024, 5, 8).to_string(std::string(600, 'x')), "");  // does not fit
  EXPECT_EQ(date(2024, 5, 8).to_string(""), "");
  EXPECT_EQ(date().to_string(), "1970-01-01");
}

TEST(Date, NormalisationAndConversions) {
  EXPECT_EQ(date(2023, 13, 1), date(2024, 1, 1));
  EXPECT_EQ(date(2023, 3, 0), date(2023, 2, 28));
  EXPECT_EQ(date(2023, 0, 15), date(2022, 12, 15));
  EXPECT_EQ(date(1970, 1, 1).weekday(), 4);
  EXPECT_EQ(date(2024, 12, 31).yearday(), 366);
  EXPECT_EQ(date(2024, 3, 1) - date(2024, 2, 1), 29);
  // Month steps are not reversible at month ends. Both January 31 plus one month and March 31
  // minus one month pass through February 31 and land on 2023-03-03; in leap year 2024 the carry
  // is one day shorter and gives March 2.
  EXPECT_EQ(date(2023, 1, 31).add_month(1), date(2023, 3, 3));
  EXPECT_EQ(date(2023, 3, 31).add_month(-1), date(2023, 3, 3));
  EXPECT_EQ(date(2024, 1, 31).add_month(1), date(2024, 3, 2));
  EXPECT_EQ(date(2024, 2, 29).add_year(1), date(2025, 3, 1));
  EXPECT_EQ(date(1969, 12, 31).epoch_time(), -86400);
  EXPECT_EQ(date::from_epoch_time(-1), date(1969, 12, 31));
  EXPECT_EQ(date(2024, 2, 29).to_datetime(), datetime(2024, 2, 29, 0, 0, 0));
  EXPECT_EQ(date(2024, 2, 29).to_timestamp(), timestamp(2024, 2, 29, 0, 0, 0, 0));
  EXPECT_EQ(date(2024, 2, 29).tuple(), std::make_tuple(2024L, 2, 29));

  // The checks from here on build on each other, as each increment or decrement changes d for the
  // next line. The postfix forms must return the value from before the step.
  date d(2024, 1, 1);
  EXPECT_EQ(d++, date(2024, 1, 1));
  EXPECT_EQ(d, date(2024, 1, 2));
  EXPECT_EQ(--d, date(2024, 1, 1));
  EXPECT_EQ(d--, date(2024, 1, 1));
  EXPECT_EQ(d, date(2023, 12, 31));
  EXPECT_LT(date(2023, 12, 31), date(2024, 1, 1));
  EXPECT_GE(date(2024, 1, 1), date(2024, 1, 1));
}

TEST(Date, ExtremeArgumentsDoNotOverflow) {
  date d(2024, 1, 1);
  d -= LONG_MIN;  // adds LONG_MAX days and one more
  date e(2024, 1, 1);
  e += LONG_MAX;
  e += 1;
  EXPECT_EQ(d, e);
  // The results of these calls are dropped, since no particular date is expected; the point is
  // that the wrapped year arithmetic and the normalisation run through at the limits.
  date(2024, 1, 31).add_month(LONG_MAX);
  date(2024, 1, 31).add_month(LONG_MIN);
  date(2024, 1, 31).add_year(LONG_MAX);
  date(LONG_MAX, LONG_MAX, LONG_MAX);
  date(LONG_MIN, LONG_MIN, LONG_MIN);
  // LONG_MAX seconds is roughly 292 billion years, far beyond the int year range that
  // from_epoch_time accepts, so the default date comes back.
  EXPECT_EQ(date::from_epoch_time(LONG_MAX), date());
  EXPECT_EQ(date(LONG_MAX, 1, 1).to_string(), "");
  EXPECT_EQ(date(LONG_MIN, 1, 1).to_string(), "");
  EXPECT_EQ(datetime(LONG_MIN, 1, 1, 0, 0, 0).to_string(), "");
  (void)(date(LONG_MAX, 1, 1) - date(LONG_MIN, 1, 1));
  (void)date(LONG_MAX, 12, 31).epoch_time();
}

}  // namespace
}  // namespace kiv
