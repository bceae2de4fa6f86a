// Positional arguments a component ignores are each named in a WARNING line;
// what the component does stays the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

// Each command already has all the positionals it takes, so the two added at the end are surplus.
// A command passes only if it still succeeds and warns once per surplus argument.
TEST(IgnoredArguments, EachIsAWarning) {
  ScratchDir dir;
  dir.Put("d.qrd", "a int\n");
  dir.Put("in.txt", "2\n1\n");
  dir.Put("c.json", "{}");
  dir.Put("empty.bin", "");
  // The second argument holds a space, so it must come back whole in one line. The order counts
  // too, because the vectors are compared as a whole.
  const Strings warnings = {"WARNING|||Positional argument ignored: 'x1'.",
                            "WARNING|||Positional argument ignored: 'x 2'."};
  struct Case {
    std::string command;  // the two ignored arguments follow
    std::string out;      // standard output, when text
  } cases[] = {
      {"kiv_sort -xy -k a d.qrd", "1\n2\n"},
      {"kiv_head -xy d.qrd", "2\n1\n"},
      {"kiv_tail -xy d.qrd", "2\n1\n"},
      {"kiv_validate -y d.qrd", "2\n1\n"},
      {"kiv_uniq -xy -k a d.qrd", "2\n1\n"},
      {"kiv_partition -xy -k a d.qrd", "2\n1\n"},
      {"kiv_wc -x d.qrd", ""},
      {"kiv_write_json -x d.qrd", ""},
      {"kiv_tac -xy d.qrd in.txt", "1\n2\n"},
      {"kiv_cut -xy d.qrd d.qrd in.txt", "2\n1\n"},
      {"kiv_generate -n 0 -y d.qrd c.json", ""},
      {"kiv_sort -xy -k a -d 'a int'", "1\n2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // x1 and 'x 2' follow the command's own arguments. With -d 'a int' no definition file is
    // named, and x1 must still be ignored rather than opened as one.
    RunResult r = dir.Run("$BIN/" + c.command + " x1 'x 2'", dir / "in.txt", false, kTextEnv);
    EXPECT_EQ(r.status, 0) << r.err;
    Strings logged;
    for (const std::string& line : r.Lines())
      if (line.rfind("WARNING|", 0) == 0) logged.push_back(line);
    EXPECT_EQ(logged, warnings);
    // An empty `out` means that the output is not compared; status and warnings still are.
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out);
    }
  }
}

}  // namespace
}  // namespace kiv::testing
