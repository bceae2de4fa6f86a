// JSON form of struct and vector: a struct is an object of its members
// (matched by name or taken in definition order, under the reader's
// settings), a vector an array of its elements; JSON null for NULL. Members
// and elements read and write through their own JSON slots.
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/runtime/io/json_reader.h"
#include "common/runtime/logger.h"
#include "common/types/classes/read_context.h"
#include "common/types/classes/struct_type_traits.h"
#include "common/types/classes/vector_type_traits.h"
#include "common/types/json/json_read_detail.h"
#include "common/types/json/json_writer.h"

namespace kiv {

namespace {

// A problem named by a text instead of a field.
void FailName(ReadContext& ctx, std::string name, int32_t kind) {
  ctx.Fail(nullptr, kind);
  ctx.fieldName = std::move(name);
}

// What opened a struct or vector value.
enum class Opened { Value, Null, Failed };

// The first token of a struct (object) or vector (array) value: the opening
// bracket, or null for a nullable field; else the problem goes to ctx, with
// the token found instead when the text is valid JSON (not at the closing
// bracket, which ends the array the value would be an element of).
Opened Open(TypeTraits& field, const JsonReader& reader, const char* expected, bool started,
            bool isNullToken, ReadContext& ctx) {
  if (!started) {
    ctx.Fail(&field);
    if (reader.ErrorCode() == 0 && reader.kind != JsonReader::ARRAY_END)
      ctx.message = FoundDetail(expected, reader.TokenText());
    return Opened::Failed;
  }
  if (!isNullToken) return Opened::Value;
  if (field.nullable) return Opened::Null;
  ctx.Fail(&field, ReadContext::NULL_TO_NOT_NULLABLE);
  return Opened::Failed;
}

// A member without a JSON member: NULL when it may be; false after a problem.
bool NullMember(TypeTraits& member, unsigned long& size, ReadContext& ctx) {
  if (!member.nullable) {
    ctx.Fail(&member, ReadContext::NULL_TO_NOT_NULLABLE);
    return false;
  }
  member.Null(size, true);
  return true;
}

// A key that names no member of `owner`: skipped with a WARNING when the
// reader skips unknown keys, else the failure; `detail` goes with either.
bool UnknownKey(const TypeTraits& owner, JsonReader& reader, ReadContext& ctx, std::string detail) {
  std::string name = owner.GetFullName(ctx.path) + "." + reader.key;
  if (!reader.skipUnknown) {
    FailName(ctx, std::move(name), ReadContext::UNRECOGNIZED_FIELD);
    ctx.message = std::move(detail);
    return false;
  }
  ctx.message = std::move(detail);
  ctx.Report(WARNING, name, ReadContext::UNRECOGNIZED_FIELD);
  ctx.message.clear();
  if (!reader.Skip()) {
    FailName(ctx, std::move(name), ReadContext::SKIP_FAILED);
    return false;
  }
  return true;
}

// Reads one member's value (flag wanted); false after a problem.
bool ReadMember(TypeTraits& member, JsonReader& reader, unsigned long& size, ReadContext& ctx) {
  bool isNull = true;
  member.Read(reader, size, isNull, ctx);
  return ctx.status == 0;
}

}  // namespace

// --- struct

void StructTypeTraits::Read(JsonReader& reader, unsigned long& size, bool& isNull,
                            ReadContext& ctx) {
  if (isNull && nullable) ++size;
  bool objectNull = false;
  const bool started = reader.StartObject(objectNull);
  switch (Open(*this, reader, "an object", started, objectNull, ctx)) {
    case Opened::Failed:
      return;
    case Opened::Null:
      valueIsNull = true;
      isNull = true;
      return;
    case Opened::Value:
      break;
  }
  valueIsNull = false;
  isNull = false;
  if (reader.matchByName) {
    readJsonByName(reader, size, ctx);
  } else {
    readJsonInOrder(reader, size, ctx);
  }
}

bool StructTypeTraits::unknownJsonKey(JsonReader& reader, ReadContext& ctx) const {
  return UnknownKey(*this, reader, ctx, {});
}

bool StructTypeTraits::readJsonByName(JsonReader& reader, unsigned long& size, ReadContext& ctx) {
  const size_t n = members.size();
  seen_.assign(n, 0);
  while (reader.ReadKey()) {
    // A key with a 0 byte names no member (the index compares up to the 0).
    const auto it = reader.key.find('\0') == std::string::npos
                        ? membersByName.find(reader.key.c_str())
                        : membersByName.end();
    const size_t i = it == membersByName.end() ? n : memberIndex(it->second);
    if (i == n || seen_[i]) {
      if (!unknownJsonKey(reader, ctx)) return false;
      continue;
    }
    if (!ReadMember(*members[i], reader, size, ctx)) return false;
    seen_[i] = 1;
  }
  if (reader.kind != JsonReader::OBJECT_END) {
    ctx.Fail(this);
    return false;
  }
  for (const auto& [name, member] : membersByName) {
    if (seen_[memberIndex(member)]) continue;
    if (!reader.tolerateMissing) {
      FailName(ctx, member->GetFullName(ctx.path), ReadContext::NO_DATA);
      return false;
    }
    if (!NullMember(*member, size, ctx)) return false;
  }
  return true;
}

bool StructTypeTraits::readJsonInOrder(JsonReader& reader, unsigned long& size, ReadContext& ctx) {
  const size_t n = members.size();
  size_t current = 0;
  // Members given in this object, to tell a passed member from a repeated one.
  if (reader.tolerateMissing) seen_.assign(n, 0);
  while (reader.ReadKey()) {
    if (reader.tolerateMissing || reader.skipUnknown) {
      size_t found = current;
      while (found < n && members[found]->name != reader.key) ++found;
      if (found == n) {
        std::string detail = reader.tolerateMissing
                                 ? PassedFieldDetail(members, seen_, reader.key, current, ctx.path)
                                 : std::string();
        if (!UnknownKey(*this, reader, ctx, std::move(detail))) return false;
        continue;
      }
      if (reader.tolerateMissing) {
        for (; current < found; ++current)
          if (!NullMember(*members[current], size, ctx)) return false;
      }
    } else if (current == n) {
      if (!unknownJsonKey(reader, ctx)) return false;
      continue;
    }
    if (!ReadMember(*members[current], reader, size, ctx)) return false;
    if (reader.tolerateMissing) seen_[current] = 1;
    ++current;
  }
  if (reader.kind != JsonReader::OBJECT_END) {
    ctx.Fail(this);
    return false;
  }
  for (; current < n; ++current) {
    if (!reader.tolerateMissing) {
      FailName(ctx, members[current]->GetFullName(ctx.path), ReadContext::NO_DATA);
      return false;
    }
    if (!NullMember(*members[current], size, ctx)) return false;
  }
  return true;
}

bool StructTypeTraits::Write(JsonWriter& writer) const {
  if (valueIsNull) return writer.writer.Null();
  if (!writer.writer.StartObject()) return false;
  for (const auto& m : members) {
    if (writer._omitNullFields && m->IsNull()) continue;
    if (!writer.Key(m->name.data(), m->name.size()) || !m->Write(writer)) return false;
  }
  return writer.writer.EndObject();
}

bool StructTypeTraits::Write(JsonWriter& writer, const void*& cursor, unsigned long size,
                             bool withNullFlag) const {
  if (getDataAndAdvance(cursor, 0, withNullFlag) == nullptr) return writer.writer.Null();
  if (!writer.writer.StartObject()) return false;
  for (const auto& m : members) {
    if (writer._omitNullFields && m->nullable && *static_cast<const char*>(cursor) == 1) {
      cursor = static_cast<const char*>(cursor) + 1;
      continue;
    }
    if (!writer.Key(m->name.data(), m->name.size()) || !m->Write(writer, cursor, size, true))
      return false;
  }
  return writer.writer.EndObject();
}

// --- vector

void VectorTypeTraits::Read(JsonReader& reader, unsigned long& size, bool& isNull,
                            ReadContext& ctx) {
  if (isNull && nullable) ++size;
  TypeTraits& e = *element;
  // An element without a JSON form would take no token: the array would
  // never end.
  if (!e.IsJsonSupported()) {
    ctx.Fail(&e);
    return;
  }
  bool arrayNull = false;
  const bool started = reader.StartArray(arrayNull);
  switch (Open(*this, reader, "an array", started, arrayNull, ctx)) {
    case Opened::Failed:
      return;
    case Opened::Null:
      valuePtr = nullptr;
      isNull = true;
      return;
    case Opened::Value:
      break;
  }
  value.Clear();
  valuePtr = &value;
  uint64_t count = 0;
  value.AddData(&count, sizeof count);
  ctx.path.push_back(0);
  for (;; ++count) {
    ctx.path.back() = count;
    unsigned long scratch = 0;
    bool flag = true;
    e.Read(reader, scratch, flag, ctx);
    if (ctx.status == 0) {
      void* dst = value.IncreaseSize(scratch).second;
      e.Dump(dst, true);
      continue;
    }
    // A problem at the closing bracket is the end of the array.
    if (reader.kind != JsonReader::ARRAY_END) return;
    ctx.status = 0;
    ctx.field = nullptr;
    ctx.fieldName.clear();
    ctx.problem.reset();
    ctx.message.clear();
    ctx.path.pop_back();
    std::memcpy(value.GetData(), &count, sizeof count);
    size += value.GetUsed();
    isNull = false;
    return;
  }
}

namespace {

bool WriteElements(const TypeTraits& e, JsonWriter& writer, const void* countData,
                   const void*& cursor, unsigned long size) {
  uint64_t count;
  std::memcpy(&count, countData, sizeof count);
  if (!writer.writer.StartArray()) return false;
  for (uint64_t i = 0; i < count; ++i)
    if (!e.Write(writer, cursor, size, true)) return false;
  return writer.writer.EndArray();
}

}  // namespace

bool VectorTypeTraits::Write(JsonWriter& writer) const {
  if (valuePtr == nullptr) return writer.writer.Null();
  const void* cursor = value.GetData() + sizeof(uint64_t);
  return WriteElements(*element, writer, value.GetData(), cursor, value.GetUsed());
}

bool VectorTypeTraits::Write(JsonWriter& writer, const void*& cursor, unsigned long size,
                             bool withNullFlag) const {
  const void* p = getDataAndAdvance(cursor, sizeof(uint64_t), withNullFlag);
  if (p == nullptr) return writer.writer.Null();
  return WriteElements(*element, writer, p, cursor, size);
}

}  // namespace kiv
