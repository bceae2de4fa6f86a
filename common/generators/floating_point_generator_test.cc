/*
 * Checks the path from a JSON specification to drawn floating-point values: first the normalised
 * lists and ranges that Setup leaves, then the mapping from an offset to a value, then the draws
 * themselves. Lists and offsets are compared exactly. Draws are random and not seeded, so those
 * tests use bounds many standard deviations wide. Most generators are not nullable, which is why
 * their draws are dereferenced without a check.
 */
#include "common/generators/floating_point_generator.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <set>

#include <gtest/gtest.h>

#include "common/generators/generator_test_util.h"

namespace kiv {
namespace {

using test::CountNulls;
using test::Draw;
using test::Spec;

TEST(FloatingPointGenerator, SetupLists) {
  using R = std::vector<std::pair<double, double>>;
  // A listed value inside a range is absorbed by it, and touching ranges merge. A missing end
  // counts as 0, so an empty range object becomes the single value 0. An end of the wrong type
  // drops the whole range. Repeated "range" keys all count.
  struct Case {
    const char* json;
    std::vector<double> values;
    R ranges;
  } cases[] = {
      {"{}", {}, {{-DBL_MAX, DBL_MAX}}},
      {R"({"values": [200.5, 150.5], "range": {"min": 0, "max": 100}})", {150.5, 200.5}, {{0, 100}}},
      {R"({"values": [1.5], "range": {"min": 1, "max": 2}})", {}, {{1, 2}}},
      {R"({"range": {"min": 5, "max": 5}})", {5}, {}},
      {R"({"range": {"min": 10, "max": 1}})", {}, {{1, 10}}},
      {R"({"range": {"max": 1}})", {}, {{0, 1}}},
      {R"({"range": {}})", {0}, {}},
      {R"({"range": {"min": 0, "max": 1}, "range": {"min": 1, "max": 2}})", {}, {{0, 2}}},
      {R"({"values": [18446744073709551615, "1", null]})", {18446744073709551615.0}, {}},
      {R"({"range": {"min": "0", "max": 1}})", {}, {{-DBL_MAX, DBL_MAX}}},
  };
  for (const Case& c : cases) {
    FloatingPointGenerator<double> g(true);
    g.Setup(Spec(c.json));
    EXPECT_EQ(g.Values(), c.values) << c.json;
    EXPECT_EQ(g.Ranges(), c.ranges) << c.json;
  }
}

TEST(FloatingPointGenerator, FloatDomain) {
  FloatingPointGenerator<float> g(false);
  EXPECT_EQ(g.Ranges(), (std::vector<std::pair<float, float>>{{-FLT_MAX, FLT_MAX}}));
  // 1e39 exceeds the largest float, about 3.4e38, so that value and the range ending there are
  // dropped rather than clamped.
  g.Setup(Spec(R"({"values": [1e39, 0.1], "range": {"min": 0, "max": 1e39}})"));
  EXPECT_EQ(g.Values(), std::vector<float>{0.1f});
  EXPECT_TRUE(g.Ranges().empty());
}

// Programs treat denormals as zero; a listed float subnormal stays itself.
TEST(FloatingPointGenerator, FloatSubnormalsWhileDenormalsAreZero) {
  // The control register belongs to the thread, so it is restored before the checks and later
  // tests run in the normal mode.
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(saved | 0x8040);  // FTZ and DAZ
  FloatingPointGenerator<float> g(false);
  g.Setup(Spec(R"({"values": [1e-40, -0.5]})"));
  std::vector<uint32_t> bits;
  // Bits are compared because in this mode a float comparison would treat the subnormal as zero.
  // 1e-40 is about 71362 steps of 2^-149, and 71362 is 0x116c2.
  for (float v : g.Values()) bits.push_back(std::bit_cast<uint32_t>(v));
  _mm_setcsr(saved);
  std::sort(bits.begin(), bits.end());
  EXPECT_EQ(bits, (std::vector<uint32_t>{0x000116c2, 0xbf000000}));
}

TEST(FloatingPointGenerator, OffsetsWalkTheRangesAndNeverLeaveThem) {
  FloatingPointGenerator<double> g(false);
  // The ranges are sorted, so offsets 0 .. 1 fall into the lower one. Offset 1 is not below its
  // width and moves on as 0 into the next, giving 3.0.
  g.Setup(Spec(R"({"range": {"min": 3, "max": 4}, "range": {"min": 0, "max": 1}})"));
  ASSERT_EQ(g.Width(), 2.0L);
  EXPECT_EQ(g.ValueAtOffset(0), 0.0);
  EXPECT_EQ(g.ValueAtOffset(0.5L), 0.5);
  EXPECT_EQ(g.ValueAtOffset(1), 3.0);
  EXPECT_EQ(g.ValueAtOffset(1.25L), 3.25);
  // Rounding that carries the offset past the end yields the last upper end.
  EXPECT_EQ(g.ValueAtOffset(2), 4.0);
  EXPECT_EQ(g.ValueAtOffset(2.5L), 4.0);

  // Ends of very different magnitude: the sum of first and offset is not
  // exact, the result is still kept inside the range.
  FloatingPointGenerator<float> f(false);
  // The tiny upper end is lost when the width is rounded to about 3e38, so the offsets tried
  // include the full width and one just below it.
  f.Setup(Spec(R"({"range": {"min": -3e38, "max": 1e-30}})"));
  for (long double d : {f.Width(), f.Width() * (1 - 1e-19L), 0.0L})
    EXPECT_TRUE(f.ValueAtOffset(d) >= -3e38f && f.ValueAtOffset(d) <= 1e-30f);
}

TEST(FloatingPointGenerator, DrawsAndNulls) {
  FloatingPointGenerator<double> listed(false);
  // With a listed value left, the ranges are not used.
  listed.Setup(Spec(R"({"values": [150.5, 200.5], "range": {"min": 0, "max": 100}})"));
  int ones = 0;
  for (const auto& v : Draw<double>(listed, 2000)) {
    ASSERT_TRUE(*v == 150.5 || *v == 200.5);
    ones += *v == 150.5;
  }
  EXPECT_GT(ones, 850);
  EXPECT_LT(ones, 1150);

  FloatingPointGenerator<double> apart(false);
  // Both ranges have width 1, so about half of the draws should land in the upper one and none in
  // the gap.
  apart.Setup(Spec(R"({"range": {"min": 0, "max": 1}, "range": {"min": 3, "max": 4}})"));
  int high = 0;
  for (const auto& v : Draw<double>(apart, 2000)) {
    ASSERT_TRUE((*v >= 0 && *v <= 1) || (*v >= 3 && *v <= 4)) << *v;
    high += *v >= 3;
  }
  EXPECT_GT(high, 850);
  EXPECT_LT(high, 1150);

  FloatingPointGenerator<float> onlyNull(true);
  // With no other value listed, the null rule gives 1 / (0 + 1), so every draw is null.
  onlyNull.Setup(Spec(R"({"values": [null]})"));
  EXPECT_EQ(onlyNull.NullProbability(), 1.0);
  EXPECT_EQ(CountNulls(Draw<float>(onlyNull, 100)), 100);

  FloatingPointGenerator<float> third(true);
  third.Setup(Spec(R"({"values": [null, 1, 2]})"));
  EXPECT_DOUBLE_EQ(*third.NullProbability(), 1.0 / 3);

  // Values are uniform over the real interval, not over exponents, so nearly all of them are huge.
  FloatingPointGenerator<double> wide(false);
  int large = 0;
  for (const auto& v : Draw<double>(wide, 200)) large += std::abs(*v) > 1e300;
  EXPECT_GT(large, 190);
}

}  // namespace
}  // namespace kiv
