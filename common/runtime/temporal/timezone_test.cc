/*
 * Tests the name cache of timezone, and the accessors that hand back parts of temporal values as
 * objects from g_ObjectCache. The cache tests compare zone().rep() to show that two handles share
 * one zone, and compare shifted datetimes where the zone was loaded by another route. The accessor
 * tests run in a fixture with an object cache of its own, so nothing taken earlier in the process
 * affects which object a call returns.
 */
#include "common/runtime/temporal/timezone.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "common/runtime/object_cache.h"
#include "common/runtime/errors.h"
#include "common/runtime/temporal/datetime.h"
#include "common/runtime/temporal/temporal_accessors.h"
#include "common/runtime/temporal/timestamp.h"

namespace kiv {
namespace {

TEST(TimeZone, CacheLoadsOnceAndKeepsTheHandle) {
  const timezone utc = timezone::cache("UTC");
  EXPECT_EQ(utc.zone().rep(), timezone::_utc.zone().rep());
  EXPECT_EQ(timezone::cache("UTC").zone().rep(), utc.zone().rep());
  const timezone paris = timezone::cache("Europe/Paris");
  EXPECT_EQ(timezone::cache(std::string("Europe/Paris").c_str()).zone().rep(), paris.zone().rep());
  cctz::time_zone direct;
  ASSERT_TRUE(cctz::load_time_zone("Europe/Paris", &direct));
  // Paris skips 02:30 on 31 March 2024 and passes it twice on 27 October, so the cached and the
  // directly loaded zone are compared in a gap, in an overlap and at a plain winter time, in both
  // directions.
  for (const char* t : {"2024-03-31 02:30:00", "2024-10-27 02:30:00", "2024-01-15 12:00:00"}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(datetime(t).timezone_shift(timezone::_utc, paris),
              datetime(t).timezone_shift(timezone::_utc, timezone(direct)));
    EXPECT_EQ(datetime(t).timezone_shift(paris, timezone::_utc),
              datetime(t).timezone_shift(timezone(direct), timezone::_utc));
  }
}

TEST(TimeZone, UnloadableNamesThrowAndAreNotCached) {
  // Relative and absolute paths have to fail with the same error as an unknown zone name.
  for (const char* name : {"No/Such_Zone", "../../etc/passwd", "/etc/hostname", ""}) {
    SCOPED_TRACE(name);
    try {
      timezone::cache(name);
      // Without this line the test would pass silently if cache() returned normally, since the
      // checks sit in the catch block.
      ADD_FAILURE() << "no error";
    } catch (const __detail::user_space_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Error loading time zone: '") + name + "'.");
      EXPECT_EQ(e.kind(), 0);
    }
    // A second call tries again and fails again.
    EXPECT_THROW(timezone::cache(name), __detail::user_space_error);
  }
}

TEST(TimeZone, FixedOffsetNames) {
  const timezone plus = timezone::cache("Fixed/UTC+05:30:00");
  // The offset is that of the target zone less that of the source: 5 * 3600 + 30 * 60 = 19800
  // seconds, and swapping the zones flips the sign.
  EXPECT_EQ(datetime(2024, 1, 1, 0, 0, 0).timezone_offset(timezone::_utc, plus), 19800);
  EXPECT_EQ(datetime(2024, 1, 1, 0, 0, 0).timezone_offset(plus, timezone::_utc), -19800);
  EXPECT_EQ(timezone::cache("Fixed/UTC+00:00:00").zone().rep(), timezone::_utc.zone().rep());
}

class Accessors : public ::testing::Test {
 protected:
  // The global cache is replaced for one test at a time. TearDown puts the previous pointer back
  // and deletes the fixture's cache, so pointers the accessors returned must not outlive the test
  // body.
  void SetUp() override { previous_ = std::exchange(g_ObjectCache, new ObjectCache()); }
  void TearDown() override { delete std::exchange(g_ObjectCache, previous_); }

 private:
  ObjectCache* previous_ = nullptr;
};

TEST_F(Accessors, NullGivesNullAndValuesComeFromTheCache) {
  EXPECT_EQ(get_day(static_cast<const date*>(nullptr)), nullptr);
  EXPECT_EQ(get_year(static_cast<const datetime*>(nullptr)), nullptr);
  EXPECT_EQ(get_nanosecond(static_cast<const timestamp*>(nullptr)), nullptr);
  EXPECT_EQ(timezone_shift(static_cast<const datetime*>(nullptr), timezone::_utc, timezone::_utc),
            nullptr);

  const date d(2024, 5, 8);
  const datetime dt(2023, 12, 31, 22, 30, 15);
  const timestamp ts(2024, 2, 29, 1, 2, 3, 456789012);
  // The address is kept because the test ends by expecting get_year to hand out this same object
  // again.
  long* firstYear = get_year(&d);
  EXPECT_EQ(*firstYear, 2024);
  EXPECT_EQ(*get_month(&d), 5);
  EXPECT_EQ(*get_day(&d), 8);
  EXPECT_EQ(*get_hour(&dt), 22);
  EXPECT_EQ(*get_minute(&dt), 30);
  EXPECT_EQ(*get_second(&dt), 15);
  EXPECT_EQ(*get_year(&ts), 2024);
  // Each unit counts the whole fraction, cut off and not rounded: 456789012 ns gives 456 ms and
  // 456789 us, not the three digits of that unit alone.
  EXPECT_EQ(*get_millisecond(&ts), 456);
  EXPECT_EQ(*get_microsecond(&ts), 456789u);
  EXPECT_EQ(*get_nanosecond(&ts), 456789012u);

  // Each call takes a new object until the cache is recycled.
  int* first = get_month(&dt);
  int* second = get_day(&dt);
  EXPECT_NE(first, second);
  EXPECT_EQ(*first, 12);
  EXPECT_EQ(*second, 31);

  const timezone paris = timezone::cache("Europe/Paris");
  datetime* shifted = timezone_shift(&dt, timezone::_utc, paris);
  // Paris is one hour ahead of UTC in winter, so 22:30:15 becomes 23:30:15 on the same day. The
  // next check shows that the source value is left alone.
  EXPECT_EQ(*shifted, datetime(2023, 12, 31, 23, 30, 15));
  EXPECT_EQ(dt, datetime(2023, 12, 31, 22, 30, 15));
  timestamp* t = timezone_shift(&ts, timezone::_utc, paris);
  EXPECT_EQ(*t, timestamp(2024, 2, 29, 2, 2, 3, 456789012));

  g_ObjectCache->Recycle();
  // Recycling makes earlier objects available again, so a pointer from before Recycle() may be
  // overwritten by a later call. Here both years are 2024.
  EXPECT_EQ(get_year(&ts), firstYear);
  EXPECT_EQ(*firstYear, 2024);
}

}  // namespace
}  // namespace kiv
