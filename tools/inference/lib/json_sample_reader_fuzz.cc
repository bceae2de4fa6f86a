// Fuzz target: JSON definition inference. The first byte chooses the
// inference settings (separator, quote, null token); the rest is the sample.
// The sample reader either fails with a message or gives the members seen;
// when the definition is built and the output step accepts it, the text it
// prints parses to the same fields, and the sample reads with them (records
// matched by name) without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "common/runtime/io/json_io.h"
#include "common/runtime/io/json_reader.h"
#include "testing/fuzz_json_record.h"
#include "tools/inference/lib/definition_builder.h"
#include "tools/inference/lib/inference_fuzz.h"
#include "tools/inference/lib/inferred_type.h"
#include "tools/inference/lib/json_sample_reader.h"

namespace {

using namespace kiv;
using fuzz::Check;

constexpr size_t kMaxInput = 16384;
constexpr int kMaxRecords = 64;

// The fields the inference builds from the sample, or none when it fails.
TypeTraitsCollection Infer(const std::string& sample) {
  TypeTraitsCollection fields;
  FILE* file = fmemopen(const_cast<char*>(sample.data()), sample.size(), "rb");
  Check(file != nullptr);
  JsonSampleReader reader(file, [] {});
  const auto error = reader.Read();
  std::fclose(file);
  if (error) {
    Check(!error->empty());
    return fields;
  }
  try {
    for (const OrderedField& f : FieldsInFirstSeenOrder(reader.Result()))
      fields.push_back(BuildTypeTraits(f.name, f.type));
  } catch (const ValueError& e) {
    Check(*e.what() != '\0');
    fields.clear();
    return fields;
  }
  if (!fields.empty()) {
    fields.back()->lastField = true;
    if (g_InferenceSettings.separator) fields.back()->SetSeparator('\n');
  }
  return fields;
}

void ReadSample(const std::string& sample, TypeTraitsCollection& fields) {
  FILE* file = fmemopen(const_cast<char*>(sample.data()), sample.size(), "rb");
  Check(file != nullptr);
  {
    std::unique_ptr<JsonInput> input = JsonInput::Create(file, false, false);
    JsonReader reader(*input, true, true, true);
    uint64_t counter = 0;
    std::string record;
    for (int records = 0; records < kMaxRecords && reader.StartRecord(); ++records) {
      ReadContext ctx(counter);
      if (!fuzz::ReadJsonRecord(reader, fields, ctx, record)) break;
    }
  }
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Fields();  // boots the process
  if (size < 2 || size > kMaxInput) return 0;
  InferenceSettings& settings = g_InferenceSettings;
  settings = InferenceSettings{};
  if (data[0] & 1) settings.separator = '|';
  if (data[0] & 2) settings.quote = '"';
  if (data[0] & 4) settings.nullToken = "NULL";
  const std::string sample(reinterpret_cast<const char*>(data) + 1, size - 1);
  TypeTraitsCollection fields = Infer(sample);
  if (fields.empty()) return 0;
  TypeTraitsToStringContext context;
  context.itemSeparator = " ";
  context.defaultFormats = true;
  TypeTraitsCollection parsed = fuzz::PrintedDefinition(fields, context);
  if (!parsed.empty()) ReadSample(sample, parsed);
  return 0;
}
