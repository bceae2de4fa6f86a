/*
 * Checks the canonical form that generators rely on when they count values: sorted, merged ranges
 * and sorted, unique values outside them. A table covers integer cases with input and expected
 * lists side by side. The other tests cover the upper end of several integer types and real
 * intervals, whose joining rule differs.
 */
#include "common/generators/normalize.h"

#include <climits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kiv {
namespace {

using Ranges = std::vector<std::pair<long, long>>;
using Values = std::vector<long>;

struct Case {
  Values values;
  Ranges ranges;
  Values wantValues;
  Ranges wantRanges;
};

TEST(NormalizeGeneratorValues, CanonicalForms) {
  const Case cases[] = {
      {{}, {{1, 5}, {6, 10}}, {}, {{1, 10}}},          // adjacent ranges merge
      {{}, {{1, 5}, {7, 10}}, {}, {{1, 5}, {7, 10}}},  // a gap keeps them apart
      {{}, {{5, 10}, {1, 3}}, {}, {{1, 3}, {5, 10}}},  // sorted
      {{}, {{1, 10}, {3, 4}}, {}, {{1, 10}}},          // contained
      {{}, {{1, 5}, {1, 5}}, {}, {{1, 5}}},            // repeated
      {{3, 1, 3}, {}, {1, 3}, {}},                     // values sorted and unique
      {{3, 1, 3}, {{2, 3}}, {1}, {{2, 3}}},            // a range end counts as inside
      {{7, 1, 12, 7}, {{10, 15}, {1, 3}, {4, 6}}, {7}, {{1, 6}, {10, 15}}},
      {{}, {}, {}, {}},
      {{}, {{4, 9}}, {}, {{4, 9}}},
      {{LONG_MAX, 5}, {{0, LONG_MAX}, {5, 10}, {LONG_MAX, LONG_MAX}}, {}, {{0, LONG_MAX}}},
      {{}, {{LONG_MIN, -1}, {0, 0}}, {}, {{LONG_MIN, 0}}},
  };
  // NormalizeGeneratorValues works in place, so each const case is copied first.
  for (const Case& c : cases) {
    Values v = c.values;
    Ranges r = c.ranges;
    NormalizeGeneratorValues(v, r);
    EXPECT_EQ(v, c.wantValues);
    EXPECT_EQ(r, c.wantRanges);
  }
}

TEST(NormalizeGeneratorValues, NoOverflowAtTheTypeMaximum) {
  std::vector<int> iv;
  std::vector<std::pair<int, int>> ir = {{5, 10}, {0, INT_MAX}};
  NormalizeGeneratorValues(iv, ir);
  EXPECT_EQ(ir, (std::vector<std::pair<int, int>>{{0, INT_MAX}}));

  std::vector<unsigned char> uv = {200};
  std::vector<std::pair<unsigned char, unsigned char>> ur = {{0, 255}, {3, 4}};
  NormalizeGeneratorValues(uv, ur);
  EXPECT_TRUE(uv.empty());
  EXPECT_EQ(ur, (std::vector<std::pair<unsigned char, unsigned char>>{{0, 255}}));

  using U = unsigned __int128;
  std::vector<U> wv;
  // The range from 0 to max - 2 sorts first. The next start, max - 1, less one equals its end, so
  // the two touch and become the whole domain without computing max + 1.
  std::vector<std::pair<U, U>> wr = {{~U(0) - 1, ~U(0)}, {0, ~U(0) - 2}};
  NormalizeGeneratorValues(wv, wr);
  ASSERT_EQ(wr.size(), 1u);
  EXPECT_TRUE(wr[0].first == 0 && wr[0].second == ~U(0));
}

TEST(NormalizeGeneratorValues, RealIntervalsMergeOnlyWhenTheyShareAPoint) {
  std::vector<double> v = {1.5, 0.5, 9};
  // Once sorted, 0..1 and 1..2 share the point 1 and join, while 2.5..3 stays apart. The merged
  // 0..2 then absorbs 0.5 and 1.5.
  std::vector<std::pair<double, double>> r = {{1, 2}, {2.5, 3}, {0, 1}};
  NormalizeGeneratorValues(v, r);
  EXPECT_EQ(r, (std::vector<std::pair<double, double>>{{0, 2}, {2.5, 3}}));
  EXPECT_EQ(v, (std::vector<double>{9}));
}

}  // namespace
}  // namespace kiv
