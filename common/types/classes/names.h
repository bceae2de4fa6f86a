// Names for generated code and outside schemas: the Avro record schema of a
// definition, identifiers safe for generated mapping code, and the hook
// through which names read from data headers pass.
//
// Contract: pure functions; the reserved-word set is built once, thread-safely.
#ifndef KIV_COMMON_DEFINITIONS_NAMES_H_
#define KIV_COMMON_DEFINITIONS_NAMES_H_

#include <string>

#include "common/types/classes/type_traits.h"

namespace kiv {

std::string ToAvroScheme(const TypeTraitsCollection& fields);
// Whether the field has an Avro form, i.e. an entry in ToAvroScheme: every
// type but ustring, a struct with such a member, a vector of such elements.
// The Avro readers and writers step over fields without one.
bool HasAvroForm(const TypeTraits& field);
std::string SafeLanguageName(const std::string& name);
std::string NormalizeName(const std::string& name);

}  // namespace kiv

#endif  // KIV_COMMON_DEFINITIONS_NAMES_H_
