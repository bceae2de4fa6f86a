// JSON form of the temporal field types: a JSON string holding the value's
// text in the field's pattern, exactly as the text record stream reads and
// prints it, except that the year of %Y is written with at least four digits
// (0009-11-02); JSON null for NULL.
#include "common/types/classes/date_time_type_traits.h"
#include "common/types/classes/date_type_traits.h"
#include "common/types/json/json_slots.h"
#include "common/types/text/temporal_text.h"
#include "common/types/classes/field_classes.h"
#include "common/types/classes/time_type_traits.h"
#include "common/types/classes/timestamp_type_traits.h"

namespace kiv {

using internal::JsonTake;

namespace {

// Slot 57 of a temporal field: parse(text, Storage&, std::size_t& used)
// converts the text; a rest it ignored is noted.
template <typename F, typename Parse>
void ReadTemporal(F& field, JsonReader& reader, unsigned long& size, bool& isNull,
                  ReadContext& ctx, Parse&& parse) {
  // Size, isNull and ctx go straight to the shared frame, and the lambda only turns JSON text into
  // a storage value. The JsonTake it returns tells the frame whether v was filled.
  internal::ReadJsonValue(field, size, isNull, ctx, [&](typename F::Storage& v) {
    const std::string* text;
    // A take other than Value is passed on unchanged, so text is dereferenced only after
    // ReadJsonText has reported a value.
    if (const JsonTake t = internal::ReadJsonText(reader, text); t != JsonTake::Value) return t;
    // Starts at the full length, so a parser that leaves used alone counts as having consumed
    // everything.
    std::size_t used = text->size();
    // Checked before the leftover test, so a text that fails to convert is never also noted as
    // partly dropped.
    if (!parse(*text, v, used)) return JsonTake::Failed;
    // Leftover text is no failure: the value is still taken, and the field is told where the
    // unused part begins.
    if (used != text->size()) [[unlikely]]
      field.noteDroppedText(*text, used, false);
    return JsonTake::Value;
  });
}

// Slots 58 and 59: the value's text as a JSON string.
template <typename F>
bool WriteText(const F& field, JsonWriter& writer, const void* data) {
  // A null data pointer stands for NULL. The lambda deals only with a real value, whose type is
  // the field's own Storage.
  return internal::WriteJsonValue<F>(writer, data, [&](const typename F::Storage& v) {
    const std::string_view text = internal::FourDigitYearTemporalText(field, v);
    // The text goes out by pointer and length, so it needs no terminating zero.
    return writer.String(text.data(), text.size());
  });
}

}  // namespace

template <typename T>
void DateTypeTraits<T>::Read(JsonReader& reader, unsigned long& size, bool& isNull, ReadContext& ctx) {
  ReadTemporal(*this, reader, size, isNull, ctx,
               [this](const std::string& t, auto& v, std::size_t& used) {
                 // The lambda captures this because both the conversion and Pattern() belong to
                 // the field.
                 return ParseText(t, Pattern(), v, used);
               });
}

template <typename T>
bool DateTypeTraits<T>::Write(JsonWriter& writer) const {
  // current is null while the field holds NULL, so the held value needs no separate NULL test
  // here.
  return WriteText(*this, writer, this->current);
}

template <typename T>
bool DateTypeTraits<T>::Write(JsonWriter& writer, const void*& cursor, unsigned long,
                              bool withNullFlag) const {
  // The size argument stays unnamed because the width is fixed at kWidth. The cursor moves past
  // the field before any text is made, so it has advanced even when the writer then fails.
  return WriteText(*this, writer, this->getDataAndAdvance(cursor, this->kWidth, withNullFlag));
}

template <typename T>
void DateTimeTypeTraits<T>::Read(JsonReader& reader, unsigned long& size, bool& isNull, ReadContext& ctx) {
  ReadTemporal(*this, reader, size, isNull, ctx,
               [this](const std::string& t, auto& v, std::size_t& used) {
                 return ParseText(t, Pattern(), v, used);
               });
}

template <typename T>
bool DateTimeTypeTraits<T>::Write(JsonWriter& writer) const {
  return WriteText(*this, writer, this->current);
}

template <typename T>
bool DateTimeTypeTraits<T>::Write(JsonWriter& writer, const void*& cursor, unsigned long,
                                  bool withNullFlag) const {
  return WriteText(*this, writer, this->getDataAndAdvance(cursor, this->kWidth, withNullFlag));
}

template <bool O, typename T>
void TimeStampTypeTraits<O, T>::Read(JsonReader& reader, unsigned long& size, bool& isNull, ReadContext& ctx) {
  ReadTemporal(*this, reader, size, isNull, ctx,
               [this](const std::string& t, auto& v, std::size_t& used) {
                 // Timestamps convert through Parse where the date classes use ParseText; the
                 // arguments and the handling of used are the same.
                 return Parse(t, Pattern(), v, used);
               });
}

template <bool O, typename T>
bool TimeStampTypeTraits<O, T>::Write(JsonWriter& writer) const {
  return WriteText(*this, writer, this->current);
}

template <bool O, typename T>
bool TimeStampTypeTraits<O, T>::Write(JsonWriter& writer, const void*& cursor, unsigned long,
                                      bool withNullFlag) const {
  // getDataAndAdvance yields null for a NULL in record memory, the same form that current has in
  // the overload above.
  return WriteText(*this, writer, this->getDataAndAdvance(cursor, this->kWidth, withNullFlag));
}

template <bool I, bool N, typename T>
void TimeTypeTraits<I, N, T>::Read(JsonReader& reader, unsigned long& size, bool& isNull, ReadContext& ctx) {
  ReadTemporal(*this, reader, size, isNull, ctx,
               [this](const std::string& t, auto& v, std::size_t& used) {
                 return Parse(t, Pattern(), v, used);
               });
}

template <bool I, bool N, typename T>
bool TimeTypeTraits<I, N, T>::Write(JsonWriter& writer) const {
  return WriteText(*this, writer, this->current);
}

template <bool I, bool N, typename T>
bool TimeTypeTraits<I, N, T>::Write(JsonWriter& writer, const void*& cursor, unsigned long,
                                    bool withNullFlag) const {
  return WriteText(*this, writer, this->getDataAndAdvance(cursor, this->kWidth, withNullFlag));
}

// The member templates are defined in this source file, so other translation units can link to
// them only through these explicit instantiations. A class left out of the list would give
// unresolved symbols.
KIV_TEMPORAL_CLASSES(KIV_INSTANTIATE_JSON_SLOTS)

}  // namespace kiv
