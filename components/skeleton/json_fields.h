// The format components' check of a record definition: every field, struct
// members and vector elements included, must have the format's form (a
// nested field without one would take nothing from the reader). Stateless.
#pragma once

#include "common/types/classes/type_traits.h"

namespace kiv {

// A format predicate of the field types (IsJsonSupported, IsXmlSupported).
using FormatSupported = bool (TypeTraits::*)() const;

// The first field of the tree (depth first, the field itself first) whose
// type has no form of the format; null when every one has it.
const TypeTraits* FindUnsupported(const TypeTraits& field, FormatSupported supported);

// FAIL "'%s' field data type is not supported: '%s'." (full name, type text)
// for the first field without the format's form; false then.
bool CheckSupported(const TypeTraitsCollection& fields, FormatSupported supported);

inline bool CheckJsonSupported(const TypeTraitsCollection& fields) {
  return CheckSupported(fields, &TypeTraits::IsJsonSupported);
}

inline bool CheckXmlSupported(const TypeTraitsCollection& fields) {
  return CheckSupported(fields, &TypeTraits::IsXmlSupported);
}

}  // namespace kiv
