// Fuzz target: CSV definition inference, the flow of csv_to_qrd from the
// sample lines to the printed definition. The first two bytes choose the
// options (header line or not, separator and quote given or detected, an
// optional quote, a null token, the inline form); the rest is the sample,
// lines ended by a line feed. Each step either fails with its message or
// hands on; when the output step accepts the fields (it checks that the text
// it prints parses back), the sample's data lines parse with them into values
// that dump to the size reported.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/runtime/io/memory_input.h"
#include "testing/fuzz_fields.h"
#include "tools/inference/lib/csv_detection.h"
#include "tools/inference/lib/csv_inference.h"
#include "tools/inference/lib/definition_output.h"

namespace {

using namespace kiv;
using fuzz::Check;

constexpr size_t kMaxInput = 4096;
// Each field costs a definition parse with regular expressions: samples of
// more lines or columns than these add time, not paths.
constexpr size_t kMaxLines = 64;
constexpr size_t kMaxColumns = 12;

CsvInferenceOptions OptionsOf(uint8_t flags, uint8_t choice) {
  CsvInferenceOptions o;
  o.headerLine = (flags & 1) == 0;
  if (flags & 2) {
    o.separatorGiven = true;
    o.separator = kCandidateSeparators[choice % sizeof kCandidateSeparators];
  }
  if (flags & 4) {
    o.quoteGiven = true;
    o.quote = kCandidateQuotes[(choice >> 4) % sizeof kCandidateQuotes];
    o.optionalQuote = (flags & 8) != 0;
  }
  if (flags & 16) o.nullToken = "NULL";
  o.inlineForm = (flags & 32) != 0;
  return o;
}

// The data lines parsed as records of the fields (each value checked).
void ParseSample(const std::string& data, TypeTraitsCollection& fields) {
  std::unique_ptr<IMemoryInput> input = IMemoryInput::Create(false, data.data(), data.size());
  for (size_t record = 0; record < kMaxLines; ++record) {
    for (auto& field : fields) {
      unsigned long valueSize = 0;
      bool isNull = false;
      if (field->Parse(*input, valueSize, isNull) != 0) return;
      fuzz::CheckHeldValue(*field, valueSize, isNull);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Fields();  // boots the process
  if (size < 3 || size > kMaxInput) return 0;
  CsvInferenceOptions o = OptionsOf(data[0], data[1]);
  // Refused with the options, as the program does.
  if (!o.separatorGiven && o.quoteGiven && o.optionalQuote) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);

  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size() && lines.size() < kMaxLines;) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  const bool headerLine = o.headerLine;
  if (lines.size() < (headerLine ? 2u : 1u)) return 0;
  // The data lines as the sample holds them.
  std::string sample;
  for (size_t i = headerLine ? 1 : 0; i < lines.size(); ++i) sample += lines[i] + "\n";

  SampleRows rows;
  if (!ResolveSeparatorAndQuote(o, lines) || !SplitSampleLines(o, lines, rows)) return 0;
  if (rows.empty() || !TakeHeader(o, rows)) return 0;
  if (rows.empty() || rows.front().size() > kMaxColumns) return 0;
  TypeTraitsCollection fields = InferCsvFields(o, rows);
  TypeTraitsToStringContext context;
  context.inlineForm = o.inlineForm;
  context.itemSeparator = " ";
  context.depth = 0;
  context.effectiveSettings = true;
  context.defaultFormats = true;
  // The output step parses the text it prints (the costly part here, so it
  // is not parsed again) and fails with the parser's message.
  if (const auto error = WriteDefinition(fields, context, "/dev/null", false)) {
    Check(!error->empty());
    return 0;
  }
  ParseSample(sample, fields);
  return 0;
}
