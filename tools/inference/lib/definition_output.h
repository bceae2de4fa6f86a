// The last step of both inference programs: prepare the fields, make sure
// the project's loader accepts the definition, print it and write it.
//
// Contract: the collection is prepared in place. Returns an empty optional
// after the text was written and flushed (and a file closed), else the FAIL
// message; nothing is written when the check fails, and a partly written
// output file is removed. Standard output is flushed, never closed.
#pragma once

#include <optional>
#include <string>

#include "common/definitions/writer.h"
#include "common/types/classes/type_traits.h"

namespace kiv {

// The definition as it is printed, parsed again by the loader into `parsed`:
// printed with blanks, in the form (multi-line or inline) of `context`, so
// that the inline parser sees at most 512 characters of a field. The
// parser's error, if any.
std::optional<std::string> ParsePrinted(const TypeTraitsCollection& fields,
                                        const TypeTraitsToStringContext& context,
                                        TypeTraitsCollection& parsed);

// outputPath: none for standard output. allowEmpty: an empty collection
// writes nothing and succeeds (else it fails as the loader would).
std::optional<std::string> WriteDefinition(TypeTraitsCollection& fields,
                                           TypeTraitsToStringContext context,
                                           const std::optional<std::string>& outputPath,
                                           bool allowEmpty);

}  // namespace kiv
