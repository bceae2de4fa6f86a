// kiv::MergeTree: the tournament tree of a k-way merge. It holds the least
// of k entries by a strict total order, less(i, j) over entry numbers, and
// finds the next least after the least entry changed with one comparison per
// level (about log2 k) instead of k - 1. The entries are the caller's; the
// tree keeps only their numbers. Allocates only when built. One thread.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace kiv {

template <typename Less>
class MergeTree {
 public:
  // k >= 1 entries as they stand.
  MergeTree(size_t k, Less less) : k_(k), less_(std::move(less)), tree_(k) {
    // Nodes 1..k-1 are inner ones (children 2n and 2n + 1), k..2k-1 the
    // entries; an inner node keeps the loser of its match.
    std::vector<size_t> winners(2 * k);
    for (size_t i = 0; i < k; ++i) winners[k + i] = i;
    for (size_t n = k - 1; n >= 1; --n) {
      const size_t a = winners[2 * n], b = winners[2 * n + 1];
      const bool bWins = less_(b, a);
      winners[n] = bWins ? b : a;
      tree_[n] = bWins ? a : b;
    }
    tree_[0] = k > 1 ? winners[1] : 0;
  }

  // The least entry.
  size_t Least() const { return tree_[0]; }

  // After the least entry changed: the matches on its way up again.
  void Replay() {
    size_t w = tree_[0];
    for (size_t n = (k_ + w) / 2; n >= 1; n /= 2)
      if (less_(tree_[n], w)) std::swap(tree_[n], w);
    tree_[0] = w;
  }

 private:
  size_t k_;
  Less less_;
  std::vector<size_t> tree_;  // [0]: the least; [n]: the loser at node n
};

}  // namespace kiv
