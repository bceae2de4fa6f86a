// Lookups in installed zones against zdump -v and python3's zoneinfo.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "timezone/test_util.h"
#include "timezone/time_zone.h"

namespace {

using cctz::civil_second;
using kivtz_test::Zdump;
using kivtz_test::ZdumpLine;
using cctz::time_zone;
using TP = cctz::time_point<cctz::seconds>;

TP At(std::int64_t s) { return TP(cctz::seconds(s)); }
std::int64_t Sec(TP tp) { return tp.time_since_epoch().count(); }

const char* const kZones[] = {"Europe/Paris", "America/New_York", "Australia/Lord_Howe",
                              "Asia/Kolkata"};
// Year ranges: history, around the end of the rule-generated table (2037 + 400),
// and far beyond it (served by the 400-year shift).
const int kRanges[][2] = {{1850, 2040}, {2430, 2445}, {2990, 2993}, {9990, 9999}};

TEST(ZoneLookup, MatchesZdump) {
  for (const char* zone : kZones) {
    time_zone tz;
    ASSERT_TRUE(cctz::load_time_zone(zone, &tz)) << zone;
    for (const auto& range : kRanges) {
      const std::vector<ZdumpLine> lines = Zdump(zone, range[0], range[1]);
      std::set<std::int64_t> zdump_changes;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const ZdumpLine& z = lines[i];
        const auto info = tz.lookup(At(z.t));
        EXPECT_EQ(info.civil, z.local) << zone << " t=" << z.t;
        EXPECT_EQ(info.utc_offset, z.offset) << zone << " t=" << z.t;
        EXPECT_EQ(info.dst, z.dst) << zone << " t=" << z.t;
        EXPECT_STREQ(info.abbreviation, z.abbr.c_str()) << zone << " t=" << z.t;
        if (i + 1 < lines.size() && lines[i + 1].t == z.t + 1) zdump_changes.insert(z.t + 1);
      }
      // The transitions reported in the range are exactly zdump's.
      const std::int64_t begin = civil_second(range[0], 1, 1) - civil_second() + 86400;
      const std::int64_t end = civil_second(range[1], 1, 1) - civil_second() - 86400;
      std::set<std::int64_t> mine;
      time_zone::civil_change ch;
      std::int64_t t = begin;
      while (tz.transition_after(At(t), &ch)) {
        const auto r = tz.lookup(ch.new_civil);
        const std::int64_t at = Sec(r.kind == time_zone::civil_resolution::single
                                        ? r.with_old_offset
                                        : r.at_transition);
        if (at >= end) break;
        mine.insert(at);
        // civil_change: old_civil is the civil time before plus one second.
        EXPECT_EQ(ch.new_civil, tz.lookup(At(at)).civil) << zone;
        EXPECT_EQ(ch.old_civil, tz.lookup(At(at - 1)).civil + 1) << zone;
        time_zone::civil_change back;
        ASSERT_TRUE(tz.transition_before(At(at + 1), &back));
        EXPECT_EQ(back.new_civil, ch.new_civil);
        t = at;
      }
      // Changes come from the table only (stored plus 400 rule-generated
      // years); beyond it lookups shift by whole cycles and report nothing.
      const std::int64_t table_end = range[0] < 2100 ? end : (mine.empty() ? begin : *mine.rbegin());
      if (range[0] > 2900) {
        EXPECT_TRUE(mine.empty()) << zone;
      }
      std::set<std::int64_t> want;
      for (std::int64_t x : zdump_changes)
        if (x > begin && x < end && x <= table_end) want.insert(x);
      EXPECT_EQ(mine, want) << zone << " " << range[0] << ".." << range[1];
      if (range[0] == 2430 && std::string(zone) != "Asia/Kolkata") {
        EXPECT_FALSE(mine.empty()) << zone;
      }
    }
  }
}

// Both lookups around every transition against python3's zoneinfo: the civil
// time of instants, and gap/overlap resolution through fold=0/1.
TEST(ZoneLookup, MatchesPythonZoneinfo) {
  for (const char* zone : kZones) {
    time_zone tz;
    ASSERT_TRUE(cctz::load_time_zone(zone, &tz));
    std::vector<std::int64_t> instants;
    std::vector<civil_second> civils;
    for (const auto& range : kRanges) {
      if (range[0] > 9000) continue;  // python's datetime ends at 9999
      std::int64_t t = civil_second(range[0], 1, 1) - civil_second();
      const std::int64_t end = civil_second(range[1], 1, 1) - civil_second();
      instants.push_back(t);
      time_zone::civil_change ch;
      while (tz.transition_after(At(t), &ch)) {
        const auto r = tz.lookup(ch.new_civil);
        const std::int64_t at = Sec(r.kind == time_zone::civil_resolution::single
                                        ? r.with_old_offset
                                        : r.at_transition);
        if (at >= end) break;
        for (std::int64_t d : {-3601, -1, 0, 1, 3600}) instants.push_back(at + d);
        for (std::int64_t d : {-3600, -1801, -1, 0, 1, 1799, 1800, 3599, 3600}) {
          civils.push_back(ch.new_civil + d);
          civils.push_back(ch.old_civil + d);
        }
        t = at;
      }
    }
    std::ostringstream prog;
    prog << "import datetime, zoneinfo\n"
         << "z = zoneinfo.ZoneInfo('" << zone << "')\n"
         << "U = datetime.timezone.utc\n"
         << "for t in [";
    for (std::int64_t t : instants) prog << t << ",";
    prog << "]:\n"
         << "    d = datetime.datetime.fromtimestamp(t, U).astimezone(z)\n"
         << "    print(d.year, d.month, d.day, d.hour, d.minute, d.second,"
         << " int(d.utcoffset().total_seconds()), d.tzname())\n"
         << "for c in [";
    for (const civil_second& c : civils)
      prog << "(" << c.year() << "," << c.month() << "," << c.day() << "," << c.hour() << ","
           << c.minute() << "," << c.second() << "),";
    prog << "]:\n"
         << "    d0 = datetime.datetime(*c, tzinfo=z, fold=0)\n"
         << "    d1 = datetime.datetime(*c, tzinfo=z, fold=1)\n"
         << "    print(int(d0.timestamp()), int(d1.timestamp()))\n";
    int status = 0;
    const std::vector<std::string> out =
        kivtz_test::Lines(kivtz_test::PythonOutput(prog.str(), &status));
    ASSERT_EQ(status, 0);
    ASSERT_EQ(out.size(), instants.size() + civils.size()) << zone;
    for (std::size_t i = 0; i < instants.size(); ++i) {
      std::istringstream in(out[i]);
      std::int64_t y, mo, d, h, mi, s;
      int off;
      std::string abbr;
      in >> y >> mo >> d >> h >> mi >> s >> off >> abbr;
      const auto info = tz.lookup(At(instants[i]));
      EXPECT_EQ(info.civil, civil_second(y, mo, d, h, mi, s)) << zone << " t=" << instants[i];
      EXPECT_EQ(info.utc_offset, off) << zone << " t=" << instants[i];
      EXPECT_STREQ(info.abbreviation, abbr.c_str()) << zone << " t=" << instants[i];
    }
    int gaps = 0, overlaps = 0;
    for (std::size_t i = 0; i < civils.size(); ++i) {
      std::istringstream in(out[instants.size() + i]);
      std::int64_t t0, t1;
      in >> t0 >> t1;
      const auto r = tz.lookup(civils[i]);
      const std::int64_t old_t = Sec(r.with_old_offset), new_t = Sec(r.with_new_offset);
      EXPECT_EQ(old_t, t0) << zone << " civil " << i;
      EXPECT_EQ(new_t, t1) << zone << " civil " << i;
      if (t0 == t1) {
        EXPECT_EQ(r.kind, time_zone::civil_resolution::single);
      } else if (t0 > t1) {
        ++gaps;
        EXPECT_EQ(r.kind, time_zone::civil_resolution::gap);
        EXPECT_TRUE(old_t >= Sec(r.at_transition) && Sec(r.at_transition) > new_t);
      } else {
        ++overlaps;
        EXPECT_EQ(r.kind, time_zone::civil_resolution::overlap);
        EXPECT_TRUE(old_t < Sec(r.at_transition) && Sec(r.at_transition) <= new_t);
      }
    }
    if (std::string(zone) != "Asia/Kolkata") {
      EXPECT_GT(gaps, 0) << zone;
      EXPECT_GT(overlaps, 0) << zone;
    }
  }
}

// An instant k * 400 years beyond the table looks up like the one k cycles
// earlier, with the year increased by 400 * k.
TEST(ZoneLookup, FourHundredYearShiftBeyondTable) {
  time_zone tz;
  ASSERT_TRUE(cctz::load_time_zone("America/New_York", &tz));
  const std::int64_t kCycle = 12622780800;
  const std::int64_t base = civil_second(2100, 7, 4, 12, 0, 0) - civil_second();
  const auto b = tz.lookup(At(base));
  for (std::int64_t k : {1, 2, 7, 1000, 100000000}) {
    const auto r = tz.lookup(At(base + k * kCycle));
    EXPECT_EQ(r.civil, civil_second(b.civil.year() + 400 * k, 7, 4, b.civil.hour(), 0, 0));
    EXPECT_EQ(r.utc_offset, b.utc_offset);
    EXPECT_EQ(r.dst, b.dst);
    EXPECT_STREQ(r.abbreviation, b.abbreviation);
    const auto back = tz.lookup(r.civil);
    EXPECT_EQ(Sec(back.with_old_offset), base + k * kCycle);
  }
  // Saturation at the ends of the absolute range.
  const auto top = tz.lookup(civil_second::max());
  EXPECT_EQ(Sec(top.with_old_offset), INT64_MAX);
  const auto bottom = tz.lookup(civil_second::min());
  EXPECT_EQ(Sec(bottom.with_old_offset), INT64_MIN);
  EXPECT_EQ(tz.lookup(At(INT64_MAX)).civil.year(), tz.lookup(At(INT64_MAX - 1)).civil.year());
  time_zone::civil_change ch;
  EXPECT_FALSE(tz.transition_after(At(INT64_MAX - 1), &ch));
}

TEST(ZoneLookup, SpringForwardAndFallBack) {
  time_zone tz;
  ASSERT_TRUE(cctz::load_time_zone("America/New_York", &tz));
  const std::int64_t T = 1583650800;  // 2020-03-08 07:00:00 UTC, 02:00 EST -> 03:00 EDT
  auto r = tz.lookup(civil_second(2020, 3, 8, 2, 30, 0));
  EXPECT_EQ(r.kind, time_zone::civil_resolution::gap);
  EXPECT_EQ(Sec(r.with_old_offset), T + 1800);
  EXPECT_EQ(Sec(r.at_transition), T);
  EXPECT_EQ(Sec(r.with_new_offset), T - 1800);
  EXPECT_EQ(tz.lookup(civil_second(2020, 3, 8, 1, 59, 59)).kind, time_zone::civil_resolution::single);
  EXPECT_EQ(tz.lookup(civil_second(2020, 3, 8, 2, 0, 0)).kind, time_zone::civil_resolution::gap);
  EXPECT_EQ(tz.lookup(civil_second(2020, 3, 8, 3, 0, 0)).kind, time_zone::civil_resolution::single);
  const std::int64_t F = 1604210400;  // 2020-11-01 06:00:00 UTC, 02:00 EDT -> 01:00 EST
  r = tz.lookup(civil_second(2020, 11, 1, 1, 30, 0));
  EXPECT_EQ(r.kind, time_zone::civil_resolution::overlap);
  EXPECT_EQ(Sec(r.with_new_offset) - Sec(r.with_old_offset), 3600);
  EXPECT_EQ(Sec(r.at_transition), F);
  EXPECT_EQ(tz.lookup(civil_second(2020, 11, 1, 1, 0, 0)).kind, time_zone::civil_resolution::overlap);
  EXPECT_EQ(tz.lookup(civil_second(2020, 11, 1, 1, 59, 59)).kind, time_zone::civil_resolution::overlap);
  EXPECT_EQ(tz.lookup(civil_second(2020, 11, 1, 2, 0, 0)).kind, time_zone::civil_resolution::single);

  // The same at the edges of the reported civil changes.
  time_zone::civil_change fwd, back;
  ASSERT_TRUE(tz.transition_after(At(T - 1), &fwd));
  EXPECT_EQ(fwd.old_civil, civil_second(2020, 3, 8, 2, 0, 0));
  EXPECT_EQ(fwd.new_civil, civil_second(2020, 3, 8, 3, 0, 0));
  EXPECT_EQ(tz.lookup(fwd.old_civil - 1).kind, time_zone::civil_resolution::single);
  EXPECT_EQ(tz.lookup(fwd.old_civil).kind, time_zone::civil_resolution::gap);
  EXPECT_EQ(tz.lookup(fwd.new_civil).kind, time_zone::civil_resolution::single);
  ASSERT_TRUE(tz.transition_after(At(F - 1), &back));
  EXPECT_EQ(back.new_civil, civil_second(2020, 11, 1, 1, 0, 0));
  EXPECT_EQ(tz.lookup(back.new_civil).kind, time_zone::civil_resolution::overlap);
  EXPECT_EQ(tz.lookup(back.old_civil - 1).kind, time_zone::civil_resolution::overlap);
  EXPECT_EQ(tz.lookup(back.old_civil).kind, time_zone::civil_resolution::single);
  // The first reported change is a real one, never the -2^59 sentinel.
  time_zone::civil_change first;
  ASSERT_TRUE(tz.transition_after(At(INT64_MIN), &first));
  EXPECT_EQ(first.new_civil.year(), 1883);
  EXPECT_FALSE(tz.transition_before(At(Sec(tz.lookup(first.new_civil).at_transition)), &first));
}

}  // namespace
