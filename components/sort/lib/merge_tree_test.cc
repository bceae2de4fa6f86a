// The tournament tree picks the entries a linear scan picks, ties to the
// lower entry number, entries running out at different times.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "components/sort/lib/merge_tree.h"

namespace kiv {
namespace {

TEST(MergeTree, PicksWhatALinearScanPicks) {
  std::mt19937 engine(11);
  for (size_t k = 1; k <= 9; ++k) {
    // Entry i: a sorted list of small values (ties across entries).
    std::vector<std::vector<int>> lists(k);
    for (auto& list : lists) {
      int v = 0;
      for (unsigned n = engine() % 30; n > 0; --n)
        list.push_back(v += static_cast<int>(engine() % 3));
    }
    std::vector<size_t> at(k, 0);
    auto less = [&](size_t i, size_t j) {
      const bool iEnd = at[i] == lists[i].size(), jEnd = at[j] == lists[j].size();
      if (iEnd || jEnd) return !iEnd || (jEnd && i < j);
      return lists[i][at[i]] < lists[j][at[j]] || (lists[i][at[i]] == lists[j][at[j]] && i < j);
    };
    MergeTree<decltype(less)> tree(k, less);
    for (;;) {
      size_t least = k;
      for (size_t i = 0; i < k; ++i)
        if (at[i] < lists[i].size() && (least == k || lists[i][at[i]] < lists[least][at[least]]))
          least = i;
      if (least == k) break;
      ASSERT_EQ(tree.Least(), least) << k;
      ++at[least];
      tree.Replay();
    }
  }
}

}  // namespace
}  // namespace kiv
