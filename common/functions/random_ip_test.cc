/*
 * Checks the random draws and the IP conversions, the former by properties rather than fixed
 * outputs, since the engine has no fixed seed. The Random tests repeat small-range draws often
 * enough that missing a value is practically impossible, and pin exact results by passing equal
 * bounds or zero deltas. The IP tests take their expected values for most conversions from
 * Python's ipaddress module, and open a CacheScope before calling functions whose results are
 * pooled objects.
 */
#include "common/functions/random_ip.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <thread>

#include "common/runtime/errors.h"
#include "testing/functions_support.h"
#include "testing/reference_values.h"

namespace kiv {
namespace {

using testing::ErrorOf;

using testing::CacheScope;

// Two hundred draws from {0, 1} miss one of the values with probability 2^-199, so the set
// comparison tests both inclusive ends reliably. The LONG_MIN to LONG_MAX draw has no possible
// wrong result; it only exercises the widest span.
TEST(Random, IntegersCoverTheirBounds) {
  EXPECT_EQ(random<int>(5, 5), 5);
  std::set<int> seen;
  for (int i = 0; i < 200; ++i) seen.insert(random<int>(0, 1));
  EXPECT_EQ(seen, (std::set<int>{0, 1}));
  std::set<signed char> small;
  for (int i = 0; i < 500; ++i) small.insert(random<signed char>(-2, 2));
  EXPECT_EQ(small.size(), 5u);
  for (int i = 0; i < 100; ++i) {
    const long v = random<long>(LONG_MIN, LONG_MAX);
    (void)v;
    const unsigned __int128 u = random<unsigned __int128>(10, 12);
    EXPECT_TRUE(u >= 10 && u <= 12);
    const __int128 w = random<__int128>(-3, -1);
    EXPECT_TRUE(w >= -3 && w <= -1);
  }
  EXPECT_EQ(random<unsigned char>(255, 255), 255);
}

TEST(Random, FloatsAndStrings) {
  EXPECT_EQ(random<double>(1.5, 1.5), 1.5);
  for (int i = 0; i < 200; ++i) {
    const double d = random<double>(-1.0, 1.0);
    EXPECT_TRUE(d >= -1.0 && d < 1.0) << d;
    const float f = random<float>(2.0f, 3.0f);
    EXPECT_TRUE(f >= 2.0f && f <= 3.0f) << f;
  }
  EXPECT_EQ(random<std::string>(0, 0), "");
  const std::string s = random<std::string>(5, 5);
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
            std::string::npos);
  std::set<char> chars;
  for (int i = 0; i < 100; ++i)
    for (char c : random<std::string>(3, 8)) chars.insert(c);
  // The 100 strings hold at least 300 characters and about 550 on average, enough to expect nearly
  // all 62 letters and digits; 56 distinct ones suffice.
  EXPECT_GT(chars.size(), 55u);
}

TEST(Random, Temporal) {
  std::set<std::string> dates;
  for (int i = 0; i < 200; ++i)
    dates.insert(random<date>(date("2024-02-28"), date("2024-03-01")).to_string());
  // 2024 is a leap year, so the range spans two days and holds exactly three dates.
  EXPECT_EQ(dates, (std::set<std::string>{"2024-02-28", "2024-02-29", "2024-03-01"}));
  // Bounds far apart (before 1677 and after 2262) do not overflow.
  const timestamp low = timestamp::from_epoch_time(-20000000000L, 5);
  // The span is 4e10 seconds, or 4e19 nanoseconds, beyond the 9.2e18 that a signed 64-bit count
  // can hold.
  const timestamp high = timestamp::from_epoch_time(20000000000L, 7);
  for (int i = 0; i < 100; ++i) {
    const timestamp t = random<timestamp>(low, high);
    EXPECT_TRUE(t.epoch_time() >= low.epoch_time() && t.epoch_time() <= high.epoch_time());
  }
  // a is 10 ns before the epoch (-1 s + 999999990 ns) and b is 5 ns after it, so the draws cross
  // zero, where the split into seconds and nanoseconds must still give a non-negative remainder.
  const timestamp a = timestamp::from_epoch_time(-1, 999999990),
                  b = timestamp::from_epoch_time(0, 5);
  for (int i = 0; i < 50; ++i) {
    const timestamp t = random<timestamp>(a, b);
    const __int128 n = static_cast<__int128>(t.epoch_time()) * 1000000000 + t.nanosecond();
    EXPECT_TRUE(n >= -10 && n <= 5);
  }
  EXPECT_EQ(random<time>(time("10:00:00"), time("10:00:00")).to_string(), "10:00:00");
  const interval_ns i =
      random<interval_ns>(interval_ns("-1:00:00.000000000"), interval_ns("1:00:00.000000000"));
  EXPECT_TRUE(i.to_nanoseconds() >= -3600000000000 && i.to_nanoseconds() <= 3600000000000);
  const time_ns tn = random<time_ns>(time_ns("00:00:01.5"), time_ns("00:00:02.5"));
  EXPECT_TRUE(tn.to_nanoseconds() >= 1500000000UL && tn.to_nanoseconds() <= 2500000000UL);
  const datetime dt =
      random<datetime>(datetime("2020-01-01 00:00:00"), datetime("2020-01-01 00:00:09"));
  EXPECT_EQ(dt.to_string().substr(0, 18), "2020-01-01 00:00:0");
  EXPECT_EQ(random<interval>(interval("0:00:03"), interval("0:00:03")).to_string(), "0:00:03");
}

TEST(Random, BadBoundsAndDeltasThrow) {
  const std::string bounds = "(random) Minimum is greater than maximum.";
  EXPECT_EQ(ErrorOf([] { random<int>(2, 1); }), bounds);
  EXPECT_EQ(ErrorOf([] { random<double>(2.0, 1.0); }), bounds);
  EXPECT_EQ(ErrorOf([] { random<std::string>(3, 2); }), bounds);
  EXPECT_EQ(ErrorOf([] { random<date>(date("2024-01-02"), date("2024-01-01")); }), bounds);
  EXPECT_EQ(ErrorOf([] { random<timestamp>(timestamp::from_epoch_time(1, 0), timestamp()); }),
            bounds);
  EXPECT_EQ(ErrorOf([] { randomize(date("2024-01-01"), -1); }), "(randomize) Negative delta.");
  // The arguments run from the smallest unit up, so -5 is the hours delta: the last one given is
  // checked too.
  EXPECT_EQ(ErrorOf([] { randomize(time_ns(), 0, 0, 0, -5); }), "(randomize) Negative delta.");
}

TEST(Random, Randomize) {
  const date d("2024-03-10");
  EXPECT_EQ(randomize(d, 0, 0, 0), d);
  for (int i = 0; i < 100; ++i) {
    const long away = randomize(d, 3, 0, 0) - d;
    EXPECT_TRUE(away >= -3 && away <= 3) << away;
  }
  const datetime dt("2024-03-10 12:00:00");
  EXPECT_EQ(randomize(dt, 0).to_string(), dt.to_string());
  // Only the hours delta is set, so the move is a whole number of hours between -2 and 2.
  const long moved = randomize(dt, 0, 0, 2) - dt;
  EXPECT_TRUE(moved >= -7200 && moved <= 7200 && moved % 3600 == 0) << moved;
  const timestamp t = timestamp::from_epoch_time(1000, 500);
  const timestamp r = randomize(t, 100);
  EXPECT_EQ(r.epoch_time(), 1000);
  EXPECT_TRUE(r.nanosecond() >= 400 && r.nanosecond() <= 600);
  EXPECT_EQ(randomize(interval("1:00:00"), 0, 0, 0).to_string(), "1:00:00");
}

// Each thread seeds its own engine on its first draw; engines starting from one fixed seed would
// yield equal vectors. std::ref is needed because std::thread copies its arguments, and both joins
// must precede the comparison.
TEST(Random, ThreadsDrawFromTheirOwnEngines) {
  std::vector<long> a, b;
  auto draw = [](std::vector<long>& out) {
    for (int i = 0; i < 8; ++i) out.push_back(random<long>(0, LONG_MAX));
  };
  std::thread ta(draw, std::ref(a)), tb(draw, std::ref(b));
  ta.join();
  tb.join();
  EXPECT_NE(a, b);
}

TEST(IpFunctions, AgreeWithPython) {
  CacheScope scope;
  // The texts cover "::" alone, at either end and in the middle, unequal zero runs, and
  // 0:0:1:0:0:1:0:0, where three runs of two groups tie and the choice must match Python's.
  const std::vector<std::string> texts{"::",
                                       "::1",
                                       "1::",
                                       "1:0:0:1::",
                                       "fe80::1:2",
                                       "2001:db8::ff00:42:8329",
                                       "0:0:1:0:0:1:0:0",
                                       "1:2:3:4:5:6:7:8"};
  std::string script = "import ipaddress\n";
  for (const std::string& t : texts)
    script += "a = ipaddress.ip_address('" + t + "'); print(a.exploded, a.compressed, int(a))\n";
  const auto lines = kiv::testing::PythonLines(script);
  ASSERT_EQ(lines.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto parts = kiv::testing::Split(lines[i], ' ');
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(*ipv6_normalize(&texts[i]), parts[0]);
    EXPECT_EQ(*ipv6_compress(&texts[i]), parts[1]);
    const unsigned __int128 n = *str_to_ipv6(&texts[i]);
    // Python prints a decimal number of up to 39 digits, so it is accumulated digit by digit in
    // 128 bits.
    unsigned __int128 expected = 0;
    for (char c : parts[2]) expected = expected * 10 + static_cast<unsigned>(c - '0');
    EXPECT_TRUE(n == expected) << texts[i];
    EXPECT_EQ(*ipv6_to_str(&n, ipv6addr::compressed), parts[1]);
    // 7 serves as a format other than compressed and must give the normalized form.
    EXPECT_EQ(*ipv6_to_str(&n, static_cast<ipv6addr::format>(7)), parts[0]);
  }
  const auto v4 = kiv::testing::PythonLines(
      "import ipaddress\nprint(int(ipaddress.ip_address('192.168.0.1')))\n");
  ASSERT_EQ(v4.size(), 1u);
  const std::string dotted("192.168.0.1");
  const unsigned int number = *str_to_ipv4(&dotted);
  EXPECT_EQ(std::to_string(number), v4[0]);
  EXPECT_EQ(number, 0xC0A80001u);
  EXPECT_EQ(*ipv4_to_str(&number), dotted);
}

// Null must win over the other arguments as well: ipv6_to_str returns null whatever format it is
// given.
TEST(IpFunctions, NullGivesNull) {
  CacheScope scope;
  const std::string* text = nullptr;
  EXPECT_EQ(ipv4_to_str(nullptr), nullptr);
  EXPECT_EQ(ipv6_to_str(nullptr, ipv6addr::compressed), nullptr);
  EXPECT_EQ(ipv6_normalize(text), nullptr);
  EXPECT_EQ(ipv6_compress(text), nullptr);
  EXPECT_EQ(str_to_ipv4(text), nullptr);
  EXPECT_EQ(str_to_ipv6(text), nullptr);
}

}  // namespace
}  // namespace kiv
