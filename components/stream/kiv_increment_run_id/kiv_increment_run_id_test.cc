// kiv_increment_run_id run as a process: the counter file's content and its
// rewriting in place, the variables, the lock against util-linux flock, against
// 50 concurrent runs and against flock writers, and runs killed at random
// moments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

class KivIncrementRunIdTest : public ::testing::Test {
 protected:
  // Runs the program (or `cmd`) with KIV_RUN_ID_FILE naming `rid` of the
  // scratch directory and the variables `env`.
  RunResult Run(const std::string& env = "", const std::string& cmd = "$BIN/kiv_increment_run_id") {
    return dir.Run(cmd, "", false,
                   "KIV_RUN_ID_FILE=" + Quote(rid) + (env.empty() ? "" : " " + env));
  }
  // Names in the scratch directory besides the run-id file (temporary files
  // left behind would show here).
  Strings Others() const {
    Strings names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name != "rid" && name != ".out" && name != ".err" && name != "target")
        names.push_back(name);
    }
    return names;
  }
  ScratchDir dir;
  std::string rid = dir / "rid";
};

TEST_F(KivIncrementRunIdTest, NextNumberPrintedWrittenAndLogged) {
  struct Case {
    const char* content;  // null: no file yet
    const char* next;
  } cases[] = {
      {nullptr, "1"},
      {"", "1"},
      {"41\n", "42"},
      {"7 and more", "8"},
      {" \t\n12", "13"},
      {"0\n", "1"},
      {"18446744073709551613\n", "18446744073709551614"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(rid);
    if (c.content != nullptr) dir.Put("rid", c.content);
    RunResult r = Run();
    const std::string label = c.content == nullptr ? "(none)" : c.content;
    EXPECT_EQ(r.status, 0) << label << r.err;
    EXPECT_EQ(r.out, std::string(c.next) + "\n") << label;
    EXPECT_EQ(ReadFile(rid), std::string(c.next) + "\n") << label;
    EXPECT_EQ(r.Lines(), (Strings{"INFO|file|" + rid + "|", "INFO|timeout|30|",
                                  std::string("SUCC|||") + c.next}))
        << label;
    EXPECT_EQ(Others(), Strings{}) << label;
  }
  // A file the run created is the owner's alone.
  std::filesystem::remove(rid);
  ASSERT_EQ(Run("", "umask 022; $BIN/kiv_increment_run_id").status, 0);
  struct stat st {};
  ASSERT_EQ(::stat(rid.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A damaged or foreign file never restarts the ids, and the largest value
// never wraps to ids already given: the file stays as it was.
TEST_F(KivIncrementRunIdTest, ContentWithoutAValidNumberIsLeftAlone) {
  for (const char* content : {"x", "\n", "   ", "-5\n", "+5\n", "abc 5", "18446744073709551615\n",
                              "18446744073709551616\n", "99999999999999999999999\n"}) {
    dir.Put("rid", content);
    RunResult r = Run();
    EXPECT_EQ(r.status, 20) << content;
    EXPECT_EQ(r.out, "") << content;
    EXPECT_EQ(r.Failures(), Strings{"Run id file doesn't contain a valid number: '" + rid + "'."})
        << content;
    EXPECT_FALSE(r.HasLine("SUCC")) << content;
    EXPECT_EQ(ReadFile(rid), content);
    EXPECT_EQ(Others(), Strings{}) << content;
  }
}

TEST_F(KivIncrementRunIdTest, Variables) {
  struct Case {
    std::string env;
    int status;
    std::string message;  // the WARNING or FAIL line, or the timeout line
  } cases[] = {
      {"KIV_RUN_ID_FILE_LOCK_WAIT=", 0,
       "WARNING|||KIV_RUN_ID_FILE_LOCK_WAIT variable doesn't contain any characters."},
      {"KIV_RUN_ID_FILE_LOCK_WAIT=' +2x'", 0, "INFO|timeout|2|"},
      {"KIV_RUN_ID_FILE_LOCK_WAIT=0", 0, "INFO|timeout|0|"},
      {"KIV_RUN_ID_FILE_LOCK_WAIT=abc", 20,
       "FAIL|||KIV_RUN_ID_FILE_LOCK_WAIT variable doesn't contain a valid number."},
      {"KIV_RUN_ID_FILE_LOCK_WAIT=-1", 20,
       "FAIL|||KIV_RUN_ID_FILE_LOCK_WAIT variable doesn't contain a valid number."},
      {"KIV_RUN_ID_FILE_LOCK_WAIT=99999999999999999999", 20,
       "FAIL|||KIV_RUN_ID_FILE_LOCK_WAIT variable doesn't contain a valid number."},
      {"KIV_RUN_ID_FILE=", 20, "FAIL|||KIV_RUN_ID_FILE variable doesn't contain any characters."},
      {"KIV_RUN_ID_FILE=" + Quote(dir.path().string()), 20,
       "FAIL|||Can't open '" + dir.path().string() + "'."},
  };
  for (const Case& c : cases) {
    dir.Put("rid", "5\n");
    RunResult r = Run(c.env);
    EXPECT_EQ(r.status, c.status) << c.env << r.err;
    EXPECT_TRUE(r.HasLine(c.message)) << c.env << r.err;
    EXPECT_EQ(ReadFile(rid), c.status == 0 ? "6\n" : "5\n") << c.env;
  }
  RunResult unset = dir.Run("unset KIV_RUN_ID_FILE; $BIN/kiv_increment_run_id");
  EXPECT_EQ(unset.status, 20);
  EXPECT_EQ(unset.Failures(), Strings{"KIV_RUN_ID_FILE variable is not defined."});

  RunResult option = Run("", "$BIN/kiv_increment_run_id -x");
  EXPECT_EQ(option.status, 20);
  EXPECT_EQ(option.Failures(), Strings{"Unrecognized option: '-x'."});
  RunResult positional = Run("", "$BIN/kiv_increment_run_id ignored words");
  EXPECT_EQ(positional.status, 0);
  EXPECT_EQ(positional.out, "6\n");
}

// A symbolic link is followed (its target rewritten, the link kept), the file
// stays the same file with its permission bits, and what is no regular file
// is not written.
TEST_F(KivIncrementRunIdTest, RewritesTheFileItNames) {
  dir.Put("target", "9\n");
  ::chmod((dir / "target").c_str(), 0640);
  struct stat before {};
  ASSERT_EQ(::stat((dir / "target").c_str(), &before), 0);
  std::filesystem::create_symlink("target", rid);
  RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "10\n");
  EXPECT_TRUE(std::filesystem::is_symlink(rid));
  EXPECT_EQ(ReadFile(dir / "target"), "10\n");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "target").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_ino, before.st_ino);
  EXPECT_EQ(Others(), Strings{});

  std::filesystem::remove(rid);
  ASSERT_EQ(::mkfifo(rid.c_str(), 0600), 0);
  RunResult fifo = Run();
  EXPECT_EQ(fifo.status, 20);
  EXPECT_EQ(fifo.Failures(), Strings{"File operations failed."});
  EXPECT_TRUE(std::filesystem::is_fifo(rid));
}

// A write that fails (file size limit) leaves the old content and no
// temporary file. Output through a pipe, which the limit does not touch.
TEST_F(KivIncrementRunIdTest, FailedUpdateKeepsTheOldFile) {
  dir.Put("rid", "17\n");
  RunResult r = Run(
      "", "(trap '' XFSZ; ulimit -f 0; $BIN/kiv_increment_run_id 2>&1; echo \"exit $?\") | cat");
  EXPECT_NE(r.out.find("|FAIL|||File operations failed.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("exit 20\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("SUCC"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(rid), "17\n");
  EXPECT_EQ(Others(), Strings{});
}

TEST_F(KivIncrementRunIdTest, FiftyConcurrentRunsGetDistinctNumbers) {
  dir.Put("rid", "1000\n");
  RunResult r = Run("", "seq 50 | xargs -P 50 -I{} $BIN/kiv_increment_run_id 2>/dev/null");
  std::set<unsigned long> numbers;
  std::istringstream in(r.out);
  for (unsigned long n; in >> n;) numbers.insert(n);
  std::set<unsigned long> expected;
  for (unsigned long n = 1001; n <= 1050; ++n) expected.insert(n);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(numbers, expected) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 50);
  EXPECT_EQ(ReadFile(rid), "1050\n");
}

// Shell writers that take util-linux flock on the file and rewrite it, mixed
// with runs: every one of the 200 increments counts.
TEST_F(KivIncrementRunIdTest, RunsMixedWithFlockWriters) {
  dir.Put("rid", "0\n");
  RunResult r = Run("KIV_RUN_ID_FILE_LOCK_WAIT=300",
                    "for i in $(seq 100); do "
                    "($BIN/kiv_increment_run_id >/dev/null 2>&1; echo $? >> statuses) & "
                    "flock rid sh -c 'n=$(cat rid); echo $((n + 1)) > rid' & "
                    "done; wait; sort -u statuses");
  EXPECT_EQ(r.out, "0\n") << r.err;
  EXPECT_EQ(ReadFile(rid), "200\n");
}

// While util-linux flock holds the lock, a run gives up after its wait.
TEST_F(KivIncrementRunIdTest, LockHeldElsewhere) {
  dir.Put("rid", "3\n");
  const std::string hold =
      "flock -o rid sh -c 'touch locked; exec sleep 8' & f=$!; "
      "while [ ! -e locked ]; do sleep 0.01; done; ";
  for (const char* wait : {"0", "1"}) {
    const auto start = std::chrono::steady_clock::now();
    RunResult r = Run(std::string("KIV_RUN_ID_FILE_LOCK_WAIT=") + wait,
                      hold + "$BIN/kiv_increment_run_id; s=$?; kill $f; exit $s");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 20) << wait << r.err;
    EXPECT_EQ(r.out, "") << wait;
    EXPECT_EQ(r.Failures(), Strings{"Can't acquire file lock."}) << wait;
    EXPECT_EQ(ReadFile(rid), "3\n") << wait;
    // It waited its second, and not until the holder ended.
    if (std::string(wait) == "1") {
      EXPECT_GE(seconds, 1.0);
    }
    EXPECT_LT(seconds, 6.0) << wait;
    std::filesystem::remove(dir / "locked");
  }
}

// Runs killed at random moments: the file always holds a whole number, never
// lower than the last one printed, and the next run goes on from it.
TEST_F(KivIncrementRunIdTest, KilledRunsNeverDamageTheFile) {
  dir.Put("rid", "500\n");
  const std::string program = std::string(KIV_BINARY_DIR) + "/bin/kiv_increment_run_id";
  const std::string variable = "KIV_RUN_ID_FILE=" + rid;
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay(0, 12000);
  // Digits and a newline, nothing else.
  auto whole = [](const std::string& text) {
    return text.size() >= 2 && text.back() == '\n' &&
           text.find_first_not_of("0123456789") == text.size() - 1;
  };
  unsigned long printed = 500;
  for (int i = 0; i < 40; ++i) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(out[1], 1);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      ::close(out[0]);
      char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
      char* const envp[] = {const_cast<char*>(variable.c_str()), nullptr};
      ::execve(program.c_str(), argv, envp);
      ::_exit(127);
    }
    ::close(out[1]);
    ::usleep(static_cast<useconds_t>(delay(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(out[0]);
    if (!text.empty()) printed = std::stoul(text);
    const std::string content = ReadFile(rid);
    ASSERT_TRUE(whole(content)) << i << ": '" << content << "'";
    ASSERT_GE(std::stoul(content), printed) << i;
  }
  const unsigned long last = std::stoul(ReadFile(rid));
  RunResult next = Run();
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.out, std::to_string(last + 1) + "\n");
  EXPECT_GT(last + 1, printed);
}

}  // namespace
}  // namespace kiv::testing
