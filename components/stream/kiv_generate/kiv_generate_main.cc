// kiv_generate: writes a number of records of random test data for a record
// definition to standard output. Every field draws its values from the
// generator its field type builds; an optional JSON file maps full field
// names to generator specifications that narrow the values.
#include <cctype>
#include <cstdlib>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "common/definitions/definitions.h"
#include "common/runtime/errors.h"
#include "common/runtime/type_traits_options.h"
#include "components/skeleton/component.h"

namespace {

class Generate : public kiv::Component {
 public:
  Generate()
      : Component("kiv_generate", ":d:n:y", DATA_DEFINITION | TEXT_OUTPUT | UNBUFFERED,
                  {{"records", required_argument, 'n'}}) {}

  bool OnOption(int code, const char* arg) override {
    if (code != 'n') return Component::OnOption(code, arg);
    // Leading decimal digits; no digits give 0. A minus sign is not negated
    // into an almost endless run.
    const char* p = arg;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    count_ = *p == '-' ? 0 : std::strtoull(p, nullptr, 10);
    EchoOption("records", std::to_string(count_));
    return true;
  }

  // After the definition: the constraints path; further arguments are ignored.
  void TakePositional() override {
    if (!positional.empty()) {
      constraintsPath_ = std::move(positional.front());
      positional.pop_front();
    }
    IgnorePositional();
  }
  void LogInputs() override {}

  bool CheckOptions() override {
    if (!Component::CheckOptions()) return false;
    // NULLs print as one of the field's null tokens chosen at random.
    kiv::g_TypeTraitsOptions->randomNullToken = true;
    return true;
  }

  int Run() override {
    if (!constraintsPath_.empty() && !ApplyConstraints()) return kiv::kFailureStatus;
    StartStats();
    StartProfiler();
    CreateOutput();
    while (records < count_) {
      for (auto& field : fields) {
        unsigned long size = 0;
        bool isNull = true;
        field->Generate(size, isNull);
      }
      if (!WriteRecord(*output, records + 1)) return Failure();
      ++records;
      stats->Tick();
    }
    return Succeed();
  }

 private:
  // Reads the constraints file and hands each member to the generator of the
  // field it names. False: FAIL logged.
  bool ApplyConstraints() {
    kiv::g_Logger->Info("constraints", constraintsPath_);
    std::string text;
    if (auto error = kiv::LoadFileToString(constraintsPath_, text)) return FailText(*error);
    rapidjson::Document document;
    // Iterative: deeply nested input cannot exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError()) {
      kiv::g_Logger->Log(kiv::FAIL, "Error reading JSON constraints: '%s'.",
                         rapidjson::GetParseError_En(document.GetParseError()));
      return false;
    }
    if (!document.IsObject()) return true;
    for (auto it = document.MemberBegin(); it != document.MemberEnd(); ++it) {
      const std::string name(it->name.GetString(), it->name.GetStringLength());
      if (kiv::TypeTraits* field = kiv::FindField(fields, name)) field->SetupGenerator(it->value);
    }
    return true;
  }

  unsigned long long count_ = 1;
  std::string constraintsPath_;
};

}  // namespace

int main(int argc, char** argv) {
  Generate component;
  return component.Main(argc, argv);
}
