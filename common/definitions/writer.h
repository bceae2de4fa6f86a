// The definition writer: field types back to text of the definition language,
// in the multi-line form or (for collections without nesting) the inline form.
//
// Contract: reads the field objects only; the context's depth is changed while
// nested fields are written and restored afterwards. Never fails.
#ifndef KIV_COMMON_DEFINITIONS_WRITER_H_
#define KIV_COMMON_DEFINITIONS_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/types/classes/type_traits.h"

namespace kiv {

struct TypeTraitsToStringContext {
  bool inlineForm = false;
  std::string itemSeparator = " ";
  uint64_t depth = 0;
  bool effectiveSettings = false;
  bool defaultFormats = false;
};

// One field with its members or element; no final line feed.
std::string ToString(const TypeTraits& field, TypeTraitsToStringContext& context);
// A whole definition: a line feed after every field, or ", " between fields inline.
std::string ToString(const TypeTraitsCollection& fields, TypeTraitsToStringContext& context);

// Escapes control characters, backslashes, optionally double quotes, and every
// byte outside printable ASCII as \xHH.
std::string Escape(std::string_view text, bool escapeQuote);

}  // namespace kiv

#endif  // KIV_COMMON_DEFINITIONS_WRITER_H_
