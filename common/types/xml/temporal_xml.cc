// XML form of the temporal field types: the element text is the value's text
// in the field's pattern, exactly as the text record stream reads and prints
// it, except that the year of %Y is written with at least four digits
// (0009-11-02); NULL as the field's null tokens.
#include "common/types/classes/date_time_type_traits.h"
#include "common/types/classes/date_type_traits.h"
#include "common/types/text/temporal_text.h"
#include "common/types/classes/field_classes.h"
#include "common/types/classes/time_type_traits.h"
#include "common/types/classes/timestamp_type_traits.h"
#include "common/types/xml/xml_slots.h"

namespace kiv {

namespace {

// Shared by every Write below. A null data pointer makes WriteXmlValue write the null token
// without calling the lambda; otherwise it copies the value out of data first, so data may be
// unaligned. The lambda can hold field by reference because it runs before WriteXmlValue returns.
template <typename F>
bool WriteText(F& field, XmlWriterBase& writer, const void* data) {
  return internal::WriteXmlValue(field, writer, data, [&field](const typename F::Storage& v) {
    return internal::FourDigitYearTemporalText(field, v);
  });
}

}  // namespace

// isNull works both ways: true on entry asks for a nullable field's flag byte to be counted in
// size, and on success it tells whether NULL was read. A value adds kWidth to size, NULL adds
// nothing more. On failure isNull keeps its entry value, though size may already include the flag
// byte.
template <typename T>
bool DateTypeTraits<T>::Read(XmlReaderBase& reader, unsigned long& size, bool& isNull) {
  return internal::ReadXmlValue(*this, reader, size, isNull,
                                [this](const std::string& t, auto& v, std::size_t& used) {
                                  // v is a local of ReadXmlValue, stored in the field only once
                                  // ParseText succeeds, so a failed read leaves value and current
                                  // untouched.
                                  return ParseText(t, Pattern(), v, used);
                                });
}

template <typename T>
bool DateTypeTraits<T>::Write(XmlWriterBase& writer) {
  // Reading NULL sets current to null, which comes out here as the null token.
  return WriteText(*this, writer, this->current);
}

template <typename T>
bool DateTypeTraits<T>::Write(XmlWriterBase& writer, const void*& cursor, unsigned long,
                              bool withNullFlag) {
  // The length parameter is unnamed because the width is the fixed kWidth.
  return WriteText(*this, writer, this->getDataAndAdvance(cursor, this->kWidth, withNullFlag));
}

template <typename T>
bool DateTimeTypeTraits<T>::Read(XmlReaderBase& reader, unsigned long& size, bool& isNull) {
  return internal::ReadXmlValue(*this, reader, size, isNull,
                                [this](const std::string& t, auto& v, std::size_t& used) {
                                  // A refusal of empty text gives NULL if the field is nullable
                                  // and has no null tokens; any other refusal fails the read.
                                  return ParseText(t, Pattern(), v, used);
                                });
}

template <typename T>
bool DateTimeTypeTraits<T>::Write(XmlWriterBase& writer) {
  return WriteText(*this, writer, this->current);
}

template <typename T>
bool DateTimeTypeTraits<T>::Write(XmlWriterBase& writer, const void*& cursor, unsigned long,
                                  bool withNullFlag) {
  return WriteText(*this, writer, this->getDataAndAdvance(cursor, this->kWidth, withNullFlag));
}

template <bool O, typename T>
bool TimeStampTypeTraits<O, T>::Read(XmlReaderBase& reader, unsigned long& size, bool& isNull) {
  return internal::ReadXmlValue(*this, reader, size, isNull,
                                [this](const std::string& t, auto& v, std::size_t& used) {
                                  // used starts as the token's full length, so a rest is noted as
                                  // dropped only if Parse lowers it.
                                  return Parse(t, Pattern(), v, used);
                                });
}

template <bool O, typename T>
bool TimeStampTypeTraits<O, T>::Write(XmlWriterBase& writer) {
  return WriteText(*this, writer, this->current);
}

template <bool O, typename T>
bool TimeStampTypeTraits<O, T>::Write(XmlWriterBase& writer, const void*& cursor, unsigned long,
                                      bool withNullFlag) {
  return WriteText(*this, writer, this->getDataAndAdvance(cursor, this->kWidth, withNullFlag));
}

template <bool I, bool N, typename T>
bool TimeTypeTraits<I, N, T>::Read(XmlReaderBase& reader, unsigned long& size, bool& isNull) {
  return internal::ReadXmlValue(*this, reader, size, isNull,
                                [this](const std::string& t, auto& v, std::size_t& used) {
                                  // Null tokens are tested before this runs, so a text that is
                                  // both a null token and a valid time reads as NULL.
                                  return Parse(t, Pattern(), v, used);
                                });
}

template <bool I, bool N, typename T>
bool TimeTypeTraits<I, N, T>::Write(XmlWriterBase& writer) {
  return WriteText(*this, writer, this->current);
}

template <bool I, bool N, typename T>
bool TimeTypeTraits<I, N, T>::Write(XmlWriterBase& writer, const void*& cursor, unsigned long,
                                    bool withNullFlag) {
  return WriteText(*this, writer, this->getDataAndAdvance(cursor, this->kWidth, withNullFlag));
}

// Must follow the definitions above: their bodies are visible only in this file, so other files
// link against the instantiations made here.
KIV_TEMPORAL_CLASSES(KIV_INSTANTIATE_XML_SLOTS)

}  // namespace kiv
