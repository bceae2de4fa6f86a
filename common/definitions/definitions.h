// Loading and checking record definitions, finding fields by full name, and
// retyping fields a component does not interpret as plain byte strings.
//
// Contract: free functions without state; errors are returned as text (no
// value = success), never thrown. ConvertUnusedTypeTraitsToString replaces
// field objects in place: pointers taken before it are invalid afterwards.
#ifndef KIV_COMMON_DEFINITIONS_DEFINITIONS_H_
#define KIV_COMMON_DEFINITIONS_DEFINITIONS_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/definitions/type_traits_parser.h"

namespace kiv {

// Replaces `text` with the bytes of the file (any kind that can be read to its
// end: a regular file, a pipe); otherwise `text` stays and the message is
// "Can't open file: '%s'." (missing, no access, a directory), "Can't read
// file: '%s'." (a read error) or "Out of memory reading file: '%s' (%zu bytes
// read)." (an endless source such as /dev/zero).
std::optional<std::string> LoadFileToString(const std::string& path, std::string& text);
std::optional<std::string> LoadAndParseFields(const std::string& path,
                                              TypeTraitsCollection& fields);

// Fields present and sibling names distinct (recursing into structs and the
// innermost struct element of vectors).
std::optional<std::string> CheckPresenceAndUniqueness(const TypeTraitsCollection& fields);

// "No fields defined." for a program that was given no definition at all,
// followed by that reason and `option`, the option that gives one inline:
// "No fields defined. (No definition given: name a definition file or use -d.)"
std::string NoDefinitionGiven(const char* option);

// The field whose full name ("s.x", "v[].x") equals `fullName`, or null.
TypeTraits* FindField(const std::unique_ptr<TypeTraits>& field, const std::string& fullName);
TypeTraits* FindField(const TypeTraitsCollection& fields, const std::string& fullName);

void ConvertUnusedTypeTraitsToString(std::unique_ptr<TypeTraits>& field,
                                     const std::vector<TypeTraitsParser::Key>& keys,
                                     const std::vector<std::string>& keep, bool log);
void ConvertUnusedTypeTraitsToString(TypeTraitsCollection& fields,
                                     const std::vector<TypeTraitsParser::Key>& keys,
                                     const std::vector<std::string>& keep, bool log);
void ConvertUnusedTypeTraitsToString(TypeTraitsCollection& fields, bool log);

// One WARNING line with the message written byte for byte.
void warn(const std::string& message);

}  // namespace kiv

#endif  // KIV_COMMON_DEFINITIONS_DEFINITIONS_H_
