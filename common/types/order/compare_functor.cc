#include "common/types/order/compare_functor.h"

#include <unicode/coll.h>

#include "common/runtime/values/locale.h"

namespace kiv {

CompareContext::CompareContext() noexcept = default;

CompareContext::CompareContext(bool ignoreCase, const Locale* locale) : ignoreCase(ignoreCase) {
  if (locale == nullptr) return;
  if (locale->icuLocale) {
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(*locale->icuLocale, error));
    if (U_SUCCESS(error) && c) {
      c->setStrength(ignoreCase ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
      collator = std::move(c);
      return;
    }
    // No collator could be made: compare through the std::locale facet below
    // rather than through a null collator.
  }
  collate = &std::use_facet<std::collate<char>>(locale->stdLocale);
}

CompareContext::CompareContext(CompareContext&&) noexcept = default;
CompareContext& CompareContext::operator=(CompareContext&&) noexcept = default;
CompareContext::~CompareContext() = default;

}  // namespace kiv
