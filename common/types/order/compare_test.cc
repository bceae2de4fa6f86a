/*
 * Checks the compare functions in two ways: called directly on the addresses of local values, and
 * through the functors an int field caches when it is prepared. The functor tests set nullability
 * and order direction first, then call Prepare, then read cachedFunctors, since the builders
 * choose the function from those two settings. The direct tests share one empty context, as the
 * scalar forms use neither the context nor the sizes. The last test builds contexts from locales
 * and checks whether a collator or a facet gets set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/runtime/values/locale.h"
#include "common/types/order/compare.h"
#include "common/runtime/temporal/temporal_records.h"
#include "testing/test_field.h"

namespace kiv {
namespace {

using testing::TestIntField;

const CompareContext kCtx;

constexpr CompareResult L = CompareResult::Less;
constexpr CompareResult E = CompareResult::Equal;
constexpr CompareResult G = CompareResult::Greater;
// These three come only from the full compares of a nullable field; the other nullable forms fold
// NULL into Less, Equal or Greater.
constexpr CompareResult LN = CompareResult::LeftNull;
constexpr CompareResult RN = CompareResult::RightNull;
constexpr CompareResult BN = CompareResult::BothNull;

// The eight cached functors of a prepared nullable/ascending int field,
// applied to (NULL, NULL), (NULL, 1), (1, NULL), (1, 2), (2, 1), (2, 2).
TEST(CompareFunctors, NullOrderingMatrix) {
  const int one = 1, two = 2;
  // The position of a pair is also the index into every expected vector below, so a new pair needs
  // a new entry in each of them.
  const std::vector<std::pair<const int*, const int*>> pairs = {
      {nullptr, nullptr}, {nullptr, &one}, {&one, nullptr}, {&one, &two}, {&two, &one}, {&two, &two}};
  struct Case {
    bool nullable;
    uint32_t direction;
    std::vector<bool> less, equal;
    std::vector<CompareResult> compare, full;
  };
  // Pair 1, (NULL, 1), shows the effect of direction: ascending gives less = true and compare = L,
  // descending gives false and G. The full result is LN in both rows, because it names the side
  // that is NULL whatever the direction.
  const std::vector<Case> cases = {
      {true, 0, {false, true, false, true, false, false}, {true, false, false, false, false, true},
       {E, L, G, L, G, E}, {BN, LN, RN, L, G, E}},
      {true, 1, {false, false, true, false, true, false}, {true, false, false, false, false, true},
       {E, G, L, G, L, E}, {BN, LN, RN, G, L, E}},
  };
  for (const Case& c : cases) {
    TestIntField f("k", c.nullable);
    f.orderDirection = c.direction;
    f.Prepare();
    for (int ignoreCase = 0; ignoreCase < 2; ++ignoreCase) {
      // The slot is 2 * kind + ignoreCase, with the kinds in the order Less, Equal, Compare,
      // FullCompare; slot 7 is thus FullCompare ignoring case.
      const CompareFunctor& less = f.cachedFunctors[0 + ignoreCase];
      const CompareFunctor& equal = f.cachedFunctors[2 + ignoreCase];
      const CompareFunctor& compare = f.cachedFunctors[4 + ignoreCase];
      const CompareFunctor& full = f.cachedFunctors[6 + ignoreCase];
      // The flag is stored in the context but does not affect int values, so both variants are
      // held to the same expected results.
      EXPECT_EQ(less.context.ignoreCase, ignoreCase == 1);
      for (size_t i = 0; i < pairs.size(); ++i) {
        const void* l = pairs[i].first;
        const void* r = pairs[i].second;
        EXPECT_EQ(less.Test(l, 4, r, 4), c.less[i]) << c.direction << " pair " << i;
        EXPECT_EQ(equal.Test(l, 4, r, 4), c.equal[i]) << c.direction << " pair " << i;
        EXPECT_EQ(compare.Compare(l, 4, r, 4), c.compare[i]) << c.direction << " pair " << i;
        EXPECT_EQ(full.Compare(l, 4, r, 4), c.full[i]) << c.direction << " pair " << i;
      }
    }
  }
}

// A field that is not nullable gets the forms without a null check, shown here by comparing the
// function pointers themselves. FullCompare shares its function with Compare, as there is no NULL
// to report.
TEST(CompareFunctors, NotNullableUsesPlainForms) {
  for (uint32_t direction : {0u, 1u}) {
    TestIntField f("k", false);
    f.orderDirection = direction;
    f.Prepare();
    const int a = 1, b = 2;
    EXPECT_EQ(f.cachedFunctors[0].function.test, direction ? &Greater<int> : &Less<int>);
    EXPECT_EQ(f.cachedFunctors[2].function.test, &Equal<int>);
    EXPECT_EQ(f.cachedFunctors[4].function.compare, direction ? &CompareGreater<int> : &CompareLess<int>);
    EXPECT_EQ(f.cachedFunctors[6].function.compare, direction ? &CompareGreater<int> : &CompareLess<int>);
    // For 1 and 2 descending, CompareGreater asks whether 2 < 1, then whether they are equal, and
    // so ends at Greater.
    EXPECT_EQ(f.cachedFunctors[6].Compare(&a, 4, &b, 4), direction ? G : L);
  }
}

// NullableLess puts NULL before every value and NullableGreater puts it after, so the NULL key
// moves from the front to the back when the direction changes.
TEST(CompareFunctors, SortsNullsByDirection) {
  const int minus5 = -5, three = 3;
  for (uint32_t direction : {0u, 1u}) {
    TestIntField f("k", true);
    f.orderDirection = direction;
    f.Prepare();
    // The keys are pointers: the sort moves addresses, and the final comparison with expected
    // checks addresses, not the ints behind them.
    std::vector<const void*> keys = {&three, nullptr, &minus5};
    const CompareFunctor& less = f.cachedFunctors[0];
    std::sort(keys.begin(), keys.end(),
              [&](const void* a, const void* b) { return less.Test(a, 4, b, 4); });
    const std::vector<const void*> expected =
        direction ? std::vector<const void*>{&three, &minus5, nullptr}
                  : std::vector<const void*>{nullptr, &minus5, &three};
    EXPECT_EQ(keys, expected) << direction;
  }
}

TEST(CompareFunctions, IntegerOrders) {
  const unsigned int u0 = 0, umax = std::numeric_limits<unsigned int>::max();
  // Read as a signed int, umax would be -1 and would order before 0, so this fails if the
  // signedness of T is lost.
  EXPECT_TRUE(Less<unsigned int>(kCtx, &u0, 4, &umax, 4));
  const int m1 = -1, z = 0;
  EXPECT_TRUE(Less<int>(kCtx, &m1, 4, &z, 4));
  // The low 64 bits of 2^100 and of -2^100 are all zero, so a compare of only that half would call
  // the two equal.
  const __int128 big = static_cast<__int128>(1) << 100, neg = -big;
  EXPECT_EQ(CompareLess<__int128>(kCtx, &neg, 16, &big, 16), L);
  EXPECT_EQ(CompareGreater<__int128>(kCtx, &neg, 16, &big, 16), G);
  const unsigned __int128 ubig = ~static_cast<unsigned __int128>(0);
  const unsigned __int128 one = 1;
  EXPECT_TRUE(Greater<unsigned __int128>(kCtx, &ubig, 16, &one, 16));
  // Values are read unaligned from record memory.
  char memory[9] = {1};
  // Offset 1 of a char array has no guaranteed alignment for a long, which is why LoadValue copies
  // with memcpy instead of dereferencing.
  const long v = -7;
  std::memcpy(memory + 1, &v, 8);
  const long w = -8;
  EXPECT_TRUE(Less<long>(kCtx, &w, 8, memory + 1, 8));
}

// With a plain < a NaN would be equivalent to both 1 and 3 while 1 < 3 holds, which breaks the
// strict weak order std::sort requires. KeyLess avoids this by placing NaN last.
TEST(CompareFunctions, FloatingPointNanOrdersLast) {
  const double nan = std::nan(""), one = 1.0, inf = INFINITY, minf = -INFINITY;
  const double zero = 0.0, mzero = -0.0;
  EXPECT_TRUE(Less<double>(kCtx, &one, 8, &nan, 8));
  EXPECT_FALSE(Less<double>(kCtx, &nan, 8, &one, 8));
  EXPECT_TRUE(Less<double>(kCtx, &inf, 8, &nan, 8));
  EXPECT_TRUE(Equal<double>(kCtx, &nan, 8, &nan, 8));
  EXPECT_FALSE(Equal<double>(kCtx, &nan, 8, &one, 8));
  EXPECT_EQ(CompareLess<double>(kCtx, &nan, 8, &one, 8), G);
  EXPECT_EQ(CompareLess<double>(kCtx, &one, 8, &nan, 8), L);
  EXPECT_EQ(CompareLess<double>(kCtx, &nan, 8, &nan, 8), E);
  // Descending reverses the whole order, so here NaN comes before the numbers.
  EXPECT_EQ(CompareGreater<double>(kCtx, &nan, 8, &one, 8), L);
  EXPECT_TRUE(Equal<double>(kCtx, &zero, 8, &mzero, 8));
  EXPECT_EQ(CompareLess<double>(kCtx, &zero, 8, &mzero, 8), E);
  const float fnan = std::nanf(""), fone = 1.0f;
  EXPECT_TRUE(Less<float>(kCtx, &fone, 4, &fnan, 4));

  // The order is a strict weak order over every pair, NaN included, and
  // Compare agrees with Less and Equal.
  const std::vector<double> values = {nan, 1.0, -1.0, zero, mzero, inf, minf, -nan, 1e-300};
  // The -nan and mzero entries check that the sign bit of a NaN or of a zero does not influence
  // the order.
  for (double a : values) {
    EXPECT_FALSE(Less<double>(kCtx, &a, 8, &a, 8));
    for (double b : values) {
      const bool ab = Less<double>(kCtx, &a, 8, &b, 8);
      const bool ba = Less<double>(kCtx, &b, 8, &a, 8);
      EXPECT_FALSE(ab && ba);
      // Values that are not ordered either way must be exactly those Equal accepts; otherwise
      // sorting and duplicate detection would disagree.
      EXPECT_EQ(!ab && !ba, Equal<double>(kCtx, &a, 8, &b, 8)) << a << " " << b;
      EXPECT_EQ(CompareLess<double>(kCtx, &a, 8, &b, 8), ab ? L : (ba ? G : E));
      for (double c : values) {
        // Transitivity is checked only for triples where a < b and b < c both hold.
        if (ab && Less<double>(kCtx, &b, 8, &c, 8)) {
          EXPECT_TRUE(Less<double>(kCtx, &a, 8, &c, 8));
        }
      }
    }
  }
  std::vector<double> sorted = {nan, 3.0, minf, nan, -2.0, inf};
  std::sort(sorted.begin(), sorted.end(),
            [](double a, double b) { return Less<double>(kCtx, &a, 8, &b, 8); });
  EXPECT_EQ(sorted[0], minf);
  EXPECT_EQ(sorted[3], inf);
  // NaN never equals itself under ==, so the last two places are checked with isnan.
  EXPECT_TRUE(std::isnan(sorted[4]) && std::isnan(sorted[5]));
}

TEST(CompareFunctions, TemporalRecords) {
  // The first parts are equal, so the second decides: -500000000 orders before 0.
  const IntervalNano a{-1, -500000000}, b{-1, 0};
  EXPECT_TRUE(Less<IntervalNano>(kCtx, &a, 8, &b, 8));
  const TimeNano t1{1, 0}, t2{1, 1};
  EXPECT_EQ(CompareLess<TimeNano>(kCtx, &t2, 8, &t1, 8), G);
  // The records differ only in the third part, 3600 against -7200, and still compare equal, so
  // that part does not take part in the order.
  const TimeStampOffset o1{100, 5, 3600}, o2{100, 5, -7200};
  EXPECT_TRUE(Equal<TimeStampOffset>(kCtx, &o1, 16, &o2, 16));
  EXPECT_EQ(CompareLess<TimeStampOffset>(kCtx, &o1, 16, &o2, 16), E);
  // The first part outranks the second: -1 orders before 0 although 999999999 is greater than 0.
  const TimeStamp s1{-1, 999999999}, s2{0, 0};
  EXPECT_TRUE(Less<TimeStamp>(kCtx, &s1, 12, &s2, 12));
  const Time h1{0}, h2{86399};
  EXPECT_TRUE(Greater<Time>(kCtx, &h2, 4, &h1, 4));
  const Interval i1{-5}, i2{3};
  EXPECT_EQ(CompareGreater<Interval>(kCtx, &i1, 4, &i2, 4), G);
}

TEST(CompareFunctors, BaseBuildersAreEmpty) {
  // The TypeTraits:: qualifier makes each call non-virtual; without it every override would call
  // itself without end.
  struct Container : testing::TestIntField {
    CompareFunctor getLessFunctor(bool ic) const override { return TypeTraits::getLessFunctor(ic); }
    CompareFunctor getEqualFunctor(bool ic) const override { return TypeTraits::getEqualFunctor(ic); }
    CompareFunctor getCompareFunctor(bool ic) const override { return TypeTraits::getCompareFunctor(ic); }
    CompareFunctor getFullCompareFunctor(bool ic) const override {
      return TypeTraits::getFullCompareFunctor(ic);
    }
  } f;
  f.Prepare();
  for (const CompareFunctor& c : f.cachedFunctors) {
    EXPECT_TRUE(c.empty());
    EXPECT_FALSE(c.context.ignoreCase);
    EXPECT_EQ(c.context.collator, nullptr);
    EXPECT_EQ(c.context.collate, nullptr);
  }
}

TEST(CompareContext, LocaleChoosesCollatorOrFacet) {
  // The flag is set in the initializer list, before the constructor returns early for a null
  // locale, so it is kept even here.
  CompareContext none(true, nullptr);
  EXPECT_TRUE(none.ignoreCase);
  EXPECT_EQ(none.collator, nullptr);
  EXPECT_EQ(none.collate, nullptr);

  Locale icu(std::optional<std::string>("en_US"));
  // The message is evaluated only when the assertion fails, so problem is not dereferenced for a
  // good locale.
  ASSERT_FALSE(icu.HasProblem()) << *icu.problem;
  CompareContext withCollator(false, &icu);
  ASSERT_NE(withCollator.collator, nullptr);
  EXPECT_EQ(withCollator.collate, nullptr);
  // The context cannot be copied because it owns its collator; a move hands the collator over.
  CompareContext moved(std::move(withCollator));
  EXPECT_NE(moved.collator, nullptr);

  Locale bytes(std::nullopt, std::optional<std::string>("ISO-8859-1"));
  // The facet is chosen only when there is no ICU locale, hence the condition. It belongs to the
  // std::locale inside bytes, so bytes has to outlive the context.
  if (!bytes.icuLocale) {
    CompareContext withFacet(false, &bytes);
    EXPECT_EQ(withFacet.collator, nullptr);
    EXPECT_NE(withFacet.collate, nullptr);
  }
}

}  // namespace
}  // namespace kiv
