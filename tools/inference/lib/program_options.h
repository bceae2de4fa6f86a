// The option loop of the inference programs: getopt_long with the library's
// own messages off, FAIL "Option '%s' requires an argument." and
// FAIL "Unrecognized option: '%s'." naming the command-line word.
//
// Contract: one loop per process (getopt state is global); the handler gets
// each accepted option's code and argument and returns false after logging
// its own FAIL.
#pragma once

#include <getopt.h>

#include <functional>
#include <string>
#include <vector>

namespace kiv {

bool ParseProgramOptions(int argc, char** argv, const char* optionString,
                         const std::vector<option>& longOptions,
                         const std::function<bool(int code, const char* arg)>& handler);

// The one character of a character option: a WARNING "<what> contains %lu
// characters, using first character." for a longer argument ("Separator",
// "Quote", "Optional quote").
char FirstCharacter(const std::string& what, const char* arg);

}  // namespace kiv
