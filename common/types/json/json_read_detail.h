// The detail texts that kiv_read_json adds to the message of a problem
// (kiv::ReadContext::message), built where the problem is found: by the
// program for records and top-level fields, by the struct and vector JSON
// slots inside them. Stateless.
#pragma once

#include <string>

namespace kiv {

// A member named after `field`, which members read in definition order have
// passed without its member: `later` is the field read before it.
inline std::string PassedFieldDetail(const std::string& field, const std::string& later) {
  return "'" + field + "' is a field of the definition, before '" + later +
         "': members are read in the definition's order; -m reads them by name.";
}

// A value that should open `expected` ("an object", "an array") and is
// `found` (JsonReader::TokenText).
inline std::string FoundDetail(const char* expected, const char* found) {
  return std::string("Expected ") + expected + ", found " + found + ".";
}

}  // namespace kiv
