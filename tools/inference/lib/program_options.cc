/*
 * Runs getopt_long over the command line, passing accepted options to the caller's handler, and
 * cuts character arguments to their first byte.
 */
#include "tools/inference/lib/program_options.h"

#include <cstring>

#include "common/runtime/logger.h"
#include "components/skeleton/component.h"

namespace kiv {

bool ParseProgramOptions(int argc, char** argv, const char* optionString,
                         const std::vector<option>& longOptions,
                         const std::function<bool(int code, const char* arg)>& handler) {
  std::vector<option> options = longOptions;
  // getopt_long finds the table's end by an all-zero entry, so callers pass their options without
  // one.
  options.push_back({nullptr, 0, nullptr, 0});
  opterr = 0;
  optind = 1;
  for (;;) {
    const int c = getopt_long(argc, argv, optionString, options.data(), nullptr);
    if (c == -1) return true;
    // ':' comes back only if optionString starts with a colon; otherwise a missing argument
    // arrives as '?' below.
    if (c == ':') {
      g_Logger->Log(FAIL, "Option '%s' requires an argument.", OptionWord(c, argc, argv).c_str());
      return false;
    }
    if (c == '?') {
      g_Logger->Log(FAIL, "Unrecognized option: '%s'.", OptionWord(c, argc, argv).c_str());
      return false;
    }
    if (!handler(c, optarg)) return false;
  }
}

char FirstCharacter(const std::string& what, const char* arg) {
  const size_t n = std::strlen(arg);
  if (n > 1)
    g_Logger->Log(WARNING, "%s contains %lu characters, using first character.", what.c_str(), n);
  // An empty argument gives '\0' with no warning; "ab" warns and gives 'a'.
  return arg[0];
}

}  // namespace kiv
