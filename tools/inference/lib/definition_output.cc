/*
 * Turns built fields into definition text and delivers it to a file or to standard output. The
 * fields are prepared first, then printed once and parsed back as a test, and only afterwards is a
 * destination opened, so a refused definition leaves an existing output file as it was. Errors
 * come back as messages in an optional, where an empty one means success.
 */
#include "tools/inference/lib/definition_output.h"

#include <sys/stat.h>

#include <cstdio>

#include "common/definitions/definitions.h"
#include "common/definitions/type_traits_parser.h"
#include "common/runtime/string_helpers.h"

namespace kiv {

std::optional<std::string> ParsePrinted(const TypeTraitsCollection& fields,
                                        const TypeTraitsToStringContext& context,
                                        TypeTraitsCollection& parsed) {
  // Form, settings and default formats come from the caller's context, so the parser judges the
  // same content that is printed later.
  TypeTraitsToStringContext blank{context.inlineForm, std::string(1, ' '), 0,
                                  context.effectiveSettings, context.defaultFormats};
  const std::string text = ToString(fields, blank);
  return context.inlineForm ? TypeTraitsParser::ParseInlineFields(text, parsed)
                            : TypeTraitsParser::ParseFields(text, parsed);
}

namespace {

// The loader's verdict on the definition as it is printed.
std::optional<std::string> checkLoads(const TypeTraitsCollection& fields,
                                      const TypeTraitsToStringContext& context) {
  TypeTraitsCollection parsed;
  if (auto error = ParsePrinted(fields, context, parsed)) return error;
  return CheckPresenceAndUniqueness(parsed);
}

}  // namespace

std::optional<std::string> WriteDefinition(TypeTraitsCollection& fields,
                                           TypeTraitsToStringContext context,
                                           const std::optional<std::string>& outputPath,
                                           bool allowEmpty) {
  for (auto& field : fields) field->Prepare();
  // Only an empty collection with allowEmpty skips the check.
  if (!fields.empty() || !allowEmpty)
    if (auto error = checkLoads(fields, context)) return error;
  const std::string text = ToString(fields, context);

  if (!outputPath) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // fwrite may only have filled the buffer; the flush makes a full disk or closed pipe show up
    // here.
    if (!written || std::fflush(stdout) != 0 || std::ferror(stdout))
      return std::string("Output writing failed: 'standard output'.");
    return std::nullopt;
  }
  FILE* file = std::fopen(outputPath->c_str(), "wb");
  if (file == nullptr) return FormatString("Can't open output file: '%s'.", outputPath->c_str());
  // Only a regular file is removed after a failed write, never a device.
  struct stat st;
  // Asks the open handle, not the path; when fstat fails, the file counts as not regular and is
  // kept.
  const bool regular = fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // The call stands left of && so that it runs even after an earlier failure; in the last step
  // this guarantees that the file is closed.
  ok = std::fflush(file) == 0 && ok;
  ok = std::ferror(file) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (!ok) {
    if (regular) std::remove(outputPath->c_str());
    return FormatString("Output writing failed: '%s'.", outputPath->c_str());
  }
  return std::nullopt;
}

}  // namespace kiv
