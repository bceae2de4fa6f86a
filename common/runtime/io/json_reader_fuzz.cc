// Fuzz target: the JSON pull reader and the JSON slots of every field type.
// The first byte chooses the reader's three settings; the rest is JSON whose
// records are read into a definition of every field type, members matched
// by name at the top level. A record that reads whole is written back with
// the JSON writer; that text reads again to the same values and writes to
// the same text. A record that fails leaves a problem in the read context or
// a parse error, and nothing after it is read. Every key and string the
// reader hands out is UTF-8 (rapidjson's validator tells), and text that is
// UTF-8 throughout never fails as an invalid encoding. The writer refuses
// strings that are not UTF-8: a record read whole may fail to write only
// when a string(n) cut a multi-byte character (bytes 0x80 and above).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/encodings.h>
#include <rapidjson/memorystream.h>

#include "common/runtime/io/json_io.h"
#include "common/runtime/io/json_reader.h"
#include "testing/every_type_definition.h"
#include "testing/fuzz_fields.h"
#include "testing/fuzz_json_record.h"
#include "common/types/json/json_writer.h"
#include "common/types/classes/read_context.h"

namespace {

using namespace kiv;
using fuzz::Check;

constexpr size_t kMaxInput = 16384;
constexpr int kMaxRecords = 32;

struct Settings {
  bool matchByName, tolerateMissing, skipUnknown;
};

// Every field type with a JSON form.
TypeTraitsCollection& Fields() {
  static TypeTraitsCollection fields =
      fuzz::Define(testing::kEveryTypeDefinition, &TypeTraits::IsJsonSupported);
  return fields;
}

bool ValidUtf8(const std::string& text) {
  rapidjson::MemoryStream in(text.data(), text.size());
  struct Sink {
    void Put(char) {}
  } sink;
  while (in.Tell() < text.size())
    if (!rapidjson::UTF8<>::Validate(in, sink)) return false;
  return true;
}

// The text is UTF-8 throughout and escapes no surrogate.
bool StrictUtf8(const std::string& text) {
  if (!ValidUtf8(text)) return false;
  for (size_t i = text.find("\\u"); i != std::string::npos; i = text.find("\\u", i + 2))
    if (i + 2 < text.size() && (text[i + 2] == 'd' || text[i + 2] == 'D')) return false;
  return true;
}

// Writes the held values as one JSON object, members in definition order;
// false when the writer refuses a value.
bool WriteRecord(std::string& text) {
  char* bytes = nullptr;
  size_t length = 0;
  FILE* file = open_memstream(&bytes, &length);
  Check(file != nullptr);
  {
    std::unique_ptr<JsonOutput> out = JsonOutput::Create(file, false);
    JsonWriter writer(*out, false);
    writer.writer.StartObject();
    for (const auto& field : Fields()) {
      Check(writer.Key(field->name.data(), field->name.size()));
      if (!field->Write(writer)) {
        out.reset();
        std::fclose(file);
        std::free(bytes);
        return false;
      }
    }
    writer.writer.EndObject();
    out->Flush();
    Check(!out->Failed());
  }
  std::fclose(file);
  text.assign(bytes, length);
  std::free(bytes);
  return true;
}

// Reads `text` as records; calls onRecord with each record read whole.
// Returns the number read.
template <typename OnRecord>
int ReadAll(const std::string& text, const Settings& s, OnRecord&& onRecord) {
  if (text.empty()) return 0;
  FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  Check(file != nullptr);
  int records = 0;
  {
    std::unique_ptr<JsonInput> input = JsonInput::Create(file, false, false);
    JsonReader reader(*input, s.matchByName, s.tolerateMissing, s.skipUnknown);
    uint64_t counter = 0;
    std::string record;
    while (records < kMaxRecords && reader.StartRecord()) {
      ReadContext ctx(counter);
      if (!fuzz::ReadJsonRecord(reader, Fields(), ctx, record)) break;
      ++records;
      onRecord(record);
    }
    // Once records ended cleanly there is no error left behind.
    if (reader.RecordsEnded()) Check(reader.ErrorCode() == 0);
  }
  std::fclose(file);
  return records;
}

// Walks every token of the records of `text`.
void CheckTokens(const std::string& text) {
  FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  Check(file != nullptr);
  {
    std::unique_ptr<JsonInput> input = JsonInput::Create(file, false, false);
    JsonReader reader(*input, false, true, false);
    while (reader.StartRecord()) {
      for (int depth = 1; depth != 0 && reader.Next();) {
        if (reader.kind == JsonReader::KEY) Check(ValidUtf8(reader.key));
        if (reader.kind == JsonReader::STRING) Check(ValidUtf8(reader.text));
        if (reader.kind == JsonReader::OBJECT_START || reader.kind == JsonReader::ARRAY_START)
          ++depth;
        if (reader.kind == JsonReader::OBJECT_END || reader.kind == JsonReader::ARRAY_END) --depth;
      }
    }
    if (reader.ErrorCode() == 12) Check(!StrictUtf8(text));  // invalid encoding
  }
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fields();
  if (size == 0 || size > kMaxInput) return 0;
  const Settings s{(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0};
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!text.empty()) CheckTokens(text);
  // Only characters of one byte, raw or escaped.
  const bool singleBytes = text.find("\\u") == std::string::npos &&
                           std::all_of(text.begin(), text.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  ReadAll(text, s, [&](const std::string& record) {
    std::string written;
    if (!WriteRecord(written)) {
      Check(!singleBytes);
      return;
    }
    int again = ReadAll(written, s, [&](const std::string& second) {
      Check(second == record);
      std::string rewritten;
      Check(WriteRecord(rewritten) && rewritten == written);
    });
    Check(again == 1);
  });
  return 0;
}
