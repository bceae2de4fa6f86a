// XLSX form of the string field types: a text cell of the value (a byte
// string's bytes, a ustring's UTF-8), NULL as the field's null tokens; an
// empty cell reads as the empty text. A text that a cell cannot hold (NUL
// byte, invalid UTF-8, too long) is not written.
#include <cstdint>

#include "common/runtime/utf8.h"
#include "common/types/classes/string_type_traits.h"
#include "common/types/classes/ustring_type_traits.h"
#include "common/types/xlsx/xlsx_slots.h"

namespace kiv {

bool StringTypeTraits::Read(XlsxReaderBase& reader) {
  switch (internal::ReadXlsxToken(*this, reader)) {
    case internal::XlsxTake::Other:
      return false;
    case internal::XlsxTake::Null:
      setValue(nullptr, 0);
      return true;
    case internal::XlsxTake::Text:
      break;
  }
  unsigned long size = 0;
  return takeToken(size, false);
}

bool StringTypeTraits::Write(XlsxWriterBase& writer) {
  if (value.data == nullptr) return internal::WriteXlsxNull(*this, writer);
  return internal::WriteXlsxText(writer, std::string_view(value.data, value.size));
}

bool UnicodeStringTypeTraits::Read(XlsxReaderBase& reader) {
  switch (internal::ReadXlsxToken(*this, reader)) {
    case internal::XlsxTake::Other:
      return false;
    case internal::XlsxTake::Null:
      internalMemory.data = nullptr;
      internalMemory.size = 0;
      activateInternalMemory();
      return true;
    case internal::XlsxTake::Text:
      break;
  }
  return token.size() <= INT32_MAX && takeUtf8(token.data(), static_cast<int32_t>(token.size()));
}

bool UnicodeStringTypeTraits::Write(XlsxWriterBase& writer) {
  updateUnicodeMemory();
  if (unicodeMemory.data == nullptr) return internal::WriteXlsxNull(*this, writer);
  return internal::WriteXlsxText(writer, __detail::to_utf8(unicodeMemory.data, unicodeMemory.size));
}

}  // namespace kiv
