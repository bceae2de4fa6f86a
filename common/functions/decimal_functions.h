// Decimal functions for mapping code: each copies its operand and applies the
// kiv::decimal operation; the result keeps the operand's scale.
//
// Value forms keep no state and run on any thread. Pointer forms return null
// when an operand is null, else a kiv::decimal of kiv::g_ObjectCache (valid
// until the next Recycle, one thread at a time).
#pragma once

#include "common/runtime/values/decimal.h"

namespace kiv {

decimal abs(const decimal& d);
// b when b < a (min) or a < b (max), otherwise a.
decimal min(const decimal& a, const decimal& b);
decimal max(const decimal& a, const decimal& b);
// To an integer value: half away from zero, up, down, toward zero.
decimal round(const decimal& d);
decimal ceil(const decimal& d);
decimal floor(const decimal& d);
decimal trunc(const decimal& d);
// Computed in long double. Throws kiv::__detail::user_space_error "(pow)
// Result is not finite." and "(sqrt) Negative argument.".
decimal pow(const decimal& d, long double exponent);
decimal sqrt(const decimal& d);

decimal* abs(const decimal* d);
decimal* min(const decimal* a, const decimal* b);
decimal* max(const decimal* a, const decimal* b);
decimal* round(const decimal* d);
decimal* ceil(const decimal* d);
decimal* floor(const decimal* d);
decimal* trunc(const decimal* d);
decimal* pow(const decimal* d, long double exponent);
decimal* sqrt(const decimal* d);

}  // namespace kiv
