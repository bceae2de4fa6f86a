/*
 * Checks the second-resolution type mainly against Python: epoch conversion, arithmetic in
 * different units, and zone shifts compared with zoneinfo. Each of these tests writes its inputs
 * as text lines, runs a script over them, and walks the returned rows with loops in the same order
 * as those that built the lines. Fixed tables cover parsing together with the validator, and a
 * last group of calls feeds in the limits of long.
 */
#include "common/runtime/temporal/datetime.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/runtime/temporal/date.h"
#include "common/runtime/temporal/temporal_test_util.h"
#include "common/runtime/temporal/time_of_day.h"
#include "common/runtime/temporal/timezone.h"
#include "common/runtime/temporal/validators.h"

namespace kiv {
namespace {

using testing::PythonRows;

const char* kIso = "%Y-%m-%d %H:%M:%S";

TEST(DateTime, EpochConversionsMatchPython) {
  // Covers both sides of midnight and of the epoch, the second before and the first second of
  // 2000-02-29, and the ends of Python's range, 0001-01-01 00:00:00 and 9999-12-31 23:59:59.
  const std::vector<long> seconds = {0,           -1,          1,           86399,
                                     86400,       -86401,      951782399,   951782400,
                                     1709251199,  -2208988800, -62135596800, 253402300799,
                                     4102444800,  -12219292800, 1234567890,  -999999999};
  std::vector<std::string> cases;
  for (long s : seconds) cases.push_back(std::to_string(s));
  // Adds a timedelta to a zone-free epoch, so the result does not depend on the machine's time
  // zone. rjust brings early years to 19 characters whether or not strftime pads them.
  const auto rows = PythonRows(R"(
import datetime
for l in lines:
    v = datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=int(l))
    print(v.strftime('%Y-%m-%d %H:%M:%S').rjust(19, '0'), v.isoweekday() % 7, v.timetuple().tm_yday, sep='\t')
)", cases);
  ASSERT_EQ(rows.size(), seconds.size());
  for (size_t i = 0; i < seconds.size(); ++i) {
    SCOPED_TRACE(cases[i]);
    const datetime v = datetime::from_epoch_time(seconds[i]);
    std::string text = v.to_string(kIso);
    // Year 1 prints as 1-01-01 00:00:00, 16 characters, and gets three zeros in front. The min
    // keeps the unsigned subtraction from wrapping if the text is ever longer than 19.
    text.insert(0, 19 - std::min<size_t>(19, text.size()), '0');  // glibc does not pad %Y
    EXPECT_EQ(text, rows[i][0]);
    EXPECT_EQ(std::to_string(v.weekday()), rows[i][1]);
    EXPECT_EQ(std::to_string(v.yearday()), rows[i][2]);
    EXPECT_EQ(v.epoch_time(), seconds[i]);
    // Writing with the default pattern and parsing the text again must give the same value,
    // including for years with fewer than four digits.
    EXPECT_EQ(datetime(v.to_string()), v);
  }
}

TEST(DateTime, ArithmeticMatchesPython) {
  // The bases sit on edges: the last second before a new day or year, the last second before the
  // epoch, a leap day, and March 1 of 1900, a year without one.
  const datetime bases[] = {datetime(2024, 1, 1, 23, 59, 59), datetime(1969, 12, 31, 23, 59, 59),
                            datetime(2024, 2, 29, 12, 30, 0), datetime(1900, 3, 1, 0, 0, 0)};
  // 3000000000 does not fit in 32 bits, so it would expose a narrowing to int. As minutes it is
  // about 5700 years, which still ends before year 9999 for these bases.
  const long steps[] = {1, -1, 59, 3600, -86400, 1000000, -123456789, 3000000000};
  std::vector<std::string> cases;
  for (const auto& b : bases)
    for (long n : steps) cases.push_back(b.to_string() + "\t" + std::to_string(n));
  // The hour and day columns reduce n modulo 100000, which keeps their results inside Python's
  // year range; as days, the raw 3000000000 would be far outside it.
  const auto rows = PythonRows(R"(
import datetime
f = '%Y-%m-%d %H:%M:%S'
for l in lines:
    t, n = l.split('\t')
    v = datetime.datetime.strptime(t, f)
    n = int(n)
    d = datetime.timedelta
    print((v + d(seconds=n)).strftime(f), (v + d(minutes=n)).strftime(f),
          (v + d(hours=n % 100000)).strftime(f), (v + d(days=n % 100000)).strftime(f), sep='\t')
)", cases);
  ASSERT_EQ(rows.size(), cases.size());
  size_t i = 0;
  for (const auto& b : bases)
    for (long n : steps) {
      SCOPED_TRACE(cases[i]);
      EXPECT_EQ((b + n).to_string(), rows[i][0]);
      EXPECT_EQ(datetime(b).add_second(n).to_string(), rows[i][0]);
      EXPECT_EQ((b - (-n)).to_string(), rows[i][0]);
      EXPECT_EQ((b + n) - b, n);
      EXPECT_EQ(datetime(b).add_minute(n).to_string(), rows[i][1]);
      // The C++ remainder keeps the sign of n whereas Python's is never negative for a positive
      // divisor. For -123456789 the remainder is -56789, and adding 100000 gives 43211, the value
      // the script used.
      const long pm = ((n % 100000) + 100000) % 100000;  // python's modulo
      EXPECT_EQ(datetime(b).add_hour(pm).to_string(), rows[i][2]);
      EXPECT_EQ(datetime(b).add_day(pm).to_string(), rows[i][3]);
      // One counter serves both loops, so their nesting must match the one that filled cases.
      ++i;
    }
}

TEST(DateTime, ParseAndValidator) {
  // A null pattern stands for the default one, and expected is written in the default output form.
  // The valid flag follows whether the text matches, so a nonexistent February 29 is valid and
  // carries to March 1, while hour 24 and a missing time part do not match.
  struct Case {
    const char* text;
    const char* pattern;
    const char* expected;
    bool valid;
  } cases[] = {
      {"2024-01-01 12:34:56", nullptr, "2024-01-01 12:34:56", true},
      {"1969-12-31 23:59:59", nullptr, "1969-12-31 23:59:59", true},
      {"2023-02-29 10:00:00", nullptr, "2023-03-01 10:00:00", true},
      {"2024-01-01 12:34:56 trailing", nullptr, "2024-01-01 12:34:56", true},
      {"2024-01-01 24:00:00", nullptr, "1970-01-01 00:00:00", false},
      {"2024-01-01", nullptr, "1970-01-01 00:00:00", false},
      {"31.12.2023 08:15", "%d.%m.%Y %H:%M", "2023-12-31 08:15:00", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Passes the pattern on even when it is null, so the constructor's and the validator's own
    // fallback to the default pattern are tested too.
    EXPECT_EQ(datetime(c.text, c.pattern).to_string(), c.expected);
    EXPECT_EQ(is_valid_datetime(c.text, c.pattern), c.valid);
  }
  EXPECT_EQ(datetime(1969, 12, 31, 23, 59, 59).epoch_time(), -1);
  EXPECT_EQ(datetime::from_epoch_time(-1).to_string(), "1969-12-31 23:59:59");
  EXPECT_EQ(datetime(1970, 1, 2, 0, 0, 0).epoch_time(), 86400);
  EXPECT_EQ(datetime(2024, 1, 1, 23, 59, 59) + 1, datetime(2024, 1, 2, 0, 0, 0));
  EXPECT_EQ(datetime(2024, 5, 8, 1, 2, 3).to_date(), date(2024, 5, 8));
  EXPECT_EQ(datetime(2024, 5, 8, 1, 2, 3).to_time(), time(1, 2, 3));
  // The output of %s and %Z can depend on the process's time zone, so no fixed text is expected,
  // just that two equal values print alike.
  EXPECT_EQ(datetime(2024, 5, 8, 1, 2, 3).to_string("%s %Z"), datetime(2024, 5, 8, 1, 2, 3).to_string("%s %Z"));
}

TEST(DateTime, ExtremeArgumentsDoNotOverflow) {
  datetime a(2024, 1, 1, 0, 0, 0), b(2024, 1, 1, 0, 0, 0);
  // Subtracting LONG_MIN must equal adding LONG_MAX and then 1, the same two steps that operator-=
  // takes internally.
  a -= LONG_MIN;
  b += LONG_MAX;
  b += 1;
  EXPECT_EQ(a, b);
  for (long n : {LONG_MAX, LONG_MIN}) {
    // These results are discarded. Chaining the calls means that the later steps start from a year
    // already moved to an extreme, not from 2024.
    datetime(2024, 1, 31, 1, 2, 3).add_year(n).add_month(n).add_day(n);
    datetime(2024, 1, 31, 1, 2, 3).add_hour(n).add_minute(n).add_second(n);
    datetime(n, n, n, n, n, n);
    datetime::from_epoch_time(n);
  }
  (void)(datetime(LONG_MAX, 1, 1, 0, 0, 0) - datetime(LONG_MIN, 1, 1, 0, 0, 0));
}

// Zone shifts against python zoneinfo. A civil time in a gap maps through the
// transition instant, a repeated one through the earlier instant.
TEST(DateTime, ZoneShiftMatchesZoneinfo) {
  // Besides whole-hour zones, the list has half-hour offsets (Kolkata, St. John's), a daylight
  // change of just 30 minutes (Lord Howe) and a zone that skipped the whole of 2011-12-30 (Apia).
  const char* zones[] = {"UTC", "Europe/Paris", "America/New_York", "Australia/Lord_Howe",
                         "Asia/Kolkata", "America/St_Johns", "Pacific/Apia"};
  // Contains the skipped and repeated local times of 2024 for Paris, New York and Lord Howe, in
  // that order, followed by ordinary, very early and far future times. Paired with each source and
  // target zone, a time that is special in one zone is also tested as an ordinary one elsewhere.
  const char* times[] = {"2024-03-31 02:30:00", "2024-10-27 02:30:00", "2024-03-10 02:30:00",
                         "2024-11-03 01:30:00", "2024-04-07 01:45:00", "2024-10-06 02:15:00",
                         "2024-07-01 12:00:00", "1950-01-01 00:00:00", "2100-06-15 08:00:00",
                         "1969-12-31 23:59:59", "2011-12-30 10:00:00"};
  std::vector<std::string> cases;
  for (const char* from : zones)
    for (const char* to : zones)
      for (const char* t : times) cases.push_back(std::string(from) + "\t" + to + "\t" + t);
  // The script tells a gap from a normal time by a round trip: a skipped time does not come back
  // as itself. The two fold values then give instants on either side of the change, and a binary
  // search finds the first one with the new offset. For Paris at 02:30 on 2024-03-31 these are
  // 00:30 and 01:30 UTC, and the search ends at 01:00 UTC.
  const auto rows = PythonRows(R"(
import datetime, zoneinfo
f = '%Y-%m-%d %H:%M:%S'
def instant(civil, z):
    t0 = civil.replace(tzinfo=z, fold=0)
    if datetime.datetime.fromtimestamp(t0.timestamp(), z).replace(tzinfo=None) == civil:
        return int(t0.timestamp())  # single or earlier of two
    # a gap: the first instant with the new offset
    lo = int(civil.replace(tzinfo=z, fold=1).timestamp())
    hi = int(t0.timestamp())
    if lo > hi: lo, hi = hi, lo
    new = datetime.datetime.fromtimestamp(hi, z).utcoffset()
    while lo < hi:
        mid = (lo + hi) // 2
        if datetime.datetime.fromtimestamp(mid, z).utcoffset() == new: hi = mid
        else: lo = mid + 1
    return lo
for l in lines:
    a, b, t = l.split('\t')
    civil = datetime.datetime.strptime(t, f)
    i = instant(civil, zoneinfo.ZoneInfo(a))
    out = datetime.datetime.fromtimestamp(i, zoneinfo.ZoneInfo(b)).replace(tzinfo=None)
    print(out.strftime(f), int((out - civil).total_seconds()), sep='\t')
)", cases);
  ASSERT_EQ(rows.size(), cases.size());
  size_t i = 0;
  for (const char* from : zones)
    for (const char* to : zones)
      for (const char* t : times) {
        SCOPED_TRACE(cases[i]);
        const timezone zf = timezone::cache(from), zt = timezone::cache(to);
        const datetime v(t);
        EXPECT_EQ(std::to_string(v.timezone_offset(zf, zt)), rows[i][1]);
        // timezone_shift changes its object, so it runs on a copy. Column 0 holds the shifted time
        // and column 1 the offset in seconds, which must describe the same move.
        EXPECT_EQ(datetime(v).timezone_shift(zf, zt).to_string(), rows[i][0]);
        ++i;
      }
  const timezone paris = timezone::cache("Europe/Paris");
  // Pins both special cases without Python. The skipped 02:30 maps to the transition at 01:00 UTC,
  // 5400 seconds back; the repeated 02:30 is read with the summer offset of two hours, giving
  // 00:30 UTC, 7200 seconds back.
  EXPECT_EQ(datetime("2024-03-31 02:30:00").timezone_offset(paris, timezone::_utc), -5400);
  EXPECT_EQ(datetime("2024-10-27 02:30:00").timezone_offset(paris, timezone::_utc), -7200);
}

}  // namespace
}  // namespace kiv
