// kiv::KeyedComponent: the skeleton of the keyed stream components
// (kiv_merge, kiv_uniq, kiv_sort_in_group): the shared options, the options
// key (k), ignore-case (i) and check-sort (c), the checks of a key list, and
// the field preparation that keeps the key fields typed when text passes
// through. A component overrides CheckKeys (with checkKeyList) and Run.
//
// Owns what kiv::Component owns; single-threaded; one per process.
#pragma once

#include <string>
#include <vector>

#include "common/definitions/type_traits_parser.h"
#include "components/skeleton/component.h"

namespace kiv {

class KeyedComponent : public Component {
 public:
  // optionString: getopt_long's; ownOptions: options besides key, ignore-case
  // and check-sort.
  KeyedComponent(std::string programName, std::string optionString,
                 std::vector<OwnOption> ownOptions = {});

  bool OnOption(int code, const char* arg) override;
  // Only standard input is read by default: positional arguments after the
  // definition file are ignored.
  void TakePositional() override;
  void LogInputs() override;
  // allow-missing-separator-at-eof only with text-input.
  bool CheckOptions() override;
  // Prepare; with text input and output and no validate every field but the
  // typedKeys() fields is retyped as a string.
  void PrepareFields() override;

 protected:
  // The key fields that keep their types when text passes through.
  virtual std::vector<TypeTraitsParser::Key> typedKeys() const { return keys; }

  // INFO `logKey` with the list, then the checks of one key list (required:
  // "No keys defined." is a FAIL, else a WARNING), the order directions
  // applied and the field indices. Failure texts get `prefix` in front.
  bool checkKeyList(const char* logKey, const std::vector<TypeTraitsParser::Key>& list,
                    bool required, const std::string& prefix, std::vector<uint64_t>& indices);

  std::vector<TypeTraitsParser::Key> keys;
  std::vector<uint64_t> keyIndices;
  bool ignoreCase = false;
  bool checkSort = false;
};

}  // namespace kiv
