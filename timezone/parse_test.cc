// Parsing: the library's own conversions, the three error texts, and whole
// formats against python3's strptime where the two agree.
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

// In the cases below, kFailed means that the text does not fit the format or that a number is
// outside its own field, such as day 32. kTrailing means that input was left over. kRange means
// fields that are valid alone but not together, such as 29 February 2021, or an instant that does
// not fit in 64 bits.
constexpr char kFailed[] = "Failed to parse input";
constexpr char kTrailing[] = "Illegal trailing data in input string";
constexpr char kRange[] = "Out-of-range field";

std::int64_t Epoch(const civil_second& cs) { return cs - civil_second(); }

struct Result {
  bool ok = false;
  std::int64_t sec = 0;
  long fs = 0;
  int offset = 0;
  std::string err;
};

Result Parse(const std::string& f, const std::string& in, const time_zone& tz = time_zone()) {
  Result r;
  // The outputs start with odd values so that an unwanted write can be seen. The offset is left
  // out of the check after a failure, because parse writes it even then.
  TP tp(seconds(-777));
  femtoseconds fs(-888);
  r.offset = 12345;
  r.ok = cctz::detail::parse(f, in, tz, &tp, &fs, &r.offset, &r.err);
  r.sec = tp.time_since_epoch().count();
  r.fs = fs.count();
  if (!r.ok) {
    // Failure leaves the time untouched.
    EXPECT_EQ(r.sec, -777) << f << " | " << in;
    EXPECT_EQ(r.fs, -888) << f << " | " << in;
  }
  return r;
}

TEST(Parse, Cases) {
  time_zone ny;
  ASSERT_TRUE(cctz::load_time_zone("America/New_York", &ny));
  const time_zone ist = cctz::fixed_time_zone(seconds(19800));
  // This is 02:04:05 UTC, the same instant as 03:04:05 +0100 in the first row.
  const std::int64_t k2020 = Epoch(civil_second(2020, 1, 2, 2, 4, 5));
  struct Case {
    // Two digits at most go to %H, so %H%M reads 123 as 12 h 3 min. %E4Y takes four characters
    // including a sign: 12345 leaves trailing data and 123 fails. A later %H overrides an earlier
    // %p, so "01:30 PM 01" is 5400 s, half past one at night. With %s the instant is final, and
    // neither a zone nor %z shifts it.
    const char* fmt;
    // Space around the input is skipped, and space in the format matches a run of any length, tabs
    // included. %Z still needs a word, so "10:00 " fails.
    const char* in;
    // The zone counts only when the text gives no offset. In New York 02:30 on 8 March 2020 is
    // skipped and 01:30 on 1 November occurs twice. Both rows expect the offset from before the
    // change, -5 h and -4 h, which leads to 07:30 and 05:30 UTC.
    time_zone tz;
    // 292277026596-12-04 15:30:07 is the last second that fits in 64 bits, so one second later
    // gives kRange. At the other end midnight of 28 January fits, but midnight of the 27th does
    // not, as the first second falls during that day.
    const char* err;  // null: success
    // Fields absent from the format come from 1970-01-01 00:00:00, so day 5 alone is 4 * 86400.
    // Second 60 rolls into the next minute: 23:59:60 at +0100 is 86400 - 3600 = 82800.
    std::int64_t sec;
    // Digits after the fifteenth are dropped, and shorter fractions are scaled up, so .5 is
    // 500000000000000. After second 60 the fraction is discarded: 23:59:60.5 expects 0 here.
    long fs;
    // The offset read from the text, or 0 without one. It is subtracted to reach UTC: +053045 is
    // 19845 s east, so midnight there is instant -19845. Plain %z stops after +05 in "+05:30" and
    // leaves ":30" as trailing data, while %:z takes the offset with or without the colon.
    int offset;
  } cases[] = {
      {"%Y-%m-%d %H:%M:%S %z", "2020-01-02 03:04:05 +0100", ny, nullptr, k2020, 0, 3600},
      {"%Y-%m-%d %H:%M:%S %z", "2020-01-02 02:04:05 Z", ny, nullptr, k2020, 0, 0},
      {"%Y-%m-%d %H:%M:%S %z", "2020-01-02 02:04:05 z", ny, kFailed, 0, 0, 0},
      {"%Y-%m-%d %H:%M:%S", "2020-01-02 02:04:05", ist, nullptr, k2020 - 19800, 0, 0},
      {"%Y-%m-%d", "2021-02-29", time_zone(), kRange, 0, 0, 0},
      {"%Y-%m-%d", "2020-02-29", time_zone(), nullptr, Epoch(civil_second(2020, 2, 29)), 0, 0},
      {"%Y-%m-%d", "2021-04-31", time_zone(), kRange, 0, 0, 0},
      {"%Y-%m-%d", " 2020-01-01  ", time_zone(), nullptr, Epoch(civil_second(2020, 1, 1)), 0, 0},
      {"%Y-%m-%d", "2020-01-01x", time_zone(), kTrailing, 0, 0, 0},
      {"%Y-%m-%d", "2020-01-01 x", time_zone(), kTrailing, 0, 0, 0},
      {"%H:%M:%S %z", "23:59:60 +0100", time_zone(), nullptr, 82800, 0, 3600},
      {"%H:%M:%E*S", "23:59:60.5", time_zone(), nullptr, 86400, 0, 0},
      {"%I:%M %p", "12:30 PM", time_zone(), nullptr, 45000, 0, 0},
      {"%I:%M %p", "01:30 PM", time_zone(), nullptr, 48600, 0, 0},
      {"%I:%M %p", "12:30 AM", time_zone(), nullptr, 1800, 0, 0},
      {"%I:%M %p %H", "01:30 PM 01", time_zone(), nullptr, 5400, 0, 0},
      {"%s", "-1", ist, nullptr, -1, 0, 0},
      {"%s", "-0", time_zone(), kFailed, 0, 0, 0},
      {"%s", "9223372036854775807", time_zone(), nullptr, INT64_MAX, 0, 0},
      {"%s", "9223372036854775808", time_zone(), kFailed, 0, 0, 0},
      {"%s %z", "100 +0100", time_zone(), nullptr, 100, 0, 3600},
      {"%E*S", "05.", time_zone(), kFailed, 0, 0, 0},
      {"%S%E*f", "05", time_zone(), nullptr, 5, 0, 0},
      {"%S.%E*f", "05.25", time_zone(), nullptr, 5, 250000000000000, 0},
      {"%E*S", "05.5", time_zone(), nullptr, 5, 500000000000000, 0},
      {"%E*S", "05.123456789012345678", time_zone(), nullptr, 5, 123456789012345, 0},
      {"%E3S", "07.1", time_zone(), nullptr, 7, 100000000000000, 0},
      {"%Y-%m-%d %H:%M:%S", "2020-03-08 02:30:00", ny, nullptr, 1583652600, 0, 0},
      {"%Y-%m-%d %H:%M:%S", "2020-11-01 01:30:00", ny, nullptr, 1604208600, 0, 0},
      {"%z", "+053045", time_zone(), nullptr, -19845, 0, 19845},
      {"%z", "-0530", time_zone(), nullptr, 19800, 0, -19800},
      {"%z", "+05", time_zone(), nullptr, -18000, 0, 18000},
      {"%z", "+05:30", time_zone(), kTrailing, 0, 0, 0},
      {"%z", "+5", time_zone(), kFailed, 0, 0, 0},
      {"%z", "+24", time_zone(), kFailed, 0, 0, 0},
      {"%z", "+0560", time_zone(), kTrailing, 0, 0, 0},
      {"%:z", "+05:30", time_zone(), nullptr, -19800, 0, 19800},
      {"%:z", "+0530", time_zone(), nullptr, -19800, 0, 19800},
      {"%::z", "-05:30:15", time_zone(), nullptr, 19815, 0, -19815},
      {"%Ez", "+01:00", time_zone(), nullptr, -3600, 0, 3600},
      {"%E*z", "Z", time_zone(), nullptr, 0, 0, 0},
      {"%H:%M %Z", "10:00 CEST", time_zone(), nullptr, 36000, 0, 0},
      {"%H:%M %Z", "10:00 ", time_zone(), kFailed, 0, 0, 0},
      {"%E4Y", "0005", time_zone(), nullptr, Epoch(civil_second(5, 1, 1)), 0, 0},
      {"%E4Y", "-005", time_zone(), nullptr, Epoch(civil_second(-5, 1, 1)), 0, 0},
      {"%E4Y", "12345", time_zone(), kTrailing, 0, 0, 0},
      {"%E4Y", "123", time_zone(), kFailed, 0, 0, 0},
      {"%Y", "-0", time_zone(), kFailed, 0, 0, 0},
      {"%Y", "0", time_zone(), nullptr, Epoch(civil_second(0, 1, 1)), 0, 0},
      {"%m", "13", time_zone(), kFailed, 0, 0, 0},
      {"%m", "0", time_zone(), kFailed, 0, 0, 0},
      {"%d", "32", time_zone(), kFailed, 0, 0, 0},
      {"%e", " 5", time_zone(), nullptr, 4 * 86400, 0, 0},  // leading input space is skipped
      {"%H", "24", time_zone(), kFailed, 0, 0, 0},
      {"%M", "60", time_zone(), kFailed, 0, 0, 0},
      {"%S", "61", time_zone(), kFailed, 0, 0, 0},
      {"%H%M", "123", time_zone(), nullptr, 12 * 3600 + 180, 0, 0},
      {"%Y %m", "2020   05", time_zone(), nullptr, Epoch(civil_second(2020, 5, 1)), 0, 0},
      {"%Y  %m", "2020\t05", time_zone(), nullptr, Epoch(civil_second(2020, 5, 1)), 0, 0},
      {"%Y-%m", "2020/05", time_zone(), kFailed, 0, 0, 0},
      {"%Y%", "2020", time_zone(), kFailed, 0, 0, 0},
      {"100%%", "100%", time_zone(), nullptr, 0, 0, 0},
      {"%b %d %Y", "Mar 05 2021", time_zone(), nullptr, Epoch(civil_second(2021, 3, 5)), 0, 0},
      {"%y-%m-%d", "69-01-01", time_zone(), nullptr, Epoch(civil_second(1969, 1, 1)), 0, 0},
      {"%Y-%m-%d %H:%M:%S %z", "292277026596-12-04 15:30:07 +0000", time_zone(), nullptr,
       INT64_MAX, 0, 0},
      {"%Y-%m-%d %H:%M:%S %z", "292277026596-12-04 15:30:08 +0000", time_zone(), kRange, 0, 0, 0},
      {"%Y-%m-%d %H:%M:%S %z", "9223372036854775807-12-31 23:59:59 -0100", time_zone(), kRange,
       0, 0, 0},
      {"%Y-%m-%d", "-292277022657-01-28", time_zone(), nullptr,
       Epoch(civil_second(-292277022657, 1, 28)), 0, 0},
      {"%Y-%m-%d", "-292277022657-01-27", time_zone(), kRange, 0, 0, 0},
      // %Y takes every digit, so a year must end where a non-digit follows.
      {"%Y%m%d", "20210305", time_zone(), kFailed, 0, 0, 0},
      {"", "", time_zone(), nullptr, 0, 0, 0},
      {"", "  ", time_zone(), nullptr, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const Result r = Parse(c.fmt, c.in, c.tz);
    const std::string where = std::string(c.fmt) + " | " + c.in;
    // Values are compared on success alone; for a failing row the numbers in the table are mere
    // fillers.
    if (c.err == nullptr) {
      EXPECT_TRUE(r.ok) << where << " : " << r.err;
      EXPECT_EQ(r.sec, c.sec) << where;
      EXPECT_EQ(r.fs, c.fs) << where;
      EXPECT_EQ(r.offset, c.offset) << where;
    } else {
      EXPECT_FALSE(r.ok) << where;
      EXPECT_EQ(r.err, c.err) << where;
    }
  }
}

TEST(Parse, FailureKeepsOffsetReadAndToleratesNullError) {
  Result r = Parse("%z %Y", "+0100 x");
  EXPECT_FALSE(r.ok);
  // %z had been read before %Y failed, so its value stays. In the next call nothing is read, and
  // the offset becomes 0 instead of keeping the 12345 that Parse put there.
  EXPECT_EQ(r.offset, 3600);
  r = Parse("%Y", "x");
  EXPECT_EQ(r.offset, 0);
  TP tp;
  femtoseconds fs;
  int off = 5;
  // Without a place for the error text the call must still fail normally and reset the offset from
  // 5 to 0.
  EXPECT_FALSE(cctz::detail::parse("%Y", "x", time_zone(), &tp, &fs, &off, nullptr));
  EXPECT_EQ(off, 0);
  // Text after an embedded NUL is trailing data, not the end of the input.
  EXPECT_EQ(Parse("%Y", std::string("2020\0junk", 9)).err, kTrailing);
}

// Round trip: what format writes, parse reads back (zones with gaps included).
TEST(Parse, RoundTripsFormat) {
  time_zone lh;
  ASSERT_TRUE(cctz::load_time_zone("Australia/Lord_Howe", &lh));
  // %Ez puts the offset into the text, so a local time that occurs twice still leads back to its
  // own instant.
  const char* f = "%Y-%m-%d %H:%M:%E*S %Ez";
  // The step is about 90 days, so the samples fall into both summer and standard time, before and
  // after 1970.
  for (std::int64_t t = -2000000000; t < 4000000000; t += 7777777) {
    // The fraction changes with t and stays below one second, at most 999 * 10^12 fs. The
    // remainder is negative for t below zero, so its sign is removed wherever it is used, since a
    // fraction counts forward from the whole second.
    const long fs = (t % 1000) * 1000000000000L;
    const std::string text = cctz::detail::format(f, TP(seconds(t)), femtoseconds(fs < 0 ? -fs : fs), lh);
    const Result r = Parse(f, text, lh);
    ASSERT_TRUE(r.ok) << text << " " << r.err;
    EXPECT_EQ(r.sec, t) << text;
    EXPECT_EQ(r.fs, fs < 0 ? -fs : fs) << text;
    EXPECT_EQ(r.offset, lh.lookup(TP(seconds(t))).utc_offset) << text;
  }
}

// Whole formats against python3's strptime, where both accept the same texts.
TEST(Parse, MatchesPythonStrptime) {
  // Some rows are rejected by both sides, such as the offset +2400 or minute 60. Two-digit years
  // split at 69, so 68 means 2068 and 99 means 1999.
  struct Case {
    const char* fmt;
    const char* in;
  } cases[] = {
      {"%Y-%m-%d %H:%M:%S", "2020-02-29 23:59:59"},
      {"%Y-%m-%d %H:%M:%S", "1969-12-31 23:59:59"},
      {"%Y-%m-%d %H:%M:%S", "2021-02-29 00:00:00"},
      {"%Y-%m-%d %H:%M:%S", "2021-13-01 00:00:00"},
      {"%d/%m/%Y %H:%M", "05/03/2021 07:08"},
      {"%Y-%m-%dT%H:%M:%S%z", "2021-03-05T07:08:09+0100"},
      {"%Y-%m-%dT%H:%M:%S%z", "2021-03-05T07:08:09-0530"},
      {"%Y-%m-%dT%H:%M:%S%z", "2021-03-05T07:08:09Z"},
      {"%Y-%m-%dT%H:%M:%S%z", "2021-03-05T07:08:09+2400"},
      {"%b %d %Y %I:%M:%S %p", "Mar 05 2021 12:08:09 AM"},
      {"%b %d %Y %I:%M:%S %p", "Mar 05 2021 11:08:09 pm"},
      {"%B %d %Y", "December 25 1999"},
      {"%a, %d %b %Y %H:%M:%S %z", "Fri, 05 Mar 2021 07:08:09 +0000"},
      {"%d%m%Y", "05032021"},
      {"%H%M%S %Y-%m-%d", "070809 2021-03-05"},
      {"%y-%m-%d", "99-12-31"},
      {"%y-%m-%d", "68-12-31"},
      {"%Y-%m-%d", "2021-3-5"},
      {"%Y-%m-%d %H", "2021-03-05 24"},
      {"%Y-%m-%d %H:%M", "2021-03-05 12:60"},
  };
  std::ostringstream prog;
  prog << "import datetime, calendar\nfor f, s in [";
  // Formats and inputs go between single quotes without escaping, so a row must not contain a
  // quote or a backslash.
  for (const Case& c : cases) prog << "('" << c.fmt << "','" << c.in << "'),";
  // A rejected text still prints a line, ERR, so output line i belongs to row i. A time without an
  // offset is taken as UTC, which matches the default zone that Parse passes.
  prog << "]:\n"
       << "  try:\n"
       << "    d = datetime.datetime.strptime(s, f)\n"
       << "  except ValueError:\n"
       << "    print('ERR'); continue\n"
       << "  off = int(d.utcoffset().total_seconds()) if d.tzinfo else 0\n"
       << "  print(calendar.timegm(d.utctimetuple()), off)\n";
  int status = 0;
  const std::vector<std::string> out =
      kivtz_test::Lines(kivtz_test::PythonOutput(prog.str(), &status));
  ASSERT_EQ(status, 0);
  // The loop uses one index for both lists, so their sizes must agree before it starts.
  ASSERT_EQ(out.size(), std::size(cases));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Result r = Parse(cases[i].fmt, cases[i].in);
    const std::string where = std::string(cases[i].fmt) + " | " + cases[i].in;
    if (out[i] == "ERR") {
      // Only the failure itself can be compared, because Python has no counterpart to the three
      // error texts.
      EXPECT_FALSE(r.ok) << where;
      continue;
    }
    std::istringstream in(out[i]);
    std::int64_t sec = 0;
    int off = 0;
    in >> sec >> off;
    ASSERT_TRUE(r.ok) << where << " " << r.err;
    EXPECT_EQ(r.sec, sec) << where;
    EXPECT_EQ(r.offset, off) << where;
  }
}

}  // namespace
