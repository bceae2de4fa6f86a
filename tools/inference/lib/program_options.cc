#include "tools/inference/lib/program_options.h"

#include <cstring>

#include "common/runtime/logger.h"

namespace kiv {

namespace {

// The command-line word of a failed option: the word getopt_long consumed
// last, or "-" and the letter of an unknown short option inside a cluster.
std::string optionWord(int result, int argc, char** argv) {
  const char* last = argv[optind - 1];
  if (result == ':' || optopt == 0) return last;
  const size_t n = std::strlen(last);
  if (n >= 2 && last[0] == '-' && last[1] != '-' && last[n - 1] == static_cast<char>(optopt))
    return last;
  const char* next = optind < argc ? argv[optind] : nullptr;
  const bool inCluster = next != nullptr && next[0] == '-' && next[1] != '-' &&
                         std::strchr(next + 1, static_cast<char>(optopt)) != nullptr;
  if (n >= 2 && last[0] == '-' && last[1] == '-' && !inCluster) return last;
  return std::string("-") + static_cast<char>(optopt);
}

}  // namespace

bool ParseProgramOptions(int argc, char** argv, const char* optionString,
                         const std::vector<option>& longOptions,
                         const std::function<bool(int code, const char* arg)>& handler) {
  std::vector<option> options = longOptions;
  options.push_back({nullptr, 0, nullptr, 0});
  opterr = 0;
  optind = 1;
  for (;;) {
    const int c = getopt_long(argc, argv, optionString, options.data(), nullptr);
    if (c == -1) return true;
    if (c == ':') {
      g_Logger->Log(FAIL, "Option '%s' requires an argument.", optionWord(c, argc, argv).c_str());
      return false;
    }
    if (c == '?') {
      g_Logger->Log(FAIL, "Unrecognized option: '%s'.", optionWord(c, argc, argv).c_str());
      return false;
    }
    if (!handler(c, optarg)) return false;
  }
}

char FirstCharacter(const std::string& what, const char* arg) {
  const size_t n = std::strlen(arg);
  if (n > 1)
    g_Logger->Log(WARNING, "%s contains %lu characters, using first character.", what.c_str(), n);
  return arg[0];
}

}  // namespace kiv
