// Records held as stream bytes against records held field by field: kiv_merge
// and kiv_uniq on keys of every field type (ascending, descending, ignoring
// case, two keys) give the same output, duplicates, FAIL lines and status as
// in debug mode, which reads and compares every record field by field; and
// the tournament tree picks the entries a linear scan picks.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "components/skeleton/program_test_util.h"
#include "components/sort/lib/merge_tree.h"
#include "testing/every_type_definition.h"

namespace kiv::testing {
namespace {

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

TEST(KeyedRecord, BinaryOutputFailsAtTheSameRecord) {
  ScratchDir dir;
  dir.Put("d.qrd", "a long\nb string null\nc decimal(18,2)\n");
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(
        dir.Run("$BIN/kiv_generate d.qrd -n 40000 2> /dev/null | $BIN/kiv_sort d.qrd -k b > m" +
                std::to_string(i) + " 2> /dev/null")
            .status,
        0);
  const std::string commands[] = {
      "ulimit -f 1500; $BIN/kiv_merge d.qrd -k b m0 m1 > out 3> dups",
      "ulimit -f 1500; cat m0 m1 | $BIN/kiv_uniq d.qrd -k a > out 3> dups",
      "$BIN/kiv_merge d.qrd -k b m0 m1 > /dev/full",
      "$BIN/kiv_uniq d.qrd -k b < m0 > out 3> /dev/full",
      "python3 closed.py '$BIN/kiv_merge d.qrd -k b m0 m1' > status",
      "python3 closed.py '$BIN/kiv_uniq d.qrd -y -k a < m0' > status",
  };
  // Runs a command with standard output on a pipe whose reading end is
  // closed; prints its status.
  dir.Put("closed.py",
          "import os, subprocess, sys\nr, w = os.pipe()\nos.close(r)\n"
          "print(subprocess.call(sys.argv[1], shell=True, stdout=w))\n");
  for (const std::string& command : commands) {
    RunResult runs[2];
    std::string written[2][3];
    for (int fast = 0; fast < 2; ++fast) {
      runs[fast] = dir.Run(std::string(fast ? "unset KIV_DEBUG_MODE; " : "KIV_DEBUG_MODE=1 ") +
                           "rm -f out dups status; " + command);
      written[fast][0] = ReadFile(dir / "out");
      written[fast][1] = ReadFile(dir / "dups");
      written[fast][2] = ReadFile(dir / "status");
    }
    EXPECT_NE(Failures(runs[0]).find("Output writing failed: '"), std::string::npos) << command;
    EXPECT_EQ(runs[1].status, runs[0].status) << command;
    EXPECT_EQ(Failures(runs[1]), Failures(runs[0])) << command;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(written[1][i] == written[0][i]) << command;
  }
}

TEST(MergeTree, PicksWhatALinearScanPicks) {
  std::mt19937 engine(11);
  for (size_t k = 1; k <= 9; ++k) {
    // Entry i: a sorted list of small values (ties across entries).
    std::vector<std::vector<int>> lists(k);
    for (auto& list : lists) {
      int v = 0;
      for (unsigned n = engine() % 30; n > 0; --n)
        list.push_back(v += static_cast<int>(engine() % 3));
    }
    std::vector<size_t> at(k, 0);
    auto less = [&](size_t i, size_t j) {
      const bool iEnd = at[i] == lists[i].size(), jEnd = at[j] == lists[j].size();
      if (iEnd || jEnd) return !iEnd || (jEnd && i < j);
      return lists[i][at[i]] < lists[j][at[j]] || (lists[i][at[i]] == lists[j][at[j]] && i < j);
    };
    MergeTree<decltype(less)> tree(k, less);
    for (;;) {
      size_t least = k;
      for (size_t i = 0; i < k; ++i)
        if (at[i] < lists[i].size() && (least == k || lists[i][at[i]] < lists[least][at[least]]))
          least = i;
      if (least == k) break;
      ASSERT_EQ(tree.Least(), least) << k;
      ++at[least];
      tree.Replay();
    }
  }
}

}  // namespace
}  // namespace kiv::testing
