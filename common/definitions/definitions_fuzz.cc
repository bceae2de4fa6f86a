// Fuzz target: the definition parser and the writer round trip. A definition
// that parses (multi-line form, and the inline form) is written, read back to
// the same fields (names and types), and written again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/definitions/definitions.h"
#include "common/definitions/type_traits_parser.h"
#include "common/definitions/writer.h"
#include "common/runtime/boot.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void RoundTrip(const std::string& text, bool inlineForm) {
  using kiv::TypeTraitsParser;
  kiv::TypeTraitsCollection fields;
  const auto parse = [&](const std::string& t, kiv::TypeTraitsCollection& out) {
    return inlineForm ? TypeTraitsParser::ParseInlineFields(t, out)
                      : TypeTraitsParser::ParseFields(t, out);
  };
  if (parse(text, fields) || kiv::CheckPresenceAndUniqueness(fields)) return;
  kiv::TypeTraitsToStringContext context;
  context.inlineForm = inlineForm;
  const std::string written = kiv::ToString(fields, context);
  kiv::TypeTraitsCollection again;
  Check(!parse(written, again));
  Check(again.size() == fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    Check(again[i]->name == fields[i]->name);
    Check(again[i]->GetTypeDesc() == fields[i]->GetTypeDesc());
  }
  kiv::TypeTraitsToStringContext second;
  second.inlineForm = inlineForm;
  Check(kiv::ToString(again, second) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool booted = (kiv::Boot("definitions_fuzz"), true);
  (void)booted;
  const std::string text(reinterpret_cast<const char*>(data), size);
  RoundTrip(text, false);
  RoundTrip(text, true);
  return 0;
}
