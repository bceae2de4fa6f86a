// The JSON components' check of a record definition: every field, struct
// members and vector elements included, must have a JSON form (a nested
// field without one would take no token from the reader). Stateless.
#pragma once

#include "common/types/type_traits.h"

namespace kiv {

// The first field of the tree (depth first, the field itself first) whose
// type has no JSON form; null when every one has it.
const TypeTraits* FindJsonUnsupported(const TypeTraits& field);

// FAIL "'%s' field data type is not supported: '%s'." (full name, type text)
// for the first field without a JSON form; false then.
bool CheckJsonSupported(const TypeTraitsCollection& fields);

}  // namespace kiv
