// Fixed-offset zones, the default handle, the local zone and the libc zones.
#include <gtest/gtest.h>

#include <time.h>

#include <climits>
#include <cstdint>
#include <string>

#include "timezone/fixed_zone.h"
#include "timezone/test_util.h"
#include "timezone/time_zone.h"

namespace {

using cctz::civil_second;
using cctz::seconds;
using cctz::time_zone;
using TP = cctz::time_point<seconds>;

TP At(std::int64_t s) { return TP(seconds(s)); }
std::int64_t Sec(TP tp) { return tp.time_since_epoch().count(); }

TEST(FixedZone, NamesAndAbbreviations) {
  // The rows just past 24 hours, 86401 and -86401, fall back to UTC, while 86400 itself still has
  // a name of its own.
  struct Case {
    long offset;
    const char* name;
    const char* abbr;
  } cases[] = {
      {0, "UTC", "UTC"},
      {86401, "UTC", "UTC"},
      {-86401, "UTC", "UTC"},
      {86400, "Fixed/UTC+24:00:00", "+24"},
      {-19800, "Fixed/UTC-05:30:00", "-0530"},
      {19800, "Fixed/UTC+05:30:00", "+0530"},
      {3600, "Fixed/UTC+01:00:00", "+01"},
      {-45, "Fixed/UTC-00:00:45", "-000045"},
      {3661, "Fixed/UTC+01:01:01", "+010101"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cctz::FixedZoneName(seconds(c.offset)), c.name) << c.offset;
    EXPECT_EQ(cctz::FixedZoneAbbreviation(seconds(c.offset)), c.abbr) << c.offset;
    const time_zone tz = cctz::fixed_time_zone(seconds(c.offset));
    EXPECT_EQ(tz.zone_name(), c.name);
    const auto info = tz.lookup(At(1000000000));
    EXPECT_STREQ(info.abbreviation, c.abbr);
    if (std::string(c.name) != "UTC") {
      EXPECT_EQ(info.utc_offset, c.offset);
      // Instant 1000000000 is 2001-09-09 01:46:40 in UTC, so the expected local time is that plus
      // the offset.
      EXPECT_EQ(info.civil, civil_second(2001, 9, 9, 1, 46, 40) + c.offset);
    } else {
      // An offset of 0 or beyond 24 hours must give the very record of UTC, not merely an equal
      // zone. The offset asked for, such as 86401, is lost then, which is why it is compared only
      // in the other branch.
      EXPECT_EQ(tz.rep(), cctz::utc_time_zone().rep());
    }
  }
}

TEST(FixedZone, ParsesOnlyTheExactForm) {
  struct Case {
    const char* name;
    bool ok;
    long offset;
  } cases[] = {
      {"UTC", true, 0},
      {"Fixed/UTC+00:00:00", true, 0},
      {"Fixed/UTC-00:00:00", true, 0},
      {"Fixed/UTC+24:00:00", true, 86400},
      {"Fixed/UTC-12:34:56", true, -45296},
      {"Fixed/UTC+24:00:01", false, 0},
      {"Fixed/UTC+5:30:00", false, 0},
      {"Fixed/UTC+05:30:0x", false, 0},
      {"Fixed/UTC*05:30:00", false, 0},
      {"Fixed/UTC+05-30-00", false, 0},
      {"fixed/UTC+01:00:00", false, 0},
      {"Fixed/UTC+01:00:00 ", false, 0},
      {"utc", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    // No row expects -1, so a parse that returned true without writing the offset would be
    // noticed.
    seconds off(-1);
    EXPECT_EQ(cctz::ParseFixedZoneName(c.name, &off), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(off.count(), c.offset) << c.name;
    }
  }
}

TEST(FixedZone, LoadsWithoutFilesAndHasNoTransitions) {
  // TZDIR names a directory that is not expected to exist, so the fixed names below have to be
  // built from their text alone.
  kivtz_test::ScopedEnv env("TZDIR", "/nonexistent/zoneinfo");
  time_zone tz;
  EXPECT_TRUE(cctz::load_time_zone("Fixed/UTC-00:00:00", &tz));
  // A signed zero is another spelling of UTC and must share its record.
  EXPECT_EQ(tz.rep(), cctz::utc_time_zone().rep());
  // A name loaded first here: it cannot come from a file.
  ASSERT_TRUE(cctz::load_time_zone("Fixed/UTC-11:11:11", &tz));
  // 11 * 3600 + 11 * 60 + 11 = 40271, taken as negative because of the sign in the name.
  EXPECT_EQ(tz.lookup(At(0)).utc_offset, -40271);
  EXPECT_STREQ(tz.lookup(At(0)).abbreviation, "-111111");
  ASSERT_TRUE(cctz::load_time_zone("Fixed/UTC+05:30:00", &tz));
  // The summary counts 13 changes in a zone with a single type. transition_after and
  // transition_before must still report none, even when they start from the two ends of the 64-bit
  // range.
  EXPECT_EQ(tz.summary(), "#trans=13 #types=1 spec=''");
  EXPECT_EQ(tz.data_version(), "");
  time_zone::civil_change ch;
  EXPECT_FALSE(tz.transition_after(At(INT64_MIN), &ch));
  EXPECT_FALSE(tz.transition_before(At(INT64_MAX), &ch));
  // The dummy changes are invisible to the lookups.
  for (std::int64_t t : {-(std::int64_t{1} << 59), std::int64_t{1356998400}, std::int64_t{2147483647}}) {
    // The seconds just before and after are tried too, since a lookup that is off by one at a
    // change would show up there.
    for (std::int64_t d : {-1, 0, 1}) {
      const auto info = tz.lookup(At(t + d));
      // civil_second() is 1970-01-01 00:00:00, so adding the instant and the offset of 19800 s
      // gives the local time without using the zone code.
      EXPECT_EQ(info.civil, civil_second() + (t + d) + 19800);
      const auto r = tz.lookup(info.civil);
      EXPECT_EQ(r.kind, time_zone::civil_resolution::single);
      EXPECT_EQ(Sec(r.with_old_offset), t + d);
    }
  }
  // The instants of these civil times do not fit in 64 bits, so the lookup has to saturate rather
  // than wrap.
  EXPECT_EQ(Sec(tz.lookup(civil_second::max()).with_old_offset), INT64_MAX);
  EXPECT_EQ(Sec(tz.lookup(civil_second::min()).with_old_offset), INT64_MIN);
}

TEST(FixedZone, DefaultHandleIsUtc) {
  const time_zone none;
  // 3661 s is 01:01:01, and the extra 86400 s move it to the second day.
  const auto info = none.lookup(At(86400 + 3661));
  EXPECT_EQ(info.civil, civil_second(1970, 1, 2, 1, 1, 1));
  EXPECT_EQ(info.utc_offset, 0);
  EXPECT_FALSE(info.dst);
  EXPECT_STREQ(info.abbreviation, "UTC");
  EXPECT_EQ(none.zone_name(), "UTC");
  EXPECT_EQ(none.summary(), cctz::utc_time_zone().summary());
  EXPECT_EQ(Sec(none.lookup(civil_second(1969, 12, 31, 23, 59, 59)).with_old_offset), -1);
  // civil_second holds years far beyond those of the extreme instants, so exact values are
  // expected here, unlike in the zones that go through libc.
  EXPECT_EQ(none.lookup(At(INT64_MIN)).civil, civil_second() + INT64_MIN);
  EXPECT_EQ(none.lookup(At(INT64_MAX)).civil, civil_second() + INT64_MAX);
}

TEST(LocalZone, FollowsTzAndLocaltime) {
  // Two handles count as the same zone when they share a record. The result of the load is not
  // checked, so on a machine without /etc/localtime the comparison is between whatever both sides
  // fall back to.
  auto same = [](const time_zone& a, const std::string& name) {
    time_zone b;
    cctz::load_time_zone(name, &b);
    return a.rep() == b.rep();
  };
  {
    // nullptr stands for an unset variable, which differs from the empty string used further down.
    // With TZ unset the zone is the one in /etc/localtime.
    kivtz_test::ScopedEnv tz("TZ", nullptr);
    kivtz_test::ScopedEnv lt("LOCALTIME", nullptr);
    EXPECT_TRUE(same(cctz::local_time_zone(), "/etc/localtime"));
  }
  {
    // Once the colon is dropped, the name localtime is special: it passes the choice on to
    // LOCALTIME.
    kivtz_test::ScopedEnv tz("TZ", ":localtime");
    kivtz_test::ScopedEnv lt("LOCALTIME", "Europe/Paris");
    EXPECT_TRUE(same(cctz::local_time_zone(), "Europe/Paris"));
    EXPECT_EQ(cctz::local_time_zone().zone_name(), "Europe/Paris");
  }
  {
    // The special name works without the colon too, and with LOCALTIME unset it leads to
    // /etc/localtime.
    kivtz_test::ScopedEnv tz("TZ", "localtime");
    kivtz_test::ScopedEnv lt("LOCALTIME", nullptr);
    EXPECT_TRUE(same(cctz::local_time_zone(), "/etc/localtime"));
  }
  {
    kivtz_test::ScopedEnv tz("TZ", ":America/New_York");
    EXPECT_EQ(cctz::local_time_zone().zone_name(), "America/New_York");
  }
  {
    // TZ may also hold the name of a fixed zone: -3 * 3600 = -10800.
    kivtz_test::ScopedEnv tz("TZ", "Fixed/UTC-03:00:00");
    EXPECT_EQ(cctz::local_time_zone().lookup(At(0)).utc_offset, -10800);
  }
  {
    kivtz_test::ScopedEnv tz("TZ", "");  // set but empty: no zone, UTC
    EXPECT_EQ(cctz::local_time_zone().rep(), cctz::utc_time_zone().rep());
  }
  {
    // What remains, ":Europe/Paris", does not name a zone, so the result is UTC.
    kivtz_test::ScopedEnv tz("TZ", "::Europe/Paris");  // only one ':' is dropped
    EXPECT_EQ(cctz::local_time_zone().rep(), cctz::utc_time_zone().rep());
  }
}

TEST(LibcZone, UtcThroughLibc) {
  // The text after the prefix need not name a real zone: an empty and a made-up one both load and
  // act as UTC.
  for (const char* name : {"libc:UTC", "libc:", "libc:anything"}) {
    time_zone tz;
    ASSERT_TRUE(cctz::load_time_zone(name, &tz)) << name;
    EXPECT_EQ(tz.summary(), "UTC");
    EXPECT_EQ(tz.data_version(), "");
    const auto r = tz.lookup(civil_second(1970, 1, 1, 0, 0, 1));
    EXPECT_EQ(r.kind, time_zone::civil_resolution::single);
    EXPECT_EQ(Sec(r.with_old_offset), 1);
    const auto info = tz.lookup(At(0));
    EXPECT_EQ(info.civil, civil_second());
    EXPECT_STREQ(info.abbreviation, "UTC");
    EXPECT_EQ(Sec(tz.lookup(civil_second::max()).with_old_offset), INT64_MAX);
    EXPECT_EQ(Sec(tz.lookup(civil_second::min()).with_old_offset), INT64_MIN);
    // gmtime_r cannot break down the extremes: saturated civil time, "-00".
    const auto top = tz.lookup(At(INT64_MAX));
    EXPECT_EQ(top.civil, civil_second::max());
    EXPECT_STREQ(top.abbreviation, "-00");
    EXPECT_EQ(tz.lookup(At(INT64_MIN)).civil, civil_second::min());
    time_zone::civil_change ch;
    EXPECT_FALSE(tz.transition_after(At(0), &ch));
  }
}

// libc's local time under TZ=America/New_York agrees with the zone file.
TEST(LibcZone, LocalTimeMatchesZoneFile) {
  kivtz_test::ScopedEnv env("TZ", "America/New_York");
  // localtime_r is not required to read TZ again by itself, so without this call libc could go on
  // using the previous rules.
  tzset();
  time_zone libc, file;
  ASSERT_TRUE(cctz::load_time_zone("libc:localtime", &libc));
  ASSERT_TRUE(cctz::load_time_zone("America/New_York", &file));
  EXPECT_EQ(libc.summary(), "localtime");
  // The samples run through the whole of 2020 and so past both clock changes in New York. The
  // extra 1801 s in each step shift the time of day from one sample to the next.
  for (std::int64_t t = 1577836800; t < 1609459200; t += 86400 * 3 + 1801) {
    const auto a = libc.lookup(At(t)), b = file.lookup(At(t));
    EXPECT_EQ(a.civil, b.civil) << t;
    EXPECT_EQ(a.utc_offset, b.utc_offset) << t;
    EXPECT_EQ(a.dst, b.dst) << t;
    EXPECT_STREQ(a.abbreviation, b.abbreviation) << t;
    // Both zones get the same civil time, taken from the file, so the way back is compared on
    // equal input.
    const auto ra = libc.lookup(b.civil), rb = file.lookup(b.civil);
    EXPECT_EQ(ra.kind, rb.kind) << t;
    EXPECT_EQ(Sec(ra.with_old_offset), Sec(rb.with_old_offset)) << t;
  }
  // In order: a time inside the skipped hour, one inside the repeated hour, an ordinary summer
  // noon, the last second before the gap and the first second after it.
  for (const civil_second& cs :
       {civil_second(2020, 3, 8, 2, 30, 0), civil_second(2020, 11, 1, 1, 30, 0),
        civil_second(2020, 7, 1, 12, 0, 0), civil_second(2020, 3, 8, 1, 59, 59),
        civil_second(2020, 3, 8, 3, 0, 0)}) {
    const auto a = libc.lookup(cs), b = file.lookup(cs);
    EXPECT_EQ(a.kind, b.kind) << cs.hour();
    EXPECT_EQ(Sec(a.with_old_offset), Sec(b.with_old_offset));
    EXPECT_EQ(Sec(a.at_transition), Sec(b.at_transition));
    EXPECT_EQ(Sec(a.with_new_offset), Sec(b.with_new_offset));
  }
  // Years beyond libc's int year saturate; the extremes stay defined.
  EXPECT_EQ(Sec(libc.lookup(civil_second::max()).with_old_offset), INT64_MAX);
  EXPECT_EQ(Sec(libc.lookup(civil_second::min()).with_old_offset), INT64_MIN);
  // tm_year counts from 1900 in an int, so INT_MAX + 1900 is the last year it can hold and this is
  // the first one beyond. The sum is done in 64 bits because it would overflow an int.
  EXPECT_EQ(Sec(libc.lookup(civil_second(std::int64_t{INT_MAX} + 1901, 1, 1)).with_old_offset),
            INT64_MAX);
  EXPECT_EQ(libc.lookup(At(INT64_MIN)).civil, civil_second::min());
  EXPECT_STREQ(libc.lookup(At(INT64_MIN)).abbreviation, "-00");
  const auto gap = libc.lookup(civil_second(2020, 3, 8, 2, 30, 0));
  EXPECT_EQ(gap.kind, time_zone::civil_resolution::gap);
  // 02:30 does not exist on that day. Read with the new offset of -4 h it is 06:30 UTC, before the
  // change at 07:00 UTC; read with the old offset of -5 h it is 07:30 UTC, after the change.
  EXPECT_LT(Sec(gap.with_new_offset), Sec(gap.at_transition));
  EXPECT_LE(Sec(gap.at_transition), Sec(gap.with_old_offset));
}

}  // namespace
