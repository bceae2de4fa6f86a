// The frame of the JSON slots of the numeric and temporal field types (one
// JSON value per call; the member name belongs to the caller). Internal to the
// field-type files that implement them.
#pragma once

#include <cstring>

#include "common/runtime/io/json_reader.h"
#include "common/types/classes/read_context.h"
#include "common/types/json/json_writer.h"

namespace kiv::internal {

// What a JSON value read gave.
enum class JsonTake { Value, Null, Failed };

// Slot 57 of a value field F: counts the flag byte when asked, takes one
// value with take(F::Storage&) and stores it, makes it NULL, or records the
// failure in ctx (kind 2 for a null given to a field that is not nullable).
template <typename F, typename Take>
void ReadJsonValue(F& f, unsigned long& size, bool& isNull, ReadContext& ctx, Take&& take) {
  if (isNull && f.nullable) ++size;
  typename F::Storage v{};
  switch (take(v)) {
    case JsonTake::Failed:
      ctx.Fail(&f);
      return;
    case JsonTake::Null:
      if (!f.nullable) {
        ctx.Fail(&f, ReadContext::NULL_TO_NOT_NULLABLE);
        return;
      }
      f.current = nullptr;
      isNull = true;
      return;
    case JsonTake::Value:
      f.value = v;
      f.current = &f.value;
      size += F::kWidth;
      isNull = false;
      return;
  }
}

// Slots 58 and 59 of a value field F: JSON null for no data, else
// put(F::Storage) with the value found at data (any alignment).
template <typename F, typename Put>
bool WriteJsonValue(JsonWriter& writer, const void* data, Put&& put) {
  if (data == nullptr) return writer.writer.Null();
  typename F::Storage v;
  std::memcpy(static_cast<void*>(&v), data, sizeof v);
  return put(v);
}

// The text of a JSON string value for the temporal conversions: failed for
// other kinds, null for JSON null.
inline JsonTake ReadJsonText(JsonReader& reader, const std::string*& text) {
  if (!reader.ReadString(text)) return JsonTake::Failed;
  return text == nullptr ? JsonTake::Null : JsonTake::Value;
}

}  // namespace kiv::internal

// Explicit instantiation of the three JSON slots of a concrete class whose
// other members are instantiated with the class in its own file.
#define KIV_INSTANTIATE_JSON_SLOTS(Class, ...)                                 \
  template void Class::Read(JsonReader&, unsigned long&, bool&, ReadContext&); \
  template bool Class::Write(JsonWriter&) const;                               \
  template bool Class::Write(JsonWriter&, const void*&, unsigned long, bool) const;
