/*
 * Writes pieces of generated mapping code to the caller's stream; only field names go through
 * SafeLanguageName, so type names must already be valid in the generated code.
 */
#include "common/types/classes/mapping_code.h"

#include <ostream>

#include "common/types/classes/names.h"

namespace kiv {

std::string WriteMappingMember(std::ostream& out, const std::string& typeName,
                               const std::string& fieldName, bool typeOnly) {
  if (!typeOnly) out << typeName << "* " << SafeLanguageName(fieldName) << ";" << std::endl;
  return typeName;
}

void WriteMappingTupleElement(std::ostream& out, const std::string& typeName, unsigned long stars) {
  out << typeName;
  for (unsigned long i = 0; i < stars; ++i) out << '*';
}

}  // namespace kiv
