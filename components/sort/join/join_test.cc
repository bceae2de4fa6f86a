// libkivjoin runs as the test mapping program (tests/join_mapping, see
// join_mapping_testprog.cc): the four joins against coreutils join, the pair
// orders of key groups, NULL keys, empty and cross inputs, set-up failures,
// stops by the mapping, and routing to descriptors, paths and Hadoop pipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

// Each test runs on its own fixture object, so on its own scratch directory. SetUp fills it with a
// default input definition, output definition and two inputs, and a test that needs other data
// puts a file of the same name over them before it runs the program. Results are judged from
// outside: exit status, standard output, message lines and the files left behind.
class JoinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both sides share this definition. Its two fields match the two pointers of the test
    // program's Input structure; another number of fields is refused at set-up.
    dir.Put("in.qrd", "k string sep=\"|\"\nv string sep=\"\\n\"\n");
    // Only l and r have a NULL text, so a record with a missing side can be written, while a NULL
    // in k ends the run.
    dir.Put("out.qrd",
            "k string sep=\"|\"\nl string sep=\"|\" null=\"NULL\"\nr string sep=\"\\n\" "
            "null=\"NULL\"\n");
    // Together L and R hold each kind of key group: 1 only left, 3 only right, 2 twice on the left
    // and 4 twice on the right. Both must stay sorted by k.
    dir.Put("L", "1|a\n2|b\n2|c\n4|d\n");
    dir.Put("R", "2|x\n3|y\n4|z\n4|w\n");
  }
  // The mapping program with text records and key k on both sides.
  RunResult Join(const std::string& args, const std::string& env = "",
                 const std::string& redirect = "") {
    // The keys come first, so args can add options before the two file names and even end in a
    // pipe. Callers write shell syntax into env, such as quotes and $PWD, so values with special
    // characters need Quote.
    return dir.Run(
        "$MAP -x -y in.qrd in.qrd out.qrd --key-left k --key-right k " + args + " " + redirect, "",
        false, "MAP=" + std::string(KIV_BINARY_DIR) + "/tests/join_mapping LC_ALL=C " + env);
  }
  ScratchDir dir;
};

// Sorted input of `count` records "k|side+n" with keys from a small alphabet.
std::string Records(int count, unsigned seed, const char* side) {
  // The fixed seed repeats the same data in every run. The engine's sequence is set by the C++
  // standard, and the plain remainder below avoids library distributions, whose results may
  // differ.
  std::mt19937 engine(seed);
  // Key b is a prefix of bb. Sorted as whole lines, "bb|" would come before "b|", because 'b' is
  // less than '|'; sorted by key, b comes first, and that is the order both joins need.
  const char* keys[] = {"a", "b", "bb", "c", "d", "e", "f", "g"};
  std::vector<std::pair<std::string, std::string>> records;
  for (int i = 0; i < count; ++i)
    records.emplace_back(keys[engine() % 8], std::string(side).append(std::to_string(i)));
  // Compares keys only, byte by byte, which agrees with LC_ALL=C. Being stable, it leaves the
  // values of one key in the order they were made, so l9 stays before l10.
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text;
  for (const auto& [k, v] : records) text += k + "|" + v + "\n";
  return text;
}

// Both outputs are sorted before they are compared, so this test checks which pairs come out and
// how often, not their order. PairOrdersAndGroups covers the order.
TEST_F(JoinTest, AgreesWithCoreutilsJoin) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    dir.Put("A", Records(40, seed, "l"));
    // The shifted seed gives the right side a key sequence of its own. In the third round B is
    // empty, so left and outer must return all 40 left records unmatched, and inner and right
    // nothing.
    dir.Put("B", seed == 3 ? "" : Records(35, seed + 10, "r"));
    struct Case {
      const char* type;
      const char* joinArgs;
    } cases[] = {{"inner", ""}, {"left", "-a1"}, {"right", "-a2"}, {"outer", "-a1 -a2"}};
    for (const Case& c : cases) {
      // The list 0,1.2,2.2 prints key, left value and right value, the field order of out.qrd, and
      // -e NULL fills a missing side with the same text as its null setting.
      const RunResult expected = dir.Run(std::string("LC_ALL=C join -t'|' ") + c.joinArgs +
                                         " -e NULL -o 0,1.2,2.2 A B | LC_ALL=C sort");
      RunResult r = Join(std::string("-c -t ") + c.type + " A B | LC_ALL=C sort");
      EXPECT_EQ(r.status, 0) << c.type << r.err;
      EXPECT_EQ(r.out, expected.out) << c.type << " seed " << seed;
    }
  }
}

TEST_F(JoinTest, PairOrdersAndGroups) {
  // Pairs within a group are right-major: the first right record meets every left record before
  // the second right record is used, hence l1|r1, l2|r1, l1|r2.
  struct Case {
    std::string args;
    std::string out;
  } cases[] = {
      {"-t left L R", "1|a|NULL\n2|b|x\n2|c|x\n4|d|z\n4|d|w\n"},
      {"-t outer L R", "1|a|NULL\n2|b|x\n2|c|x\n3|NULL|y\n4|d|z\n4|d|w\n"},
      {"-t right L R", "2|b|x\n2|c|x\n3|NULL|y\n4|d|z\n4|d|w\n"},
      {"-t inner G3 G2", "k|l1|r1\nk|l2|r1\nk|l1|r2\nk|l2|r2\nk|l1|r3\nk|l2|r3\n"},
      {"-t right E R", "2|NULL|x\n3|NULL|y\n4|NULL|z\n4|NULL|w\n"},
      {"-t right L E", ""},
      {"-t left E R", ""},
      {"-i -t inner U R", "2|b|x\n"},
  };
  // Two left records against three right ones give 6 pairs. The unequal counts make a swapped loop
  // order or a wrong group end show in the output.
  dir.Put("G3", "k|l1\nk|l2\n");
  dir.Put("G2", "k|r1\nk|r2\nk|r3\n");
  dir.Put("E", "");
  dir.Put("U", "2|b\n");
  for (const Case& c : cases) {
    RunResult r = Join(c.args);
    EXPECT_EQ(r.status, 0) << c.args << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
    // A join that yields no records, such as right with an empty right side, still counts as a
    // success.
    EXPECT_TRUE(r.HasLine("SUCC|")) << c.args;
  }
}

TEST_F(JoinTest, InputForms) {
  const std::string map = "MAP=" + std::string(KIV_BINARY_DIR) + "/tests/join_mapping";
  // Descending keys pass the order check.
  dir.Put("DL", "3|a\n2|b\n2|c\n1|d\n");
  // Key 3 of DL has no partner here, so the inner join starts at 2 and its output also runs
  // downwards.
  dir.Put("DR", "2|x\n1|y\n");
  RunResult r = Join("-c -t inner --key-left 'k desc' --key-right 'k desc' DL DR");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2|b|x\n2|c|x\n1|d|y\n");
  // One text input beside one binary input.
  dir.Run("$BIN/kiv_cat -x in.qrd < R > R.bin");
  // Join() can't be used here, since its -x would make both inputs text. Only the left one is text
  // in this run; the right one reads the binary records that kiv_cat has just written.
  r = dir.Run(
      "$MAP --left-text-input -y in.qrd in.qrd out.qrd --key-left k --key-right k "
      "-t inner L R.bin",
      "", false, map);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2|b|x\n2|c|x\n4|d|z\n4|d|w\n");
  EXPECT_TRUE(r.HasLine("INFO|left-text-input||"));
  // A read failure writes the debug dump; the pairs before stay written.
  dir.Put("cut", "2|x\n3|y\n4");
  // The file cut ends inside its third record, after "4" with no separator. Both pairs of key 2
  // are already out by then, and the 4 of L is never paired.
  r = Join("-t inner --debug-file dump L cut");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.out, "2|b|x\n2|c|x\n");
  EXPECT_EQ(r.Failures(),
            Strings{"(right) Field reading failed: 'k' (record no. 3), \"4\" is not 'string'."});
  EXPECT_TRUE(r.HasLine("INFO|debug-file|dump|"));
  EXPECT_NE(ReadFile(dir / "dump").find("4"), std::string::npos);
}

// A key token read only in part joins as its value; the side, the field, the
// record and the token are named once.
TEST_F(JoinTest, KeyReadInPartNamedOnce) {
  dir.Put("in.qrd", "k int sep=\"|\"\nv string sep=\"\\n\"\n");
  dir.Put("out.qrd", "k int sep=\"|\"\nl string sep=\"|\"\nr string sep=\"\\n\"\n");
  dir.Put("IL", "1|a\n2|b\n");
  dir.Put("IR", "2|x\n3|y\n");
  dir.Put("PR", "2.5|x\n3x|y\n");
  const RunResult plain = Join("-t inner IL IR");
  const RunResult parts = Join("-t inner IL PR");
  EXPECT_EQ(parts.status, 0) << parts.err;
  EXPECT_EQ(parts.out, plain.out);
  // Checked against a literal as well, because the comparison with the plain run would also hold
  // if both outputs were empty.
  EXPECT_EQ(parts.out, "2|b|x\n");
  // The list must hold exactly this one line: "3x" in record 2 is also read in part, but adds no
  // second warning for the same field.
  EXPECT_EQ(parts.Warnings(), Strings{"WARNING|||(right) Field 'k' (record no. 1): \"2.5\" read as 2; "
                              "the rest of the token ('.5') was ignored."});
}

TEST_F(JoinTest, NullKeysNeverMatch) {
  dir.Put("in.qrd", "k string sep=\"|\" null=\"-\"\nv string sep=\"\\n\"\n");
  dir.Put("NL", "-|a\n-|b\n1|c\n");
  dir.Put("NR", "-|x\n1|y\n");
  // This k has a NULL text, unlike the default one; without it the first record with a NULL key
  // would end the run.
  dir.Put("out.qrd",
          "k string sep=\"|\" null=\"-\"\nl string sep=\"|\" null=\"NULL\"\nr string "
          "sep=\"\\n\" null=\"NULL\"\n");
  RunResult r = Join("-t outer NL NR");
  EXPECT_EQ(r.status, 0) << r.err;
  // NULL keys sort before 1, and each such record comes out alone: the two left ones first, then
  // the right one. Had they matched, there would be two joined pairs instead of three single
  // records.
  EXPECT_EQ(r.out, "-|a|NULL\n-|b|NULL\n-|NULL|x\n1|c|y\n");
  r = Join("-t inner NL NR");
  EXPECT_EQ(r.out, "1|c|y\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(JoinTest, CrossJoin) {
  dir.Put("E", "");
  // Join() always passes keys, which a cross join refuses, so the command is spelled out. Four
  // left times four right records make 16 lines.
  RunResult r = dir.Run("$MAP -x -y in.qrd in.qrd out.qrd -t cross L R | wc -l", "", false,
                        "MAP=" + std::string(KIV_BINARY_DIR) + "/tests/join_mapping");
  EXPECT_EQ(r.out, "16\n");
  r = dir.Run("$MAP -x -y in.qrd in.qrd out.qrd -t cross L E", "", false,
              "MAP=" + std::string(KIV_BINARY_DIR) + "/tests/join_mapping");
  EXPECT_EQ(r.status, 0);
  // An empty side leaves a cross join without pairs; the four left records are not written with a
  // NULL right side.
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.HasLine("SUCC|0|"));
}

TEST_F(JoinTest, SetUpFailures) {
  const std::string map = "MAP=" + std::string(KIV_BINARY_DIR) + "/tests/join_mapping";
  dir.Put("three.qrd", "k string sep=\"|\"\nv string sep=\"|\"\nw string sep=\"\\n\"\n");
  dir.Put("long.qrd", "k long sep=\"|\"\nv string sep=\"\\n\"\n");
  dir.Put("int.qrd", "k int sep=\"|\"\nv string sep=\"\\n\"\n");
  dir.Put("bad", "1|a\nx|b\n");
  // The repeated key 1 is in order; the step from 3 down to 2 is what record 4 is reported for.
  dir.Put("unsorted", "1|a\n1|b\n3|c\n2|d\n");
  struct Case {
    std::string args;
    std::string failure;
  } cases[] = {
      {"in.qrd in.qrd out.qrd L R", "No keys defined."},
      {"-t cross --key-left k in.qrd in.qrd out.qrd L R",
       "Different number of keys on left and right side: 1:0."},
      {"-t cross --key-left k --key-right k in.qrd in.qrd out.qrd L R",
       "Join type is 'cross', but keys are defined."},
      {"-t sideways -t left in.qrd in.qrd out.qrd L R", "Unknown join type: 'sideways'."},
      {"--key-left k --key-right k in.qrd in.qrd out.qrd L", "(right) Unspecified input file."},
      {"-d 'k string, l string null, r string null' --key-left k --key-right k in.qrd in.qrd L",
       "(right) Unspecified input file."},
      {"--key-left k --key-right k in.qrd in.qrd out.qrd", "(left) Unspecified input file."},
      {"--key-left k --key-right k in.qrd in.qrd out.qrd L missing",
       "(right) Can't open input file: 'missing' (No such file or directory)."},
      {"--key-left k --key-right k nofile in.qrd out.qrd L R", "(left) Can't open file: 'nofile'."},
      {"--key-left k --key-right k long.qrd int.qrd out.qrd L R",
       "Different key data type on left and right side: 'k':'k'."},
      {"--key-left k --key-right k three.qrd in.qrd out.qrd L R",
       "(left) Number of input fields differs from structure size: 3:2."},
      {"--key-left k --key-right k in.qrd in.qrd in.qrd L R",
       "(output) Number of fields differs from structure size: 2:3."},
      {"--key-left x --key-right k in.qrd in.qrd out.qrd L R", "(left) Unknown key: 'x'."},
      {"--key-left k --key-right k in.qrd long.qrd out.qrd L bad",
       "Different key data type on left and right side: 'k':'k'."},
      {"-c --key-left k --key-right k in.qrd in.qrd out.qrd unsorted R",
       "(left) Input records aren't sorted according to key: 'k' (record no. 4)."},
      {"--key-left k --key-right k long.qrd long.qrd out.qrd L bad",
       "(right) Field reading failed: 'k' (record no. 2), \"x\" is not 'long'."},
      {"--bogus in.qrd", "Unrecognized option: '--bogus'."},
      {"in.qrd --key-left", "Option '--key-left' requires an argument."},
  };
  // Each case must end with status 20 and exactly one FAIL line, so the first problem found ends
  // the run. For instance, differing key types are reported before the unreadable x in bad is
  // reached.
  for (const Case& c : cases) {
    RunResult r = dir.Run("$MAP -x -y " + c.args, "", false, map);
    EXPECT_EQ(r.status, 20) << c.args << r.err;
    EXPECT_EQ(r.Failures(), Strings{c.failure}) << c.args << r.err;
    EXPECT_FALSE(r.HasLine("SUCC|")) << c.args;
  }
}

TEST_F(JoinTest, StopsAndExceptions) {
  // The stop code decides the outcome: 0 gives status 20, 1 gives 22, and the larger codes tried
  // here, 5 and 255, give status 0 with a WARNING. The throw comes inside the mapping call for
  // pair 2, so only the record of pair 1 is written.
  struct Case {
    std::string env;
    int status;
    std::string out;
    std::string line;
  } cases[] = {
      {"JOIN_MAP=stop JOIN_CODE=0", 20, "1|a|NULL\n", "FAIL|||stopped at 2"},
      {"JOIN_MAP=stop JOIN_CODE=1", 22, "1|a|NULL\n", "FAIL|||stopped at 2"},
      {"JOIN_MAP=stop JOIN_CODE=5", 0, "1|a|NULL\n", "WARNING|||stopped at 2"},
      {"JOIN_MAP=stop JOIN_CODE=255", 0, "1|a|NULL\n", "WARNING|||stopped at 2"},
      {"JOIN_MAP=throw", 20, "", "FAIL|||mapping failed"},
      {"JOIN_MAP=throw-int", 20, "", "FAIL|||Unknown exception."},
      {"JOIN_MAP=init", 20, "", "FAIL|||init failed"},
  };
  for (const Case& c : cases) {
    // Without -t the program does a left join, so pair 1 is the unmatched key 1 and pair 2 has key
    // 2, the one named in the stop text.
    RunResult r = Join("L R", c.env);
    EXPECT_EQ(r.status, c.status) << c.env << r.err;
    EXPECT_EQ(r.out, c.out) << c.env;
    Strings stops;
    for (const auto& l : r.Lines())
      if (l.rfind("FAIL|", 0) == 0 || l.rfind("WARNING|", 0) == 0) stops.push_back(l);
    EXPECT_EQ(stops, Strings{c.line}) << c.env << r.err;
    // Holds for the stops with status 0 too: a run ended by the mapping never reports SUCC.
    EXPECT_FALSE(r.HasLine("SUCC|")) << c.env;
  }
  // A NULL in a non-nullable output field ends the run in both streams, and
  // nothing of that record is written (here the last field of the record).
  dir.Put("outr.qrd",
          "k string sep=\"|\"\nl string sep=\"|\" null=\"NULL\"\nr string sep=\"\\n\"\n");
  const std::string map = "MAP=" + std::string(KIV_BINARY_DIR) + "/tests/join_mapping";
  // Without -y the output is binary, with it text. The first left record has no partner, so r is
  // already NULL in record 1.
  for (const char* flags : {"-x", "-x -y"}) {
    RunResult r = dir.Run(std::string("$MAP ") + flags +
                              " in.qrd in.qrd outr.qrd --key-left k --key-right k -t left L R",
                          "", false, map);
    EXPECT_EQ(r.status, 20) << flags;
    EXPECT_EQ(r.out, "") << flags;
    EXPECT_EQ(
        r.Failures(),
        Strings{"(output) Field writing failed: 'r' (record no. 1), NULL in non-nullable field."})
        << flags;
  }
  RunResult r = dir.Run("$MAP -x in.qrd in.qrd out.qrd --key-left k --key-right k L R", "", false,
                        map + " JOIN_MAP=null");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(
      r.Failures(),
      Strings{"(output) Field writing failed: 'k' (record no. 1), NULL in non-nullable field."});
}

TEST_F(JoinTest, RoutesToDescriptors) {
  // Unmatched left records to descriptor 3, appended to what the file held.
  dir.Put("side.txt", "old\n");
  RunResult r = Join("L R", "JOIN_MAP=route JOIN_LEFT_FD=3", "3>>side.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2|b|x\n2|c|x\n4|d|z\n4|d|w\n");
  // The left record is written by its own definition, so it has two fields and no NULL for the
  // right side.
  EXPECT_EQ(ReadFile(dir / "side.txt"), "old\n1|a\n");
  // Five pairs are mapped, but the count covers standard output only, and the unmatched one went
  // to descriptor 3.
  EXPECT_TRUE(r.HasLine("SUCC|4|"));
  // A descriptor the caller left closed: one WARNING, nothing written there,
  // even when the join has opened files of its own meanwhile.
  r = Join("L R", "JOIN_MAP=route JOIN_PATH=p/one JOIN_WRITE_FD=4", "4>&-");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.Messages().back(), "WARNING|||Can't open file for output: '/dev/fd/4'.");
  // The directory p did not exist before; the join creates it. With 4 closed, the system may give
  // that number to this very file, which is why the router goes by what was open at the start.
  EXPECT_EQ(ReadFile(dir / "p/one"), "1|a|NULL\n2|b|x\n2|c|x\n4|d|z\n4|d|w\n");
  r = Join("L R", "JOIN_MAP=route JOIN_FD=0");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.Messages().back(), "WARNING|||Can't open file for output: '/dev/fd/0' (stdin).");
  EXPECT_TRUE(r.HasLine("SUCC|0|"));
  // _writeFD adds a record to descriptor 3 besides the automatic one.
  r = dir.Run("$MAP -x -y in.qrd in.qrd out.qrd --key-left k --key-right k -t inner L R", "", true,
              "MAP=" + std::string(KIV_BINARY_DIR) + "/tests/join_mapping JOIN_MAP=route " +
                  "JOIN_WRITE_FD=3");
  EXPECT_EQ(r.fd3, r.out);
  EXPECT_EQ(r.out, "2|b|x\n2|c|x\n4|d|z\n4|d|w\n");
  // The values lie just above, just below and far outside 0 to 15. For _writeFD, -1 is an error,
  // although the mapping sets _fd to -1 to send the output record nowhere.
  for (const char* env : {"JOIN_FD=16", "JOIN_WRITE_FD=-1", "JOIN_LEFT_FD=99"}) {
    r = Join("L R", std::string("JOIN_MAP=route ") + env);
    EXPECT_EQ(r.status, 20) << env;
    EXPECT_EQ(r.Failures().size(), 1u) << env << r.err;
    EXPECT_EQ(r.Failures()[0].rfind("Output descriptor out of range: ", 0), 0u) << r.err;
  }
  r = Join("L R", "", "> /dev/full");
  EXPECT_EQ(r.status, 20);
  // Every write to /dev/full fails for lack of space. Record 5 is the last of this join, so the
  // error shows when buffered output is flushed, not at the first record.
  EXPECT_EQ(r.Failures(), Strings{"Output writing failed: 'descriptor 1' (record no. 5)."});
  // A reader that goes away: one FAIL line, status 20.
  dir.Run("awk 'BEGIN { for (i = 0; i < 200000; i++) printf \"k%07d|v\\n\", i }' > big");
  // The 200000 unique keys give lines of 13 bytes, about 2.6 MB, far more than a pipe holds, so
  // the program is still writing when head leaves. Its status goes to st, as the pipeline itself
  // would return that of head.
  r = dir.Run(
      "($MAP -x -y in.qrd in.qrd out.qrd --key-left k --key-right k big big; echo $? > st)"
      " | head -c 10",
      "", false, "MAP=" + std::string(KIV_BINARY_DIR) + "/tests/join_mapping");
  EXPECT_EQ(ReadFile(dir / "st"), "20\n");
  ASSERT_EQ(r.Failures().size(), 1u) << r.err;
  EXPECT_EQ(r.Failures()[0].rfind("Output writing failed: 'descriptor 1' (record no. ", 0), 0u);
}

TEST_F(JoinTest, RoutesToPaths) {
  // Modes: 0 overwrites, 1 refuses an existing file, 2 appends; the first
  // use's mode counts.
  dir.Put("keep", "old\n");
  RunResult r = Join("-t inner L R", "JOIN_MAP=route JOIN_PATH=a/b/c JOIN_MODE=0");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "a/b/c"), "2|b|x\n2|c|x\n4|d|z\n4|d|w\n");
  EXPECT_EQ(r.out, "");
  r = Join("-t inner L R", "JOIN_MAP=route JOIN_PATH=keep JOIN_MODE=2");
  EXPECT_EQ(ReadFile(dir / "keep"), "old\n2|b|x\n2|c|x\n4|d|z\n4|d|w\n");
  r = Join("-t inner L R", "JOIN_MAP=route JOIN_PATH=keep JOIN_MODE=1");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.Failures(), Strings{"Can't open file for output: 'keep'."});
  dir.Put("plain", "x");
  // Here plain is a regular file, so no directory of that name can be made. JOIN_MODE is unset,
  // which atoi turns into mode 0.
  r = Join("-t inner L R", "JOIN_MAP=route JOIN_PATH=plain/sub/f");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.Failures(), Strings{"Error creating directory: 'plain/sub/'."});
  // Records and texts to one path arrive in call order, text and binary.
  for (const char* y : {"", "-y"}) {
    // JOIN_FD=-1 drops the automatic record, so log gets only the explicit calls, record first and
    // text second. They share one open output: mode 0 empties the file at its first use in a run,
    // not at each call.
    r = dir.Run(std::string("$MAP -x ") + y +
                    " in.qrd in.qrd out.qrd --key-left k --key-right k -t inner L R",
                "", false,
                "MAP=" + std::string(KIV_BINARY_DIR) +
                    "/tests/join_mapping JOIN_MAP=route JOIN_FD=-1 JOIN_WRITE_PATH=log "
                    "JOIN_LOG_PATH=log JOIN_MODE=0");
    EXPECT_EQ(r.status, 0) << r.err;
    if (*y != '\0') {
      EXPECT_EQ(ReadFile(dir / "log"), "2|b|x\nlog 2\n2|c|x\nlog 2\n4|d|z\nlog 4\n4|d|w\nlog 4\n");
    } else {
      EXPECT_NE(ReadFile(dir / "log").find("x\x00\x00\x00log 2\n", 0), std::string::npos);
    }
  }
}

TEST_F(JoinTest, RoutesToHadoopCommand) {
  // The stub records its arguments and the bytes it receives; the path
  // reaches it as one argument whatever it holds.
  dir.Put("put",
          "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > args\ncat > data\n");
  dir.Run("chmod +x put");
  const std::string path = "hdfs://h/x y'$(touch pwned)\"`id`";
  RunResult r_ = Join("-t inner L R", "JOIN_MAP=route JOIN_PATH=" + Quote(path) +
                                          " HADOOP_FS_PUT_FORCE=\"$PWD/put\"");
  EXPECT_EQ(r_.status, 0) << r_.err;
  // The lone dash tells the command to read its data from standard input; the path follows
  // unchanged.
  EXPECT_EQ(ReadFile(dir / "args"), "[-]\n[" + path + "]\n");
  EXPECT_EQ(ReadFile(dir / "data"), "2|b|x\n2|c|x\n4|d|z\n4|d|w\n");
  // The file would exist if a shell had expanded the $(...) part of the path on the way.
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  // A failing command, and no command at all, end the run with 20.
  dir.Put("bad", "#!/bin/sh\ncat > /dev/null\nexit 3\n");
  dir.Run("chmod +x bad");
  r_ = Join("-t inner L R", "JOIN_MAP=route JOIN_PATH=hdfs://h/f HADOOP_FS_PUT_FORCE=\"$PWD/bad\"");
  EXPECT_EQ(r_.status, 20);
  // This stub reads all its input before it exits with 3, so the failure shows only when the pipe
  // is closed. SUCC must therefore wait until the outputs are closed.
  EXPECT_EQ(r_.Failures(), Strings{"Hadoop command failed: 'hdfs://h/f'."});
  EXPECT_FALSE(r_.HasLine("SUCC|"));
  // The unset also removes a value inherited from the environment the tests run in.
  r_ = Join("-t inner L R", "JOIN_MAP=route JOIN_PATH=hdfs://h/f; unset HADOOP_FS_PUT_FORCE");
  EXPECT_EQ(r_.status, 20);
  EXPECT_EQ(r_.Failures(), Strings{"HADOOP_FS_PUT_FORCE variable is not defined."});
}

}  // namespace
}  // namespace kiv::testing
