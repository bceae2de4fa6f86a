// Internal helpers of the mapping function library: the pointer forms built
// from value forms. Not part of the public header. Every helper uses
// kiv::g_ObjectCache without a lock (one thread at a time).
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <unicode/unistr.h>

#include "common/runtime/object_cache.h"

namespace kiv::internal {

// Null subject: null result, nothing drawn. Otherwise the next pooled R takes
// the value form's result (moved in). The object is drawn before the value is
// computed, so a throwing value form leaves it unused until the next recycle.
template <typename R, typename S, typename F>
R* pointer_form(const S* subject, F&& valueForm) {
  if (!subject) return nullptr;
  R* result = g_ObjectCache->Get<R, false>();
  *result = valueForm(*subject);
  return result;
}

// A read-only alias of the text's code units (no copy); a bogus text or one
// whose buffer is open for writing reads as the empty string.
inline icu::UnicodeString alias_of(const icu::UnicodeString& text) {
  const char16_t* units = text.getBuffer();
  if (!units) return icu::UnicodeString();
  return icu::UnicodeString(false, icu::ConstChar16Ptr(units), text.length());
}

// The Unicode pointer form: the value form runs on an alias of the subject.
template <typename R, typename F>
R* unicode_pointer_form(const icu::UnicodeString* subject, F&& valueForm) {
  if (!subject) return nullptr;
  R* result = g_ObjectCache->Get<R, false>();
  *result = valueForm(alias_of(*subject));
  return result;
}

// The element-pointer vector of a split: a pooled vector holding one pooled
// string per piece, moved in.
template <typename Str>
std::vector<Str*>* pooled_pieces(std::vector<Str>&& pieces) {
  std::vector<void*>* vector = g_ObjectCache->GetVector(0);
  vector->reserve(pieces.size());
  for (Str& piece : pieces) {
    Str* s = g_ObjectCache->Get<Str, false>();
    *s = std::move(piece);
    vector->push_back(s);
  }
  // The object-mode vector of strings is this element-pointer vector.
  return reinterpret_cast<std::vector<Str*>*>(vector);
}

}  // namespace kiv::internal
