// The visitor over the field classes of field_classes.h: a field is taken by
// its exact class, so a class derived from one of them is none of them.
// Overloaded joins lambdas into one visitor:
//   VisitFieldClass(field, Overloaded{
//       [&](const DecimalType& f) { ... },
//       [&](const TypeTraits&) { ... }});  // every other class
// Pure; any thread.
#pragma once

#include <string_view>
#include <type_traits>

#include "common/types/classes/date_time_type_traits.h"
#include "common/types/classes/date_type_traits.h"
#include "common/types/classes/decimal_type_traits.h"
#include "common/types/classes/field_classes.h"
#include "common/types/classes/floating_type_traits.h"
#include "common/types/classes/integral_type_traits.h"
#include "common/types/classes/string_type_traits.h"
#include "common/types/classes/struct_type_traits.h"
#include "common/types/classes/time_type_traits.h"
#include "common/types/classes/timestamp_type_traits.h"
#include "common/types/classes/type_traits.h"
#include "common/types/classes/ustring_type_traits.h"
#include "common/types/classes/vector_type_traits.h"

namespace kiv {

template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// The exact class of field; false when it is none of the list.
bool ExactFieldClass(const TypeTraits& field, FieldClass& kind);

// Calls visit(field) with field as its exact class (const when field is);
// false, without a call, when the class is none of the list.
template <typename Field, typename Visit>
requires std::is_base_of_v<TypeTraits, std::remove_const_t<Field>>
bool VisitFieldClass(Field& field, Visit&& visit) {
  FieldClass kind;
  if (!ExactFieldClass(field, kind)) return false;
  switch (kind) {
#define KIV_VISIT_FIELD_CLASS(Class, Name, keyword)                                              \
  case FieldClass::Name:                                                                         \
    visit(static_cast<std::conditional_t<std::is_const_v<Field>, const Class&, Class&>>(field)); \
    break;
    KIV_FIELD_CLASSES(KIV_VISIT_FIELD_CLASS)
#undef KIV_VISIT_FIELD_CLASS
  }
  return true;
}

// The class C of a fixed-size value (numeric or temporal) whose type keyword
// is `keyword`: calls make(std::type_identity<C>()); false when none has it.
template <typename Make>
bool WithValueClass(std::string_view keyword, Make&& make) {
#define KIV_VALUE_CLASS_KEYWORD(Class, Name, word) \
  if (keyword == word) {                           \
    make(std::type_identity<Class>());             \
    return true;                                   \
  }
  KIV_VALUE_CLASSES(KIV_VALUE_CLASS_KEYWORD)
#undef KIV_VALUE_CLASS_KEYWORD
  return false;
}

// Whether `word` is the type keyword of a field class.
inline bool IsFieldClassKeyword(std::string_view word) {
#define KIV_FIELD_CLASS_KEYWORD(Class, Name, keyword) keyword == word ||
  return KIV_FIELD_CLASSES(KIV_FIELD_CLASS_KEYWORD) false;
#undef KIV_FIELD_CLASS_KEYWORD
}

}  // namespace kiv
