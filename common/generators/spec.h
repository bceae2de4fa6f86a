// Readers of the members of a generator specification (a rapidjson value).
// Every reader checks the JSON type first and reports an entry it cannot use
// by returning false, so that the caller drops it; nothing is thrown or
// logged. Stateless; any thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

namespace kiv::internal {

// The member name equals `key` exactly (byte for byte, length included).
inline bool SpecKeyIs(const rapidjson::Value& name, std::string_view key) {
  return name.IsString() && name.GetStringLength() == key.size() &&
         std::memcmp(name.GetString(), key.data(), key.size()) == 0;
}

// A JSON integer that fits a signed 64-bit number.
inline bool SpecInt64(const rapidjson::Value& v, int64_t& out) {
  if (!v.IsInt64()) return false;
  out = v.GetInt64();
  return true;
}

// A JSON integer that fits an unsigned 64-bit number.
inline bool SpecUint64(const rapidjson::Value& v, uint64_t& out) {
  if (!v.IsUint64()) return false;
  out = v.GetUint64();
  return true;
}

// Any JSON number as a double (an unsigned 64-bit integer above 2^63 - 1 is
// converted as unsigned).
inline bool SpecDouble(const rapidjson::Value& v, double& out) {
  if (!v.IsNumber()) return false;
  if (v.IsInt64())
    out = static_cast<double>(v.GetInt64());
  else if (v.IsUint64())
    out = static_cast<double>(v.GetUint64());
  else
    out = v.GetDouble();
  return true;
}

// A JSON string as text (embedded NUL bytes kept).
inline bool SpecText(const rapidjson::Value& v, std::string& out) {
  if (!v.IsString()) return false;
  out.assign(v.GetString(), v.GetStringLength());
  return true;
}

// The first member named `key` of an object, or null.
inline const rapidjson::Value* SpecMember(const rapidjson::Value& object, std::string_view key) {
  for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it)
    if (SpecKeyIs(it->name, key)) return &it->value;
  return nullptr;
}

}  // namespace kiv::internal
