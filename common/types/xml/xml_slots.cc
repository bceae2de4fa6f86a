/*
 * Takes an element's text into the field's token and sorts it into value, null or failure; trims a
 * partly converted token for the dropped-text report; writes the null text.
 */
#include "common/types/xml/xml_slots.h"

namespace kiv::internal {

XmlTake ReadXmlToken(TypeTraits& field, XmlReaderBase& reader, unsigned long& size,
                     bool countFlag) {
  if (countFlag && field.nullable) ++size;
  const char* text;
  if (!reader.ReadValue(text) || text == nullptr) return XmlTake::Failed;
  field.token.assign(text);
  return field.isParseTokenNull() ? XmlTake::Null : XmlTake::Value;
}

namespace {

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

void NoteDroppedXmlText(TypeTraits& field, std::size_t used) {
  const std::string_view text = field.token;
  std::size_t end = text.size();
  while (end > used && IsXmlSpace(text[end - 1])) --end;
  std::size_t begin = 0;
  while (begin < used && IsXmlSpace(text[begin])) ++begin;
  // For the token " 2024-01-02xyz " with used 11, begin is 1 and end 14: 13 characters are passed,
  // the first 10 as converted.
  field.noteDroppedText(text.substr(begin, end - begin), used - begin, false);
}

bool WriteXmlNull(TypeTraits& field, XmlWriterBase& writer) {
  return WriteXmlText(writer, field.getOutputNullToken()->text);
}

}  // namespace kiv::internal
