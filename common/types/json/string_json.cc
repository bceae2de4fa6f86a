// JSON form of the byte-string field types: a JSON string of the value's
// bytes (escaped by the writer), JSON null for NULL. A nested object or array
// given for a string is read as its compact JSON text.
#include "common/runtime/io/json_reader.h"
#include "common/types/json/json_writer.h"
#include "common/types/classes/read_context.h"
#include "common/types/classes/string_type_traits.h"

namespace kiv {

bool StringTypeTraits::readJsonToken(JsonReader& reader, unsigned long& size, bool& isNull,
                                     ReadContext& ctx) {
  if (nullable && isNull) size += 1;
  const std::string* text;
  if (!reader.ReadString(text)) {
    ctx.Fail(this);
    return false;
  }
  if (text == nullptr) {
    if (!nullable) {
      ctx.Fail(this, ReadContext::NULL_TO_NOT_NULLABLE);
      return false;
    }
    setValue(nullptr, 0);
    isNull = true;
    return false;
  }
  token.assign(*text);
  return true;
}

void StringTypeTraits::Read(JsonReader& reader, unsigned long& size, bool& isNull,
                            ReadContext& ctx) {
  const bool countFlag = isNull;
  if (!readJsonToken(reader, size, isNull, ctx)) return;
  if (!takeToken(size, countFlag)) ctx.Fail(this);
  isNull = false;
}

bool StringTypeTraits::Write(JsonWriter& writer) const {
  if (value.data == nullptr) return writer.writer.Null();
  return writer.String(value.data, value.size);
}

bool StringTypeTraits::Write(JsonWriter& writer, const void*& cursor, unsigned long size,
                             bool withNullFlag) const {
  uint64_t length = 0;
  const char* data = locate(cursor, size, withNullFlag, length);
  if (data == nullptr) return writer.writer.Null();
  return writer.String(data, length);
}

}  // namespace kiv
