// Shared by the fuzz targets of the definition inference: the check that a
// definition the inference would print parses back to the same fields.
// Fuzzing only; one thread.
#pragma once

#include <string>

#include "common/definitions/definitions.h"
#include "common/definitions/type_traits_parser.h"
#include "common/definitions/writer.h"
#include "testing/fuzz_fields.h"
#include "tools/inference/lib/definition_output.h"

namespace kiv::fuzz {

// Runs the output step on `fields` (to /dev/null); when it succeeds, the
// text it prints parses, in the form the context asks for, to fields of the
// same names and types, which are returned prepared. An empty collection
// when the output step failed (it gave its message).
inline TypeTraitsCollection PrintedDefinition(TypeTraitsCollection& fields,
                                              const TypeTraitsToStringContext& context) {
  TypeTraitsCollection parsed;
  if (const auto error = WriteDefinition(fields, context, "/dev/null", false)) {
    Check(!error->empty());
    return parsed;
  }
  TypeTraitsToStringContext printing = context;
  const std::string text = ToString(fields, printing);
  const auto error = context.inlineForm ? TypeTraitsParser::ParseInlineFields(text, parsed)
                                        : TypeTraitsParser::ParseFields(text, parsed);
  Check(!error);
  Check(!CheckPresenceAndUniqueness(parsed));
  Check(parsed.size() == fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    Check(parsed[i]->name == fields[i]->name);
    Check(parsed[i]->GetTypeDesc() == fields[i]->GetTypeDesc());
    parsed[i]->Prepare();
  }
  return parsed;
}

}  // namespace kiv::fuzz
