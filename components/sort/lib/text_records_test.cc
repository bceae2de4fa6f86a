// The fast paths of kiv_merge and kiv_uniq against the field-by-field ones
// (debug mode). Keys found in the records' stream bytes: on keys of every
// field type (ascending, descending, ignoring case, two keys), binary and
// text, the same output, duplicates, FAIL lines and status. Output in one
// piece: the same output and duplicates on records of every type (with a
// ustring every record goes field by field), and on a file size limit, a
// full device or a closed pipe the same status, FAIL line and bytes written
// before it, text or binary. Input converted in runs: the same output, FAIL
// lines and status on whole, corrupted and cut text records.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "components/skeleton/program_test_util.h"
#include "testing/every_type_definition.h"

namespace kiv::testing {
namespace {

// The FAIL lines of a log without the program name and seconds.
std::string Failures(const RunResult& r) {
  std::string lines;
  for (const std::string& line : r.Failures()) lines += line + "\n";
  return lines;
}

// Runs the command in debug mode and not; both must agree.
void ExpectSameAsFieldByField(const ScratchDir& dir, const std::string& command) {
  const RunResult general = dir.Run("KIV_DEBUG_MODE=1 " + command, "", true);
  const RunResult fast = dir.Run("unset KIV_DEBUG_MODE; " + command, "", true);
  EXPECT_EQ(fast.status, general.status) << command << "\n" << general.err;
  EXPECT_EQ(Failures(fast), Failures(general)) << command;
  EXPECT_TRUE(fast.out == general.out) << command;
  EXPECT_TRUE(fast.fd3 == general.fd3) << command;
}

TEST(KeyedRecord, KeysOfEveryTypeOrderAsFieldByField) {
  ScratchDir dir;
  // Binary records of every type; text records of the types text takes whole.
  const std::string every = kEveryTypeDefinition;
  const std::string scalar = every.substr(0, every.find("u ustring")) + "last string\n";
  // Text gives a NULL a token of its own.
  std::string text;
  for (size_t at = 0, end; at < scalar.size(); at = end + 1) {
    end = scalar.find('\n', at);
    std::string line = scalar.substr(at, end - at);
    if (line.size() > 5 && line.compare(line.size() - 5, 5, " null") == 0) line += "=\"N\"";
    text += line + (end + 1 < scalar.size() ? " sep=\"|\"\n" : " sep=\"\\n\"\n");
  }
  dir.Put("b.qrd", every);
  dir.Put("t.qrd", text);
  const char* keys[] = {"c",          "uc",    "s",     "us", "i",    "ui",      "l",
                        "ul",         "i128",  "u128",  "f",  "d",    "d2",      "d30",
                        "dt",         "dtm",   "ts",    "tz", "tm",   "tn",      "iv",
                        "ivn",        "fs",    "vs",    "u",  "last", "vs desc", "uc desc,fs",
                        "fs,d2 desc", "dt,vs", "l desc"};
  for (const bool textMode : {false, true}) {
    const std::string def = textMode ? "t.qrd" : "b.qrd";
    const std::string io = textMode ? " -x -y" : "";
    // n generated records in the mode's form.
    auto generate = [&](int n) {
      return "$BIN/kiv_generate " + def + " -n " + std::to_string(n) + " 2> /dev/null" +
             (textMode ? " | $BIN/kiv_cat " + def + " -y 2> /dev/null" : "");
    };
    ASSERT_EQ(dir.Run(generate(800) + " > all").status, 0);
    for (const std::string key : keys) {
      if (textMode && key == "u") continue;
      const std::string k = " -k '" + key + "'";
      // Three sorted inputs; each record twice in the third, for runs.
      std::string inputs;
      for (int i = 0; i < 3; ++i) {
        const std::string name = "in" + std::to_string(i);
        ASSERT_EQ(dir.Run((i == 2 ? "cat all all" : generate(500)) + " | $BIN/kiv_sort " + def +
                          io + k + " > " + name + " 2> /dev/null")
                      .status,
                  0)
            << key;
        inputs += " " + name;
      }
      // Ignoring case where a key is a string.
      const bool strings = key.find("fs") != std::string::npos ||
                           key.find("vs") != std::string::npos || key == "last";
      for (const char* flags : {"", " -i"}) {
        if (*flags != 0 && !strings) continue;
        const std::string args = def + io + k + flags;
        ExpectSameAsFieldByField(dir, "$BIN/kiv_merge " + args + " -c" + inputs);
        ExpectSameAsFieldByField(dir, "$BIN/kiv_uniq " + args + " -c < in2");
        ExpectSameAsFieldByField(dir, "$BIN/kiv_uniq " + args + " --keep-first < in2");
      }
      // Unsorted: the order check names the same record.
      ExpectSameAsFieldByField(dir, "$BIN/kiv_merge " + def + io + k + " -c in2 all");
      ExpectSameAsFieldByField(dir, "$BIN/kiv_uniq " + def + io + k + " -c < all");
    }
  }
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
      "ulimit -f 1500; $BIN/kiv_merge d.qrd -k b m0 m1 > out 3> dups",
      "ulimit -f 1500; cat m0 m1 | $BIN/kiv_uniq d.qrd -k a > out 3> dups",
      "$BIN/kiv_merge d.qrd -k b m0 m1 > /dev/full",
      "$BIN/kiv_uniq d.qrd -k b < m0 > out 3> /dev/full",
      "python3 closed.py '$BIN/kiv_merge d.qrd -k b m0 m1'",
      "python3 closed.py '$BIN/kiv_uniq d.qrd -y -k a < m0'",
  };
  // Runs a command with standard output on a pipe whose reading end is
  // closed; exits with its status.
  dir.Put("closed.py",
          "import os, subprocess, sys\nr, w = os.pipe()\nos.close(r)\n"
          "sys.exit(subprocess.call(sys.argv[1], shell=True, stdout=w))\n");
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
  // Tokens that do not print as they were read: an int with a leading zero,
  // a fixed-size string longer than its size.
  std::string loose;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    if (std::isdigit(static_cast<unsigned char>(line[0]))) line.insert(0, "0");
    size_t fs = 0;
    for (int bar = 0; bar < 5; ++bar) fs = line.find('|', fs) + 1;
    if (line.compare(fs, 5, "NULL|") != 0) line.insert(fs + 3, "z");
    loose += line + "\n";
  }
  variants.push_back(loose);
  const std::string commands[] = {
      "$BIN/kiv_merge g.qrd -x -y -k fs in0 in1 in2",
      "$BIN/kiv_merge g.qrd -x -c -k fs in0 in1 in2",
      "$BIN/kiv_uniq g.qrd -x -y -k fs < in1",
      "$BIN/kiv_uniq g.qrd -x -c --keep-first -k fs < in1",
      "$BIN/kiv_merge g.qrd -x -y -v -k fs in0 in1 in2",
      "$BIN/kiv_uniq g.qrd -x -y -v -k i < in1",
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

  // Integers that print otherwise than they were read, and ones that do.
  dir.Put("n.qrd", "k long sep=\"|\"\nu uint sep=\"|\"\nv string sep=\"\\n\"\n");
  dir.Put("n0", "-0|0|a\n00|00|b\n05|5|c\n12|012|d\n");
  dir.Put("n1", "0|1|e\n-0|01|f\n5|05|g\n-3|7|h\n012|12|i\n");
  dir.Put("n2", "4|4|j\n+5|5|k\n");
  for (const char* command :
       {"$BIN/kiv_merge n.qrd -x -y -k k n0 n1", "$BIN/kiv_uniq n.qrd -x -y -k k,u < n1",
        "$BIN/kiv_merge n.qrd -x -y -v -k u n0 n0", "$BIN/kiv_uniq n.qrd -x -y -k u < n2"})
    ExpectSameAsFieldByField(dir, command);
}

}  // namespace
}  // namespace kiv::testing
