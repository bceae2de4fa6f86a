// The shared field helpers.
#include "common/types/classes/field_visitor.h"
#include "tools/definitions/lib/field_description.h"

namespace kiv {

// Runs in collection order and calls Prepare directly on top-level fields only.
void PrepareFields(TypeTraitsCollection& fields) {
  for (auto& field : fields) field->Prepare();
}

// The accepted keywords are those of the field visitor.
bool IsTypeKeyword(const std::string& type) { return IsFieldClassKeyword(type); }

}  // namespace kiv
