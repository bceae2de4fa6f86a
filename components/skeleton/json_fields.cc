/*
 * Finds the first field of a definition that a format cannot carry and logs it. CheckSupported
 * hands each top-level field to the recursive FindUnsupported; the format comes in as a member
 * function pointer, so one walk serves JSON and XML.
 */
#include "components/skeleton/json_fields.h"

#include "common/runtime/logger.h"
#include "common/types/classes/struct_type_traits.h"
#include "common/types/classes/vector_type_traits.h"

namespace kiv {

const TypeTraits* FindUnsupported(const TypeTraits& field, FormatSupported supported) {
  // Tested before descending, so an unsupported struct is reported itself, not through a member.
  if (!(field.*supported)()) return &field;
  if (const StructTypeTraits* s = field.AsStruct()) {
    for (const auto& m : s->members)
      if (const TypeTraits* found = FindUnsupported(*m, supported)) return found;
  } else if (const VectorTypeTraits* v = field.AsVector()) {
    return FindUnsupported(*v->element, supported);
  }
  return nullptr;
}

bool CheckSupported(const TypeTraitsCollection& fields, FormatSupported supported) {
  for (const auto& field : fields) {
    if (const TypeTraits* bad = FindUnsupported(*field, supported)) {
      g_Logger->Log(FAIL, "'%s' field data type is not supported: '%s'.",
                    bad->GetFullName({}).c_str(), bad->GetTypeDesc().c_str());
      return false;
    }
  }
  return true;
}

}  // namespace kiv
