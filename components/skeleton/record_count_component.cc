/*
 * Parses the record count with its optional sign, then prepares input and output for a derived
 * component. OnOption fills count_, marked_ and skipParse_ before Run hands over to RunRecords,
 * which finds input_ open.
 */
#include "components/skeleton/record_count_component.h"

#include <cstdlib>
#include <string>

#include "common/runtime/errors.h"
#include "common/runtime/logger.h"

namespace kiv {

namespace {
constexpr int kSkipParse = Component::FIRST_OWN_CODE;
}  // namespace

RecordCountComponent::RecordCountComponent(std::string programName, char marked)
    : Component(std::move(programName), ":d:n:xyv", CAT_OPTIONS,
                {{"records", required_argument, 'n'}, {"skip-parse", no_argument, kSkipParse}}),
      markedSign_(marked) {}

// Codes other than kSkipParse are taken as the count, so a new option needs its branch before
// that.
bool RecordCountComponent::OnOption(int code, const char* arg) {
  if (code == kSkipParse) {
    skipParse_ = true;
    EchoOption("skip-parse", "");
    return true;
  }
  // With '-' as the marked sign, "-5" sets marked_ and count 5, "5" leaves marked_ alone, and "+5"
  // fails.
  const char invalidSign = markedSign_ == '-' ? '+' : '-';
  if (arg[0] == invalidSign) {
    g_Logger->Log(FAIL, "Invalid number of records: '%s'.", arg);
    return false;
  }
  if (arg[0] == markedSign_) {
    marked_ = true;
    ++arg;
  }
  count_ = std::strtoull(arg, nullptr, 10);
  std::string echo = marked_ ? std::string(1, markedSign_) : std::string();
  echo += std::to_string(count_);
  EchoOption("records", echo);
  return true;
}

int RecordCountComponent::Run() {
  if (skipParse_ && !fields.back()->parseSeparator)
    return FailText("Record separator (last field separator) not defined."), kFailureStatus;
  StartProfiler();
  input_ = CreateInput(stdin);
  CreateOutput();
  StartStats();
  return RunRecords() == 0 ? Succeed() : Failure();
}

}  // namespace kiv
