#include "components/skeleton/json_fields.h"

#include "common/runtime/logger.h"
#include "common/types/struct_type_traits.h"
#include "common/types/vector_type_traits.h"

namespace kiv {

const TypeTraits* FindJsonUnsupported(const TypeTraits& field) {
  if (!field.IsJsonSupported()) return &field;
  if (const StructTypeTraits* s = field.AsStruct()) {
    for (const auto& m : s->members)
      if (const TypeTraits* found = FindJsonUnsupported(*m)) return found;
  } else if (const VectorTypeTraits* v = field.AsVector()) {
    return FindJsonUnsupported(*v->element);
  }
  return nullptr;
}

bool CheckJsonSupported(const TypeTraitsCollection& fields) {
  for (const auto& field : fields) {
    if (const TypeTraits* bad = FindJsonUnsupported(*field)) {
      g_Logger->Log(FAIL, "'%s' field data type is not supported: '%s'.",
                    bad->GetFullName({}).c_str(), bad->GetTypeDesc().c_str());
      return false;
    }
  }
  return true;
}

}  // namespace kiv
