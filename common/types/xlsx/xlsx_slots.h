// The frame of the XLSX slots of the field types (one cell per call): the
// null test of a nullable field, the integer-then-number question order of
// the value types, and the checked text and number cells written. Internal
// to the field-type files that implement the slots; the contract of the
// reader and writer is in xlsx_base.h.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

#include "common/types/classes/type_traits.h"
#include "common/types/xlsx/xlsx_base.h"

namespace kiv::internal {

// What ReadString gave for a field.
enum class XlsxTake {
  Other,  // the cell holds no text (a number, boolean or error cell)
  Text,   // field.token holds the text (empty for an empty cell)
  Null,   // the text is one of the field's null tokens
};

XlsxTake ReadXlsxToken(TypeTraits& field, XlsxReaderBase& reader);

// A text cell of `text`; false when the text cannot be a cell text
// (IsXlsxText) or the writer refused the cell, with failReason set.
bool WriteXlsxText(XlsxWriterBase& writer, std::string_view text);

// The write of a type without a cell form: false, with failReason set.
bool RefuseXlsxType(const TypeTraits& field, XlsxWriterBase& writer);

// The output null token's text (the empty text when the field has none).
inline bool WriteXlsxNull(TypeTraits& field, XlsxWriterBase& writer) {
  return WriteXlsxText(writer, field.getOutputNullToken()->text);
}

// A number cell; false for an infinity or NaN, which a sheet cannot hold, or a
// double whose 16 digits round beyond the range (failReason set), or when the
// writer refused the cell.
inline bool WriteXlsxNumber(XlsxWriterBase& writer, double x) {
  if (std::fabs(x) < 1.797693134862315e308) return writer.WriteNumber(x);
  std::string fault = XlsxNumberFault(x);
  if (fault.empty()) return writer.WriteNumber(x);
  writer.failReason = std::move(fault);
  return false;
}

// Day number of epoch seconds (XlsxDayNumber without the civil form).
double XlsxDayNumberOfSeconds(long seconds);

// Slot 91 of a value field F: NULL for a null token of a nullable field (or
// an empty cell of a nullable field without null tokens, which is how the
// writer puts such a NULL), else the integer cell converted by
// fromInteger(long, F::Storage&) or the number cell by
// fromFloat(double, F::Storage&); false when the cell holds neither or the
// conversion rejects it (the held value stays as it was).
template <typename F, typename FromInteger, typename FromFloat>
bool ReadXlsxValue(F& f, XlsxReaderBase& reader, FromInteger&& fromInteger, FromFloat&& fromFloat) {
  if (f.nullable) {
    const XlsxTake take = ReadXlsxToken(f, reader);
    if (take == XlsxTake::Null ||
        (take == XlsxTake::Text && f.token.empty() && f.nullTokens.empty())) {
      f.current = nullptr;
      return true;
    }
  }
  typename F::Storage v{};
  long integer;
  double number;
  if (reader.ReadInteger(integer)) {
    if (!fromInteger(integer, v)) return false;
  } else if (!reader.ReadFloat(number) || !fromFloat(number, v)) {
    return false;
  }
  f.value = v;
  f.current = &f.value;
  return true;
}

// Slot 92 of a value field F: the output null token for NULL; in text mode
// the text toText(F::Storage) gives (a string_view); else the number cell
// toNumber(F::Storage) gives.
template <typename F, typename ToNumber, typename ToText>
bool WriteXlsxValue(F& f, XlsxWriterBase& writer, ToNumber&& toNumber, ToText&& toText) {
  if (f.current == nullptr) return WriteXlsxNull(f, writer);
  if (writer._textOutput) return WriteXlsxText(writer, toText(*f.current));
  return WriteXlsxNumber(writer, toNumber(*f.current));
}

}  // namespace kiv::internal

// Explicit instantiation of the XLSX slots of a concrete class whose other
// members are instantiated with the class in its own file.
#define KIV_INSTANTIATE_XLSX_SLOTS(Class, ...) \
  template bool Class::Read(XlsxReaderBase&);  \
  template bool Class::Write(XlsxWriterBase&);
