// kiv_head and kiv_tail run as processes: counts against coreutils head and
// tail on one-field text records, the skip-parse ways, counts and checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

// Expected last in every successful case of CountOptions, although the field is defined as int;
// those cases all read and write text.
const std::string kString = "INFO|||Field 'a' treated as string.";

// Runs the tools on small files in a scratch directory and compares status, output and log
// messages with tables of cases. Expected selections come from coreutils where a direct comparison
// is possible and are spelled out elsewhere. SetUp provides a string and an int definition,
// neither naming a separator, so the defaults in the environment passed by Run are needed to split
// the text. Each test adds the damaged inputs it needs itself.
class KivHeadTailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Put("s.qrd", "a string\n");
    dir.Put("i.qrd", "a int\n");
    // 2600 records are enough to pass the 1000-record batch and still leave a rest: with "-1500",
    // kiv_head flushes 1000 after reading 2500 and the last 100 at the end.
    Run("seq 1 7 > seven.txt; seq 1 2600 > many.txt");
  }
  // The text environment is always set, and `env` only adds assignments after it.
  RunResult Run(const std::string& cmd, const std::string& in = "", const std::string& env = "") {
    return dir.Run(cmd, in, false, env.empty() ? kTextEnv : kTextEnv + " " + env);
  }
  ScratchDir dir;
};

// The same selection as coreutils on newline text, also across the batches
// of 1000 records, parsed and with skip-parse.
TEST_F(KivHeadTailTest, AgreesWithCoreutils) {
  struct Case {
    const char* tool;
    const char* count;
    const char* file;
  } cases[] = {
      {"head", "-2", "seven.txt"},    {"head", "3", "seven.txt"},    {"head", "0", "seven.txt"},
      {"head", "-0", "seven.txt"},    {"head", "-9", "seven.txt"},   {"head", "-1500", "many.txt"},
      {"head", "2500", "many.txt"},   {"head", "-1", "many.txt"},    {"tail", "2", "seven.txt"},
      {"tail", "+3", "seven.txt"},    {"tail", "+1", "seven.txt"},   {"tail", "0", "seven.txt"},
      {"tail", "1500", "many.txt"},   {"tail", "+1500", "many.txt"}, {"tail", "9000", "many.txt"},
      {"tail", "+9000", "seven.txt"},
  };
  for (const Case& c : cases) {
    // The same tool name and count go to coreutils and to the kiv tool, so a new row needs no
    // expected text.
    const std::string expected = Run(std::string(c.tool) + " -n " + c.count + " " + c.file).out;
    for (const char* skip : {"", " --skip-parse"}) {
      const std::string args = std::string(" -n ") + c.count + " -x -y" + skip + " s.qrd";
      RunResult mine = Run(std::string("$BIN/kiv_") + c.tool + args, dir / c.file);
      EXPECT_EQ(mine.status, 0) << c.tool << args << c.file << mine.err;
      EXPECT_EQ(mine.out, expected) << c.tool << args << " " << c.file;
    }
  }
  // Binary output from raw records: the records kiv_cat makes of the same text.
  for (const char* cmd :
       {"$BIN/kiv_head -n -2 -x --skip-parse i.qrd", "$BIN/kiv_tail -n 2 -x --skip-parse i.qrd"}) {
    // The raw records are parsed as int and leave the first tool in binary, which kiv_cat reads
    // because it gets no -x. Of seven records, dropping the last two leaves 1 to 5 and keeping the
    // last two leaves 6 and 7.
    RunResult bin = Run(std::string(cmd) + " | $BIN/kiv_cat -y i.qrd", dir / "seven.txt");
    EXPECT_EQ(bin.out,
              std::string(cmd).find("head") != std::string::npos ? "1\n2\n3\n4\n5\n" : "6\n7\n")
        << cmd;
  }
}

// When the option is repeated, the last number wins but a mark given earlier stays: "-n -5
// --records 3" acts as -3 and writes 7 - 3 = 4 records, and "+5" followed by "2" starts at record
// 2. Text without a number counts as 0 and succeeds, while the mark of the other tool fails with
// status 20.
TEST_F(KivHeadTailTest, CountOptions) {
  struct Case {
    std::string cmd;
    int status;
    Strings messages;
    std::string out;
  } cases[] = {
      {"$BIN/kiv_head i.qrd -x -y",
       0,
       {"INFO|text-input||", "INFO|text-output||", "INFO|fields|1|", kString},
       "1\n2\n3\n4\n5\n6\n7\n"},
      {"$BIN/kiv_head -n -5 --records 3 -x -y i.qrd",
       0,
       {"INFO|records|-5|", "INFO|records|-3|", "INFO|text-input||", "INFO|text-output||",
        "INFO|fields|1|", kString},
       "1\n2\n3\n4\n"},
      {"$BIN/kiv_head -n abc -x -y i.qrd",
       0,
       {"INFO|records|0|", "INFO|text-input||", "INFO|text-output||", "INFO|fields|1|", kString},
       ""},
      {"$BIN/kiv_head -n +2 i.qrd", 20, {"FAIL|||Invalid number of records: '+2'."}, ""},
      {"$BIN/kiv_tail -n -2 i.qrd", 20, {"FAIL|||Invalid number of records: '-2'."}, ""},
      {"$BIN/kiv_tail -n +5 -n 2 -x -y i.qrd",
       0,
       {"INFO|records|+5|", "INFO|records|+2|", "INFO|text-input||", "INFO|text-output||",
        "INFO|fields|1|", kString},
       "2\n3\n4\n5\n6\n7\n"},
      {"$BIN/kiv_tail -n +0 -x -y i.qrd",
       0,
       {"INFO|records|+0|", "INFO|text-input||", "INFO|text-output||", "INFO|fields|1|", kString},
       ""},
  };
  for (const Case& c : cases) {
    RunResult r = Run(c.cmd, dir / "seven.txt");
    EXPECT_EQ(r.status, c.status) << c.cmd << r.err;
    // The whole list is compared in order, so an additional message fails the case just as a
    // missing one does.
    EXPECT_EQ(r.Messages(), c.messages) << c.cmd;
    EXPECT_EQ(r.out, c.out) << c.cmd;
  }
}

// The two tools differ on purpose in one row: kiv_tail accepts --allow-missing-separator-at-eof
// without -x, where kiv_head refuses it.
TEST_F(KivHeadTailTest, OptionChecks) {
  const std::string missing =
      "--allow-missing-separator-at-eof option can be used with --text-input option only.";
  const std::string both =
      "--skip-parse option can't be used with --allow-missing-separator-at-eof option.";
  const std::string text = "--skip-parse option can be used with --text-input option only.";
  struct Case {
    std::string cmd;
    std::string failure;  // empty: success
  } cases[] = {
      {"$BIN/kiv_head --allow-missing-separator-at-eof i.qrd", missing},
      {"$BIN/kiv_head -x --allow-missing-separator-at-eof --skip-parse i.qrd", both},
      {"$BIN/kiv_head --skip-parse i.qrd", text},
      {"env -u KIV_DEFAULT_RECORD_SEPARATOR -u KIV_DEFAULT_FIELD_SEPARATOR $BIN/kiv_head "
       "--skip-parse -x -n -1 i.qrd",
       "Record separator (last field separator) not defined."},
      {"$BIN/kiv_head --text-input-dos-eol --text-input-mac-eol i.qrd",
       "--text-input-dos-eol can't be used with --text-input-mac-eol option."},
      {"$BIN/kiv_tail --allow-missing-separator-at-eof -n 1 i.qrd", ""},
      {"$BIN/kiv_tail --skip-parse i.qrd", text},
      {"$BIN/kiv_tail -x --skip-parse --allow-missing-separator-at-eof i.qrd", both},
  };
  for (const Case& c : cases) {
    RunResult r = Run(c.cmd);
    if (c.failure.empty()) {
      EXPECT_EQ(r.status, 0) << c.cmd << r.err;
    } else {
      EXPECT_EQ(r.status, 20) << c.cmd;
      // Exactly one failure may be logged, so a check that reports and then lets a second one
      // report is caught.
      EXPECT_EQ(r.Failures(), Strings{c.failure}) << c.cmd << r.err;
    }
  }
}

// The expected output shows how far writing got before the failure. Parsed "-n -1" writes nothing,
// since the bad third record stops reading before any flush. With skip-parse, "-n -2" selects
// records 1 to 3 and fails on the third after writing two, while "-n -3" selects only the first
// two and succeeds.
TEST_F(KivHeadTailTest, ReadFailures) {
  dir.Put("bad.txt", "1\n2\nx\n4\n5\n");
  // The last record has no newline, so reading record 3 fails even when it would not have been
  // written.
  dir.Put("cut.txt", "1\n2\n3");
  const std::string badX = "Field reading failed: 'a' (record no. 3), \"x\" is not 'int'.";
  struct Case {
    std::string cmd;
    std::string in;
    std::string out;
    std::string failure;
  } cases[] = {
      // The bad value is read in every parsed way.
      {"$BIN/kiv_head -n 4 -x -y -v i.qrd", "bad.txt", "1\n2\n", badX},
      {"$BIN/kiv_head -n -1 -x -y -v i.qrd", "bad.txt", "", badX},
      {"$BIN/kiv_tail -n 1 -x -y -v i.qrd", "bad.txt", "", badX},
      {"$BIN/kiv_tail -n +4 -x -y -v i.qrd", "bad.txt", "", badX},
      // With skip-parse only the records written are parsed.
      {"$BIN/kiv_head -n -2 -x -y -v --skip-parse i.qrd", "bad.txt", "1\n2\n", badX},
      {"$BIN/kiv_head -n -3 -x -y -v --skip-parse i.qrd", "bad.txt", "1\n2\n", ""},
      {"$BIN/kiv_head -n -4 -x -y -v --skip-parse i.qrd", "bad.txt", "1\n", ""},
      {"$BIN/kiv_tail -n 2 -x -y -v --skip-parse i.qrd", "bad.txt", "4\n5\n", ""},
      {"$BIN/kiv_tail -n +4 -x -y -v --skip-parse i.qrd", "bad.txt", "4\n5\n", ""},
      {"$BIN/kiv_tail -n 3 -x -y -v --skip-parse i.qrd", "bad.txt", "", badX},
      // A last record without its separator (nothing was written before it).
      {"$BIN/kiv_head -n -1 -x -y --skip-parse i.qrd", "cut.txt", "",
       "Record reading (skip parse) failed (record no. 3)."},
      {"$BIN/kiv_tail -n 1 -x -y --skip-parse i.qrd", "cut.txt", "",
       "Record reading (skip parse) failed (record no. 3)."},
      {"$BIN/kiv_tail -n +9 -x -y --skip-parse i.qrd", "cut.txt", "",
       "Record reading failed (record no. 3)."},
  };
  for (const Case& c : cases) {
    RunResult r = Run(c.cmd, dir / c.in);
    EXPECT_EQ(r.out, c.out) << c.cmd;
    if (c.failure.empty()) {
      EXPECT_EQ(r.status, 0) << c.cmd << r.err;
    } else {
      EXPECT_EQ(r.status, 20) << c.cmd;
      EXPECT_EQ(r.Failures(), Strings{c.failure}) << c.cmd;
      // The profiler line has to appear on failure too, also in the rows without -v.
      EXPECT_TRUE(r.HasLine("DEBUG|profiler|")) << c.cmd;
    }
  }
}

// With skip-parse, the dump of a record that fails to parse holds the raw
// records kept before it and the failing one.
TEST_F(KivHeadTailTest, SkipParseDebugDump) {
  dir.Put("bad.txt", "1\n2\n3\nx\n5\n6\n");
  for (const char* cmd : {"$BIN/kiv_head -n -1 -x -y -v --skip-parse --debug-file dump i.qrd",
                          "$BIN/kiv_tail -n 4 -x -y -v --skip-parse --debug-file dump i.qrd"}) {
    // A number of 3 means the failing record and the two before it. For "kiv_tail -n 4" the
    // selection starts at record 3, so the "2" in the dump shows that a record outside the
    // selection is kept as well.
    RunResult r = Run(cmd, dir / "bad.txt", "KIV_DEBUG_FAIL_RECORDS_NUMBER=3");
    EXPECT_EQ(r.status, 20) << cmd;
    EXPECT_EQ(ReadFile(dir / "dump"), "2\n3\nx\n") << cmd;
  }
}

// /dev/full refuses every write with "no space left". Seven records are so few that the error may
// surface only when buffered output is flushed, and it must still be noticed before success is
// logged.
TEST_F(KivHeadTailTest, OutputFailures) {
  for (const char* cmd :
       {"$BIN/kiv_head -x -y i.qrd", "$BIN/kiv_head -n -1 -x i.qrd",
        "$BIN/kiv_head -n -1 -x --skip-parse i.qrd", "$BIN/kiv_tail -x i.qrd",
        "$BIN/kiv_tail -n +1 -x -y i.qrd", "$BIN/kiv_tail -x -y --skip-parse i.qrd"}) {
    RunResult r = Run(std::string(cmd) + " > /dev/full", dir / "seven.txt");
    EXPECT_EQ(r.status, 20) << cmd;
    EXPECT_FALSE(r.HasLine("SUCC")) << cmd;
  }
}

}  // namespace
}  // namespace kiv::testing
