// Internal: in the mapping kit only because a public header of the kit includes it.
// Comparison functors of the field types: kiv::CompareResult, the
// kiv::CompareContext handed to every compare function, and
// kiv::CompareFunctor (a plain function pointer plus its context).
// A context owns its ICU collator and is movable, not copyable; the
// std::collate facet it may point to belongs to the field's locale, so a
// functor is valid as long as the field that built it. Calling a functor is
// reentrant for the scalar types; nobody may rebuild it meanwhile.
// Values are passed as record-memory pointers with their sizes; a null pointer
// is NULL.
#pragma once

#include <locale>
#include <memory>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace kiv {

class Locale;

enum class CompareResult : int {
  Less = 0,
  Equal = 1,
  Greater = 2,
  LeftNull = 3,   // full compares only
  RightNull = 4,  // full compares only
  BothNull = 5,   // full compares only
};

struct CompareContext {
  // Empty context: case-sensitive, no collator, no facet.
  CompareContext() noexcept;
  // With a locale that has an ICU locale: an ICU collator of strength
  // tertiary (secondary when ignoring case); otherwise the std::collate<char>
  // facet of the locale's std::locale. Without a locale: neither.
  CompareContext(bool ignoreCase, const Locale* locale);
  CompareContext(CompareContext&&) noexcept;
  CompareContext& operator=(CompareContext&&) noexcept;
  CompareContext(const CompareContext&) = delete;
  CompareContext& operator=(const CompareContext&) = delete;
  ~CompareContext();

  bool ignoreCase = false;
  std::unique_ptr<icu::Collator> collator;
  const std::collate<char>* collate = nullptr;
};

using CompareBoolFunction = bool (*)(const CompareContext& ctx, const void* left,
                                     unsigned long leftSize, const void* right,
                                     unsigned long rightSize);
using CompareResultFunction = CompareResult (*)(const CompareContext& ctx, const void* left,
                                                unsigned long leftSize, const void* right,
                                                unsigned long rightSize);

struct CompareFunctor {
  // Less and Equal functors hold `test`, Compare and FullCompare functors
  // hold `compare`; an empty functor holds a null pointer.
  union Function {
    CompareBoolFunction test;
    CompareResultFunction compare;
  };

  CompareFunctor() noexcept { function.test = nullptr; }
  CompareFunctor(CompareBoolFunction f, CompareContext&& ctx) noexcept : context(std::move(ctx)) {
    function.test = f;
  }
  CompareFunctor(CompareResultFunction f, CompareContext&& ctx) noexcept : context(std::move(ctx)) {
    function.compare = f;
  }
  CompareFunctor(CompareFunctor&&) noexcept = default;
  CompareFunctor& operator=(CompareFunctor&&) noexcept = default;
  CompareFunctor(const CompareFunctor&) = delete;
  CompareFunctor& operator=(const CompareFunctor&) = delete;

  bool empty() const noexcept { return function.test == nullptr; }

  // Calls of a Less/Equal functor and of a Compare/FullCompare functor.
  bool Test(const void* left, unsigned long leftSize, const void* right,
            unsigned long rightSize) const {
    return function.test(context, left, leftSize, right, rightSize);
  }
  CompareResult Compare(const void* left, unsigned long leftSize, const void* right,
                        unsigned long rightSize) const {
    return function.compare(context, left, leftSize, right, rightSize);
  }

  Function function;
  CompareContext context;
};

}  // namespace kiv
