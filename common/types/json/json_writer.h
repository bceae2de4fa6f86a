// kiv::JsonWriter: the JSON writer the field types write their values into:
// rapidjson's Writer (default settings: compact text, ':' and ',' put in by
// the writer, the output flushed whenever a top-level value is complete) over
// a kiv::JsonOutput, and the omit-null-fields setting that the struct field
// type reads to leave out its NULL members. Created by the writing component;
// borrows the output; one thread at a time.
#pragma once

#include <rapidjson/writer.h>

#include <string>
#include <string_view>

#include "common/runtime/io/json_io.h"

namespace kiv {

class JsonWriter {
 public:
  // Strings must be valid UTF-8: String and Key refuse other bytes.
  using Writer = rapidjson::Writer<JsonOutput, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                   rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>;
  static constexpr size_t kMaxLength = static_cast<rapidjson::SizeType>(-1);

  JsonWriter(JsonOutput& output, bool omitNullFields)
      : output(output), writer(output), _omitNullFields(omitNullFields) {}

  // Starts a new top-level value (empty level stack) on the output.
  void Reset() { writer.Reset(output); }

  // A member name or a string of `length` bytes, escaped by the writer;
  // false for a text longer than the writer's 32-bit length (nothing
  // written) or one that is not UTF-8, with failReason set.
  bool Key(const char* data, size_t length) {
    if (length <= kMaxLength && writer.Key(data, static_cast<rapidjson::SizeType>(length)))
      return true;
    refuse({data, length});
    return false;
  }
  bool String(const char* data, size_t length) {
    if (length <= kMaxLength && writer.String(data, static_cast<rapidjson::SizeType>(length)))
      return true;
    refuse({data, length});
    return false;
  }

  JsonOutput& output;
  Writer writer;
  bool _omitNullFields;
  // Why the last value was refused, where the field types tell it.
  std::string failReason;

 private:
  void refuse(std::string_view text);
};

}  // namespace kiv
