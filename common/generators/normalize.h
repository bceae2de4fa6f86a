// kiv::NormalizeGeneratorValues: brings a generator's listed values and
// inclusive ranges into canonical form, so that counting them counts every
// distinct value once. Afterwards the ranges are ascending and neither
// overlap nor touch (integers: b.first > a.second + 1; reals: b.first >
// a.second), and the values are ascending, unique and outside every range.
// Pure functions over caller-owned vectors; no state, any thread.
#pragma once

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

namespace kiv {
namespace internal {

// True when range r starts inside or right after cur (no overflow at the
// largest value of T). Real intervals merge only when they share a point.
template <typename T>
bool JoinsRange(const std::pair<T, T>& cur, const std::pair<T, T>& r) {
  if (r.first <= cur.second) return true;
  if constexpr (std::is_floating_point_v<T>) return false;
  else return static_cast<T>(r.first - 1) == cur.second;  // r.first > cur.second >= min
}

template <typename T>
void NormalizeValuesAndRanges(std::vector<T>& values, std::vector<std::pair<T, T>>& ranges) {
  std::sort(ranges.begin(), ranges.end());
  ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
  if (ranges.size() > 1) {
    std::vector<std::pair<T, T>> merged;
    merged.reserve(ranges.size());
    std::pair<T, T> cur = ranges.front();
    for (size_t i = 1; i < ranges.size(); ++i) {
      const std::pair<T, T>& r = ranges[i];
      if (JoinsRange(cur, r)) {
        cur.second = std::max(cur.second, r.second);
      } else {
        merged.push_back(cur);
        cur = r;
      }
    }
    merged.push_back(cur);
    ranges.swap(merged);
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  values.erase(std::remove_if(values.begin(), values.end(),
                              [&ranges](const T& v) {
                                for (const auto& r : ranges)
                                  if (r.first <= v && v <= r.second) return true;
                                return false;
                              }),
               values.end());
}

}  // namespace internal

template <typename T>
void NormalizeGeneratorValues(std::vector<T>& values, std::vector<std::pair<T, T>>& ranges) {
  static_assert(std::is_integral_v<T> || std::is_floating_point_v<T> ||
                std::is_same_v<T, __int128> || std::is_same_v<T, unsigned __int128>);
  internal::NormalizeValuesAndRanges(values, ranges);
}

}  // namespace kiv
