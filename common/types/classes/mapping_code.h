// Pieces of generated mapping code shared by the field types: the member
// declaration line of a scalar field and the tuple element text. Stateless.
#pragma once

#include <iosfwd>
#include <string>

namespace kiv {

// Unless typeOnly: the line "<type>* <safe field name>;" (std::endl). Returns
// the type name.
std::string WriteMappingMember(std::ostream& out, const std::string& typeName,
                               const std::string& fieldName, bool typeOnly);

// The type name followed by `stars` '*'.
void WriteMappingTupleElement(std::ostream& out, const std::string& typeName, unsigned long stars);

}  // namespace kiv
