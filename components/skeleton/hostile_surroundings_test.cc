// Programs run in hostile surroundings: closed standard descriptors, a file
// size limit, too few descriptors for the inputs, a standard input already
// partly read, definitions nested too deep, and memory running out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

class HostileSurroundingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Put("d.qrd", "a int\n");
    Run("seq 100000 | sort -R > in.txt; seq 3000 > short.txt; "
        "$BIN/kiv_cat -x d.qrd in.txt > in.bin; $BIN/kiv_cat -x d.qrd short.txt > short.bin");
  }
  RunResult Run(const std::string& cmd) const { return dir.Run(cmd, "", false, kTextEnv); }
  ScratchDir dir;
};

// A closed descriptor 0, 1 or 2 is held on /dev/null: the temporary files of
// the file storage do not take its number, so the log is not written into
// them and the output stays whole.
TEST_F(HostileSurroundingsTest, ClosedStandardDescriptors) {
  const RunResult sorted =
      Run("mkdir tmp; KIV_TEMPORARY_FILES_PATH=tmp/ $BIN/kiv_sort -f d.qrd -k a < in.bin > out.bin "
          "2>&-; echo $? > status; $BIN/kiv_cat -y d.qrd out.bin");
  EXPECT_EQ(ReadFile(dir / "status"), "0\n");
  EXPECT_EQ(sorted.out, Run("seq 100000").out);

  // A closed standard output fails at start, before any temporary file.
  const struct {
    const char* closed;
    const char* status;
  } kinds[] = {{"0<&-", "0"}, {">&-", "20"}, {"2>&-", "0"}, {"0<&- >&- 2>&-", "20"}};
  for (const auto& kind : kinds) {
    const RunResult r = Run("KIV_TEMPORARY_FILES_PATH=tmp/ $BIN/kiv_sort -f d.qrd -k a in.bin " +
                            std::string(kind.closed) + "; echo $?; ls tmp");
    EXPECT_EQ(r.out, std::string(kind.status) + "\n") << kind.closed;
  }
}

// A program that writes on standard output and finds it closed fails before
// it reads input or changes anything; one that writes nothing there runs.
TEST_F(HostileSurroundingsTest, ClosedStandardOutput) {
  const std::string failure = "Output writing failed: 'standard output'.";
  // Standard input stays unread: cat finds all of it.
  // A join mapping boots without the component skeleton.
  const std::string readers[] = {"$BIN/kiv_cat d.qrd", "$BIN/kiv_tac d.qrd",
                                 "$BIN/kiv_sort d.qrd -k a",
                                 std::string(KIV_BINARY_DIR) +
                                     "/tests/join_mapping d.qrd d.qrd d.qrd --key-left a "
                                     "--key-right a"};
  for (const std::string& reader : readers) {
    const RunResult r =
        Run("{ " + reader + " >&- 2> err; echo $? > status; wc -c | tr -d ' '; } < short.bin");
    EXPECT_EQ(r.out, std::to_string(ReadFile(dir / "short.bin").size()) + "\n") << reader;
    EXPECT_EQ(ReadFile(dir / "status"), "20\n") << reader;
    RunResult log;
    log.err = ReadFile(dir / "err");
    EXPECT_EQ(log.Failures(), std::vector<std::string>{failure}) << reader << log.err;
    EXPECT_FALSE(log.HasLine("SUCC")) << reader;
  }
  // No number is used up.
  dir.Put("rid", "5\n");
  const RunResult id = Run("KIV_RUN_ID_FILE=rid $BIN/kiv_increment_run_id >&-");
  EXPECT_EQ(id.status, 20);
  EXPECT_EQ(id.Failures(), std::vector<std::string>{failure});
  EXPECT_EQ(ReadFile(dir / "rid"), "5\n");
  // Lookup tables are made and removed without standard output.
  const std::string prefix = "KIV_LOOKUP_PREFIX=kivtest_" + std::to_string(::getpid()) + "_";
  const RunResult table = Run(prefix + " $BIN/kiv_lookup_create -k a d.qrd T < short.bin >&- && " +
                              prefix + " $BIN/kiv_lookup_remove T >&-");
  EXPECT_EQ(table.status, 0) << table.err;
}

// Output past the file size limit is a failed write: FAIL and 20, no SIGXFSZ.
TEST_F(HostileSurroundingsTest, FileSizeLimit) {
  const std::string commands[] = {
      "$BIN/kiv_cat -y d.qrd in.bin",       "$BIN/kiv_tac -y d.qrd in.bin",
      "$BIN/kiv_cut -y d.qrd d.qrd in.bin", "$BIN/kiv_generate d.qrd --records 100000",
      "$BIN/kiv_sort d.qrd -k a < in.bin",
  };
  for (const std::string& command : commands) {
    const RunResult r = Run("ulimit -f 10; " + command + " > big.out");
    EXPECT_EQ(r.status, 20) << command;
    ASSERT_EQ(r.Failures().size(), 1u) << command << r.err;
    EXPECT_EQ(r.Failures()[0].rfind("Output writing failed: 'standard output'", 0), 0u)
        << command << r.err;
  }
}

// An input that cannot be opened, for lack of descriptors, because it is not
// there or because it is a directory, ends the run with its path and the
// system's reason. The
// programs that hold several inputs open run with `free` descriptors left
// below a limit of 64 (the first inputs take them); a program that opens
// its inputs one at a time meets a missing one.
TEST_F(HostileSurroundingsTest, InputsThatCannotBeOpened) {
  dir.Put("j.qrd", "k string sep=\"|\"\nv string sep=\"\\n\"\n");
  dir.Put("o.qrd",
          "k string sep=\"|\"\nl string sep=\"|\" null=\"NULL\"\nr string sep=\"\\n\" "
          "null=\"NULL\"\n");
  dir.Put("j.txt", "1|a\n");
  Run("for i in 1 2 3 4 5 6; do cp short.bin i$i.bin; done");
  const std::string join = std::string(KIV_BINARY_DIR) +
                           "/tests/join_mapping -x -y j.qrd j.qrd o.qrd --key-left k --key-right k";
  const std::string inputs = " i1.bin i2.bin i3.bin i4.bin i5.bin i6.bin";
  const std::string emfile = " (Too many open files).";
  const std::string enoent = " (No such file or directory).";
  const std::string eisdir = " (Is a directory).";
  Run("mkdir sub");
  struct Case {
    int free;  // -1: no limit
    std::string command;
    size_t failures;
    std::string first;  // the first FAIL line; empty: the failing inputs vary
    std::string reason = "";  // empty: emfile with a limit, else enoent
  } cases[] = {
      {3, "$BIN/kiv_merge d.qrd -k a" + inputs, 1, "Can't open input file: 'i4.bin'" + emfile},
      {3, "$BIN/kiv_gather d.qrd" + inputs, 3, ""},
      {1, join + " j.txt j.txt", 1, "(right) Can't open input file: 'j.txt'" + emfile},
      {-1, join + " none.txt j.txt", 1, "(left) Can't open input file: 'none.txt'" + enoent},
      {-1, "$BIN/kiv_merge d.qrd -k a i1.bin none.bin", 1,
       "Can't open input file: 'none.bin'" + enoent},
      {-1, "$BIN/kiv_gather d.qrd i1.bin none.bin", 1,
       "Can't open input file: 'none.bin'" + enoent},
      {-1, "$BIN/kiv_cat d.qrd none.bin i1.bin", 1, "Can't open input file: 'none.bin'" + enoent},
      {-1, "$BIN/kiv_tac d.qrd none.bin", 1, "Can't open input file: 'none.bin'" + enoent},
      {-1, "$BIN/kiv_cut d.qrd d.qrd none.bin", 1, "Can't open input file: 'none.bin'" + enoent},
      {-1, "$BIN/csv_to_qrd -i none.csv", 1, "Can't open input file: 'none.csv'" + enoent},
      {-1, "$BIN/kiv_merge d.qrd -k a i1.bin sub", 1, "Can't open input file: 'sub'" + eisdir,
       eisdir},
      {-1, "$BIN/kiv_gather d.qrd sub", 1, "Can't open input file: 'sub'" + eisdir, eisdir},
      {-1, "$BIN/kiv_cat d.qrd sub", 1, "Can't open input file: 'sub'" + eisdir, eisdir},
      {-1, join + " j.txt sub", 1, "(right) Can't open input file: 'sub'" + eisdir, eisdir},
      {-1, "$BIN/csv_to_qrd -i sub", 1, "Can't open input file: 'sub'" + eisdir, eisdir},
  };
  for (const Case& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime needs descriptors of its own (its memory checks
    // open a pipe), so it fails first.
    if (c.free >= 0) continue;
#endif
    std::string command = c.command + " > out";
    if (c.free >= 0)
      command = "bash -c 'ulimit -n 64; for ((fd = 3; fd < 64; ++fd)); do if ((fd < " +
                std::to_string(64 - c.free) +
                ")); then eval \"exec $fd< /dev/null\"; else eval \"exec $fd<&-\"; fi; done; " +
                command + "'";
    const RunResult r = Run(command);
    EXPECT_EQ(r.status, 20) << c.command;
    const std::vector<std::string> failures = r.Failures();
    ASSERT_EQ(failures.size(), c.failures) << c.command << r.err;
    if (!c.first.empty()) {
      EXPECT_EQ(failures[0], c.first) << c.command;
    }
    for (const std::string& failure : failures) {
      EXPECT_NE(failure.find("Can't open input file: '"), std::string::npos) << failure;
      const std::string& reason = !c.reason.empty() ? c.reason : c.free >= 0 ? emfile : enoent;
      EXPECT_TRUE(failure.ends_with(reason)) << failure;
    }
    EXPECT_EQ(ReadFile(dir / "out"), "") << c.command;
  }
}

// kiv_tac on a standard input that an earlier command read from starts at the
// offset where it found it.
TEST_F(HostileSurroundingsTest, TacStartsAtTheOffsetOfItsInput) {
  const RunResult r =
      Run("{ dd bs=400 count=1 of=/dev/null 2>/dev/null; $BIN/kiv_tac d.qrd; } < short.bin "
          "| $BIN/kiv_cat -y d.qrd");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Run("seq 101 3000 | tac").out);
}

// A definition nested deeper than the limit fails with a message, for the
// struct and the vector; the stack is not exhausted.
TEST_F(HostileSurroundingsTest, DeepDefinition) {
  const std::string make[] = {
      "for i in $(seq 0 4999); do printf \"%${i}s\" ''; echo s struct; done; "
      "printf '%5000s' ''; echo x int",
      "echo v vector; for i in $(seq 5000); do printf \"%${i}s\" ''; echo vector; done; "
      "printf '%5001s' ''; echo int",
  };
  for (const std::string& text : make) {
    const RunResult r = Run("{ " + text + "; } > deep.qrd; $BIN/kiv_cat -y deep.qrd < /dev/null");
    EXPECT_EQ(r.status, 20) << text;
    ASSERT_EQ(r.Failures().size(), 1u) << r.err;
    EXPECT_EQ(r.Failures()[0].rfind("Field definition nested deeper than 1000 levels: '", 0), 0u)
        << r.err;
  }
}

// Memory running out ends with FAIL naming what was being built and 20. The
// address space limit does not work with the address sanitizer's shadow.
TEST_F(HostileSurroundingsTest, MemoryExhaustion) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address space limit under the address sanitizer";
#endif
  dir.Put("v.qrd", "v vector\n  int\n");
  dir.Put("v.json", R"({"v": {"min-elements": 1000000000, "max-elements": 1000000000}})");
  struct Case {
    std::string command;
    std::string failure;
  } cases[] = {
      {"$BIN/kiv_cat -y /dev/zero in.bin", "Out of memory reading file: '/dev/zero' ("},
      {"$BIN/kiv_generate v.qrd --records 1 /dev/zero",
       "Out of memory reading file: '/dev/zero' ("},
      {"$BIN/kiv_generate v.qrd --records 1 v.json",
       "Out of memory generating vector 'v' of 1000000000 elements."},
  };
  for (const Case& c : cases) {
    const RunResult r = Run("ulimit -v 1000000; " + c.command + " > /dev/null");
    EXPECT_EQ(r.status, 20) << c.command;
    ASSERT_EQ(r.Failures().size(), 1u) << c.command << r.err;
    EXPECT_EQ(r.Failures()[0].rfind(c.failure, 0), 0u) << r.err;
  }
}

}  // namespace
}  // namespace kiv::testing
