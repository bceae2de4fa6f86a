// kiv_validate: reads text records from standard input and routes them: valid
// records (every token parses as its field's type) to standard output, binary
// by default or as the text read; invalid ones, as the text read, to
// descriptor 3 when it is open. The limit-th invalid record fails the run; so
// does a last record cut short by the end of input.
#include <cstdlib>
#include <optional>
#include <string>

#include "common/runtime/io/debug_dump.h"
#include "common/runtime/string_helpers.h"
#include "common/types/text/text_drops.h"
#include "components/skeleton/component.h"

namespace {

constexpr const char* kInvalidOutput = "descriptor 3";

class Validate : public kiv::Component {
 public:
  Validate()
      : Component("kiv_validate", ":d:l:y",
                  DATA_DEFINITION | TEXT_OUTPUT | ALLOW_MISSING_SEPARATOR | UNBUFFERED | DEBUG_FILE,
                  {{"limit", required_argument, 'l'}}) {}

  bool OnOption(int, const char* arg) override {
    limit_ = std::strtoull(arg, nullptr, 10);
    EchoOption("limit", std::to_string(limit_));
    return true;
  }

  void TakePositional() override { IgnorePositional(); }
  void LogInputs() override {}

  int Run() override {
    CreateOutput();
    invalid_ = std::make_unique<kiv::DescriptorOutput>(3, unbuffered);
    AddFinishOutput(invalid_.get(), kInvalidOutput);
    StartStats();
    StartProfiler();
    // The input keeps each record's bytes: an invalid one goes to descriptor
    // 3 as read, whatever its tokens made of it.
    std::unique_ptr<kiv::IFileInput> input =
        kiv::IFileInput::Create(stdin, unbuffered, Debug(), false, true);
    uint64_t read = 0;
    for (;;) {
      input->BeginRecordDebugDump();
      bool valid = true;
      size_t complete = fields.size();  // fields read before a truncation
      std::optional<std::string> limitMessage;
      for (size_t i = 0; i < fields.size(); ++i) {
        kiv::TypeTraits& field = *fields[i];
        unsigned long size = 0;
        bool isNull = false;
        const int status = field.Parse(*input, size, isNull);
        if (status == 1) {
          if (i == 0) return Succeed();
          complete = i;
          break;
        }
        if (status == 0) {
          kiv::ReportDroppedTextOf(field, read + 1);
          continue;
        }
        if (valid && limit_ != 0 && read - records == limit_ - 1)
          limitMessage = format(read + 1, field);
        valid = false;
      }
      ++read;
      if (complete < fields.size()) {
        // The input ended inside this record: it is written to descriptor 3
        // as far as the input held it, and the run fails.
        if (!writeInvalid(*input, read)) return Failure();
        if (!limitMessage)
          limitMessage = "Record no. " + std::to_string(read) + ", field '" +
                         fields[complete]->GetFullName({}) + "': input ended inside the record.";
        return fail(*limitMessage, *input);
      }
      if (!valid) {
        if (!writeInvalid(*input, read)) return Failure();
        if (limitMessage) return fail(*limitMessage, *input);
      } else if (textOutput) {
        for (auto& field : fields)
          if (!CheckWrite(field->PrintParseToken(*output), *field, *output, read)) return Failure();
        ++records;
      } else {
        // Binary output; in debug mode the output-error check comes first.
        if (!WriteRecord(*output, read, false)) return Failure();
        ++records;
      }
      stats->Tick();
    }
  }

 private:
  static std::string format(uint64_t recordNo, const kiv::TypeTraits& field) {
    const std::string name = field.GetFullName({});
    const std::string token = kiv::Shorten(field.token);
    const std::string type = field.GetTypeDesc();
    const int n = std::snprintf(nullptr, 0, "Record no. %lu, field '%s': \"%s\" is not '%s'.",
                                recordNo, name.c_str(), token.c_str(), type.c_str());
    std::string text(n, '\0');
    std::snprintf(text.data(), n + 1, "Record no. %lu, field '%s': \"%s\" is not '%s'.", recordNo,
                  name.c_str(), token.c_str(), type.c_str());
    return text;
  }

  // The bytes the input held for the current record, to descriptor 3 when
  // it is open. False: FAIL logged.
  bool writeInvalid(kiv::IFileInput& input, uint64_t recordNo) {
    if (!*invalid_) return true;
    const std::string_view bytes = input.GetRecordBytes();
    return (*invalid_)->Write(bytes.data(), bytes.size()) ||
           kiv::ReportOutputFailure(kInvalidOutput, recordNo);
  }

  int fail(const std::string& message, const kiv::IFileInput& input) {
    FailText(message);
    kiv::LogDebugDump(input, debugFile);
    return Failure();
  }

  uint64_t limit_ = 1;
  std::unique_ptr<kiv::DescriptorOutput> invalid_;
};

}  // namespace

int main(int argc, char** argv) {
  Validate validate;
  return validate.Main(argc, argv);
}
