// kiv_sort_in_group runs as a process: the key columns against coreutils sort
// on input grouped in key order, groups that repeat, the order check after
// the groups before it, records keeping their own group-key values, the
// messages and the failure ends.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

constexpr const char* kDefinition = "g string sep=\"|\"\nk long sep=\"|\"\np string sep=\"\\n\"\n";

// The first two fields of every line.
std::string KeyColumns(const std::string& text) {
  std::istringstream lines(text);
  std::string out;
  for (std::string line; std::getline(lines, line);)
    out += line.substr(0, line.find('|', line.find('|') + 1)) + "\n";
  return out;
}

class KivSortInGroupTest : public ::testing::Test {
 protected:
  void SetUp() override { dir.Put("d.qrd", kDefinition); }
  RunResult Run(const std::string& shell, const std::string& in = "") {
    return dir.Run("unset KIV_DEBUG_MODE; " + shell, in.empty() ? "" : dir / in, false, "LC_ALL=C");
  }
  ScratchDir dir;
};

TEST_F(KivSortInGroupTest, KeyColumnsAgreeWithSort) {
  // Groups in ascending g, of 1 to 60 records with repeating k; some large.
  std::mt19937 engine(9);
  std::string text;
  for (int group = 0; group < 300; ++group) {
    const std::string g = std::string("g").append(std::to_string(1000 + group));
    const unsigned size = group % 50 == 0 ? 3000 : 1 + engine() % 60;
    for (unsigned i = 0; i < size; ++i)
      text += g + "|" + std::to_string(static_cast<long>(engine() % 41) - 20) + "|p" +
              std::to_string(engine() % 1000) + "\n";
  }
  dir.Put("in.txt", text);
  const std::string expected = KeyColumns(Run("sort -t'|' -k1,1 -k2,2n in.txt").out);
  RunResult r = Run("$BIN/kiv_sort_in_group -x -y -g g -k k d.qrd", "in.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(KeyColumns(r.out), expected);
  // Every record is written once: the same multiset of lines.
  dir.Put("out.txt", r.out);
  EXPECT_EQ(Run("sort out.txt").out, Run("sort in.txt").out);
  // Binary in and out; two sort keys, one descending: every field is a key,
  // so the whole output is determined.
  Run("$BIN/kiv_cat -x d.qrd < in.txt > in.bin");
  RunResult binary =
      Run("$BIN/kiv_sort_in_group -g g -k 'k desc,p' d.qrd | $BIN/kiv_cat -y d.qrd", "in.bin");
  EXPECT_EQ(binary.status, 0) << binary.err;
  EXPECT_EQ(binary.out, Run("sort -t'|' -k1,1 -k2,2nr -k3,3 in.txt").out);
}

TEST_F(KivSortInGroupTest, GroupsAndMessages) {
  dir.Put("121.txt", "1|3|a\n1|1|b\n2|9|c\n2|2|d\n1|5|e\n1|4|f\n");
  dir.Put("case.txt", "x|2|a\nX|1|b\ny|1|c\n");
  dir.Put("bad.txt", "1|3|a\n1|1|b\n2|x|c\n");
  const std::string sorted = "1|1|b\n1|3|a\n2|2|d\n2|9|c\n";
  struct Case {
    std::string args;
    std::string in;
    int status;
    std::string out;
    Strings failures;
  } cases[] = {
      {"-g g -k k", "121.txt", 0, sorted + "1|4|f\n1|5|e\n", {}},
      {"-c -g g -k k",
       "121.txt",
       20,
       sorted,
       {"Input records aren't sorted according to key: 'g' (record no. 5)."}},
      {"-c -g 'g desc' -k k",
       "121.txt",
       20,
       "1|1|b\n1|3|a\n",
       {"Input records aren't sorted according to key: 'g' (record no. 3)."}},
      {"-g g", "121.txt", 0, ReadFile(dir / "121.txt"), {}},
      // Each record keeps its own group-key value.
      {"-i -g g -k k", "case.txt", 0, "X|1|b\nx|2|a\ny|1|c\n", {}},
      {"-g g -k k", "case.txt", 0, "x|2|a\nX|1|b\ny|1|c\n", {}},
      {"-g g -k k",
       "bad.txt",
       20,
       "",
       {"Field reading failed: 'k' (record no. 3), \"x\" is not 'long'."}},
      {"-k k", "121.txt", 20, "", {"(group) No keys defined."}},
      {"-g 'g,g' -k k", "121.txt", 20, "", {"(group) Duplicate key defined: 'g'."}},
      {"-g q -k k", "121.txt", 20, "", {"(group) Unknown key: 'q'."}},
      {"-g g -k 'k,k'", "121.txt", 20, "", {"Duplicate key defined: 'k'."}},
      {"-g g -k q", "121.txt", 20, "", {"Unknown key: 'q'."}},
      {"-g 'g,k' -k 'p,k'", "121.txt", 20, "", {"Duplicate group and sort key defined: 'k'."}},
      {"-g g -k k", "", 0, "", {}},
  };
  for (const Case& c : cases) {
    RunResult r = Run("$BIN/kiv_sort_in_group -x -y d.qrd " + c.args, c.in);
    EXPECT_EQ(r.status, c.status) << c.args << r.err;
    EXPECT_EQ(r.out, c.out) << c.args << " " << c.in;
    EXPECT_EQ(r.Failures(), c.failures) << c.args << " " << c.in;
  }
  RunResult r = Run("$BIN/kiv_sort_in_group -x -y -i -c d.qrd -g g", "121.txt");
  const Strings messages = r.Messages();
  ASSERT_GE(messages.size(), 7u);
  EXPECT_EQ((Strings{messages.begin(), messages.begin() + 7}),
            (Strings{"INFO|text-input||", "INFO|text-output||", "INFO|ignore-case||",
                     "INFO|check-sort||", "INFO|fields|3|", "INFO|group-key|g|", "INFO|key||"}));
  EXPECT_TRUE(r.HasLine("WARNING|||No keys defined."));
  r = Run("$BIN/kiv_sort_in_group -x -y d.qrd -g g -k k > /dev/full", "121.txt");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.Failures(), Strings{"Output writing failed: 'standard output'."});
}

}  // namespace
}  // namespace kiv::testing
