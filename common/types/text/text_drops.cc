/*
 * Turns the texts that reads left on a field and its descendants into warnings. ReportDroppedText
 * clears the mark of the field it is given, then reportTree walks struct members and vector
 * elements, where each kept text is logged, released and flagged as reported. DroppedTextMessage
 * only builds the wording and needs a field that holds a dropped text.
 */
#include "common/types/text/text_drops.h"

#include <string>

#include "common/runtime/logger.h"
#include "common/runtime/string_helpers.h"
#include "common/types/classes/struct_type_traits.h"
#include "common/types/classes/vector_type_traits.h"

namespace kiv {

namespace {

// The range from tab to carriage return also covers line feed, vertical tab and form feed; unlike
// isspace, the test ignores the locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void reportTree(TypeTraits& field, unsigned long recordNo, unsigned long inputNo,
                std::string_view side) {
  if (field.droppedText != nullptr) {
    if (g_Logger != nullptr)
      g_Logger->Log(WARNING, DroppedTextMessage(field, recordNo, inputNo, side));
    // Released only after the message is built, which reads it. Without a logger the text goes
    // unlogged, yet the field still counts as reported.
    field.droppedText.reset();
    field.droppedTextReported.store(true, std::memory_order_relaxed);
  }
  if (StructTypeTraits* s = field.AsStruct()) {
    for (auto& member : s->members) reportTree(*member, recordNo, inputNo, side);
  } else if (VectorTypeTraits* v = field.AsVector()) {
    if (v->element) reportTree(*v->element, recordNo, inputNo, side);
  }
}

}  // namespace

std::string DroppedTextMessage(const TypeTraits& field, unsigned long recordNo,
                               unsigned long inputNo, std::string_view side) {
  const TypeTraits::DroppedText& d = *field.droppedText;
  const std::string& token = d.token;
  std::size_t start = 0;
  while (start < d.used && IsSpace(token[start])) ++start;
  // Leading white space is left out of the "read as" part, so "  2.5x" shows 2.5; a front of
  // nothing but white space is shown whole.
  if (start == d.used) start = 0;
  const std::string rest = token.substr(d.used);
  std::string message;
  if (!side.empty()) {
    message += '(';
    message += side;
    message += ") ";
  }
  message += "Field '";
  message += field.GetFullName({});
  message += "' (";
  if (inputNo != 0) {
    message += "input no. ";
    message += std::to_string(inputNo);
    message += ", ";
  }
  message += "record no. ";
  message += std::to_string(recordNo);
  message += "): \"";
  message += Shorten(token);
  message += "\" read as ";
  message += Shorten(token.substr(start, d.used - start));
  message += "; the rest of the token ('";
  message += Shorten(rest);
  message += "') was ignored";
  // A CR that a token of the text stream left before the line feed that
  // ends the record.
  const bool lineFeedSeparator = field.parseSeparator && field.parseSeparator->length == 1 &&
                                 field.parseSeparator->chars[0] == '\n';
  // Only a separator of a single line feed leaves the CR at the end of the token; the emptiness
  // test must precede back().
  if (d.streamToken && lineFeedSeparator && !rest.empty() && rest.back() == '\r')
    message += "; CR LF line ends need --text-input-dos-eol";
  return message + ".";
}

void ReportDroppedText(TypeTraits& field, unsigned long recordNo, unsigned long inputNo,
                       std::string_view side) {
  field.droppedTextPending = false;
  reportTree(field, recordNo, inputNo, side);
}

}  // namespace kiv
