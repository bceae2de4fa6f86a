/*
 * Implements decimal arithmetic once, in the value forms, and builds the pointer forms on top of
 * them. A pointer form goes through unary or binary, which deal with null and the pooled result,
 * and its lambda calls the value form. Argument errors are therefore raised in one place for both.
 */
#include "common/functions/decimal_functions.h"

#include <cmath>

#include "common/functions/pointer_form.h"
#include "common/runtime/errors.h"

namespace kiv {

decimal abs(const decimal& d) { return d.abs(); }
// On a tie a is returned, which matters because equal decimals can differ in scale: min of 1.5 and
// 1.50 is 1.5, in the other order 1.50.
decimal min(const decimal& a, const decimal& b) { return b < a ? b : a; }
decimal max(const decimal& a, const decimal& b) { return a < b ? b : a; }
decimal round(const decimal& d) { return decimal(d).round(0); }
decimal ceil(const decimal& d) { return decimal(d).ceil(); }
decimal floor(const decimal& d) { return decimal(d).floor(); }
decimal trunc(const decimal& d) { return decimal(d).trunc(); }

// The check comes before the decimal operation and catches both NaN, as for -2 to the power 0.5,
// and infinity. It includes the scale factor because a power may fit long double by itself and
// overflow once scaled.
decimal pow(const decimal& d, long double exponent) {
  // The scaled power, as the decimal type computes it, must be a number.
  if (!std::isfinite(powl(d.to_long_double(), exponent) * static_cast<long double>(d.get_factor())))
    throw __detail::user_space_error("(pow) Result is not finite.");
  return decimal(d).pow(exponent);
}

decimal sqrt(const decimal& d) {
  if (d < 0) throw __detail::user_space_error("(sqrt) Negative argument.");
  return decimal(d).sqrt();
}

namespace {

template <typename F>
decimal* unary(const decimal* d, F&& f) {
  return internal::pointer_form<decimal>(d, f);
}

// Null operands are ruled out before anything is drawn. The pooled decimal may still hold an old
// value, which is harmless as the assignment replaces it whole.
template <typename F>
decimal* binary(const decimal* a, const decimal* b, F&& f) {
  if (!a || !b) return nullptr;
  decimal* result = g_ObjectCache->Get<decimal, false>();
  *result = f(*a, *b);
  return result;
}

}  // namespace

decimal* abs(const decimal* d) {
  // v is a reference, so this picks the value overload and does not call itself.
  return unary(d, [](const decimal& v) { return abs(v); });
}
decimal* min(const decimal* a, const decimal* b) {
  return binary(a, b, [](const decimal& x, const decimal& y) { return min(x, y); });
}
decimal* max(const decimal* a, const decimal* b) {
  return binary(a, b, [](const decimal& x, const decimal& y) { return max(x, y); });
}
decimal* round(const decimal* d) {
  return unary(d, [](const decimal& v) { return round(v); });
}
decimal* ceil(const decimal* d) {
  return unary(d, [](const decimal& v) { return ceil(v); });
}
decimal* floor(const decimal* d) {
  return unary(d, [](const decimal& v) { return floor(v); });
}
decimal* trunc(const decimal* d) {
  return unary(d, [](const decimal& v) { return trunc(v); });
}
decimal* pow(const decimal* d, long double exponent) {
  return unary(d, [exponent](const decimal& v) { return pow(v, exponent); });
}
decimal* sqrt(const decimal* d) {
  return unary(d, [](const decimal& v) { return sqrt(v); });
}

}  // namespace kiv
