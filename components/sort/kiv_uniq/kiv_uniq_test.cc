// kiv_uniq runs as a process: standard output and descriptor 3 against a
// python reference for keep-first and keep-last, with and without
// ignore-case and with NULL keys; descriptor 3 appended to, closed or
// failing; the order check; the counts and the failure ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

// A text record is one line "k|v": the key ends at the bar and the number at the newline. The key
// text N stands for NULL, which the binary runs below must turn back into N.
constexpr const char* kDefinition = "k string sep=\"|\" null=\"N\"\nv long sep=\"\\n\"\n";

// Runs of equal keys (NULL is one key) of the text records "k|v": the kept
// record of each run to ref.out, the others to ref.dups.
constexpr const char* kReference = R"(
import sys
mode, ignore_case, path = sys.argv[1], sys.argv[2] == '1', sys.argv[3]
rows = open(path).read().splitlines(True)
def key(row):
    k = row.split('|')[0]
    return None if k == 'N' else (k.lower() if ignore_case else k)
out, dups = [], []
i = 0
while i < len(rows):
    j = i
    while j + 1 < len(rows) and key(rows[j + 1]) == key(rows[i]):
        j += 1
    run = rows[i:j + 1]
    if mode == 'first':
        out.append(run[0]); dups += run[1:]
    else:
        out.append(run[-1]); dups += run[:-1]
    i = j + 1
open('ref.out', 'w').write(''.join(out))
open('ref.dups', 'w').write(''.join(dups))
)";

// Both files are written into the scratch directory before each test, so the shell commands can
// name them without a path.
class KivUniqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Put("d.qrd", kDefinition);
    dir.Put("ref.py", kReference);
  }
  // `shell` with standard input from the file `in`; descriptor 3 to .fd3.
  RunResult Run(const std::string& shell, const std::string& in = "", bool fd3 = true) {
    // The debug variable is unset so that the caller's environment can't change the output. An
    // empty `in` is passed on as an empty string, since dir / "" would name the directory itself.
    return dir.Run("unset KIV_DEBUG_MODE; " + shell, in.empty() ? "" : dir / in, fd3, "LC_ALL=C");
  }
  ScratchDir dir;
};

// The same random runs go through the reference and through kiv_uniq for each of the four
// combinations of keep mode and ignore-case, first as text with descriptor 3 captured, then as
// binary records.
TEST_F(KivUniqTest, AgreesWithReference) {
  // The fixed seed gives the same input on every run.
  std::mt19937 engine(3);
  // The pairs that differ in case only, such as ab and aB, form one run only with ignore-case. The
  // empty key is a value and must not be merged with NULL.
  const char* keys[] = {"a", "A", "b", "B", "N", "ab", "aB", ""};
  std::string text;
  // Only the inner loop advances v, so a run begun at 2999 may go up to 3002. Neighbouring draws
  // can pick the same key, which makes runs longer than 4. Each v occurs once and so shows which
  // record of a run was kept.
  for (int v = 0; v < 3000;) {
    const char* k = keys[engine() % 8];
    for (unsigned n = 1 + engine() % 4; n > 0; --n)
      text += std::string(k) + "|" + std::to_string(v++) + "\n";
  }
  dir.Put("in.txt", text);
  Run("$BIN/kiv_cat -x d.qrd < in.txt > in.bin");
  for (const char* mode : {"first", "last"}) {
    for (const char* ignoreCase : {"0", "1"}) {
      const std::string what = std::string(mode) + " ignore-case " + ignoreCase;
      // The script overwrites ref.out and ref.dups on each pass, so both are read only after this
      // call. ASSERT stops the test here, as a failed script would leave the files of the pass
      // before.
      ASSERT_EQ(Run(std::string("python3 ref.py ") + mode + " " + ignoreCase + " in.txt").status,
                0);
      const std::string expected = ReadFile(dir / "ref.out");
      const std::string args = std::string(mode[0] == 'f' ? " --keep-first" : "") +
                               (ignoreCase[0] == '1' ? " -i" : "") + " -k k d.qrd";
      RunResult text = Run("$BIN/kiv_uniq -x -y" + args, "in.txt");
      EXPECT_EQ(text.status, 0) << what << text.err;
      EXPECT_EQ(text.out, expected) << what;
      EXPECT_EQ(text.fd3, ReadFile(dir / "ref.dups")) << what;
      // Each record ends in one newline and no key contains one, so the newlines count the
      // records. The SUCC line must give the kept records without the duplicates.
      const size_t kept = std::count(expected.begin(), expected.end(), '\n');
      EXPECT_TRUE(text.HasLine("SUCC|" + std::to_string(kept) + "|")) << what << text.err;
      // Binary in and out: the same records; descriptor 3 closed changes nothing.
      RunResult binary =
          Run("$BIN/kiv_uniq" + args + " 3>&- | $BIN/kiv_cat -y d.qrd", "in.bin", false);
      EXPECT_EQ(binary.status, 0) << what << binary.err;
      EXPECT_EQ(binary.out, expected) << what;
    }
  }
}

// Small inputs with the expected records written out, for the split between the two outputs and
// the ways the caller can open descriptor 3.
TEST_F(KivUniqTest, RunsAndDescriptorThree) {
  // Keys a, a, b, b, b, c: records 1 to 6.
  dir.Put("in.txt", "a|1\na|2\nb|3\nb|4\nb|5\nc|6\n");
  // Without keep-first a record is written once the next key differs or the input ends: b|3 and
  // b|4 go to descriptor 3 and b|5 is kept.
  RunResult last = Run("$BIN/kiv_uniq -x -y -k k d.qrd", "in.txt");
  EXPECT_EQ(last.out, "a|2\nb|5\nc|6\n");
  EXPECT_EQ(last.fd3, "a|1\nb|3\nb|4\n");
  RunResult first = Run("$BIN/kiv_uniq -x -y --keep-first -k k d.qrd", "in.txt");
  EXPECT_EQ(first.out, "a|1\nb|3\nc|6\n");
  EXPECT_EQ(first.fd3, "a|2\nb|4\nb|5\n");
  // 3>> appends after what the file held.
  dir.Put("dups", "old\n");
  // The false leaves descriptor 3 to the redirection in the command itself.
  RunResult append = Run("$BIN/kiv_uniq -x -y -k k d.qrd 3>> dups", "in.txt", false);
  EXPECT_EQ(append.status, 0) << append.err;
  EXPECT_EQ(ReadFile(dir / "dups"), "old\na|1\nb|3\nb|4\n");
  RunResult closed = Run("$BIN/kiv_uniq -x -y -k k d.qrd 3>&-", "in.txt", false);
  EXPECT_EQ(closed.status, 0) << closed.err;
  EXPECT_EQ(closed.out, last.out);
  EXPECT_TRUE(closed.Failures().empty());
  // A run of ten equal keys is one record kept.
  dir.Put("ten.txt", "x|1\nx|2\nx|3\nx|4\nx|5\nx|6\nx|7\nx|8\nx|9\nx|0\n");
  // The last record has the smallest number, so x|0 shows that the position in the run decides and
  // not the value.
  RunResult ten = Run("$BIN/kiv_uniq -x -y -k k d.qrd", "ten.txt");
  EXPECT_EQ(ten.out, "x|0\n");
  EXPECT_TRUE(ten.HasLine("SUCC|1|"));
  RunResult empty = Run("$BIN/kiv_uniq -x -y -k k d.qrd");
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out + empty.fd3, "");
  EXPECT_TRUE(empty.HasLine("SUCC|0|"));
}

// The table covers the order check, a field that can't be read and wrong key lists; the loop after
// it covers outputs that can't be written.
TEST_F(KivUniqTest, CheckSortAndFailures) {
  dir.Put("d2.qrd", "k string sep=\"|\"\nv long sep=\"\\n\"\n");
  dir.Put("ba.txt", "b|1\na|2\n");
  dir.Put("ab.txt", "a|1\nb|2\n");
  // The keys k are equal here and only v descends, so with the keys k,v the message must name v.
  dir.Put("second.txt", "a|2\na|1\n");
  // Record 1 is still held when reading record 2 fails, so without keep-first nothing has been
  // written.
  dir.Put("bad.txt", "a|1\na|x\n");
  // `out` is what was written before the failure. For ba.txt with -c it is empty when the last
  // record is kept, as b|1 is still held when a|2 arrives, but keep-first has written b|1 by then.
  struct Case {
    std::string args;
    std::string in;
    int status;
    std::string out;
    Strings failures;
  } cases[] = {
      {"-c -k k",
       "ba.txt",
       20,
       "",
       {"Input records aren't sorted according to key: 'k' (record no. 2)."}},
      {"-c -k k --keep-first",
       "ba.txt",
       20,
       "b|1\n",
       {"Input records aren't sorted according to key: 'k' (record no. 2)."}},
      {"-k k", "ba.txt", 0, "b|1\na|2\n", {}},
      {"-c -k 'k desc'", "ba.txt", 0, "b|1\na|2\n", {}},
      {"-c -k 'k desc'",
       "ab.txt",
       20,
       "",
       {"Input records aren't sorted according to key: 'k' (record no. 2)."}},
      {"-c -k 'k,v'",
       "second.txt",
       20,
       "",
       {"Input records aren't sorted according to key: 'v' (record no. 2)."}},
      {"-v -k k",
       "bad.txt",
       20,
       "",
       {"Field reading failed: 'v' (record no. 2), \"x\" is not 'long'."}},
      {"", "ab.txt", 20, "", {"No keys defined."}},
      {"-k 'k k'", "ab.txt", 20, "", {"Duplicate key defined: 'k'."}},
      {"-k z", "ab.txt", 20, "", {"Unknown key: 'z'."}},
  };
  for (const Case& c : cases) {
    RunResult r = Run("$BIN/kiv_uniq -x -y d2.qrd " + c.args, c.in);
    EXPECT_EQ(r.status, c.status) << c.args << r.err;
    EXPECT_EQ(r.out, c.out) << c.args << " " << c.in;
    EXPECT_EQ(r.Failures(), c.failures) << c.args << " " << c.in;
  }
  // Write failures on standard output and on descriptor 3.
  dir.Put("aa.txt", "a|1\na|2\n");
  // /dev/full can be opened but fails each write for lack of space.
  for (const char* redirect : {" > /dev/full", " 3> /dev/full"}) {
    RunResult r = Run(std::string("$BIN/kiv_uniq -x -y -k k d2.qrd") + redirect, "aa.txt", false);
    EXPECT_EQ(r.status, 20) << redirect;
    // ASSERT guards the access to element 0 below.
    ASSERT_EQ(r.Failures().size(), 1u) << redirect << r.err;
    // rfind with position 0 tests for a prefix; the rest names the output and differs between the
    // two redirections.
    EXPECT_EQ(r.Failures()[0].rfind("Output writing failed: '", 0), 0u) << r.err;
    EXPECT_FALSE(r.HasLine("SUCC|")) << redirect;
  }
}

}  // namespace
}  // namespace kiv::testing
