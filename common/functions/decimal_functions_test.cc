/*
 * Checks the decimal functions by value and by scale, since comparing decimals alone cannot tell
 * 1.5 from 1.50. Show turns a result into text such as "1.50/2" for that purpose. The tests cover
 * rounding and roots, ties, results that are not finite, and the pointer forms with their pooled
 * results.
 */
#include "common/functions/decimal_functions.h"

#include <gtest/gtest.h>

#include "common/runtime/errors.h"
#include "testing/functions_support.h"

namespace kiv {
namespace {

decimal D(const char* text, signed char scale) { return decimal(text, scale); }

// Value and scale, as "text/scale".
std::string Show(const decimal& d) {
  return d.to_string('.', 0) + "/" + std::to_string(d.get_scale());
}

TEST(DecimalFunctions, RoundingKeepsTheScale) {
  // The member's type selects the decimal value form out of each overload set, which also holds a
  // pointer form.
  struct Case {
    decimal (*f)(const decimal&);
    const char* in;
    signed char scale;
    const char* out;
  } cases[] = {
      {round, "2.5", 1, "3.0/1"},   {round, "-2.5", 1, "-3.0/1"}, {round, "2.49", 2, "2.00/2"},
      {round, "7", 0, "7/0"},       {ceil, "-1.5", 1, "-1.0/1"},  {ceil, "1.01", 2, "2.00/2"},
      {floor, "-1.5", 1, "-2.0/1"}, {floor, "1.99", 2, "1.00/2"}, {trunc, "-1.5", 1, "-1.0/1"},
      {trunc, "1.99", 2, "1.00/2"}, {abs, "-1.25", 2, "1.25/2"},  {abs, "3", 0, "3/0"},
      {sqrt, "2.00", 2, "1.41/2"},  {sqrt, "0", 3, "0.000/3"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(c.f(D(c.in, c.scale))), c.out) << c.in;
  // The root 1.41421... is cut to the operand's two decimals.
  EXPECT_EQ(Show(pow(D("2.00", 2), 0.5L)), "1.41/2");
  // A negative base is fine as long as the exponent is whole.
  EXPECT_EQ(Show(pow(D("-2.0", 1), 3.0L)), "-8.0/1");
}

TEST(DecimalFunctions, MinMaxTiesGiveTheFirst) {
  // Equal values with different scales: only the scale reveals which operand came back.
  const decimal a = D("1.5", 1), b = D("1.50", 2);
  EXPECT_EQ(Show(min(a, b)), "1.5/1");
  EXPECT_EQ(Show(max(a, b)), "1.5/1");
  EXPECT_EQ(Show(min(b, a)), "1.50/2");
  // The operands are compared across scales, but the winner keeps its own scale and is not widened
  // to the other's.
  EXPECT_EQ(Show(min(D("-1", 0), D("0.5", 1))), "-1/0");
  EXPECT_EQ(Show(max(D("-1", 0), D("0.5", 1))), "0.5/1");
}

TEST(DecimalFunctions, NotFiniteResultsThrow) {
  try {
    sqrt(D("-0.01", 2));
    FAIL();
  } catch (const __detail::user_space_error& e) {
    EXPECT_STREQ(e.what(), "(sqrt) Negative argument.");
  }
  // A negative base with a fractional exponent, zero to a negative power,
  // and a power beyond long double's range once scaled.
  const std::pair<decimal, long double> cases[] = {
      {D("-2", 0), 0.5L}, {D("0", 2), -1.0L}, {D("10.00", 2), 4931.0L}};
  // For the last case, 10 to the power 4931 still fits an 80-bit long double, whose limit is about
  // 1.19e4932; multiplied by the factor 100 for two decimals it becomes infinite.
  for (const auto& [base, x] : cases) {
    try {
      pow(base, x);
      FAIL() << base.to_string('.', 0) << " " << static_cast<double>(x);
    } catch (const __detail::user_space_error& e) {
      EXPECT_STREQ(e.what(), "(pow) Result is not finite.");
    }
  }
}

TEST(DecimalFunctions, PointerForms) {
  testing::CacheScope scope;
  const decimal a = D("-2.5", 1), b = D("4", 0);
  EXPECT_EQ(abs(static_cast<const decimal*>(nullptr)), nullptr);
  // One null operand is enough for a null result, whichever side it is on.
  EXPECT_EQ(min(&a, nullptr), nullptr);
  EXPECT_EQ(max(nullptr, &b), nullptr);
  EXPECT_EQ(pow(static_cast<const decimal*>(nullptr), 2.0L), nullptr);
  decimal* r = round(&a);
  decimal* m = min(&a, &b);
  // Without a Recycle in between, each result has its own object, so r can still be read after m
  // was drawn.
  EXPECT_NE(r, m);
  EXPECT_EQ(Show(*r), "-3.0/1");
  EXPECT_EQ(Show(*m), "-2.5/1");
  EXPECT_EQ(Show(*max(&a, &b)), "4/0");
  EXPECT_EQ(Show(*sqrt(&b)), "2/0");
  EXPECT_EQ(Show(*pow(&b, 0.5L)), "2/0");
  EXPECT_EQ(Show(*floor(&a)), "-3.0/1");
  EXPECT_EQ(Show(*ceil(&a)), "-2.0/1");
  EXPECT_EQ(Show(*trunc(&a)), "-2.0/1");
  EXPECT_EQ(Show(*abs(&a)), "2.5/1");
  // The value form's error passes through the pointer form unchanged.
  EXPECT_THROW(sqrt(&a), __detail::user_space_error);
}

}  // namespace
}  // namespace kiv
