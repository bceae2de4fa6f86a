/*
 * Orders string keys and tests them for equality, then picks the matching function for a field.
 * One three-way comparison per string kind returns a negative, zero or positive int. Thin
 * templates turn its sign into a bool or a CompareResult for either direction, and an outer layer
 * settles null pointers before size or content matters. A macro joins these layers into the public
 * functions, and the builders at the end choose one from constant tables. The context is built and
 * checked first, then moved into the functor, and variable and UTF-16 comparisons choose between
 * collation and raw order from it on each call.
 */
#include "common/types/order/collation.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unicode/coll.h>
#include <unicode/stringpiece.h>

#include "common/runtime/errors.h"
#include "common/runtime/logger.h"
#include "common/runtime/values/locale.h"

namespace kiv {
namespace {

// Works on unsigned char, so bytes from 0x80 up fall outside A to Z and pass through unchanged,
// which keeps UTF-8 sequences intact. 'A' (65) becomes 'a' (97). No C locale is involved, unlike
// tolower.
inline unsigned char foldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Byte order over k bytes; case folding of ASCII letters when ignoring case.
// Zero bytes are ordinary bytes, so ordering and equality agree.
int bytesCompare(const CompareContext& ctx, const void* left, const void* right, size_t k) {
  // memcmp needs valid pointers even for a zero length, so an empty value with a null pointer must
  // return here.
  if (k == 0) return 0;
  // memcmp compares bytes as unsigned values, which matches the unsigned loop below: 0xE9 sorts
  // after 'z' on both paths. Its result may be any nonzero int, so callers must use only the sign.
  if (!ctx.ignoreCase) return std::memcmp(left, right, k);
  const auto* l = static_cast<const unsigned char*>(left);
  const auto* r = static_cast<const unsigned char*>(right);
  for (size_t i = 0; i < k; ++i) {
    const unsigned char a = foldAscii(l[i]);
    const unsigned char b = foldAscii(r[i]);
    // The first pair that still differs after folding decides. For "abd" against "ABC" the first
    // two pairs fold to the same bytes, then 'd' (100) against 'c' (99) returns 1.
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

// ICU takes lengths as int32_t. Without the clamp, a size of 3000000000 would convert to a
// negative number; with it, such a value is compared by its first INT32_MAX units.
inline int32_t clampLength(unsigned long n) {
  return n > static_cast<unsigned long>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
}

// Takes the left size for both sides and ignores the right one, so the right value must have at
// least that many readable bytes. The unused parameter keeps the signature equal to ThreeWay. The
// context's collator and facet are not consulted here; only ignoreCase matters.
int fixedCompare(const CompareContext& ctx, const void* l, unsigned long ls, const void* r,
                 unsigned long) {
  return bytesCompare(ctx, l, r, ls);
}

// A shared prefix leaves the decision to the length, so the shorter string comes first: "ab"
// against "abc" ties over 2 bytes, then 2 < 3 returns -1. The sizes are compared rather than
// subtracted because an unsigned difference would wrap around.
int bytesThenLength(const CompareContext& ctx, const void* l, unsigned long ls, const void* r,
                    unsigned long rs) {
  const int c = bytesCompare(ctx, l, r, std::min(ls, rs));
  if (c != 0) return c;
  return ls < rs ? -1 : (ls > rs ? 1 : 0);
}

// The collator takes precedence over the facet, and raw bytes are the last resort. ignoreCase is
// read only on the byte path: a collator carries case handling in its strength, and the facet
// compares as its locale does whatever the flag says.
int variableCompare(const CompareContext& ctx, const void* l, unsigned long ls, const void* r,
                    unsigned long rs) {
  if (ctx.collator) {
    // ICU calls return early when the status they receive already holds a failure, so it must
    // start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    // The ICU result enum is -1, 0 or 1 and converts directly to the three-way int used here.
    return ctx.collator->compareUTF8(
        icu::StringPiece(static_cast<const char*>(l), clampLength(ls)),
        icu::StringPiece(static_cast<const char*>(r), clampLength(rs)), status);
  }
  if (ctx.collate) {
    const char* lc = static_cast<const char*>(l);
    const char* rc = static_cast<const char*>(r);
    // The facet takes half-open ranges, so the end pointers are start plus size and no terminating
    // zero is needed.
    return ctx.collate->compare(lc, lc + ls, rc, rc + rs);
  }
  return bytesThenLength(ctx, l, ls, r, rs);
}

// Sizes arrive in bytes, like those of the other kinds, so that all three share one signature. The
// data is read as char16_t and must be aligned for it. Without a collator ignoreCase has no
// effect, since the fallback does not fold letters.
int utf16Compare(const CompareContext& ctx, const void* l, unsigned long ls, const void* r,
                 unsigned long rs) {
  const auto* lu = static_cast<const char16_t*>(l);
  const auto* ru = static_cast<const char16_t*>(r);
  // Halving turns bytes into code units: 6 bytes are 3 units. An odd last byte is dropped, so 3
  // bytes count as 1 unit.
  const unsigned long ln = ls / 2;
  const unsigned long rn = rs / 2;
  if (ctx.collator) {
    UErrorCode status = U_ZERO_ERROR;
    return ctx.collator->compare(lu, clampLength(ln), ru, clampLength(rn), status);
  }
  // No collator could be created: code-unit order.
  const unsigned long k = std::min(ln, rn);
  // Code-unit order is not code-point order: surrogates (0xD800 to 0xDFFF) sort before units from
  // 0xE000 up, although the characters they encode have higher code points.
  for (unsigned long i = 0; i < k; ++i)
    if (lu[i] != ru[i]) return lu[i] < ru[i] ? -1 : 1;
  return ln < rn ? -1 : (ln > rn ? 1 : 0);
}

using ThreeWay = int (*)(const CompareContext&, const void*, unsigned long, const void*,
                         unsigned long);

// Looks only at the sign, because a three-way result is not limited to -1, 0 and 1.
inline CompareResult lessResult(int c) {
  return c < 0 ? CompareResult::Less : (c == 0 ? CompareResult::Equal : CompareResult::Greater);
}
// Less here means that the left value comes first in descending order. For "b" against "a" the
// three-way result is positive, so the answer is Less.
inline CompareResult greaterResult(int c) {
  return c > 0 ? CompareResult::Less : (c == 0 ? CompareResult::Equal : CompareResult::Greater);
}

// The comparison is a template argument, fixed at compile time, so the call needs no function
// pointer at run time and can be inlined.
template <ThreeWay F>
bool lessOf(const CompareContext& ctx, const void* l, unsigned long ls, const void* r,
            unsigned long rs) {
  return F(ctx, l, ls, r, rs) < 0;
}
// Strictly greater, not the negation of less. Equal keys must yield false in both directions,
// because sorting needs a strict weak ordering.
template <ThreeWay F>
bool greaterOf(const CompareContext& ctx, const void* l, unsigned long ls, const void* r,
               unsigned long rs) {
  return F(ctx, l, ls, r, rs) > 0;
}
template <ThreeWay F>
CompareResult compareLessOf(const CompareContext& ctx, const void* l, unsigned long ls,
                            const void* r, unsigned long rs) {
  return lessResult(F(ctx, l, ls, r, rs));
}
template <ThreeWay F>
CompareResult compareGreaterOf(const CompareContext& ctx, const void* l, unsigned long ls,
                               const void* r, unsigned long rs) {
  return greaterResult(F(ctx, l, ls, r, rs));
}

// Equality: a collator or facet decides through the three-way order;
// otherwise equal sizes and equal bytes (ASCII case folded when ignoring case).
bool fixedEqual(const CompareContext& ctx, const void* l, unsigned long ls, const void* r,
                unsigned long) {
  // Same call as in fixedCompare, so two values are equal exactly when neither orders before the
  // other.
  return bytesCompare(ctx, l, r, ls) == 0;
}
bool variableEqual(const CompareContext& ctx, const void* l, unsigned long ls, const void* r,
                   unsigned long rs) {
  // A collation can rate strings of different byte length as equal, for instance an accented
  // letter stored as one code point or as a base letter plus a combining accent. The size test
  // below would wrongly reject such pairs.
  if (ctx.collator || ctx.collate) return variableCompare(ctx, l, ls, r, rs) == 0;
  // The size test comes first: it rejects unequal lengths without touching the data and makes ls
  // valid for both sides. Folding ASCII letters never changes a length, so it also holds when
  // ignoring case.
  return ls == rs && bytesCompare(ctx, l, r, ls) == 0;
}
bool utf16Equal(const CompareContext& ctx, const void* l, unsigned long ls, const void* r,
                unsigned long rs) {
  return utf16Compare(ctx, l, ls, r, rs) == 0;
}

using Test = bool (*)(const CompareContext&, const void*, unsigned long, const void*,
                      unsigned long);
using Cmp = CompareResult (*)(const CompareContext&, const void*, unsigned long, const void*,
                              unsigned long);

// NULL orders first ascending, last descending; two NULLs are equal.
template <Test F>
bool nullableLess(const CompareContext& ctx, const void* l, unsigned long ls, const void* r,
                  unsigned long rs) {
  // With a NULL on the left the answer is true only if the right side has a value, so two NULLs
  // give false and the order stays strict.
  if (l == nullptr) return r != nullptr;
  if (r == nullptr) return false;
  return F(ctx, l, ls, r, rs);
}
template <Test F>
bool nullableGreater(const CompareContext& ctx, const void* l, unsigned long ls, const void* r,
                     unsigned long rs) {
  // Mirror image of nullableLess, with the right side tested first: every value precedes NULL in
  // descending order, and two NULLs again give false.
  if (r == nullptr) return l != nullptr;
  if (l == nullptr) return false;
  return F(ctx, l, ls, r, rs);
}
template <Test F>
bool nullableEqual(const CompareContext& ctx, const void* l, unsigned long ls, const void* r,
                   unsigned long rs) {
  // Past this line both pointers are non-null, as the plain function F expects.
  if (l == nullptr || r == nullptr) return l == nullptr && r == nullptr;
  return F(ctx, l, ls, r, rs);
}
// With full set, the result tells which side is NULL and leaves its placement to the caller.
// Otherwise NULL is folded into the ordinary three results, in agreement with nullableLess.
template <Cmp F, bool full>
CompareResult nullableCompareLess(const CompareContext& ctx, const void* l, unsigned long ls,
                                  const void* r, unsigned long rs) {
  if (l == nullptr && r == nullptr) return full ? CompareResult::BothNull : CompareResult::Equal;
  if (l == nullptr) return full ? CompareResult::LeftNull : CompareResult::Less;
  if (r == nullptr) return full ? CompareResult::RightNull : CompareResult::Greater;
  return F(ctx, l, ls, r, rs);
}
template <Cmp F, bool full>
CompareResult nullableCompareGreater(const CompareContext& ctx, const void* l, unsigned long ls,
                                     const void* r, unsigned long rs) {
  // The full results name a side and so are the same in both directions. Only the folded results
  // flip: a NULL on the left is Greater here, because it goes last.
  if (l == nullptr && r == nullptr) return full ? CompareResult::BothNull : CompareResult::Equal;
  if (l == nullptr) return full ? CompareResult::LeftNull : CompareResult::Greater;
  if (r == nullptr) return full ? CompareResult::RightNull : CompareResult::Less;
  return F(ctx, l, ls, r, rs);
}

}  // namespace

// Defines the whole family for one string kind. The plain functions come first because the
// Nullable forms take them as template arguments. The header only declares the Nullable compare
// templates, so the explicit instantiations for false and true at the end are what lets other
// source files link to them. A new kind needs an expansion, declarations in the header, an
// enumerator and a row in each table below.
#define KIV_STRING_COMPARE_FAMILY(Name, Three, Eq)                                                \
  bool Name##Less(const CompareContext& c, const void* l, unsigned long ls, const void* r,        \
                  unsigned long rs) {                                                              \
    return lessOf<Three>(c, l, ls, r, rs);                                                         \
  }                                                                                                \
  bool Name##Greater(const CompareContext& c, const void* l, unsigned long ls, const void* r,     \
                     unsigned long rs) {                                                           \
    return greaterOf<Three>(c, l, ls, r, rs);                                                      \
  }                                                                                                \
  bool Name##Equal(const CompareContext& c, const void* l, unsigned long ls, const void* r,       \
                   unsigned long rs) {                                                             \
    return Eq(c, l, ls, r, rs);                                                                    \
  }                                                                                                \
  CompareResult Name##CompareLess(const CompareContext& c, const void* l, unsigned long ls,       \
                                  const void* r, unsigned long rs) {                               \
    return compareLessOf<Three>(c, l, ls, r, rs);                                                  \
  }                                                                                                \
  CompareResult Name##CompareGreater(const CompareContext& c, const void* l, unsigned long ls,    \
                                     const void* r, unsigned long rs) {                            \
    return compareGreaterOf<Three>(c, l, ls, r, rs);                                               \
  }                                                                                                \
  bool Nullable##Name##Less(const CompareContext& c, const void* l, unsigned long ls,             \
                            const void* r, unsigned long rs) {                                     \
    return nullableLess<Name##Less>(c, l, ls, r, rs);                                              \
  }                                                                                                \
  bool Nullable##Name##Greater(const CompareContext& c, const void* l, unsigned long ls,          \
                               const void* r, unsigned long rs) {                                  \
    return nullableGreater<Name##Greater>(c, l, ls, r, rs);                                        \
  }                                                                                                \
  bool Nullable##Name##Equal(const CompareContext& c, const void* l, unsigned long ls,            \
                             const void* r, unsigned long rs) {                                    \
    return nullableEqual<Name##Equal>(c, l, ls, r, rs);                                            \
  }                                                                                                \
  template <bool full>                                                                             \
  CompareResult Nullable##Name##CompareLess(const CompareContext& c, const void* l,               \
                                            unsigned long ls, const void* r, unsigned long rs) {   \
    return nullableCompareLess<Name##CompareLess, full>(c, l, ls, r, rs);                          \
  }                                                                                                \
  template <bool full>                                                                             \
  CompareResult Nullable##Name##CompareGreater(const CompareContext& c, const void* l,            \
                                               unsigned long ls, const void* r,                    \
                                               unsigned long rs) {                                 \
    return nullableCompareGreater<Name##CompareGreater, full>(c, l, ls, r, rs);                    \
  }                                                                                                \
  template CompareResult Nullable##Name##CompareLess<false>(                                       \
      const CompareContext&, const void*, unsigned long, const void*, unsigned long);              \
  template CompareResult Nullable##Name##CompareLess<true>(                                        \
      const CompareContext&, const void*, unsigned long, const void*, unsigned long);              \
  template CompareResult Nullable##Name##CompareGreater<false>(                                    \
      const CompareContext&, const void*, unsigned long, const void*, unsigned long);              \
  template CompareResult Nullable##Name##CompareGreater<true>(                                     \
      const CompareContext&, const void*, unsigned long, const void*, unsigned long);

// Expanded outside the unnamed namespace, so that these definitions have external linkage and
// match the header's declarations.
KIV_STRING_COMPARE_FAMILY(FixedString, fixedCompare, fixedEqual)
KIV_STRING_COMPARE_FAMILY(VariableString, variableCompare, variableEqual)
KIV_STRING_COMPARE_FAMILY(VariableUTF16String, utf16Compare, utf16Equal)

#undef KIV_STRING_COMPARE_FAMILY

namespace internal {

CompareContext MakeStringCompareContext(bool ignoreCase, const Locale* locale,
                                        const std::string& fieldName) {
  CompareContext ctx(ignoreCase, locale);
  // A missing collator is an error only when the locale has an ICU locale. A null locale, or one
  // without an ICU locale, is valid and leaves the comparison to the facet or the bytes.
  if (locale != nullptr && locale->icuLocale && !ctx.collator) {
    // Keys would silently order differently from the locale: stop the run.
    const std::string localeText = locale->icuLocale->getName();
    // The global logger may not be set yet, in which case the same message goes to stderr.
    if (g_Logger != nullptr)
      g_Logger->Log(FAIL, "Failed to create collator for locale '%s' of field '%s'.",
                    localeText.c_str(), fieldName.c_str());
    else
      fprintf(stderr, "Failed to create collator for locale '%s' of field '%s'.\n",
              localeText.c_str(), fieldName.c_str());
    fflush(stderr);
    // Does not return, so a caller that gets a context back for an ICU locale can rely on its
    // collator being present.
    std::exit(kFailureStatus);
  }
  return ctx;
}

// Descending order selects the Greater functions instead of negating Less. A functor built with
// nullable false does no null check, so NULL values must not reach it.
CompareFunctor StringLessFunctor(StringCompareKind kind, bool nullable, bool descending,
                                 CompareContext&& ctx) {
  // Indexed by kind, nullable, descending, with the bools used as 0 or 1. Rows must keep the order
  // of StringCompareKind: UTF16, nullable and descending reads table[2][1][1], which is
  // NullableVariableUTF16StringGreater.
  static constexpr Test table[3][2][2] = {
      {{FixedStringLess, FixedStringGreater}, {NullableFixedStringLess, NullableFixedStringGreater}},
      {{VariableStringLess, VariableStringGreater},
       {NullableVariableStringLess, NullableVariableStringGreater}},
      {{VariableUTF16StringLess, VariableUTF16StringGreater},
       {NullableVariableUTF16StringLess, NullableVariableUTF16StringGreater}},
  };
  // ctx is a named variable here and would bind as an lvalue, so it has to be moved again to hand
  // it to the functor. The caller must not rely on its context afterwards.
  return CompareFunctor(table[static_cast<int>(kind)][nullable][descending], std::move(ctx));
}

// Takes no direction, since equality is the same ascending and descending.
CompareFunctor StringEqualFunctor(StringCompareKind kind, bool nullable, CompareContext&& ctx) {
  static constexpr Test table[3][2] = {
      {FixedStringEqual, NullableFixedStringEqual},
      {VariableStringEqual, NullableVariableStringEqual},
      {VariableUTF16StringEqual, NullableVariableUTF16StringEqual},
  };
  return CompareFunctor(table[static_cast<int>(kind)][nullable], std::move(ctx));
}

CompareFunctor StringCompareFunctor(StringCompareKind kind, bool nullable, bool descending,
                                    bool full, CompareContext&& ctx) {
  // [kind][descending][nullable form: plain, not full, full]
  static constexpr Cmp table[3][2][3] = {
      {{FixedStringCompareLess, NullableFixedStringCompareLess<false>,
        NullableFixedStringCompareLess<true>},
       {FixedStringCompareGreater, NullableFixedStringCompareGreater<false>,
        NullableFixedStringCompareGreater<true>}},
      {{VariableStringCompareLess, NullableVariableStringCompareLess<false>,
        NullableVariableStringCompareLess<true>},
       {VariableStringCompareGreater, NullableVariableStringCompareGreater<false>,
        NullableVariableStringCompareGreater<true>}},
      {{VariableUTF16StringCompareLess, NullableVariableUTF16StringCompareLess<false>,
        NullableVariableUTF16StringCompareLess<true>},
       {VariableUTF16StringCompareGreater, NullableVariableUTF16StringCompareGreater<false>,
        NullableVariableUTF16StringCompareGreater<true>}},
  };
  // full matters only for nullable fields, because the plain functions have no NULL results.
  // Nullable without full gives column 1, nullable with full gives column 2, and everything else
  // gives column 0.
  const int form = nullable ? (full ? 2 : 1) : 0;
  return CompareFunctor(table[static_cast<int>(kind)][descending][form], std::move(ctx));
}

}  // namespace internal
}  // namespace kiv
