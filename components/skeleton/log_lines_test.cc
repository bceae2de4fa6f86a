// A failure message that carries an input token or a library's text stays one
// log line: control characters are written escaped.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

TEST(LogLines, TokensAndLibraryTextsStayOneLine) {
  ScratchDir dir;
  const struct {
    const char* name;
    std::string program;  // run with the input on standard input
    std::string input;
    std::vector<std::string> failures;
  } cases[] = {
      {"carriage return of a DOS line",
       "kiv_cat -x -d 'a string sep=\",\", x decimal(10,2) sep=\"\\n\"'", "a,1.50\r\n",
       {"Field reading failed: 'x' (record no. 1), \"1.50\\r\" is not 'decimal(10,2)'."}},
      {"empty line", "kiv_cat -x -d 'a string sep=\",\", b int sep=\"\\n\"'", "x,1\n\n",
       {"Field reading failed: 'a' (record no. 2), \"\\n\" is not 'string'."}},
      {"escape and DEL", "kiv_cat -x -d 'a string sep=\",\", b int sep=\"\\n\"'",
       "x,\x1B[1m2\x7F\n",
       {"Field reading failed: 'b' (record no. 1), \"\\x1B[1m2\\x7F\" is not 'int'."}},
      {"library text with line feeds", "kiv_read_xml -d 'a string sep=\"\\n\"'",
       "<d><r><a>K\xF6ln</a></r></d>",
       {"XML error: Input is not proper UTF-8, indicate encoding !\\nBytes: 0xF6 0x6C 0x6E 0x3C "
        "(line 1, column 11).",
        "Document opening tag read error."}},
  };
  for (const auto& c : cases) {
    const RunResult r = dir.Run("$BIN/" + c.program, dir.Put("in", c.input), false, kTextEnv);
    EXPECT_EQ(r.status, 20) << c.name;
    EXPECT_EQ(r.Failures(), c.failures) << c.name << "\n" << r.err;
    // Every line of the log is a whole log line.
    const std::regex shape(c.program.substr(0, c.program.find(' ')) +
                           "\\|[0-9]+\\|(INFO|STAT|FAIL|DEBUG)\\|.*");
    std::istringstream log(r.err);
    for (std::string line; std::getline(log, line);)
      EXPECT_TRUE(std::regex_match(line, shape)) << c.name << ": " << line;
  }
}

}  // namespace
}  // namespace kiv::testing
