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

// outputPath: none for standard output. allowEmpty: an empty collection
// writes nothing and succeeds (else it fails as the loader would).
std::optional<std::string> WriteDefinition(TypeTraitsCollection& fields,
                                           TypeTraitsToStringContext context,
                                           const std::optional<std::string>& outputPath,
                                           bool allowEmpty);

}  // namespace kiv
