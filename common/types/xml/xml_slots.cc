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

bool WriteXmlNull(TypeTraits& field, XmlWriterBase& writer) {
  return WriteXmlText(writer, field.getOutputNullToken()->text);
}

}  // namespace kiv::internal
