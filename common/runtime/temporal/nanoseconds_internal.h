// Internal to the temporal value types: splitting a signed nanosecond count.
#pragma once

#include <cstdint>

namespace kiv::internal {

// n = seconds * 10^9 + result, with the result in 0..999999999 (floored).
inline std::uint32_t FloorSplitNanoseconds(__int128 n, __int128& seconds) {
  constexpr __int128 kNano = 1000000000;
  __int128 r = n % kNano;
  seconds = n / kNano;
  if (r < 0) {
    r += kNano;
    --seconds;
  }
  return static_cast<std::uint32_t>(r);
}

}  // namespace kiv::internal
