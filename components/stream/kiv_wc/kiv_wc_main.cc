// kiv_wc: counts the records of standard input and writes one record of
// counts at the end: records (lines), bytes, the longest record in bytes.
// Values are read and dropped; `words` and `chars` always count 0.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/definitions/definitions.h"
#include "common/runtime/io/debug_dump.h"
#include "common/types/text/text_drops.h"
#include "common/types/classes/integral_type_traits.h"
#include "components/skeleton/component.h"

namespace {

using kiv::Component;

// Counter numbers, in the order of the count record.
enum Counter : int { kLines = 0, kWords, kChars, kBytes, kMaxLineLength, kCounters };

class WordCount : public Component {
 public:
  WordCount()
      : Component("kiv_wc", ":d:lwmcLxyv",
                  DATA_DEFINITION | TEXT_INPUT | TEXT_OUTPUT | VALIDATE | ALLOW_MISSING_SEPARATOR |
                      UNBUFFERED | DEBUG_FILE,
                  {{"lines", no_argument, 'l'},
                   {"words", no_argument, 'w'},
                   {"chars", no_argument, 'm'},
                   {"bytes", no_argument, 'c'},
                   {"max-line-length", no_argument, 'L'}}) {}

  bool OnOption(int code, const char* arg) override {
    for (const OwnOption& o : ownOptions) {
      if (o.code != code) continue;
      selected_[static_cast<size_t>(&o - ownOptions.data())] = true;
      EchoOption(o.name, "");
      return true;
    }
    return Component::OnOption(code, arg);
  }

  // Records come from standard input only.
  void TakePositional() override { IgnorePositional(); }
  void LogInputs() override {}

  int Run() override {
    // With text input and without validate the tokens are skipped unchecked
    // (PrepareFields did so already when the output is text too).
    if (textInput && !textOutput && !validate)
      kiv::ConvertUnusedTypeTraitsToString(fields, {}, {}, true);
    if (std::none_of(selected_.begin(), selected_.end(), [](bool s) { return s; }))
      selected_[kLines] = selected_[kWords] = selected_[kBytes] = true;
    StartStats();
    StartProfiler();
    std::unique_ptr<kiv::IFileInput> input = CreateInput(stdin, false);
    CreateOutput();
    uint64_t maxRecord = 0;
    for (;;) {
      const uint64_t before = input->GetPosition();
      const int status = skipRecord(*input);
      if (status == 1) break;
      if (status != 0) return Failure();
      ++records;
      maxRecord = std::max(maxRecord, input->GetPosition() - before);
      stats->Tick();
    }
    const uint64_t counts[kCounters] = {records, 0, 0, input->GetPosition(), maxRecord};
    return writeCounts(counts) ? Succeed() : Failure();
  }

 private:
  // One record read and dropped: 0, 1 clean end, 2 failure (FAIL and dump).
  int skipRecord(kiv::IFileInput& input) {
    input.BeginRecordDebugDump();
    for (size_t i = 0; i < fields.size(); ++i) {
      kiv::TypeTraits& field = *fields[i];
      const int status = textInput ? field.ParseDiscard(input) : field.ReadDiscard(input);
      if (status == 0) {
        kiv::ReportDroppedTextOf(field, records + 1);
        continue;
      }
      if (status == 1 && i == 0) return 1;
      kiv::ReportReadFailure(field, records + 1, textInput);
      kiv::LogDebugDump(input, debugFile);
      return 2;
    }
    return 0;
  }

  // The count record: one ulong field per selected counter, named by its
  // number, loaded with ReadFromInteger and written at once.
  bool writeCounts(const uint64_t (&counts)[kCounters]) {
    std::vector<std::unique_ptr<kiv::TypeTraits>> countFields;
    std::vector<int> numbers;
    for (int c = 0; c < kCounters; ++c) {
      if (!selected_[c]) continue;
      countFields.push_back(
          std::make_unique<kiv::IntegralTypeTraits<unsigned long>>(std::to_string(c)));
      numbers.push_back(c);
    }
    countFields.back()->lastField = true;
    for (auto& f : countFields) f->Prepare();
    for (size_t i = 0; i < countFields.size(); ++i) {
      kiv::TypeTraits& f = *countFields[i];
      const void* data;
      unsigned long size;
      f.ReadFromInteger(static_cast<unsigned __int128>(counts[numbers[i]]), data, size);
      const int result = textOutput ? f.Print(output->GetFile()) : f.Write(*output);
      if (!kiv::CheckWrite(result, f, *output, records)) return false;
    }
    return true;
  }

  std::array<bool, kCounters> selected_{};
};

}  // namespace

int main(int argc, char** argv) {
  WordCount component;
  return component.Main(argc, argv);
}
