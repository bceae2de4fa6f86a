// kiv_tac run as a process: reverse order against coreutils tac from a file
// and from a pipe, both stream kinds, large records and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

// Runs kiv_tac through shell commands in a scratch directory and checks exit status, standard
// output and log lines. SetUp writes the schemas and inputs the tests share, and most tests walk a
// table of commands with their expected results. Files and pipes are both used because they take
// different paths through the program.
class KivTacTest : public ::testing::Test {
 protected:
  // The schema d.qrd must exist before kiv_cat turns three.txt into three.bin. The three records
  // cover a plain value, a null integer and an empty string.
  void SetUp() override {
    dir.Put("s.qrd", "a string\n");
    dir.Put("d.qrd", "a int null=\"-\"\nb string\n");
    // About 1.3 MiB of lines: two backward blocks.
    Run("seq 1 200000 > many.txt; printf '1,x\\n-,yy\\n3,\\n' > three.txt; "
        "$BIN/kiv_cat -x d.qrd three.txt > three.bin");
  }
  RunResult Run(const std::string& cmd, const std::string& in = "") {
    return dir.Run(cmd, in, false, kTextEnv);
  }
  ScratchDir dir;
};

// The input is 1288895 bytes. Going backwards, the first block closes at 1048577 bytes, one past
// the limit, and leaves 240318 bytes for the second, so the file cases cross a block boundary.
TEST_F(KivTacTest, AgreesWithCoreutils) {
  const std::string expected = Run("tac many.txt").out;
  struct Case {
    std::string cmd;
    std::string type;
  } cases[] = {
      {"$BIN/kiv_tac -x -y s.qrd many.txt", "seekable"},
      {"$BIN/kiv_tac -x -y s.qrd < many.txt", "seekable"},
      {"cat many.txt | $BIN/kiv_tac -x -y s.qrd", "nonseekable"},
      // Text in, binary out, parsed again, through kiv_cat back to text.
      {"$BIN/kiv_tac -x s.qrd many.txt | $BIN/kiv_cat -y s.qrd", "seekable"},
      {"cat many.txt | $BIN/kiv_tac -x s.qrd | $BIN/kiv_cat -y s.qrd", "nonseekable"},
  };
  for (const Case& c : cases) {
    RunResult r = Run(c.cmd);
    EXPECT_EQ(r.status, 0) << c.cmd << r.err;
    EXPECT_EQ(r.out, expected) << c.cmd;
    // The output is the same on every path, so this log line is what shows which one ran.
    // Redirecting a file with < still counts as seekable.
    EXPECT_TRUE(r.HasLine("INFO|input type|" + c.type + "|")) << c.cmd;
  }
}

TEST_F(KivTacTest, BinaryAndMixedStreams) {
  // Expected text is three.txt reversed, whichever side is binary. The round trip needs no
  // expected bytes: reversing twice must restore three.bin exactly.
  struct Case {
    std::string cmd;
    std::string out;
  } cases[] = {
      {"$BIN/kiv_tac -y d.qrd three.bin", "3,\n-,yy\n1,x\n"},
      {"cat three.bin | $BIN/kiv_tac -y d.qrd", "3,\n-,yy\n1,x\n"},
      {"$BIN/kiv_tac -x d.qrd three.txt | $BIN/kiv_cat -y d.qrd", "3,\n-,yy\n1,x\n"},
      {"cat three.txt | $BIN/kiv_tac -x -y -v d.qrd", "3,\n-,yy\n1,x\n"},
      // Binary to binary: the records byte for byte, last first.
      {"$BIN/kiv_tac d.qrd three.bin | $BIN/kiv_tac d.qrd | cmp - three.bin && echo same",
       "same\n"},
      {"$BIN/kiv_tac d.qrd < /dev/null", ""},
  };
  for (const Case& c : cases) {
    RunResult r = Run(c.cmd);
    EXPECT_EQ(r.status, 0) << c.cmd << r.err;
    EXPECT_EQ(r.out, c.out) << c.cmd;
  }
  RunResult empty = Run("$BIN/kiv_tac -x -y d.qrd /dev/null");
  EXPECT_TRUE(empty.HasLine("SUCC|0|")) << empty.err;
}

// A record larger than a block forms a block of its own.
TEST_F(KivTacTest, RecordsLargerThanABlock) {
  // The records take 1500001, 2, 3000001 and 2 bytes. Walking back, the last two make a block of
  // 3000003 bytes and the first two one of 1500003, so each block mixes a small record with one
  // above the limit.
  Run(KIV_PYTHON
      " -c \"import sys; sys.stdout.write('a'*1500000+'\\n'+'b\\n'+'c'*3000000+'\\nd\\n')\" > "
      "large.txt");
  for (const char* cmd :
       {"$BIN/kiv_tac -x -y s.qrd large.txt", "cat large.txt | $BIN/kiv_tac -x -y s.qrd"}) {
    RunResult r = Run(cmd);
    EXPECT_EQ(r.status, 0) << cmd;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of text.
    EXPECT_TRUE(r.out == Run("tac large.txt").out) << cmd;
  }
}

// The last record without its separator does not run into the next one.
TEST_F(KivTacTest, MissingSeparatorAtEnd) {
  dir.Put("nosep.txt", "a\nb\nc");
  for (const char* cmd :
       {"$BIN/kiv_tac -x -y --allow-missing-separator-at-eof s.qrd nosep.txt",
        "cat nosep.txt | $BIN/kiv_tac -x -y --allow-missing-separator-at-eof s.qrd"}) {
    RunResult r = Run(cmd);
    EXPECT_EQ(r.status, 0) << cmd << r.err;
    EXPECT_EQ(r.out, "c\nb\na\n") << cmd;
  }
  // Without the option the unterminated "c" is a read error. Nothing is printed, not even the
  // complete records, because output starts only after the whole input was read.
  RunResult strict = Run("$BIN/kiv_tac -x -y s.qrd nosep.txt");
  EXPECT_EQ(strict.status, 20);
  EXPECT_EQ(strict.out, "");
}

TEST_F(KivTacTest, Failures) {
  dir.Put("bad.txt", "1,x\nq,y\n3,z\n");
  Run("head -c 12 three.bin > cut.bin");
  // With -v a text-to-text run rejects "q" as an integer, while text to binary rejects it without
  // -v because the value must be converted. Bad records are numbered by input position, so "q" is
  // in record 2.
  struct Case {
    std::string cmd;
    Strings failures;
  } cases[] = {
      {"$BIN/kiv_tac -x -y -v d.qrd bad.txt",
       {"Field reading failed: 'a' (record no. 2), \"q\" is not 'int'."}},
      {"cat bad.txt | $BIN/kiv_tac -x -y -v d.qrd",
       {"Field reading failed: 'a' (record no. 2), \"q\" is not 'int'."}},
      {"cat bad.txt | $BIN/kiv_tac -x d.qrd",
       {"Field reading failed: 'a' (record no. 2), \"q\" is not 'int'."}},
      {"$BIN/kiv_tac -y d.qrd cut.bin", {"Field reading failed: 'b' (record no. 2)."}},
      {"$BIN/kiv_tac d.qrd nope.bin", {"Can't open input file: 'nope.bin' (No such file or directory)."}},
      {"$BIN/kiv_tac --allow-missing-separator-at-eof d.qrd",
       {"--allow-missing-separator-at-eof option can be used with --text-input option only."}},
      {"$BIN/kiv_tac --skip-bom d.qrd", {"Unrecognized option: '--skip-bom'."}},
      {"$BIN/kiv_tac d.qrd three.bin > /dev/full", {"Output writing failed: 'standard output'."}},
      {"cat three.bin | $BIN/kiv_tac -y d.qrd > /dev/full",
       {"Output writing failed: 'standard output'."}},
  };
  for (const Case& c : cases) {
    RunResult r = Run(c.cmd);
    EXPECT_EQ(r.status, 20) << c.cmd;
    EXPECT_EQ(r.out, "") << c.cmd;
    // Compares the whole list, so a second failure message would also fail the test.
    EXPECT_EQ(r.Failures(), c.failures) << c.cmd;
  }
  // Checks the full message sequence, including the ignored extra argument. Without -v the integer
  // field is handled as a string here.
  RunResult named = Run("$BIN/kiv_tac -x -y d.qrd three.txt extra");
  EXPECT_EQ(named.Messages(),
            (Strings{"INFO|text-input||", "INFO|text-output||",
                     "WARNING|||Positional argument ignored: 'extra'.", "INFO|fields|2|",
                     "INFO|input file|three.txt|", "INFO|||Field 'a' treated as string.",
                     "INFO|input type|seekable|"}));
}

}  // namespace
}  // namespace kiv::testing
