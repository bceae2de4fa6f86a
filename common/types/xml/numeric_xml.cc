// XML form of the numeric field types: the element text is the value's text
// form, exactly as the text record stream reads and prints it (int128 and
// uint128 included, nan and inf for float and double); NULL as the field's
// null tokens.
#include "common/types/classes/decimal_type_traits.h"
#include "common/types/classes/field_classes.h"
#include "common/types/classes/floating_type_traits.h"
#include "common/types/classes/integral_type_traits.h"
#include "common/types/text/numeric_text.h"
#include "common/types/xml/xml_slots.h"

namespace kiv {

// Struct members and vector elements arrive here with isNull set to true, and their caller
// consumes the end tag after this returns. Convert needs no field state, so its plain address is
// enough.
template <typename T>
bool IntegralTypeTraits<T>::Read(XmlReaderBase& reader, unsigned long& size, bool& isNull) {
  return internal::ReadXmlValue(*this, reader, size, isNull, &Convert);
}

// Shared by both Write overloads, which differ only in where data comes from.
template <typename T>
static bool WriteIntegral(IntegralTypeTraits<T>& field, XmlWriterBase& writer, const void* data) {
  return internal::WriteXmlValue(field, writer, data, [](T v) {
    // The returned view points into this buffer, so it must outlive the lambda; a plain local
    // would dangle. Each thread has its own copy per T, and the next value formatted there
    // overwrites it, so the view must be used before then.
    thread_local char text[internal::kIntegerTextMax];
    return std::string_view(text, IntegralTypeTraits<T>::FormatText(v, text));
  });
}

template <typename T>
bool IntegralTypeTraits<T>::Write(XmlWriterBase& writer) {
  return WriteIntegral(*this, writer, this->current);
}

// The size parameter is unnamed because the value's width is fixed: the cursor moves by sizeof(T),
// plus whatever the null flag takes. Struct members and vector elements are written with
// withNullFlag true.
template <typename T>
bool IntegralTypeTraits<T>::Write(XmlWriterBase& writer, const void*& cursor, unsigned long,
                                  bool withNullFlag) {
  return WriteIntegral(*this, writer, this->getDataAndAdvance(cursor, sizeof(T), withNullFlag));
}

template <typename T>
bool FloatingPointTypeTraits<T>::Read(XmlReaderBase& reader, unsigned long& size, bool& isNull) {
  return internal::ReadXmlValue(*this, reader, size, isNull, &Convert);
}

template <typename T>
static bool WriteFloating(FloatingPointTypeTraits<T>& field, XmlWriterBase& writer,
                          const void* data) {
  using F = FloatingPointTypeTraits<T>;
  return internal::WriteXmlValue(field, writer, data, [](T v) {
    thread_local char text[F::kTextMax];
    return std::string_view(text, F::FormatText(v, text));
  });
}

template <typename T>
bool FloatingPointTypeTraits<T>::Write(XmlWriterBase& writer) {
  return WriteFloating(*this, writer, this->current);
}

template <typename T>
bool FloatingPointTypeTraits<T>::Write(XmlWriterBase& writer, const void*& cursor, unsigned long,
                                       bool withNullFlag) {
  return WriteFloating(*this, writer, this->getDataAndAdvance(cursor, sizeof(T), withNullFlag));
}

template <typename S, typename L, typename T>
bool DecimalTypeTraits<S, L, T>::Read(XmlReaderBase& reader, unsigned long& size, bool& isNull) {
  // Unlike the integral and floating reads, conversion goes through this field object, hence the
  // capture. The third converter argument is left unused.
  return internal::ReadXmlValue(
      *this, reader, size, isNull,
      [this](const std::string& t, S& v, std::size_t&) { return convert(t, v); });
}

template <typename D>
static bool WriteDecimal(D& field, XmlWriterBase& writer, const void* data) {
  // Formatting also depends on the field, so it is captured by reference; the lambda must not
  // outlive this call.
  return internal::WriteXmlValue(field, writer, data, [&field](typename D::Storage v) {
    thread_local char text[D::kTextMax];
    return std::string_view(text, field.FormatText(v, text));
  });
}

template <typename S, typename L, typename T>
bool DecimalTypeTraits<S, L, T>::Write(XmlWriterBase& writer) {
  return WriteDecimal(*this, writer, this->current);
}

template <typename S, typename L, typename T>
bool DecimalTypeTraits<S, L, T>::Write(XmlWriterBase& writer, const void*& cursor, unsigned long,
                                       bool withNullFlag) {
  // The step is the size of the storage type S, not of L or T.
  return WriteDecimal(*this, writer, this->getDataAndAdvance(cursor, sizeof(S), withNullFlag));
}

// The template bodies exist only in this source file, so other files link against these
// instantiations. They must follow the definitions, and a numeric class left out of the list would
// get no XML slots.
KIV_NUMERIC_CLASSES(KIV_INSTANTIATE_XML_SLOTS)

}  // namespace kiv
