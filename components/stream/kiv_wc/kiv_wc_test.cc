// kiv_wc run as a process: counters, their order and forms, option echo,
// text input with and without validation, and read failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

// Counters in the binary record stream: 8 little-endian bytes each.
std::string Counts(std::initializer_list<uint64_t> values) {
  std::string out;
  // The cast to char keeps the low byte of the shifted value, so 12 becomes 0C and seven zero
  // bytes, and {3, 0, 12} makes a string of 24 bytes.
  for (uint64_t v : values)
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  return out;
}

// Gives a test its own scratch directory with three input files and runs shell commands there. The
// expected counts in the tests follow from the bytes put down in SetUp, so a change to a file
// changes them too.
class KivWcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ints 1, 2 and 3 in four bytes apiece. The length is passed because the literal holds
    // zero bytes, and without it the string would end at the first of them.
    dir.Put("ints.bin", std::string("\1\0\0\0\2\0\0\0\3\0\0\0", 12));
    // Variable strings of 0, 5 and 2 bytes: records of 4, 9 and 6 bytes.
    dir.Put("strings.bin", std::string("\0\0\0\0\5\0\0\0abcde\2\0\0\0xy", 19));
    // Four lines, one of them empty, of 4, 10, 1 and 10 bytes: 25 in all.
    dir.Put("lines.txt", "one\ntwo words\n\nlast line\n");
  }
  // An empty `in` goes on as an empty string instead of a path in the scratch directory; the case
  // without an input file expects zero counts.
  RunResult Run(const std::string& cmd, const std::string& in, const std::string& env = "") {
    return dir.Run(cmd, in.empty() ? "" : dir / in, false, env);
  }
  ScratchDir dir;
};

// The order of the counts follows the counter numbers, not the command line: `-c -l` still gives
// lines before bytes. A repeated option sets the same flag again and adds no field. With `-L`, 9
// is the second string record: a length of 4 bytes and 5 of text.
TEST_F(KivWcTest, CountersInOrderOnce) {
  struct Case {
    std::string args;
    std::string in;
    std::string out;
  } cases[] = {
      {"-d 'a int'", "ints.bin", Counts({3, 0, 12})},  // lines, words, bytes
      {"-c -l -d 'a int'", "ints.bin", Counts({3, 12})},
      {"-l -l -d 'a int'", "ints.bin", Counts({3})},
      {"--bytes --lines --lines -d 'a int'", "ints.bin", Counts({3, 12})},
      {"-w -m -d 'a int'", "ints.bin", Counts({0, 0})},
      {"-L -d 'a string'", "strings.bin", Counts({9})},
      {"--max-line-length -l -m -d 'a string'", "strings.bin", Counts({3, 0, 9})},
      {"-lwmcL -d 'a int'", "", Counts({0, 0, 0, 0, 0})},  // empty input
  };
  for (const Case& c : cases) {
    RunResult r = Run("$BIN/kiv_wc " + c.args, c.in);
    EXPECT_EQ(r.status, 0) << c.args << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_TRUE(r.HasLine("SUCC|")) << c.args;
  }
}

// The counts 3, 0 and 12 run together as 3012 until the environment names separators; then the
// field separator stands between them and the record separator after the last.
TEST_F(KivWcTest, TextOutputTakesTheDefaultSeparators) {
  RunResult bare = Run("$BIN/kiv_wc -y -d 'a int'", "ints.bin");
  EXPECT_EQ(bare.out, "3012");
  RunResult line = Run("$BIN/kiv_wc -y -d 'a int'", "ints.bin",
                       "KIV_DEFAULT_FIELD_SEPARATOR='|' KIV_DEFAULT_RECORD_SEPARATOR='\n'");
  EXPECT_EQ(line.out, "3|0|12\n");
}

// On newline text the counts are those of wc -l and wc -c.
TEST_F(KivWcTest, NewlineTextMatchesWc) {
  const std::string env = "KIV_DEFAULT_FIELD_SEPARATOR='|' KIV_DEFAULT_RECORD_SEPARATOR='\n'";
  // For the 25 bytes of lines.txt this gives "4|25" and a newline.
  RunResult r = Run("$BIN/kiv_wc -d 'l string sep=\"\\n\"' -x -l -c -y", "lines.txt", env);
  EXPECT_EQ(r.status, 0) << r.err;
  RunResult lines = Run("wc -l < lines.txt", "");
  RunResult bytes = Run("wc -c < lines.txt", "");
  // std::stoul takes just the number from the output of wc, so the newline after it does not
  // matter.
  EXPECT_EQ(r.out, std::to_string(std::stoul(lines.out)) + "|" +
                       std::to_string(std::stoul(bytes.out)) + "\n");
  EXPECT_EQ(r.Messages(), (Strings{"INFO|text-input||", "INFO|lines||", "INFO|bytes||",
                                   "INFO|text-output||", "INFO|fields|1|"}));
}

// Without `-v` the int field is treated as a string, so "x" is one more record and the count is 3.
// With `-v` the run stops at record 2, and nothing is written because the counts come after the
// last record.
TEST_F(KivWcTest, TextTokensAreCheckedOnlyWithValidate) {
  dir.Put("nums.txt", "1\nx\n3\n");
  const std::string env = "KIV_DEFAULT_RECORD_SEPARATOR='\n'";
  RunResult loose = Run("$BIN/kiv_wc -x -l -d 'a int'", "nums.txt", env);
  EXPECT_EQ(loose.status, 0) << loose.err;
  EXPECT_EQ(loose.out, Counts({3}));
  EXPECT_TRUE(loose.HasLine("INFO|||Field 'a' treated as string.")) << loose.err;
  RunResult strict = Run("$BIN/kiv_wc -x -v -l -d 'a int'", "nums.txt", env);
  EXPECT_EQ(strict.status, 20);
  EXPECT_EQ(strict.out, "");
  EXPECT_EQ(strict.Failures(),
            Strings{"Field reading failed: 'a' (record no. 2), \"x\" is not 'int'."});
}

// The 10 bytes of cut.bin end two bytes into the third int. With two ints to a record, the 12
// bytes of pair.bin end after field a of record 2, so the failure names b.
TEST_F(KivWcTest, CutRecordFailsWithoutOutput) {
  dir.Put("cut.bin", std::string("\1\0\0\0\2\0\0\0\3\0", 10));
  dir.Put("pair.bin", std::string("\1\0\0\0\2\0\0\0\3\0\0\0", 12));
  struct Case {
    std::string args;
    std::string in;
    std::string failure;
  } cases[] = {
      {"-d 'a int'", "cut.bin", "Field reading failed: 'a' (record no. 3)."},
      {"-d 'a int b int'", "pair.bin", "Field reading failed: 'b' (record no. 2)."},
      {"--allow-missing-separator-at-eof --unbuffered -y -d 'a int'", "cut.bin",
       "Field reading failed: 'a' (record no. 3)."},
  };
  for (const Case& c : cases) {
    RunResult r = Run("$BIN/kiv_wc " + c.args, c.in);
    EXPECT_EQ(r.status, 20) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(r.Failures(), Strings{c.failure}) << c.args;
  }
  // Words and chars stay 0 although three records are read. The stray argument costs a warning,
  // not the run.
  RunResult echo =
      Run("$BIN/kiv_wc --words --chars --debug-file dump -d 'a int' extra", "ints.bin");
  EXPECT_EQ(echo.status, 0);
  EXPECT_EQ(echo.out, Counts({0, 0}));
  EXPECT_EQ(echo.Messages(),
            (Strings{"INFO|words||", "INFO|chars||", "INFO|debug-file|dump|",
                     "WARNING|||Positional argument ignored: 'extra'.", "INFO|fields|1|"}));
  RunResult bad = Run("$BIN/kiv_wc -q -d 'a int'", "ints.bin");
  EXPECT_EQ(bad.status, 20);
  EXPECT_EQ(bad.Failures(), Strings{"Unrecognized option: '-q'."});
  RunResult skew = Run("$BIN/kiv_wc --text-input-dos-eol -d 'a int'", "ints.bin");
  EXPECT_EQ(skew.Failures(), Strings{"Unrecognized option: '--text-input-dos-eol'."});
}

}  // namespace
}  // namespace kiv::testing
