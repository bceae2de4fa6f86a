// kiv_cut run as a process: matching by name and stored form, positional
// arguments, reordering against awk, NULLs and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

// The output definition picks c and a of the input's three fields in reverse order. The binary
// input is made with kiv_cat, so these tests rely on that program as well.
class KivCutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Put("in.qrd", "a int null=\"N\"\nb string\nc long\n");
    dir.Put("out.qrd", "c long\na int null=\"N\"\n");
    dir.Put("abc.txt", "1,x,10\nN,yy,20\n-3,,30\n");
    Run("$BIN/kiv_cat -x in.qrd abc.txt > abc.bin");
  }
  RunResult Run(const std::string& cmd, const std::string& in = "") {
    return dir.Run(cmd, in, false, kTextEnv);
  }
  ScratchDir dir;
};

TEST_F(KivCutTest, SelectsAndReordersFields) {
  // awk gives "10,1", "20,N" and "30,-3". It can serve as the reference because both definitions
  // use the same separators and null token.
  const std::string awk = Run("awk -F, -v OFS=, '{print $3, $1}' abc.txt").out;
  // The cases take the same selection through text with and without validation, binary to text,
  // and binary to binary read back by kiv_cat. They also mix inline and file definitions, and the
  // last one shows that a second input file is ignored.
  struct Case {
    std::string cmd;
    std::string in;
  } cases[] = {
      {"$BIN/kiv_cut -x -y in.qrd out.qrd abc.txt", ""},
      {"$BIN/kiv_cut -x -y -v in.qrd out.qrd abc.txt", ""},
      {"$BIN/kiv_cut -y in.qrd out.qrd abc.bin", ""},
      {"$BIN/kiv_cut in.qrd out.qrd abc.bin | $BIN/kiv_cat -y out.qrd", ""},
      {"$BIN/kiv_cut -x -y -D 'a int null=\"N\" b string c long' out.qrd", "abc.txt"},
      {"$BIN/kiv_cut -x -y --input-definition 'a int null=\"N\" b string c long' "
       "--output-definition 'c long a int null=\"N\"' abc.txt ignored.txt",
       ""},
  };
  for (const Case& c : cases) {
    RunResult r = Run(c.cmd, c.in.empty() ? "" : dir / c.in);
    EXPECT_EQ(r.status, 0) << c.cmd << r.err;
    EXPECT_EQ(r.out, awk) << c.cmd;
    EXPECT_TRUE(r.HasLine("INFO|auto-map fields|'c', 'a'|")) << c.cmd;
  }
  // The output definition's presentation: another null token and separator.
  RunResult shown =
      Run("$BIN/kiv_cut -x -y -v in.qrd -d 'a int null=\"NULL\" sep=\";\" b string' abc.txt");
  // Values are matched by stored form, so the output may spell them differently: N becomes NULL
  // and the comma a semicolon. The empty string of the third record leaves nothing after its
  // separator.
  EXPECT_EQ(shown.out, "1;x\nNULL;yy\n-3;\n");
}

TEST_F(KivCutTest, Failures) {
  // The whole log is compared, which also fixes the order of the checks. A shared name is not
  // enough for a match: 'c int' is refused against a long, and 'a int' against a nullable int,
  // whose stored form has a null byte in front.
  struct Case {
    std::string cmd;
    Strings messages;
  } cases[] = {
      {"$BIN/kiv_cut -x in.qrd -d 'c long d int' abc.txt",
       {"INFO|text-input||", "INFO|fields (in)|3|", "INFO|fields (out)|2|",
        "INFO|auto-map fields|'c'|", "FAIL|||Can't find appropriate input field: 'd'."}},
      {"$BIN/kiv_cut in.qrd -d 'c int' abc.bin",
       {"INFO|fields (in)|3|", "INFO|fields (out)|1|",
        "FAIL|||Can't find appropriate input field: 'c'."}},
      {"$BIN/kiv_cut in.qrd -d 'a int' abc.bin",
       {"INFO|fields (in)|3|", "INFO|fields (out)|1|",
        "FAIL|||Can't find appropriate input field: 'a'."}},
      {"$BIN/kiv_cut -D 'a int a long' out.qrd",
       {"INFO|fields (in)|2|", "INFO|fields (out)|2|",
        "FAIL|||(input) Duplicate field name defined: 'a'."}},
      {"$BIN/kiv_cut -D 'a int, s struct' out.qrd",
       {"FAIL|||(input) Field definition parse error: 's struct'."}},
      {"$BIN/kiv_cut in.qrd nope.qrd", {"FAIL|||(output) Can't open file: 'nope.qrd'."}},
      {"$BIN/kiv_cut --allow-missing-separator-at-eof in.qrd out.qrd",
       {"INFO|allow-missing-separator-at-eof||", "INFO|fields (in)|3|", "INFO|fields (out)|2|",
        "FAIL|||--allow-missing-separator-at-eof option can be used with --text-input option "
        "only."}},
      {"$BIN/kiv_cut in.qrd out.qrd nope.bin",
       {"INFO|fields (in)|3|", "INFO|fields (out)|2|", "INFO|auto-map fields|'c', 'a'|",
        "FAIL|||Can't open input file: 'nope.bin' (No such file or directory)."}},
  };
  for (const Case& c : cases) {
    RunResult r = Run(c.cmd);
    EXPECT_EQ(r.status, 20) << c.cmd;
    EXPECT_EQ(r.Messages(), c.messages) << c.cmd;
  }
  dir.Put("bad.txt", "1,x,10\n2,y,zz\n");
  // Validation is what makes "zz" fail as a long. The first record is complete by then and must
  // still reach the output.
  RunResult bad = Run("$BIN/kiv_cut -x -y -v in.qrd out.qrd bad.txt");
  EXPECT_EQ(bad.status, 20);
  EXPECT_EQ(bad.out, "10,1\n");
  EXPECT_EQ(bad.Failures(),
            Strings{"Field reading failed: 'c' (record no. 2), \"zz\" is not 'long'."});
  // Covers the binary output path, where the three small records meet a device that refuses all
  // writes.
  RunResult full = Run("$BIN/kiv_cut in.qrd out.qrd abc.bin > /dev/full");
  EXPECT_EQ(full.status, 20);
  EXPECT_EQ(full.Failures(), Strings{"Output writing failed: 'standard output'."});
}

}  // namespace
}  // namespace kiv::testing
