// kiv_gather run as a process: the turn order and the parallel mode over
// files and FIFOs, messages, read and write failures, a failure while other
// inputs wait on idle pipes, and start-up failures.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

Strings SplitLines(const std::string& text) {
  Strings lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Writes binary records "<name>,<i>,<1000 x>" of d.qrd to FIFOs whose pipes
// hold only 4 KiB, so a writer blocks as soon as a reader lags. Mode "turn":
// record i to each FIFO in turn; mode "bursts": runs of varying length to one
// FIFO, then to the other.
const char* kFifoWriter = R"PY(
import fcntl, os, struct, sys
mode, count, paths = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
fds = [os.open(p, os.O_WRONLY) for p in paths]
for fd in fds:
    fcntl.fcntl(fd, fcntl.F_SETPIPE_SZ, 4096)
def record(name, i):
    k, pad = name.encode(), b"x" * 1000
    return struct.pack("<I", len(k)) + k + struct.pack("<i", i) + struct.pack("<I", len(pad)) + pad
next_of = [0] * len(fds)
def put(which, n):
    for _ in range(n):
        if next_of[which] < count:
            os.write(fds[which], record(chr(ord("a") + which), next_of[which]))
            next_of[which] += 1
if mode == "turn":
    for i in range(count):
        for which in range(len(fds)):
            put(which, 1)
else:
    bursts = [150, 3, 1, 70, 40, 200, 5, 9]
    step = 0
    while min(next_of) < count:
        put(step % len(fds), bursts[step % len(bursts)])
        step += 1
for fd in fds:
    os.close(fd)
)PY";

class KivGatherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Put("d.qrd", "k string\nn int\n");
    dir.Put("a.txt", "a,1\na,2\na,3\n");
    dir.Put("b.txt", "b,1\n");
    dir.Put("c.txt", "c,1\nc,2\n");
    dir.Put("e.txt", "");
    dir.Put("bad.txt", "b,1\nb,2\nb,x\nb,4\n");
    dir.Put("w.py", kFifoWriter);
    ASSERT_EQ(Run("for f in a b c e; do $BIN/kiv_cat -x d.qrd $f.txt > $f.bin; done; "
                  "$BIN/kiv_cat -x d.qrd a.txt a.txt a.txt a.txt | head -c 95 > bad.bin")
                  .status,
              0);
  }
  RunResult Run(const std::string& cmd, const std::string& env = "") {
    return dir.Run(cmd, "", false, env.empty() ? kTextEnv : kTextEnv + " " + env);
  }
  // The records of each input (first text field) in output order.
  static std::map<std::string, Strings> PerInput(const std::string& text) {
    std::map<std::string, Strings> inputs;
    for (const std::string& line : SplitLines(text)) inputs[line.substr(0, 1)].push_back(line);
    return inputs;
  }
  ScratchDir dir;
};

TEST_F(KivGatherTest, OneRecordOfEachInputInTurn) {
  struct Case {
    std::string args;
    std::string out;
    std::string records;
  } cases[] = {
      {"a.bin b.bin c.bin", "a,1\nb,1\nc,1\na,2\nc,2\na,3\n", "6"},
      {"e.bin c.bin", "c,1\nc,2\n", "2"},
      {"c.bin e.bin a.bin", "c,1\na,1\nc,2\na,2\na,3\n", "5"},
      {"b.bin", "b,1\n", "1"},
      {"e.bin e.bin", "", "0"},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"", "--parallel "}) {
      RunResult r = Run(std::string("$BIN/kiv_gather -y ") + mode + "d.qrd " + c.args);
      EXPECT_EQ(r.status, 0) << mode << c.args << r.err;
      EXPECT_TRUE(r.HasLine("SUCC|" + c.records + "|")) << mode << c.args << r.err;
      if (*mode == '\0' || c.args.find(' ') == std::string::npos) {
        EXPECT_EQ(r.out, c.out) << mode << c.args;
      } else {
        EXPECT_EQ(PerInput(r.out), PerInput(c.out)) << mode << c.args;
      }
    }
  }
  RunResult text =
      Run("$BIN/kiv_gather -x -y --data-definition 'k string n int' a.txt b.txt c.txt");
  EXPECT_EQ(text.out, "a,1\nb,1\nc,1\na,2\nc,2\na,3\n");
  EXPECT_EQ(text.Messages(), (Strings{"INFO|text-input||", "INFO|text-output||", "INFO|fields|2|",
                                      "INFO|input files|3|", "INFO|||Field 'n' treated as string.",
                                      "INFO|||Field 'n' treated as string.",
                                      "INFO|||Field 'n' treated as string."}));
}

// Many records from three inputs in parallel: every record whole, each
// input's in its order.
TEST_F(KivGatherTest, ParallelKeepsRecordsWholeAndInOrder) {
  ASSERT_EQ(Run("for f in p q r; do seq 1 20000 | sed \"s/^/$f,/\" > $f.txt; "
                "$BIN/kiv_cat -x d.qrd $f.txt > $f.bin; done")
                .status,
            0);
  RunResult r = Run("$BIN/kiv_gather --parallel d.qrd p.bin q.bin r.bin | $BIN/kiv_cat -y d.qrd");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::map<std::string, Strings> inputs = PerInput(r.out);
  ASSERT_EQ(inputs.size(), 3u);
  for (const auto& [name, lines] : inputs) {
    EXPECT_EQ(lines, SplitLines(ReadFile(dir / (name + ".txt")))) << name;
  }
  EXPECT_TRUE(r.HasLine("SUCC|60000|"));
}

TEST_F(KivGatherTest, ReadFailureNamesTheInputAndItsRecord) {
  // Input 2 holds two whole records of a, then 5 bytes of the third.
  ASSERT_EQ(Run("head -c 23 a.bin > two.bin").status, 0);
  struct Case {
    std::string cmd;
    std::string failure;
  } cases[] = {
      {"$BIN/kiv_gather -y d.qrd c.bin two.bin",
       "Field (input no. 2) reading failed: 'n' (record no. 3)."},
      {"$BIN/kiv_gather -y --parallel d.qrd c.bin two.bin",
       "Field (input no. 2) reading failed: 'n' (record no. 3)."},
      {"$BIN/kiv_gather -x -y -v d.qrd c.txt bad.txt",
       "Field (input no. 2) reading failed: 'n' (record no. 3), \"x\" is not 'int'."},
      {"$BIN/kiv_gather -x -y -v --parallel d.qrd c.txt bad.txt",
       "Field (input no. 2) reading failed: 'n' (record no. 3), \"x\" is not 'int'."},
  };
  for (const Case& c : cases) {
    RunResult r = Run("rm -f dump; " + c.cmd + " --debug-file dump");
    EXPECT_EQ(r.status, 20) << c.cmd;
    EXPECT_EQ(r.Failures(), Strings{c.failure}) << c.cmd << r.err;
    EXPECT_FALSE(r.HasLine("SUCC")) << c.cmd;
    EXPECT_FALSE(ReadFile(dir / "dump").empty()) << c.cmd;
    // What was written before the failure is whole records, each input's in order.
    const std::map<std::string, Strings> inputs = PerInput(r.out);
    if (c.cmd.find("parallel") == std::string::npos) {
      EXPECT_EQ(r.out, c.cmd.find("-x") == std::string::npos ? "c,1\na,1\nc,2\na,2\n"
                                                             : "c,1\nb,1\nc,2\nb,2\n")
          << c.cmd;
    } else {
      for (const auto& [name, lines] : inputs)
        for (size_t i = 0; i < lines.size(); ++i)
          EXPECT_EQ(lines[i], name + "," + std::to_string(i + 1)) << c.cmd;
    }
  }
  // A bad first record of input 3: nothing written at all.
  RunResult first = Run("head -c 5 a.bin > cut.bin; $BIN/kiv_gather -y d.qrd a.bin c.bin cut.bin");
  EXPECT_EQ(first.status, 20);
  EXPECT_EQ(first.out, "");
  EXPECT_EQ(first.Failures(), Strings{"Field (input no. 3) reading failed: 'n' (record no. 1)."});
}

TEST_F(KivGatherTest, StartUpFailures) {
  struct Case {
    std::string cmd;
    Strings failures;
  } cases[] = {
      {"$BIN/kiv_gather d.qrd", {"Unspecified input file(s)."}},
      {"$BIN/kiv_gather -d 'k string'", {"Unspecified input file(s)."}},
      {"$BIN/kiv_gather d.qrd a.bin no1.bin b.bin no2.bin",
       {"Can't open input file: 'no1.bin' (No such file or directory).",
        "Can't open input file: 'no2.bin' (No such file or directory)."}},
      {"$BIN/kiv_gather --allow-missing-separator-at-eof d.qrd a.bin",
       {"--allow-missing-separator-at-eof option can be used with --text-input option only."}},
      {"$BIN/kiv_gather --skip-bom d.qrd a.bin", {"Unrecognized option: '--skip-bom'."}},
      {"$BIN/kiv_gather -d 'k string k int' a.bin", {"Duplicate field name defined: 'k'."}},
  };
  for (const Case& c : cases) {
    RunResult r = Run(c.cmd);
    EXPECT_EQ(r.status, 20) << c.cmd;
    EXPECT_EQ(r.Failures(), c.failures) << c.cmd << r.err;
    EXPECT_EQ(r.out, "") << c.cmd;
  }
  RunResult echo =
      Run("$BIN/kiv_gather -x --allow-missing-separator-at-eof --parallel --unbuffered "
          "--debug-file dump -y -d 'k string n int' a.txt");
  EXPECT_EQ(echo.status, 0) << echo.err;
  EXPECT_EQ(
      echo.Messages(),
      (Strings{"INFO|text-input||", "INFO|allow-missing-separator-at-eof||", "INFO|parallel||",
               "INFO|unbuffered||", "INFO|debug-file|dump|", "INFO|text-output||", "INFO|fields|2|",
               "INFO|input files|1|", "INFO|||Field 'n' treated as string."}));
  EXPECT_EQ(echo.out, "a,1\na,2\na,3\n");
}

// The definition file read again for an input no longer parses (a FIFO
// hands a different text to the second reading).
TEST_F(KivGatherTest, DefinitionChangedMeanwhile) {
  RunResult r = Run(
      "mkfifo def.fifo in.fifo; "
      "(printf 'k string\\nn int\\n' > def.fifo; : > in.fifo; printf 'k strin\\n' > def.fifo) & "
      "timeout 20 $BIN/kiv_gather def.fifo in.fifo a.bin");
  EXPECT_EQ(r.status, 20) << r.err;
  EXPECT_EQ(r.Failures(), Strings{"Field definition parse error: 'k strin'."});
}

// A thread that cannot start (its stack cannot be mapped) is a FAIL line,
// not an abort.
TEST_F(KivGatherTest, ThreadThatCannotStart) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address space limits do not apply under the sanitizer";
#endif
  for (const char* mode : {"", "--parallel "}) {
    RunResult r = Run(std::string("ulimit -v 400000; ulimit -s 1000000; $BIN/kiv_gather ") + mode +
                      "d.qrd a.bin b.bin");
    EXPECT_EQ(r.status, 20) << mode << r.err;
    EXPECT_EQ(r.Failures().size(), 1u) << mode << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(KivGatherTest, OutputFailure) {
  ASSERT_EQ(Run("seq 1 20000 | sed 's/^/p,/' > p.txt; $BIN/kiv_cat -x d.qrd p.txt > p.bin").status,
            0);
  for (const char* mode : {"", "--parallel "}) {
    for (const char* inputs : {"a.bin b.bin", "p.bin p.bin"}) {
      RunResult r =
          Run(std::string("$BIN/kiv_gather ") + mode + "d.qrd " + inputs + " > /dev/full");
      EXPECT_EQ(r.status, 20) << mode << inputs;
      ASSERT_EQ(r.Failures().size(), 1u) << mode << inputs << r.err;
      EXPECT_EQ(r.Failures()[0].rfind("Output writing failed: 'standard output' (record no. ", 0),
                0u)
          << r.err;
      EXPECT_FALSE(r.HasLine("SUCC")) << mode << inputs;
    }
  }
}

// Two FIFOs fed by one writer in turn, through 4 KiB pipes: the turn order
// takes what has arrived without waiting for whole blocks. In parallel mode
// the writer may feed them in any rhythm.
TEST_F(KivGatherTest, Fifos) {
  const std::string py = std::string(KIV_PYTHON) + " w.py ";
  const std::string tail = " | $BIN/kiv_cat -y -d 'k string n int pad string' | cut -d, -f1,2";
  Strings turn;
  for (int i = 0; i < 200; ++i) {
    turn.push_back("a," + std::to_string(i));
    turn.push_back("b," + std::to_string(i));
  }
  const std::string def = "-d 'k string n int pad string' ";
  RunResult seq = Run("mkfifo f1 f2; " + py + "turn 200 f1 f2 & timeout 30 $BIN/kiv_gather " + def +
                      "f1 f2" + tail);
  EXPECT_EQ(SplitLines(seq.out), turn) << seq.err;

  for (const char* mode : {"turn", "bursts"}) {
    RunResult par = Run("mkfifo g1 g2; " + py + mode + " 200 g1 g2 & timeout 30 $BIN/kiv_gather " +
                        def + "--parallel g1 g2" + tail + "; rm g1 g2");
    std::map<std::string, Strings> expected;
    for (const std::string& line : turn) expected[line.substr(0, 1)].push_back(line);
    EXPECT_EQ(PerInput(par.out), expected) << mode << par.err;
  }
}

// A read failure in parallel mode ends the run at once while another input
// is a pipe whose writer sends nothing; what was written is flushed.
TEST_F(KivGatherTest, ParallelFailureWhileOtherInputsIdle) {
  for (const char* inputs : {"idle bad.bin", "bad.bin idle"}) {
    RunResult r = Run(std::string("mkfifo idle; sleep 30 > idle & w=$!; "
                                  "timeout 20 $BIN/kiv_gather -y --parallel d.qrd ") +
                      inputs + "; s=$?; kill $w; rm idle; exit $s");
    EXPECT_EQ(r.status, 20) << inputs << r.err;
    const std::string input = std::string(inputs).rfind("idle", 0) == 0 ? "2" : "1";
    EXPECT_EQ(r.Failures(),
              Strings{"Field (input no. " + input + ") reading failed: 'n' (record no. 11)."})
        << inputs << r.err;
    Strings expected;
    for (int i = 0; i < 10; ++i) expected.push_back("a," + std::to_string(i % 3 + 1));
    EXPECT_EQ(SplitLines(r.out), expected) << inputs;
  }
}

}  // namespace
}  // namespace kiv::testing
