// Formatting: the library's own conversions, and everything else as python3's
// strftime (the same libc) renders it.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "timezone/test_util.h"
#include "timezone/time_zone.h"

namespace {

using cctz::civil_second;
using cctz::seconds;
using cctz::time_zone;
using cctz::detail::femtoseconds;
using TP = cctz::time_point<seconds>;

TP At(std::int64_t s) { return TP(seconds(s)); }

// The fraction fs counts femtoseconds, 10^15 to the second, so 500000000000000 is half a second.
std::string Fmt(const std::string& f, std::int64_t s, long fs = 0,
                const time_zone& tz = cctz::utc_time_zone()) {
  return cctz::detail::format(f, At(s), femtoseconds(fs), tz);
}

std::int64_t Epoch(const civil_second& cs) { return cs - civil_second(); }

TEST(Format, OwnConversions) {
  const time_zone utc = cctz::utc_time_zone();
  const time_zone ist = cctz::fixed_time_zone(seconds(19800));
  const time_zone west = cctz::fixed_time_zone(seconds(-30));
  // The two western offsets, -30 s and -12615 s, are not whole minutes, so they show which
  // conversions drop the seconds and which print them.
  const time_zone west2 = cctz::fixed_time_zone(seconds(-(3 * 3600 + 30 * 60 + 15)));
  // This instant is 07:08:09 in UTC and therefore 12:38:09 in the zone at +05:30.
  const std::int64_t t = Epoch(civil_second(2021, 3, 5, 7, 8, 9));
  // Fractions are cut, not rounded: 999999999999999 fs gives 00.999 under %E3S. %E*S and %E*f drop
  // trailing zeros, but %E*f still prints one digit for zero. %E20f stops at 18 digits, the 15
  // known ones and three zeros. %E4Y counts the sign in its width, so year -5 is -005. An offset
  // of -30 s turns into +0000 when the seconds are dropped, while the forms that keep them print
  // -00:00:30.
  struct Case {
    const char* fmt;
    std::int64_t t;
    long fs;
    time_zone tz;
    const char* want;
  } cases[] = {
      {"%Y-%m-%d %H:%M:%E*S", 0, 123000000000000, utc, "1970-01-01 00:00:00.123"},
      {"%Y-%m-%d %H:%M:%E*S", 0, 0, utc, "1970-01-01 00:00:00"},
      {"%E3S", 0, 999999999999999, utc, "00.999"},
      {"%E0S", 5, 999999999999999, utc, "05"},
      {"%E20f", 0, 123456789012345, utc, "123456789012345000"},
      {"%E18f", 0, 123456789012345, utc, "123456789012345000"},
      {"%E6f", 0, 123456789012345, utc, "123456"},
      {"%E0f|", 0, 123456789012345, utc, "|"},
      {"%E*f", 0, 0, utc, "0"},
      {"%E*f", 0, 500000000000000, utc, "5"},
      {"%E9S", 1, 1000000, utc, "01.000000001"},
      {"%Y", Epoch(civil_second(12345, 1, 1)), 0, utc, "12345"},
      {"%E4Y", Epoch(civil_second(5, 1, 1)), 0, utc, "0005"},
      {"%E4Y", Epoch(civil_second(-5, 1, 1)), 0, utc, "-005"},
      {"%E4Y", Epoch(civil_second(-12345, 1, 1)), 0, utc, "-12345"},
      {"%Y", Epoch(civil_second(-1, 1, 1)), 0, utc, "-1"},
      {"%z %:z %::z %:::z", 0, 0, ist, "+0530 +05:30 +05:30:00 +05:30"},
      {"%z %:z %::z %:::z", 0, 0, utc, "+0000 +00:00 +00:00:00 +00"},
      {"%z %:z %::z %:::z %Ez %E*z", 0, 0, west, "+0000 +00:00 -00:00:30 -00:00:30 +00:00 -00:00:30"},
      {"%z %:z %::z %:::z", 0, 0, west2, "-0330 -03:30 -03:30:15 -03:30:15"},
      {"%:::z", 0, 0, cctz::fixed_time_zone(seconds(-7200)), "-02"},
      {"%Z", 0, 0, utc, "UTC"},
      {"%Z", 0, 0, ist, "+0530"},
      {"%e", Epoch(civil_second(2021, 3, 5)), 0, utc, " 5"},
      {"%e", Epoch(civil_second(2021, 3, 15)), 0, utc, "15"},
      {"100%%", 0, 0, utc, "100%"},
      {"%%Y %%", 0, 0, utc, "%Y %"},
      {"%%%Y", 0, 0, utc, "%1970"},
      {"abc%", 0, 0, utc, "abc%"},
      {"%", 0, 0, utc, "%"},
      {"%H%", 0, 0, utc, "00%"},
      {"%s", -1, 0, utc, "-1"},
      {"%s", INT64_MIN, 0, utc, "-9223372036854775808"},
      {"%s %z", t, 0, ist, "1614928089 +0530"},
      {"%Y-%m-%dT%H:%M:%S", t, 0, ist, "2021-03-05T12:38:09"},
      {"%:x%Ex", t, 0, utc, ""},
      {"", t, 0, utc, ""},
  };
  for (const Case& c : cases) {
    std::string want = c.want;
    // What these specifiers yield depends on the libc, so the expected text is computed instead of
    // written down. The tm fields below must describe the same moment as t; tm counts years from
    // 1900 and months from 0, hence 121 and 2 for March 2021.
    if (std::string(c.fmt) == "%:x%Ex") {
      // Left to strftime as they stand.
      char buf[64];
      std::tm tm{};
      tm.tm_year = 121;
      tm.tm_mon = 2;
      tm.tm_mday = 5;
      tm.tm_hour = 7;
      tm.tm_min = 8;
      tm.tm_sec = 9;
      for (const std::string piece : {"%:x", "%Ex"}) {
        const std::size_t n = std::strftime(buf, sizeof buf, piece.c_str(), &tm);
        want.append(buf, n);
      }
    }
    EXPECT_EQ(Fmt(c.fmt, c.t, c.fs, c.tz), want) << c.fmt;
  }
}

TEST(Format, SaturatesYearsForStrftime) {
  // Years beyond int still print exactly through %Y; strftime gets a saturated year.
  const std::int64_t big = INT64_MAX;
  // %a brings strftime into the same call. Its weekday comes after the bar and is not compared.
  const std::string s = Fmt("%Y-%m-%d %H:%M:%S|%a", big);
  EXPECT_EQ(s.substr(0, s.find('|')), "292277026596-12-04 15:30:07");
  // The earliest instant falls on 27 January, hence day 027 of the year.
  EXPECT_EQ(Fmt("%Y %j", INT64_MIN), "-292277022657 027");
}

// Whole formats against python3's strftime in named and fixed zones.
TEST(Format, MatchesPythonStrftime) {
  const char* const formats[] = {
      "%Y-%m-%d %H:%M:%S %z %Z",
      "%a, %d %b %Y %H:%M:%S %z",
      "%A %B %e %j %U %W %u %w",
      "%y %C %G %g %V",
      "%I:%M %p",
      "%c | %x | %X | %D | %F | %T | %R",
      "%%Y %% 100%% %n%t%h",
      "[%H%M%S]%%%m",
  };
  // Lord Howe moves its clocks by half an hour and Kolkata lies at +05:30, so offsets other than
  // whole hours are covered.
  const char* const zones[] = {"UTC", "Europe/Paris", "America/New_York", "Australia/Lord_Howe",
                               "Asia/Kolkata"};
  // 1583650799 and 1583650800 lie on either side of New York's spring change in 2020, 1604210399
  // and 1604210400 on either side of the autumn one. The last two entries are moved a day inward
  // from the ends of years 1 and 9999, because astimezone fails if the local date leaves that
  // range.
  const std::int64_t instants[] = {0,          -1,         951782400,  1583650799, 1583650800,
                                   1604210399, 1604210400, 1700000000, -2208988800, 4102444799,
                                   -62135596800 + 86400, 253402300799 - 86400};
  // The script is built from the arrays that the comparison below walks, nested in the same order:
  // zones, instants, formats. Output lines are matched by position alone, so both orders must
  // change together.
  std::ostringstream prog;
  prog << "import datetime, zoneinfo\n"
       << "for zn in [";
  for (const char* z : zones) prog << "'" << z << "',";
  prog << "]:\n  z = zoneinfo.ZoneInfo(zn)\n  for t in [";
  for (std::int64_t t : instants) prog << t << ",";
  prog << "]:\n    d = datetime.datetime(1970,1,1,tzinfo=datetime.timezone.utc) + "
          "datetime.timedelta(seconds=t)\n    d = d.astimezone(z)\n    for f in [";
  // The strings go between single quotes without escaping, so a format with a quote or a backslash
  // would break the script.
  for (const char* f : formats) prog << "'" << f << "',";
  // python's %z shows offset seconds (LMT); the library drops them.
  prog << "]:\n      if '%z' in f and int(d.utcoffset().total_seconds()) % 60:\n"
       << "        print('SKIP')\n      else:\n        print(repr(d.strftime(f)))\n";
  int status = 0;
  const std::vector<std::string> out =
      kivtz_test::Lines(kivtz_test::PythonOutput(prog.str(), &status));
  ASSERT_EQ(status, 0);
  std::size_t i = 0;
  for (const char* zn : zones) {
    time_zone tz;
    ASSERT_TRUE(cctz::load_time_zone(zn, &tz));
    for (std::int64_t t : instants) {
      for (const char* f : formats) {
        // Each combination takes exactly one line, because repr writes the newline from %n as an
        // escape.
        ASSERT_LT(i, out.size());
        // python prints repr('...'): strip the quotes and unescape \n and \t.
        std::string want = out[i++];
        // The line has been consumed before the skip, which keeps i in step with the script.
        if (want == "SKIP") continue;
        want = want.substr(1, want.size() - 2);
        std::string unescaped;
        for (std::size_t k = 0; k < want.size(); ++k) {
          // An escaped character other than n or t stands for itself, such as a quote or a
          // backslash.
          if (want[k] == '\\' && k + 1 < want.size()) {
            const char n = want[++k];
            unescaped += n == 'n' ? '\n' : n == 't' ? '\t' : n;
          } else {
            unescaped += want[k];
          }
        }
        EXPECT_EQ(Fmt(f, t, 0, tz), unescaped) << zn << " " << t << " " << f;
      }
    }
  }
  // A line left over would mean that the script and the loops had drifted apart.
  EXPECT_EQ(i, out.size());
}

}  // namespace
