// The frame of the XML slots of the field types (one element's content per
// call; the element's tags belong to the caller): the element text read into
// `token` with the null-token test, and the output null token or a value's
// text written. Internal to the field-type files that implement them.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "common/types/classes/type_traits.h"
#include "common/types/xml/xml_io.h"

namespace kiv::internal {

// What the element text of a scalar field gave.
enum class XmlTake { Value, Null, Failed };

// Counts the flag byte of a nullable field when countFlag, then takes the
// element text into field.token: Null when it is one of the field's null
// tokens, Failed when the reader failed or a child element stands where the
// text should be.
XmlTake ReadXmlToken(TypeTraits& field, XmlReaderBase& reader, unsigned long& size, bool countFlag);

// The output null token's text (the empty text when the field has none).
bool WriteXmlNull(TypeTraits& field, XmlWriterBase& writer);

inline bool WriteXmlText(XmlWriterBase& writer, std::string_view text) {
  return writer.WriteString(text.data(), text.size());
}

// Slot 61 of a scalar field: the element text taken by take(countFlag),
// true when it is a value of the type, or NULL, which setNull() sets: a null
// token, or the empty text of a nullable field without null tokens that
// take() refuses (such a field's NULL is written so).
template <typename Take, typename SetNull>
bool ReadXmlScalar(TypeTraits& field, XmlReaderBase& reader, unsigned long& size, bool& isNull,
                   Take&& take, SetNull&& setNull) {
  const bool countFlag = isNull;
  const XmlTake got = ReadXmlToken(field, reader, size, countFlag);
  if (got == XmlTake::Failed) return false;
  if (got == XmlTake::Value) {
    if (take(countFlag)) {
      isNull = false;
      return true;
    }
    if (!field.nullable || !field.nullTokens.empty() || !field.token.empty()) return false;
  }
  setNull();
  isNull = true;
  return true;
}

// A value converted from field.token that took only its first `used`
// characters: the rest, unless it is only XML white space, is kept for the
// report (TypeTraits::noteDroppedText) with the token trimmed of the white
// space around the value.
void NoteDroppedXmlText(TypeTraits& field, std::size_t used);

// Slot 61 of a value field F: the token converted by
// convert(const std::string&, F::Storage&, std::size_t& used), or NULL as
// ReadXmlScalar tells. A rest the conversion ignored is noted.
template <typename F, typename Convert>
bool ReadXmlValue(F& f, XmlReaderBase& reader, unsigned long& size, bool& isNull,
                  Convert&& convert) {
  return ReadXmlScalar(
      f, reader, size, isNull,
      [&](bool) {
        typename F::Storage v{};
        std::size_t used = f.token.size();
        if (!convert(f.token, v, used)) return false;
        if (used != f.token.size()) [[unlikely]]
          NoteDroppedXmlText(f, used);
        f.value = v;
        f.current = &f.value;
        size += F::kWidth;
        return true;
      },
      [&f] { f.current = nullptr; });
}

// Slots 62 and 63 of a value field F: the null token for no data, else the
// text format(F::Storage) gives (a string_view) for the value at data (any
// alignment).
template <typename F, typename Format>
bool WriteXmlValue(F& f, XmlWriterBase& writer, const void* data, Format&& format) {
  if (data == nullptr) return WriteXmlNull(f, writer);
  typename F::Storage v;
  std::memcpy(static_cast<void*>(&v), data, sizeof v);
  return WriteXmlText(writer, format(v));
}

}  // namespace kiv::internal

// Explicit instantiation of the XML slots of a concrete class whose other
// members are instantiated with the class in its own file.
#define KIV_INSTANTIATE_XML_SLOTS(Class, ...)                       \
  template bool Class::Read(XmlReaderBase&, unsigned long&, bool&); \
  template bool Class::Write(XmlWriterBase&);                       \
  template bool Class::Write(XmlWriterBase&, const void*&, unsigned long, bool);
