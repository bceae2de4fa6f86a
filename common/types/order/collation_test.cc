/*
 * Checks string ordering and equality at two levels: the compare functions called directly with a
 * hand-made context, and the functors that a field's type traits cache. Field tests set
 * nullability, direction and locale first and call Prepare() afterwards, then read cachedFunctors
 * by index. In the slots used here, even indexes respect case and the odd ones after them ignore
 * it: 0 and 1 test less, 2 and 3 equality, 4 and 5 compare, and 6 compares with full NULL results.
 */
#include "common/types/order/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unicode/coll.h>

#include "common/runtime/values/locale.h"
#include "common/types/classes/string_type_traits.h"
#include "common/types/classes/ustring_type_traits.h"

namespace kiv {
namespace {

// Answers of one family for one pair of strings. In a consistent family exactly one of the three
// bools is true, and compareLess agrees with it.
struct Three {
  bool less;      // Less(left, right)
  bool greater;   // Greater(left, right)
  bool equal;
  CompareResult compareLess;
};

// The three predicates share one signature, so a single Fn covers them, while the compare function
// returns another type and needs its own parameter. Sizes come from the strings, so embedded zero
// bytes are passed on.
template <typename Fn>
Three RunFamily(Fn less, Fn greater, Fn equal,
          CompareResult (*compare)(const CompareContext&, const void*, unsigned long, const void*,
                                   unsigned long),
          const CompareContext& ctx, const std::string& l, const std::string& r) {
  return {less(ctx, l.data(), l.size(), r.data(), r.size()),
          greater(ctx, l.data(), l.size(), r.data(), r.size()),
          equal(ctx, l.data(), l.size(), r.data(), r.size()),
          compare(ctx, l.data(), l.size(), r.data(), r.size())};
}

TEST(CollationTest, ByteOrderWithoutLocale) {
  struct Case {
    std::string left, right;
    bool ignoreCase;
    bool fixed;
    Three expected;
  };
  // The explicit length of 4 keeps the bytes after the zero; building from the literal alone would
  // stop at "ab" and make both strings equal.
  const std::string zx("ab\0x", 4), zy("ab\0y", 4);
  // "AB" orders before "ab" when case counts, since 'A' is 65 and 'a' is 97, and equals it when
  // folded. In the last case 0xE9 must count as 233, above 'z' (122); as a signed char it would be
  // negative and sort first.
  const std::vector<Case> cases = {
      {"ab", "abc", false, false, {true, false, false, CompareResult::Less}},
      {"abc", "ab", false, false, {false, true, false, CompareResult::Greater}},
      {"AB", "ab", true, false, {false, false, true, CompareResult::Equal}},
      {"AB", "ab", false, false, {true, false, false, CompareResult::Less}},
      {"abd", "ABC", true, true, {false, true, false, CompareResult::Greater}},
      // Bytes after a zero byte count, so ordering and equality agree.
      {zx, zy, false, true, {true, false, false, CompareResult::Less}},
      {zx, zy, false, false, {true, false, false, CompareResult::Less}},
      {zx, zx, true, true, {false, false, true, CompareResult::Equal}},
      {"\xE9", "z", false, false, {false, true, false, CompareResult::Greater}},  // unsigned
  };
  for (const Case& c : cases) {
    // A default context has neither collator nor facet here, so both families compare bytes.
    CompareContext ctx;
    ctx.ignoreCase = c.ignoreCase;
    const Three got =
        c.fixed ? RunFamily(FixedStringLess, FixedStringGreater, FixedStringEqual,
                      FixedStringCompareLess, ctx, c.left, c.right)
                : RunFamily(VariableStringLess, VariableStringGreater, VariableStringEqual,
                      VariableStringCompareLess, ctx, c.left, c.right);
    const std::string name = c.left + " / " + c.right;
    EXPECT_EQ(got.less, c.expected.less) << name;
    EXPECT_EQ(got.greater, c.expected.greater) << name;
    EXPECT_EQ(got.equal, c.expected.equal) << name;
    EXPECT_EQ(got.compareLess, c.expected.compareLess) << name;
  }
}

// Sorts values (nullopt = NULL) with a field's cached Less functor.
std::vector<std::optional<std::string>> SortWith(const TypeTraits& f, bool ignoreCase,
                                                 std::vector<std::optional<std::string>> v) {
  // Refers to the functor inside the field, so Prepare() must have run before this call.
  const CompareFunctor& less = f.cachedFunctors[ignoreCase ? 1 : 0];
  std::stable_sort(v.begin(), v.end(), [&](const auto& a, const auto& b) {
    // NULL becomes a null pointer with size 0. An empty string has size 0 too, but its data() is
    // not null, so the two stay distinct.
    return less.Test(a ? a->data() : nullptr, a ? a->size() : 0, b ? b->data() : nullptr,
                     b ? b->size() : 0);
  });
  return v;
}

TEST(CollationTest, NullableKeysInBothDirections) {
  using V = std::vector<std::optional<std::string>>;
  VariableStringTypeTraits up("k", "string");
  up.nullable = true;
  up.Prepare();
  VariableStringTypeTraits down("k", "string");
  down.nullable = true;
  // Direction 1 is descending: the values reverse and NULL moves from first to last.
  down.orderDirection = 1;
  down.Prepare();
  const V values = {"b", std::nullopt, "a"};
  EXPECT_EQ(SortWith(up, false, values), (V{std::nullopt, "a", "b"}));
  EXPECT_EQ(SortWith(down, false, values), (V{"b", "a", std::nullopt}));

  // These results must not depend on the direction: full results name the NULL side, and equality
  // has no order.
  for (const TypeTraits* f : {&up, &down}) {
    const CompareFunctor& cmp = f->cachedFunctors[4];
    const CompareFunctor& full = f->cachedFunctors[6];
    const CompareFunctor& eq = f->cachedFunctors[2];
    EXPECT_EQ(cmp.Compare(nullptr, 0, nullptr, 0), CompareResult::Equal);
    EXPECT_EQ(full.Compare(nullptr, 0, nullptr, 0), CompareResult::BothNull);
    EXPECT_EQ(full.Compare(nullptr, 0, "a", 1), CompareResult::LeftNull);
    EXPECT_EQ(full.Compare("a", 1, nullptr, 0), CompareResult::RightNull);
    EXPECT_TRUE(eq.Test(nullptr, 0, nullptr, 0));
    EXPECT_FALSE(eq.Test("a", 1, nullptr, 0));
  }
  // Without full results NULL follows the direction: before "a" ascending, after it descending.
  EXPECT_EQ(up.cachedFunctors[4].Compare(nullptr, 0, "a", 1), CompareResult::Less);
  EXPECT_EQ(down.cachedFunctors[4].Compare(nullptr, 0, "a", 1), CompareResult::Greater);
  // Greater because "a" comes after "b" in descending order.
  EXPECT_EQ(down.cachedFunctors[4].Compare("a", 1, "b", 1), CompareResult::Greater);
}

TEST(CollationTest, Utf8LocaleUsesTheCollator) {
  using V = std::vector<std::optional<std::string>>;
  VariableStringTypeTraits f("k", "string");
  f.SetLocale(Locale(std::nullopt, std::string("UTF-8")));
  f.Prepare();
  // Stops the test if there is no collator, since the expectations below hold only for collated
  // order.
  ASSERT_TRUE(f.cachedFunctors[0].context.collator);
  // The collator orders letters before case; bytes would put "B" first.
  EXPECT_EQ(SortWith(f, false, {"b", "B", "a"}), (V{"a", "b", "B"}));
  // Case is a tertiary difference. The functor that respects case has a collator that sees it,
  // while the one ignoring case stops at secondary strength, where accents still differ.
  const CompareFunctor& eqCase = f.cachedFunctors[2];
  const CompareFunctor& eqNoCase = f.cachedFunctors[3];
  EXPECT_FALSE(eqCase.Test("Abc", 3, "abc", 3));
  EXPECT_TRUE(eqNoCase.Test("Abc", 3, "abc", 3));
  // The literal is split because a hex escape takes as many hex digits as follow, and 'b' and 'c'
  // are hex digits. The accented letter takes two bytes, hence size 4.
  EXPECT_FALSE(eqNoCase.Test("\xC3\xA1" "bc", 4, "abc", 3));  // accents still count

  // string(n) under a UTF-8 locale compares like a variable string.
  FixedStringTypeTraits fixed("k", "string", 2);
  fixed.SetLocale(Locale(std::nullopt, std::string("utf-8")));
  fixed.Prepare();
  // Each value is two characters but 3 bytes. Folding ASCII bytes could not match the accented
  // capital with its small form, so a true result shows that the collator is used.
  EXPECT_TRUE(fixed.cachedFunctors[3].Test("\xC3\x89" "a", 3, "\xC3\xA9" "A", 3));
}

TEST(CollationTest, NonUtf8LocaleUsesTheFacetAndKeepsCase) {
  VariableStringTypeTraits f("k", "string");
  f.SetLocale(Locale(std::string("C"), std::nullopt));
  f.Prepare();
  // Index 1 is the less functor built for ignoring case, so the flag is set while the facet
  // decides.
  const CompareContext& ctx = f.cachedFunctors[1].context;
  EXPECT_FALSE(ctx.collator);
  ASSERT_NE(ctx.collate, nullptr);
  // 'B' (66) precedes 'a' (97) in C order; folded to 'b' it would follow, and this would be false.
  EXPECT_TRUE(f.cachedFunctors[1].Test("B", 1, "a", 1));   // C order, case counts
  EXPECT_FALSE(f.cachedFunctors[3].Test("A", 1, "a", 1));  // ignore case has no effect
}

TEST(CollationTest, UnicodeStringsCollateWithEnUsByDefault) {
  UnicodeStringTypeTraits f("k", "ustring", std::nullopt);
  f.Prepare();
  ASSERT_TRUE(f.cachedFunctors[0].context.collator);
  ASSERT_TRUE(f.defaultLocale.icuLocale);
  EXPECT_STREQ(f.defaultLocale.icuLocale->getName(), "en_US");
  // Each string is one UTF-16 code unit, so the sizes passed below are 2 bytes.
  const std::u16string a = u"A", b = u"b", a2 = u"a";
  const CompareFunctor& less = f.cachedFunctors[0];
  EXPECT_TRUE(less.Test(a.data(), 2, b.data(), 2));
  EXPECT_FALSE(less.Test(b.data(), 2, a.data(), 2));
  EXPECT_FALSE(f.cachedFunctors[2].Test(a.data(), 2, a2.data(), 2));
  EXPECT_TRUE(f.cachedFunctors[3].Test(a.data(), 2, a2.data(), 2));
  EXPECT_EQ(f.cachedFunctors[5].Compare(a.data(), 2, a2.data(), 2), CompareResult::Equal);
}

TEST(CollationDeathTest, CollatorCreationFailureEndsTheRun) {
  Locale broken(std::nullopt, std::string("UTF-8"));
  ASSERT_TRUE(broken.icuLocale);
  // The ICU locale stays present but becomes unusable, which is the one combination that
  // MakeStringCompareContext treats as fatal. It must be spoiled before SetLocale receives it.
  broken.icuLocale->setToBogus();  // ICU refuses to build a collator for it
  VariableStringTypeTraits f("key", "string");
  f.SetLocale(broken);
  // The statement runs in a child process, so the exit does not end the test program. The pattern
  // leaves the locale's name open and pins the field name.
  EXPECT_EXIT(f.Prepare(), ::testing::ExitedWithCode(20),
              "Failed to create collator for locale '.*' of field 'key'.");
}

// With no collator in the context the functions compare code units, here 0x61 against 0x62.
TEST(CollationTest, NoCollatorFallsBackWithoutCrashing) {
  CompareContext ctx;
  const std::u16string a = u"a", b = u"b";
  EXPECT_TRUE(VariableUTF16StringLess(ctx, a.data(), 2, b.data(), 2));
  EXPECT_EQ(VariableUTF16StringCompareLess(ctx, b.data(), 2, a.data(), 2),
            CompareResult::Greater);
  EXPECT_TRUE(VariableUTF16StringEqual(ctx, a.data(), 2, a.data(), 2));
}

}  // namespace
}  // namespace kiv
