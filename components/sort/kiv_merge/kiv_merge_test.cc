// kiv_merge runs as a process: merges of 2 to 8 sorted inputs against
// coreutils sort -m, descending keys, empty inputs, the order check, the
// failure ends, and the scale-out recipe (partition, parallel sorts, merge)
// against one kiv_sort.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

// Three fields to a line, the last closed by the newline, so "a|1|2" reads as k = a, n = 1, id =
// 2.
constexpr const char* kDefinition = "k string sep=\"|\"\nn long sep=\"|\"\nid long sep=\"\\n\"\n";

// Text records "k|n|id": k from a small mixed-case alphabet, n with
// negatives and repeats, id unique over all calls with the same `base`.
std::string Records(int count, unsigned seed, long base) {
  std::mt19937 engine(seed);
  const char* names[] = {"a", "A", "ab", "b", "B", "ba", "c", "zz", "Z", ""};
  std::string text;
  // The cast to long comes before the subtraction because the engine yields unsigned numbers; n
  // then runs from -10 to 10.
  for (int i = 0; i < count; ++i)
    text += std::string(names[engine() % 10]) + "|" +
            std::to_string(static_cast<long>(engine() % 21) - 10) + "|" + std::to_string(base + i) +
            "\n";
  return text;
}

class KivMergeTest : public ::testing::Test {
 protected:
  void SetUp() override { dir.Put("d.qrd", kDefinition); }
  // LC_ALL=C makes coreutils sort compare by bytes, and a KIV_DEBUG_MODE left in the caller's
  // environment is removed. The env argument follows the defaults so that a test can give its own
  // KIV_PARTITIONS.
  RunResult Run(const std::string& cmd, const std::string& env = "") {
    return dir.Run("unset KIV_DEBUG_MODE; " + cmd, "", false, "LC_ALL=C KIV_PARTITIONS=1 " + env);
  }
  // Writes `count` inputs in.0 ... sorted as `sortArgs`; their names.
  std::string MakeInputs(int count, const std::string& sortArgs, unsigned seed) {
    // Each name is added with a space before it, so callers append the result straight after the
    // options.
    std::string names;
    for (int i = 0; i < count; ++i) {
      // Input i has 40 + 37 * i records with ids from 1000 * i. The largest, in.6, has 262, so ids
      // do not overlap between inputs.
      const std::string name = "in." + std::to_string(i);
      // Every third input is empty.
      dir.Put(name + ".raw", i % 3 == 1 ? "" : Records(40 + 37 * i, seed + i, 1000 * i));
      Run("sort -t'|' " + sortArgs + " " + name + ".raw > " + name);
      names += " " + name;
    }
    return names;
  }
  ScratchDir dir;
};

TEST_F(KivMergeTest, AgreesWithSortMerge) {
  // Both members of a case must describe the same order. The unique id ends every key list, so no
  // two records tie and the expected bytes are fully determined.
  struct Case {
    const char* keys;
    const char* sortArgs;
  } cases[] = {
      {"k,n,id", "-k1,1 -k2,2n -k3,3n"},
      {"k desc,n desc,id desc", "-k1,1r -k2,2nr -k3,3nr"},
      {"n,k desc,id", "-k2,2n -k1,1r -k3,3n"},
  };
  for (const Case& c : cases) {
    // Runs with 2, 5 and 8 inputs; with 2, in.1 is empty and only in.0 has records.
    for (int inputs = 2; inputs <= 8; inputs += 3) {
      const std::string names = MakeInputs(inputs, c.sortArgs, inputs * 7);
      const std::string expected = Run(std::string("sort -m -t'|' ") + c.sortArgs + names).out;
      RunResult text = Run(std::string("$BIN/kiv_merge -x -y d.qrd -k '") + c.keys + "'" + names);
      EXPECT_EQ(text.status, 0) << c.keys << text.err;
      EXPECT_EQ(text.out, expected) << c.keys << " " << inputs;
      EXPECT_TRUE(text.HasLine("INFO|input files|" + std::to_string(inputs) + "|"));
      // The binary record stream merges the same way.
      std::string binaries;
      // kiv_cat -x turns each text input into binary records, which kiv_merge then takes without
      // -x or -y; the last kiv_cat -y brings the result back to text for the comparison.
      for (int i = 0; i < inputs; ++i) {
        const std::string n = std::to_string(i);
        Run("$BIN/kiv_cat -x d.qrd < in." + n + " > bin." + n);
        binaries += " bin." + n;
      }
      RunResult binary = Run(std::string("$BIN/kiv_merge d.qrd -c -k '") + c.keys + "'" + binaries +
                             " | $BIN/kiv_cat -y d.qrd");
      EXPECT_EQ(binary.out, expected) << c.keys << binary.err;
    }
  }
}

// The id is left out of the keys and tells which input a record came from: 1 for the first, 2 for
// the third.
TEST_F(KivMergeTest, EqualRecordsLeaveInInputOrder) {
  dir.Put("one", "a|1|1\nb|3|1\n");
  dir.Put("two", "");
  dir.Put("three", "a|1|2\nb|3|2\nc|1|2\n");
  RunResult r = Run("$BIN/kiv_merge -x -y d.qrd -k k,n one two three");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "a|1|1\na|1|2\nb|3|1\nb|3|2\nc|1|2\n");
  EXPECT_TRUE(r.HasLine("SUCC|5|"));
  // With all inputs at their end from the start, the merge succeeds and writes nothing.
  r = Run("$BIN/kiv_merge -x -y d.qrd -k k two two");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(KivMergeTest, CheckSortAndFailures) {
  // Input two falls from b to a, so it breaks an ascending order but suits a descending one; bad
  // has a letter where n needs a number.
  dir.Put("one", "a|1|1\nc|1|2\nd|1|3\n");
  dir.Put("two", "b|1|4\na|1|5\n");
  dir.Put("bad", "a|x|1\n");
  // In the first case a and b are written before input two's next record, a, is found out of
  // order, so both must still reach the output. The bad input fails on its first record, before
  // any output.
  struct Case {
    std::string args;
    int status;
    std::string out;
    Strings failures;
  } cases[] = {
      {"-k k -c one two",
       20,
       "a|1|1\nb|1|4\n",
       {"Input records (input no. 2) aren't sorted according to key: 'k' (record no. 2)."}},
      {"-k k one two", 0, "a|1|1\nb|1|4\na|1|5\nc|1|2\nd|1|3\n", {}},
      {"-k 'k desc' -c two two", 0, "b|1|4\nb|1|4\na|1|5\na|1|5\n", {}},
      {"-k n one two bad",
       20,
       "",
       {"Field (input no. 3) reading failed: 'n' (record no. 1), \"x\" is not 'long'."}},
      {"-k k one", 20, "", {"Only one input file specified."}},
      {"-k k", 20, "", {"Unspecified input files."}},
      {"one two", 20, "", {"No keys defined."}},
      {"-k 'k,k' one two", 20, "", {"Duplicate key defined: 'k'."}},
      {"-k x one two", 20, "", {"Unknown key: 'x'."}},
      {"-k k one missing", 20, "", {"Can't open input file: 'missing' (No such file or directory)."}},
      {"-k k --allow-missing-separator-at-eof one two",
       20,
       "",
       {"--allow-missing-separator-at-eof option can be used with --text-input option only."}},
  };
  for (const Case& c : cases) {
    // The case naming the allow option has to run without -x, as the message it expects arises
    // only when the input is not text.
    const bool text = c.args.find("allow") == std::string::npos;
    RunResult r = Run(std::string("$BIN/kiv_merge ") + (text ? "-x -y " : "") + "d.qrd " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_EQ(r.Failures(), c.failures) << c.args;
  }
  // Only the opening messages are compared. Input one ascends under a descending key with -c, so
  // this run is not expected to succeed.
  RunResult r = Run("$BIN/kiv_merge -x -y -i -c d.qrd -k 'k desc' one two");
  const Strings messages = r.Messages();
  // Stops the test here when there are fewer messages, since the iterator range below needs six.
  ASSERT_GE(messages.size(), 6u);
  EXPECT_EQ((Strings{messages.begin(), messages.begin() + 6}),
            (Strings{"INFO|text-input||", "INFO|text-output||", "INFO|ignore-case||",
                     "INFO|check-sort||", "INFO|fields|3|", "INFO|key|k desc|"}));
  // Writes to /dev/full fail for lack of space, and exactly one failure line must result.
  r = Run("$BIN/kiv_merge -x -y d.qrd -k k one one > /dev/full");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.Failures(), Strings{"Output writing failed: 'standard output'."});
}

// Partition by key, sort the partitions in parallel, merge: the same bytes
// as one sort of the whole input, for any partition count.
TEST_F(KivMergeTest, ScaleOutEqualsOneSort) {
  // Sorting by k and the unique id leaves one possible order, so the result cannot depend on how
  // the records were split.
  dir.Put("all.txt", Records(3000, 5, 0));
  Run("$BIN/kiv_cat -x d.qrd < all.txt > all.bin");
  const RunResult one = Run("$BIN/kiv_sort d.qrd -k 'k,id' < all.bin");
  ASSERT_EQ(one.status, 0) << one.err;
  for (int n : {2, 3, 5}) {
    std::string redirects, sorts, parts;
    for (int i = 0; i < n; ++i) {
      const std::string p = std::to_string(i);
      // The space keeps a descriptor number apart from the file name before it. Three partitions
      // give "> p0 3> p1 4> p2", matching kiv_partition's rule of descriptor i + 2.
      redirects += ' ';
      redirects += i == 0 ? "> p0" : std::to_string(i + 2) + "> p" + p;
      // Each sort runs in the background; the wait in the same subshell holds the merge back until
      // all sorted files are complete.
      sorts += "$BIN/kiv_sort d.qrd -k 'k,id' < p" + p + " > s" + p + " & ";
      parts += " s" + p;
    }
    const RunResult merged = Run("$BIN/kiv_partition d.qrd -k k < all.bin" + redirects + " && (" +
                                     sorts + "wait) && $BIN/kiv_merge d.qrd -k 'k,id'" + parts,
                                 "KIV_PARTITIONS=" + std::to_string(n));
    EXPECT_EQ(merged.status, 0) << merged.err;
    // Compared inside EXPECT_TRUE, so a mismatch prints the partition count and not two binary
    // streams.
    EXPECT_TRUE(merged.out == one.out) << n;
  }
}

}  // namespace
}  // namespace kiv::testing
