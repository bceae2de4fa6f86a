// XML form of the byte-string field types: the element text is the value's
// bytes (escaped by the writer); NULL as the field's null tokens. An element
// holding a child element instead of text fails the read. The empty element
// of a variable string is the empty string, also without null tokens.
#include "common/types/classes/string_type_traits.h"
#include "common/types/xml/xml_slots.h"

namespace kiv {

bool StringTypeTraits::takeToken(unsigned long& size, bool countFlag) {
  uint64_t length;
  if (!fitToken(length)) return false;
  setValue(token.data(), length);
  countValue(size, countFlag);
  return true;
}

bool StringTypeTraits::fitToken(uint64_t& length) const {
  length = token.size();
  return true;
}

bool FixedStringTypeTraits::fitToken(uint64_t& length) const {
  length = size;
  return HasUtf8Locale() ? utf8Prefix(length) : token.size() >= length;
}

bool StringTypeTraits::Read(XmlReaderBase& reader, unsigned long& size, bool& isNull) {
  // The empty text fits no fixed-size string: NULL without null tokens.
  return internal::ReadXmlScalar(
      *this, reader, size, isNull, [&](bool countFlag) { return takeToken(size, countFlag); },
      [this] { setValue(nullptr, 0); });
}

bool StringTypeTraits::Write(XmlWriterBase& writer) {
  if (value.data == nullptr) return internal::WriteXmlNull(*this, writer);
  return writer.WriteString(value.data, value.size);
}

bool StringTypeTraits::Write(XmlWriterBase& writer, const void*& cursor, unsigned long size,
                             bool withNullFlag) {
  uint64_t length = 0;
  const char* data = locate(cursor, size, withNullFlag, length);
  if (data == nullptr) return internal::WriteXmlNull(*this, writer);
  return writer.WriteString(data, length);
}

}  // namespace kiv
