/*
 * Gives keyed stream components their common options and key checks. Option codes fill keys,
 * ignoreCase and checkSort; checkKeyList later tests a key list against the fields and turns it
 * into field indices. A key problem is reported through FailText, whose result is returned at
 * once, so later steps see only lists that passed.
 */
#include "components/sort/lib/keyed_component.h"

#include <getopt.h>

#include "common/definitions/definitions.h"
#include "common/runtime/logger.h"

namespace kiv {
namespace {

constexpr unsigned kSharedOptions = Component::DATA_DEFINITION | Component::TEXT_INPUT |
                                    Component::TEXT_OUTPUT | Component::ALLOW_MISSING_SEPARATOR |
                                    Component::VALIDATE | Component::UNBUFFERED |
                                    Component::DEBUG_FILE;

std::vector<Component::OwnOption> WithKeyOptions(std::vector<Component::OwnOption> own) {
  own.insert(own.begin(), {{"key", required_argument, 'k'},
                           {"ignore-case", no_argument, 'i'},
                           {"check-sort", no_argument, 'c'}});
  return own;
}

}  // namespace

KeyedComponent::KeyedComponent(std::string programName, std::string optionString,
                               std::vector<OwnOption> ownOptions)
    : Component(std::move(programName), std::move(optionString), kSharedOptions,
                WithKeyOptions(std::move(ownOptions))) {}

bool KeyedComponent::OnOption(int code, const char* arg) {
  switch (code) {
    case 'k':
      if (auto error = TypeTraitsParser::ParseSortKeys(arg, keys)) return FailText(*error);
      return true;
    case 'i':
      ignoreCase = true;
      EchoOption("ignore-case", "");
      return true;
    case 'c':
      checkSort = true;
      EchoOption("check-sort", "");
      return true;
  }
  // Codes not handled here are accepted silently, so a component that passes ownOptions must deal
  // with its own codes in its override.
  return true;
}

void KeyedComponent::TakePositional() { IgnorePositional(); }

void KeyedComponent::LogInputs() {}

bool KeyedComponent::CheckOptions() { return CheckMissingSeparatorOption(); }

void KeyedComponent::PrepareFields() {
  for (auto& field : fields) field->Prepare();
  // typedKeys() is virtual, so a component with further key lists can keep those fields typed too.
  if (textInput && textOutput && !validate)
    ConvertUnusedTypeTraitsToString(fields, typedKeys(), {}, true);
}

bool KeyedComponent::checkKeyList(const char* logKey,
                                  const std::vector<TypeTraitsParser::Key>& list, bool required,
                                  const std::string& prefix, std::vector<uint64_t>& indices) {
  g_Logger->Info(logKey, ToString(list));
  if (required) {
    if (auto error = CheckPresenceAndUniqueness(list)) return FailText(prefix + *error);
  } else {
    if (list.empty()) g_Logger->Log(WARNING, "No keys defined.");
    if (auto error = CheckUniqueness(list)) return FailText(prefix + *error);
  }
  // This changes the fields, so a RecordKeyOrder, which picks up their cached functors, must be
  // built afterwards.
  if (auto error = CheckKeyCandidatesAndApplyOrderDirection(fields, list))
    return FailText(prefix + *error);
  // Reached only when the checks passed; after a failure `indices` is as the caller left it.
  KeysToIndices(fields, list, indices);
  return true;
}

}  // namespace kiv
