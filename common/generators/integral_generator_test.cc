/*
 * Exercises the integer generator from JSON spec to drawn value. Some tests inspect the lists, the
 * count and the null probability after Setup and need no randomness. The sampling tests count the
 * outcomes of many draws and accept wide bands around the expected number. One test overwrites the
 * shared default null probability and restores it, and the last covers NullGenerator, which
 * decides only about null.
 */
#include "common/generators/integral_generator.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/generators/generator_test_util.h"
#include "common/generators/null_generator.h"

namespace kiv {
namespace {

using test::CountNulls;
using test::Draw;
using test::Spec;

// Domain and default range both span T, so when a spec leaves nothing usable the whole range of T
// shows up.
template <typename T>
IntegralGenerator<T> Full(bool nullable) {
  constexpr T lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  return IntegralGenerator<T>(nullable, lo, hi, lo, hi);
}

TEST(IntegralGenerator, DrawIndexMapsValuesFirstThenRanges) {
  auto g = Full<int>(false);
  // Normalising sorts the values to 3, 20, turns 12..10 into 10..12 and puts 5..7 before it: 2 + 3
  // + 3 = 8 draws. For k = 5, taking off the 2 values and the 3 numbers of 5..7 leaves 0, hence
  // 10.
  g.Setup(Spec(R"({"values": [20, 3], "range": {"min": 12, "max": 10}, "range": {"min": 5, "max": 7}})"));
  ASSERT_EQ(g.Size(), 8u);
  const int want[] = {3, 20, 5, 6, 7, 10, 11, 12};
  for (unsigned k = 0; k < 8; ++k) EXPECT_EQ(g.ValueAt(k), want[k]) << k;
}

TEST(IntegralGenerator, DrawIndexOverTheWholeSignedDomain) {
  auto g = Full<long>(false);
  EXPECT_EQ(g.Size(), static_cast<unsigned __int128>(1) << 64);
  EXPECT_EQ(g.ValueAt(0), LONG_MIN);
  // LONG_MIN converted to unsigned 128 bits plus 2^63 wraps to 0, so the offset is added without
  // signed overflow.
  EXPECT_EQ(g.ValueAt(static_cast<unsigned __int128>(1) << 63), 0);
  EXPECT_EQ(g.ValueAt((static_cast<unsigned __int128>(1) << 64) - 1), LONG_MAX);

  auto w = Full<__int128>(false);
  EXPECT_EQ(w.Size(), 0u);  // 2^128 wraps
  // The single span is 2^128 - 1, so the largest index still falls inside the range although
  // Size() reads 0.
  EXPECT_EQ(w.ValueAt(~static_cast<unsigned __int128>(0)), std::numeric_limits<__int128>::max());
}

// Lists after Setup, for one instance.
template <typename T>
void ExpectLists(const char* json, std::vector<T> values, std::vector<std::pair<T, T>> ranges) {
  auto g = Full<T>(true);
  g.Setup(Spec(json));
  EXPECT_EQ(g.Values(), values) << json;
  EXPECT_EQ(g.Ranges(), ranges) << json;
}

TEST(IntegralGenerator, SetupReadsValuesAndRanges) {
  using SC = signed char;
  ExpectLists<SC>(R"({"values": [300]})", {}, {{-128, 127}});
  ExpectLists<SC>(R"({"values": [1, 2, 2, 3]})", {1, 2, 3}, {});
  ExpectLists<int>(R"({"range": {"min": 10, "max": 1}})", {}, {{1, 10}});
  ExpectLists<int>(R"({"range": {"min": 5, "max": 5}})", {5}, {});
  ExpectLists<int>(R"({"range": {"max": 10}})", {}, {{0, 10}});
  ExpectLists<int>(R"({"range": {"min": -5}})", {}, {{-5, 0}});
  // Both missing ends read 0, and a range with equal ends is stored as a value.
  ExpectLists<int>(R"({"range": {}})", {0}, {});
  // One end outside the domain drops the whole range instead of being clamped; the 0..255 seen
  // here is the default.
  ExpectLists<unsigned char>(R"({"range": {"min": 0, "max": 300}})", {}, {{0, 255}});
  ExpectLists<int>(R"({"range": {"min": 0, "max": 8589934592}})", {}, {{INT_MIN, INT_MAX}});
  ExpectLists<int>(R"({"values": [5], "range": {"min": 1, "max": 10}})", {}, {{1, 10}});
  ExpectLists<int>(R"({"range": {"min": 1, "max": 5}, "range": {"min": 6, "max": 10}})", {}, {{1, 10}});
  ExpectLists<int>(R"({"range": {"min": 0, "max": 2147483647}, "range": {"min": 5, "max": 10}})", {},
                   {{0, INT_MAX}});
  // Entries of the wrong JSON type are dropped; other members are ignored.
  ExpectLists<int>(R"({"values": [5.0, "7", true, [1], {}, 8], "range": {"min": null, "max": 3}})", {8}, {});
  ExpectLists<unsigned>(R"({"values": [-1, 4]})", {4}, {});
  ExpectLists<long>(R"({"values": [9223372036854775808]})", {}, {{LONG_MIN, LONG_MAX}});
  ExpectLists<int>(R"({"values": 5, "range": [1, 2], "other": 1})", {}, {{INT_MIN, INT_MAX}});
  // 128-bit instances read 64-bit numbers.
  ExpectLists<unsigned __int128>(R"({"values": [18446744073709551615]})", {~0UL}, {});
}

TEST(IntegralGenerator, SecondSetupRebuildsTheListsButKeepsTheNullProbability) {
  auto g = Full<int>(true);
  g.Setup(Spec(R"({"values": [1], "null": 0.25})"));
  // This spec has no "null" member, so the 0.25 of the first one stays while the lists start
  // afresh.
  g.Setup(Spec(R"({"values": [2]})"));
  EXPECT_EQ(g.Values(), std::vector<int>{2});
  EXPECT_EQ(g.NullProbability(), 0.25);
  g.Setup(Spec("[1]"));  // not an object: nothing changes
  EXPECT_EQ(g.Values(), std::vector<int>{2});
}

TEST(IntegralGenerator, NullProbabilityFromTheSpec) {
  struct Case {
    const char* json;
    std::optional<double> want;
  } cases[] = {
      {R"({"null": 0})", 0.0},
      {R"({"null": 2})", 1.0},
      {R"({"null": -0.5})", 0.0},
      {R"({"null": 0.1, "null": 0.3})", 0.3},
      {R"({"null": "0.5"})", std::nullopt},
      {R"({"values": [null]})", 1.0 / 257},
      {R"({"values": [null, 5]})", 0.5},
      {R"({"values": [null, 5], "null": 0.1})", 0.1},
      {R"({"null": 0.1, "values": [null, 5]})", 0.1},
  };
  // A listed null counts as one more value: 256 signed char values plus null give 1/257, and 5
  // plus null give 1/2. An explicit "null" wins in either member order.
  for (const Case& c : cases) {
    auto g = Full<signed char>(true);
    g.Setup(Spec(c.json));
    EXPECT_EQ(g.NullProbability(), c.want) << c.json;
  }
  auto w = Full<__int128>(true);
  // N wraps to 0 for 2^128 values. UpdateDistribution then passes 2^128 as a double, which gives a
  // share of about 2.94e-39.
  w.Setup(Spec(R"({"values": [null]})"));
  ASSERT_TRUE(w.NullProbability());
  EXPECT_NEAR(*w.NullProbability(), 2.9e-39, 0.1e-39);
}

TEST(IntegralGenerator, DrawsStayInsideTheListsAndCoverThem) {
  auto g = Full<short>(false);
  g.Setup(Spec(R"({"values": [-7, 100], "range": {"min": 1, "max": 3}})"));
  std::set<short> seen;
  for (const auto& v : Draw<short>(g, 2000)) {
    ASSERT_TRUE(v);
    seen.insert(*v);
  }
  EXPECT_EQ(seen, (std::set<short>{-7, 1, 2, 3, 100}));
}

TEST(IntegralGenerator, WholeDomainsReachFarValues) {
  auto g = Full<unsigned __int128>(false);
  int high = 0;
  // The upper 64 bits are all zero only once in 2^64 draws on average, so 150 of 200 is a loose
  // bound.
  for (const auto& v : Draw<unsigned __int128>(g, 200)) high += *v >> 64 != 0;
  EXPECT_GT(high, 150);
  auto i = Full<int>(false);
  int negative = 0;
  for (const auto& v : Draw<int>(i, 2000)) negative += *v < 0;
  EXPECT_GT(negative, 800);
  EXPECT_LT(negative, 1200);
}

TEST(IntegralGenerator, NullShares) {
  // "values": [null, 5]: null and 5 with probability 1/2 each.
  auto half = Full<int>(true);
  half.Setup(Spec(R"({"values": [null, 5]})"));
  const auto v = Draw<int>(half, 4000);
  // About 2000 nulls are expected, and the band of 300 either way is more than nine standard
  // deviations.
  const int nulls = CountNulls(v);
  EXPECT_GT(nulls, 1700);
  EXPECT_LT(nulls, 2300);
  for (const auto& x : v) EXPECT_TRUE(!x || *x == 5);

  // Not nullable: never null, whatever the spec says.
  auto never = Full<int>(false);
  never.Setup(Spec(R"({"values": [null, 7], "null": 1})"));
  for (const auto& x : Draw<int>(never, 500)) EXPECT_EQ(x, 7);

  // "null": 1 is always null; "null": 0 never.
  auto always = Full<int>(true);
  always.Setup(Spec(R"({"null": 1})"));
  EXPECT_EQ(CountNulls(Draw<int>(always, 300)), 300);
  auto none = Full<int>(true);
  none.Setup(Spec(R"({"null": 0})"));
  EXPECT_EQ(CountNulls(Draw<int>(none, 300)), 0);
}

TEST(IntegralGenerator, DefaultNullProbability) {
  auto g = Full<int>(true);
  if (std::getenv("KIV_GENERATE_NULL_PROBABILITY") == nullptr) {
    EXPECT_EQ(Generator::_defaultNullProbability, 0.05);
  }
  // The default is static and shared with other tests, so it is put back at the end. The checks in
  // between are EXPECT, which does not leave the function early. At 0.05, 10000 draws give about
  // 500 nulls.
  const double saved = Generator::_defaultNullProbability;
  Generator::_defaultNullProbability = 0.05;
  const int nulls = CountNulls(Draw<int>(g, 10000));
  EXPECT_GT(nulls, 350);
  EXPECT_LT(nulls, 650);
  Generator::_defaultNullProbability = saved;
}

TEST(NullGenerator, DecidesOnlyTheNull) {
  NullGenerator g(true);
  g.Setup(Spec(R"({"null": 0.25, "values": [1]})"));
  int nulls = 0;
  // The value 42 shows that Generate does not write to the storage, whatever it decides.
  int storage = 42;
  for (int i = 0; i < 4000; ++i) {
    void* p = &storage;
    g.Generate(p);
    if (p == nullptr)
      ++nulls;
    else
      ASSERT_EQ(p, &storage);
  }
  EXPECT_EQ(storage, 42);
  EXPECT_GT(nulls, 800);
  EXPECT_LT(nulls, 1200);

  NullGenerator never(false);
  never.Setup(Spec(R"({"null": 1})"));
  void* p = &storage;
  never.Generate(p);
  EXPECT_EQ(p, &storage);
}

}  // namespace
}  // namespace kiv
