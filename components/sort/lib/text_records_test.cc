// The text paths of kiv_merge and kiv_uniq against the field-by-field ones
// (debug mode). Output in one piece: the same output and duplicates on
// records of every type (with a ustring every record goes field by field),
// and on a file size limit or a full device the same status, FAIL line and
// bytes written before it. Input converted in runs: the same output, FAIL
// lines and status on whole, corrupted and cut text records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/every_type_definition.h"
#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

// The FAIL lines of a log without the program name and seconds.
std::string Failures(const RunResult& r) {
  std::string lines;
  for (const std::string& line : r.Failures()) lines += line + "\n";
  return lines;
}

TEST(TextRecordWriter, MergeAndUniqEqualTheFieldByFieldWriter) {
  ScratchDir dir;
  std::string everyFast = kEveryTypeDefinition;
  everyFast.erase(everyFast.find("u ustring null\n"), std::string("u ustring null\n").size());
  const std::string quoted =
      "a long sep=\"|\" quote=\"'\"\nb string sep=\"|\" null=\"N\" quote=\"'\"\n"
      "c decimal(18,2) sep=\"\\n\"\n";
  struct Definition {
    std::string text;
    const char* key;
  } definitions[] = {{everyFast, "uc"}, {kEveryTypeDefinition, "uc"}, {quoted, "b"}};
  for (const Definition& d : definitions) {
    dir.Put("g.qrd", d.text);
    // Four sorted inputs with runs of equal keys.
    std::string inputs;
    for (int i = 0; i < 4; ++i) {
      const std::string name = "in" + std::to_string(i);
      ASSERT_EQ(dir.Run("$BIN/kiv_generate g.qrd -n 3000 2> /dev/null | $BIN/kiv_sort g.qrd -k " +
                        std::string(d.key) + " > " + name + " 2> /dev/null")
                    .status,
                0);
      inputs += " " + name;
    }
    const std::string commands[] = {
        "$BIN/kiv_merge g.qrd -y -k " + std::string(d.key) + inputs,
        "cat" + inputs + " | $BIN/kiv_sort g.qrd -k " + d.key +
            " 2> /dev/null | $BIN/kiv_uniq g.qrd -y -k " + d.key,
        "cat" + inputs + " | $BIN/kiv_sort g.qrd -k " + d.key +
            " 2> /dev/null | $BIN/kiv_uniq g.qrd -y --keep-first -k " + d.key,
    };
    for (const std::string& command : commands) {
      const RunResult general = dir.Run("KIV_DEBUG_MODE=1 " + command, "", true);
      const RunResult fast = dir.Run("unset KIV_DEBUG_MODE; " + command, "", true);
      ASSERT_EQ(general.status, 0) << command << general.err;
      ASSERT_EQ(fast.status, 0) << command << fast.err;
      EXPECT_GT(general.out.size(), 100000u) << command;
      EXPECT_TRUE(fast.out == general.out) << command;
      EXPECT_TRUE(fast.fd3 == general.fd3) << command;
    }
  }

  // Outputs of about 1.2 MB over a limit of 768,000 bytes, standard output
  // or descriptor 3 on a full device.
  dir.Put("d.qrd",
          "a long sep=\"|\"\nb string sep=\"|\" null=\"N\"\nc decimal(18,2) sep=\"\\n\"\n");
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(
        dir.Run("$BIN/kiv_generate d.qrd -n 20000 2> /dev/null | $BIN/kiv_sort d.qrd -k b > m" +
                std::to_string(i) + " 2> /dev/null")
            .status,
        0);
  const std::string commands[] = {
      "ulimit -f 1500; $BIN/kiv_merge d.qrd -y -k b m0 m1 > out 3> dups",
      "ulimit -f 1500; cat m0 m1 | $BIN/kiv_uniq d.qrd -y -k a > out 3> dups",
      "$BIN/kiv_merge d.qrd -y -k b m0 m1 > /dev/full 3> dups",
      "$BIN/kiv_uniq d.qrd -y -k b < m0 > out 3> /dev/full",
  };
  for (const std::string& command : commands) {
    RunResult runs[2];
    std::string written[2][2];
    for (int fast = 0; fast < 2; ++fast) {
      runs[fast] = dir.Run(std::string(fast ? "unset KIV_DEBUG_MODE; " : "KIV_DEBUG_MODE=1 ") +
                           "rm -f out dups; " + command);
      written[fast][0] = ReadFile(dir / "out");
      written[fast][1] = ReadFile(dir / "dups");
    }
    EXPECT_EQ(runs[0].status, 20) << command;
    EXPECT_EQ(runs[1].status, 20) << command;
    EXPECT_NE(Failures(runs[0]).find("Output writing failed: '"), std::string::npos) << command;
    EXPECT_EQ(Failures(runs[1]), Failures(runs[0])) << command;
    EXPECT_TRUE(written[1][0] == written[0][0]) << command;
    EXPECT_TRUE(written[1][1] == written[0][1]) << command;
  }
}

TEST(TextRecordReader, MergeAndUniqEqualTheFieldByFieldParse) {
  ScratchDir dir;
  dir.Put("g.qrd",
          "i int sep=\"|\" null=\"NULL\"\nd double sep=\"|\"\n"
          "m decimal(18,2) sep=\"|\" null=\"NULL\"\ndt date sep=\"|\"\nts timestamp sep=\"|\"\n"
          "fs string(3) sep=\"|\" null=\"NULL\"\nvs string sep=\"\\n\" null=\"N\"\n");
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(
        dir.Run("$BIN/kiv_generate g.qrd -n 6000 2> /dev/null | $BIN/kiv_sort g.qrd -k fs -y > in" +
                std::to_string(i) + " 2> /dev/null")
            .status,
        0);
  // Input 1 with bad tokens, cut, or whole.
  const std::string text = ReadFile(dir / "in1");
  std::vector<std::string> variants{text, text.substr(0, text.size() / 2 + 5)};
  for (const char* token : {"x", "|", "\n", "-"}) {
    std::string bad = text;
    bad.replace(text.size() / 3 + bad.size() / 7, 1, token);
    variants.push_back(bad);
  }
  // A record whose first field is never an int.
  variants.push_back(text);
  variants.back().insert(text.find('\n', text.size() / 2) + 1, "x");
  const std::string commands[] = {
      "$BIN/kiv_merge g.qrd -x -y -k fs in0 in1 in2",
      "$BIN/kiv_merge g.qrd -x -c -k fs in0 in1 in2",
      "$BIN/kiv_uniq g.qrd -x -y -k fs < in1",
      "$BIN/kiv_uniq g.qrd -x -c --keep-first -k fs < in1",
  };
  int failed = 0;
  for (const std::string& variant : variants) {
    dir.Put("in1", variant);
    for (const std::string& command : commands) {
      const RunResult general = dir.Run("KIV_DEBUG_MODE=1 " + command, "", true);
      const RunResult fast = dir.Run("unset KIV_DEBUG_MODE; " + command, "", true);
      EXPECT_EQ(fast.status, general.status) << command;
      EXPECT_EQ(Failures(fast), Failures(general)) << command;
      EXPECT_TRUE(fast.out == general.out) << command;
      EXPECT_TRUE(fast.fd3 == general.fd3) << command;
      failed += general.status != 0;
    }
  }
  EXPECT_GE(failed, 4);
}

}  // namespace
}  // namespace kiv::testing
