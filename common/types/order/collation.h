// Compare functions of the string field types and the builders of their
// comparison functors. Every function takes (context, left, leftSize, right,
// rightSize); a null pointer is NULL. Byte strings compare through the
// context's ICU collator (UTF-8), else its std::collate facet, else bytes;
// Unicode strings (UTF-16 code units, sizes in bytes) through the collator.
// The functions keep no state and allocate nothing; a functor owns its
// collator and is used by the thread that owns the field.
#pragma once

#include <string>

#include "common/types/order/compare_functor.h"

namespace kiv {

class Locale;

// Byte strings of one fixed length (leftSize bytes on both sides).
bool FixedStringLess(const CompareContext&, const void*, unsigned long, const void*, unsigned long);
bool FixedStringGreater(const CompareContext&, const void*, unsigned long, const void*, unsigned long);
bool FixedStringEqual(const CompareContext&, const void*, unsigned long, const void*, unsigned long);
CompareResult FixedStringCompareLess(const CompareContext&, const void*, unsigned long, const void*,
                                     unsigned long);
CompareResult FixedStringCompareGreater(const CompareContext&, const void*, unsigned long, const void*,
                                        unsigned long);
bool NullableFixedStringLess(const CompareContext&, const void*, unsigned long, const void*,
                             unsigned long);
bool NullableFixedStringGreater(const CompareContext&, const void*, unsigned long, const void*,
                                unsigned long);
bool NullableFixedStringEqual(const CompareContext&, const void*, unsigned long, const void*,
                              unsigned long);
template <bool full>
CompareResult NullableFixedStringCompareLess(const CompareContext&, const void*, unsigned long,
                                             const void*, unsigned long);
template <bool full>
CompareResult NullableFixedStringCompareGreater(const CompareContext&, const void*, unsigned long,
                                                const void*, unsigned long);

// Byte strings of any length (also fixed strings under a UTF-8 locale).
bool VariableStringLess(const CompareContext&, const void*, unsigned long, const void*, unsigned long);
bool VariableStringGreater(const CompareContext&, const void*, unsigned long, const void*,
                           unsigned long);
bool VariableStringEqual(const CompareContext&, const void*, unsigned long, const void*, unsigned long);
CompareResult VariableStringCompareLess(const CompareContext&, const void*, unsigned long, const void*,
                                        unsigned long);
CompareResult VariableStringCompareGreater(const CompareContext&, const void*, unsigned long,
                                           const void*, unsigned long);
bool NullableVariableStringLess(const CompareContext&, const void*, unsigned long, const void*,
                                unsigned long);
bool NullableVariableStringGreater(const CompareContext&, const void*, unsigned long, const void*,
                                   unsigned long);
bool NullableVariableStringEqual(const CompareContext&, const void*, unsigned long, const void*,
                                 unsigned long);
template <bool full>
CompareResult NullableVariableStringCompareLess(const CompareContext&, const void*, unsigned long,
                                                const void*, unsigned long);
template <bool full>
CompareResult NullableVariableStringCompareGreater(const CompareContext&, const void*, unsigned long,
                                                   const void*, unsigned long);

// UTF-16 strings (sizes in bytes, size / 2 code units).
bool VariableUTF16StringLess(const CompareContext&, const void*, unsigned long, const void*,
                             unsigned long);
bool VariableUTF16StringGreater(const CompareContext&, const void*, unsigned long, const void*,
                                unsigned long);
bool VariableUTF16StringEqual(const CompareContext&, const void*, unsigned long, const void*,
                              unsigned long);
CompareResult VariableUTF16StringCompareLess(const CompareContext&, const void*, unsigned long,
                                             const void*, unsigned long);
CompareResult VariableUTF16StringCompareGreater(const CompareContext&, const void*, unsigned long,
                                                const void*, unsigned long);
bool NullableVariableUTF16StringLess(const CompareContext&, const void*, unsigned long, const void*,
                                     unsigned long);
bool NullableVariableUTF16StringGreater(const CompareContext&, const void*, unsigned long,
                                        const void*, unsigned long);
bool NullableVariableUTF16StringEqual(const CompareContext&, const void*, unsigned long, const void*,
                                      unsigned long);
template <bool full>
CompareResult NullableVariableUTF16StringCompareLess(const CompareContext&, const void*,
                                                     unsigned long, const void*, unsigned long);
template <bool full>
CompareResult NullableVariableUTF16StringCompareGreater(const CompareContext&, const void*,
                                                        unsigned long, const void*, unsigned long);

namespace internal {

// The compare family a string field uses.
enum class StringCompareKind { Fixed, Variable, UTF16 };

// Context of a string field: a collator for a locale with an ICU locale
// (strength tertiary, secondary when ignoring case), else the locale's collate
// facet, else nothing. A collator that ICU cannot create ends the run: a FAIL
// line naming the locale and the field, exit status 20. (Contexts built
// elsewhere without a collator make the functions fall back to byte or
// code-unit order.)
CompareContext MakeStringCompareContext(bool ignoreCase, const Locale* locale,
                                        const std::string& fieldName);

// The functor of slots 112-115 for a string field of the given kind.
CompareFunctor StringLessFunctor(StringCompareKind kind, bool nullable, bool descending,
                                 CompareContext&& ctx);
CompareFunctor StringEqualFunctor(StringCompareKind kind, bool nullable, CompareContext&& ctx);
CompareFunctor StringCompareFunctor(StringCompareKind kind, bool nullable, bool descending,
                                    bool full, CompareContext&& ctx);

}  // namespace internal
}  // namespace kiv
