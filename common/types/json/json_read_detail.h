// The detail texts that kiv_read_json adds to the message of a problem
// (kiv::ReadContext::message), built where the problem is found: by the
// program for records and top-level fields, by the struct and vector JSON
// slots inside them. Stateless.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/types/classes/type_traits.h"

namespace kiv {

// The detail of a key, read in definition order, that names one of the
// `fields` before `current` (the next one to read) which no key of this
// object gave (`seen`): the field is known, and -m reads members by name.
// Empty for other keys. Fields are named by their full name under `path`.
inline std::string PassedFieldDetail(const TypeTraitsCollection& fields,
                                     const std::vector<char>& seen, const std::string& key,
                                     std::size_t current, const std::vector<unsigned long>& path) {
  for (std::size_t i = 0; i < current; ++i) {
    if (fields[i]->name != key) continue;
    if (seen[i]) return {};
    std::string detail = "'";
    detail.append(fields[i]->GetFullName(path)).append("' is a field of the definition, before '");
    detail.append(fields[current - 1]->GetFullName(path));
    return detail.append("': members are read in the definition's order; -m reads them by name.");
  }
  return {};
}

// A value that should open `expected` ("an object", "an array") and is
// `found` (JsonReader::TokenText).
inline std::string FoundDetail(const char* expected, const char* found) {
  return std::string("Expected ") + expected + ", found " + found + ".";
}

}  // namespace kiv
