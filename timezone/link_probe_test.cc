#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "timezone/probe/probe.h"
#include "timezone/time_zone.h"

namespace {

// The probe library carries no copy of the time-zone library: its calls reach
// this program's exported copy, so handles and records are shared.
TEST(LinkProbe, SharedLibraryResolvesAgainstProgram) {
  EXPECT_EQ(kivtz_probe::Utc().rep(), cctz::utc_time_zone().rep());
  EXPECT_EQ(kivtz_probe::Fixed(3600).rep(), cctz::fixed_time_zone(cctz::seconds(3600)).rep());
  cctz::time_zone tz;
  ASSERT_TRUE(kivtz_probe::Load("Europe/Paris", &tz));
  cctz::time_zone mine;
  ASSERT_TRUE(cctz::load_time_zone("Europe/Paris", &mine));
  EXPECT_EQ(tz.rep(), mine.rep());
  EXPECT_EQ(kivtz_probe::Local().rep(), cctz::local_time_zone().rep());

  const auto info = kivtz_probe::ToCivil(tz, 1593561600);  // 2020-07-01 00:00:00 UTC
  EXPECT_EQ(info.civil, cctz::civil_second(2020, 7, 1, 2, 0, 0));
  EXPECT_EQ(info.utc_offset, 7200);
  const auto res = kivtz_probe::FromCivil(tz, cctz::civil_second(2020, 3, 29, 2, 30, 0));
  EXPECT_EQ(res.kind, cctz::time_zone::civil_resolution::gap);
  EXPECT_EQ(kivtz_probe::Format("%Y-%m-%d %H:%M:%S %z", 0, tz), "1970-01-01 01:00:00 +0100");
  long s = 0;
  int off = 0;
  ASSERT_TRUE(kivtz_probe::Parse("%Y-%m-%d %H:%M:%S %Ez", "2020-01-02 03:04:05 +01:00", &s, &off));
  EXPECT_EQ(s, 1577930645);
  EXPECT_EQ(off, 3600);
  EXPECT_EQ(kivtz_probe::Normalize(2021, 2, 29, 0, 0, 0), cctz::civil_second(2021, 3, 1));
}

// The library works from a shared library's static initialiser, before any
// initialiser of the program has run (it has no dynamic initialisation).
TEST(LinkProbe, UsableBeforeProgramInitialisers) {
  EXPECT_EQ(kivtz_probe::EarlyText(), "1970-01-01 18:30:00 -0530 -0530");
}

TEST(ZoneCache, ConcurrentFirstLoadsShareOneRecord) {
  const char* names[] = {"Asia/Tokyo", "Europe/London", "America/Chicago", "Fixed/UTC+01:02:03"};
  std::vector<const cctz::LoadedZone*> seen(8 * 4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([i, &names, &seen] {
      for (int k = 0; k < 4; ++k) {
        cctz::time_zone tz;
        EXPECT_TRUE(cctz::load_time_zone(names[(i + k) % 4], &tz));
        seen[static_cast<std::size_t>(i * 4 + (i + k) % 4)] = tz.rep();
        for (long t = 0; t < 2000000000; t += 15000000) tz.lookup(cctz::time_point<cctz::seconds>(cctz::seconds(t)));
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 1; i < 8; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(seen[static_cast<std::size_t>(i * 4 + k)], seen[static_cast<std::size_t>(k)]);
}

}  // namespace
