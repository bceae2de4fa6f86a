// Small pieces shared by the definition tools' main functions.
// Stateless; the option loop is the inference tools' (one loop per process).
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "tools/inference/lib/program_options.h"

namespace kiv {

// Logs the complete text as a FAIL line (never as a format); returns 20.
int Fail(const std::string& message);

// Writes the text to standard output and flushes it: 0, or 20 after the FAIL
// line of a failed write.
int WriteOut(const std::string& text);

// The bytes of `file` up to its end; "Can't read standard input." on a read error.
std::optional<std::string> ReadAll(FILE* file, std::string& out);

}  // namespace kiv
