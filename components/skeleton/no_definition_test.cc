// A program given neither a definition file nor a definition option fails
// with "No fields defined." and says that no definition was given; an empty
// definition that was given keeps the plain text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

TEST(NoDefinition, TheFailureSaysNoneWasGiven) {
  ScratchDir dir;
  dir.Put("d.qrd", "a int\n");
  dir.Put("empty.qrd", "// nothing\n");
  const std::string none = "No fields defined. (No definition given: name a definition file or use ";
  const std::string join = "MAP=" + std::string(KIV_BINARY_DIR) + "/tests/join_mapping; $MAP ";
  struct Case {
    std::string command;
    std::string failure;
  } cases[] = {
      {"$BIN/kiv_cat -x", none + "-d.)"},
      {"$BIN/kiv_sort -x -k a", none + "-d.)"},
      {"$BIN/kiv_merge -x -k a", none + "-d.)"},
      {"$BIN/kiv_gather", none + "-d.)"},
      {"$BIN/kiv_read_json", none + "-d.)"},
      {"$BIN/kiv_validate", none + "-d.)"},
      {"$BIN/kiv_mapping_gen", none + "-d.)"},
      {"$BIN/kiv_cut -x", "(input) " + none + "-D.)"},
      {"$BIN/kiv_cut -x d.qrd", "(output) " + none + "-d.)"},
      {join + "-x", "(left) " + none + "-L.)"},
      {join + "-x -L 'a long, b long'", "(right) " + none + "-R.)"},
      // Given, but empty: the plain text.
      {"$BIN/kiv_cat -x empty.qrd", "No fields defined."},
      {"$BIN/kiv_cat -x -d ' '", "No fields defined."},
      {"$BIN/kiv_mapping_gen empty.qrd", "No fields defined."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const RunResult r = dir.Run(c.command + " < /dev/null");
    EXPECT_EQ(r.status, 20) << r.err;
    EXPECT_EQ(r.Failures(), Strings{c.failure}) << r.err;
  }
}

}  // namespace
}  // namespace kiv::testing
