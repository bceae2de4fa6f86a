// qrd_remove_comments: copies standard input to standard output without its
// comments. Up to three arguments give the line marker and the block start
// and end markers (default "//", "/*", "*/"); the program has no options.
#include <cstdio>
#include <string>
#include <vector>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/boot.h"
#include "common/runtime/errors.h"
#include "tools/definitions/lib/program.h"

namespace kiv {
namespace {

int Run(int argc, char** argv) {
  Boot("qrd_remove_comments");
  // The markers are the arguments as given: getopt may reorder argv.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!ParseProgramOptions(argc, argv, ":", {}, [](int, const char*) { return true; }))
    return kFailureStatus;
  const char* markers[3] = {"//", "/*", "*/"};
  for (size_t i = 0; i < arguments.size() && i < 3; ++i) markers[i] = arguments[i].c_str();

  std::string text;
  if (auto error = ReadAll(stdin, text)) return Fail(*error);
  return WriteOut(TypeTraitsParser::RemoveComments(text, markers[0], markers[1], markers[2]));
}

}  // namespace
}  // namespace kiv

int main(int argc, char** argv) { return kiv::Run(argc, argv); }
