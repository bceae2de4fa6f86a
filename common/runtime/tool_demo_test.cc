// Runs the tool_demo helper program as a real process and checks its log on
// standard error line by line.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The outcome of one child process. The status stays -1 when the pipe could not be made or the
// child did not exit normally, so a crash is distinct from exit status 20. The lines carry no line
// ends.
struct RunResult {
  int status = -1;
  std::vector<std::string> lines;
};

// Runs tests/tool_demo with exactly the given environment and arguments.
RunResult runDemo(const std::vector<std::string>& env, const std::vector<std::string>& args = {}) {
  const std::string path = std::string(KIV_BINARY_DIR) + "/tests/tool_demo";
  std::vector<std::string> argvText{path};
  argvText.insert(argvText.end(), args.begin(), args.end());
  // The pointers are taken only once the strings are all in place, since growing argvText
  // afterwards could move them. execve needs both arrays to end with a null pointer.
  std::vector<char*> argv, envp;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText = env;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // Standard error goes into the pipe and standard output to /dev/null, so the captured text
    // holds only what the child writes to standard error.
    dup2(fds[1], 2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(fds[0]);
    close(fds[1]);
    // The child gets envp in place of the inherited environment, so KIV_ variables set for the
    // test runner cannot change a result. execve returns only on failure; _exit then ends the
    // child without running the exit handlers or flushing the stdio buffers copied from the test
    // process.
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // While the parent still holds the write end, read would not report end of file, and the loop
  // below would hang after the child has ended.
  close(fds[1]);
  std::string text;
  char buffer[4096];
  // The pipe is drained before waitpid: a child that fills it blocks in write and could not exit
  // while the parent only waited.
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  RunResult result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  // Cuts the text at each newline. "a\nb" gives "a" and "b<no newline>", so an unfinished last
  // line cannot match a normal pattern; "a\n" gives just "a", and empty text gives no lines.
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    result.lines.push_back(text.substr(start, end - start));
  if (start < text.size()) result.lines.push_back(text.substr(start) + "<no newline>");
  return result;
}

// Every line must match its pattern; "S" in a pattern stands for the whole
// seconds field, "CPU" for the CPU seconds and "MEM" for the peak memory.
void expectLines(const RunResult& run, const std::vector<std::string>& patterns) {
  // A different count ends this function, which keeps run.lines[i] in range below; the calling
  // test continues after it.
  ASSERT_EQ(run.lines.size(), patterns.size()) << ::testing::PrintToString(run.lines);
  for (size_t i = 0; i < patterns.size(); ++i) {
    // Escaping has to come first, because the later steps insert regex syntax that must stay
    // active. "tool_demo|S|STAT" becomes "tool_demo\|S\|STAT" here, which is the form the next
    // step looks for.
    std::string p = std::regex_replace(patterns[i], std::regex(R"([|.()\[\]])"), R"(\$&)");
    // Anchored at the start and bounded by the separators, so the S of STAT or SUCC is left alone.
    // The number may be 0 but has no leading zeros.
    p = std::regex_replace(p, std::regex(R"(^tool_demo\\\|S\\\|)"), R"(tool_demo\|(0|[1-9][0-9]*)\|)");
    // Accepts exactly three decimals: 0.004 and 12.500 match, 1.5 and 00.100 do not.
    p = std::regex_replace(p, std::regex("CPU"), R"((0|[1-9][0-9]*)\.[0-9]{3})");
    p = std::regex_replace(p, std::regex("MEM"), R"((0|[1-9][0-9]*))");
    EXPECT_TRUE(std::regex_match(run.lines[i], std::regex(p))) << "line " << i << ": " << run.lines[i] << "\npattern: " << p;
  }
}

// Without a record argument the demo counts 3 records, hence SUCC|3. The profiler line comes last
// because Start writes SUCC while its profiler object still exists.
TEST(ToolDemo, DebugModeAndEmptyPartitionsGiveTheFullLogInOrder) {
  const RunResult run = runDemo({"KIV_DEBUG_MODE=1", "KIV_PARTITIONS="});
  EXPECT_EQ(run.status, 0);
  expectLines(run, {
                       "tool_demo|S|WARNING|||KIV_PARTITIONS variable doesn't contain any characters.",
                       "tool_demo|S|INFO|debug mode||",
                       "tool_demo|S|STAT|0|CPU|MEM",
                       "tool_demo|S|SUCC|3|CPU|MEM",
                       "tool_demo|S|DEBUG|profiler|tool_demo|CPU",
                   });
}

// The variables are passed in another order than the warnings appear: KIV_PARTITIONS is fourth in
// the environment but first in the log. The KIV_DEFAULT_ warnings follow those of the options, and
// their text says "character" where the options say "characters".
TEST(ToolDemo, BootWarningsFollowTheVariableOrder) {
  const RunResult run = runDemo({"KIV_DEBUG_MODE=", "KIV_DEBUG_FAIL_RECORDS_NUMBER=", "KIV_TEMPORARY_FILES_PATH=",
                                 "KIV_PARTITIONS=", "KIV_DEFAULT_DATE_PATTERN=", "KIV_DEFAULT_DECIMAL_SCALE=x"},
                                {"--no-stats"});
  EXPECT_EQ(run.status, 0);
  expectLines(run, {
                       "tool_demo|S|WARNING|||KIV_PARTITIONS variable doesn't contain any characters.",
                       "tool_demo|S|WARNING|||KIV_TEMPORARY_FILES_PATH variable doesn't contain any characters.",
                       "tool_demo|S|WARNING|||KIV_DEBUG_FAIL_RECORDS_NUMBER variable doesn't contain any characters.",
                       "tool_demo|S|WARNING|||KIV_DEBUG_MODE variable doesn't contain any characters.",
                       "tool_demo|S|WARNING|||KIV_DEFAULT_DATE_PATTERN variable doesn't contain any character.",
                       "tool_demo|S|WARNING|||KIV_DEFAULT_DECIMAL_SCALE variable doesn't contain valid number.",
                       "tool_demo|S|DEBUG|profiler|tool_demo|CPU",
                   });
}

// Only the two KIV_DEFAULT_ variables warn here. "zz" for the partitions and "-3" for the fail
// records fall back to 1 silently, and "yes" does not produce the debug mode line.
TEST(ToolDemo, BadOptionValuesWarnAndKeepTheDefaults) {
  const RunResult run = runDemo({"KIV_DEFAULT_DECIMAL_PRECISION=abc", "KIV_DEFAULT_FIELD_SEPARATOR=", "KIV_PARTITIONS=zz",
                                 "KIV_DEBUG_FAIL_RECORDS_NUMBER=-3", "KIV_DEBUG_MODE=yes"},
                                {"--no-stats", "--show-defaults"});
  EXPECT_EQ(run.status, 0);
  expectLines(run, {
                       "tool_demo|S|WARNING|||KIV_DEFAULT_FIELD_SEPARATOR variable doesn't contain any character.",
                       "tool_demo|S|WARNING|||KIV_DEFAULT_DECIMAL_PRECISION variable doesn't contain valid number.",
                       "tool_demo|S|INFO|field separator|none|",
                       "tool_demo|S|INFO|decimal precision|18|",
                       "tool_demo|S|INFO|date pattern|%Y-%m-%d|",
                       "tool_demo|S|INFO|partitions|1|",
                       "tool_demo|S|INFO|fail records|1|",
                       "tool_demo|S|INFO|temporary files path||",
                       "tool_demo|S|INFO|xml tags|document,record,element|",
                       "tool_demo|S|INFO|object cache|yes|",
                       "tool_demo|S|DEBUG|profiler|tool_demo|CPU",
                   });
}

// The separator is passed as a backslash and a "t" and is shown as character code 9 after
// unescaping. For the partitions " 7x" counts as 7, leading space included. The second Boot must
// reach the same values without adding a log line.
TEST(ToolDemo, GoodOptionValuesAreTaken) {
  const RunResult run = runDemo({"KIV_DEFAULT_DECIMAL_PRECISION=20", "KIV_DEFAULT_FIELD_SEPARATOR=\\t",
                                 "KIV_PARTITIONS= 7x", "KIV_DEBUG_FAIL_RECORDS_NUMBER=5", "KIV_TEMPORARY_FILES_PATH=/tmp/k_",
                                 "KIV_DEFAULT_DATE_PATTERN=%d.%m.%Y"},
                                {"--no-stats", "--show-defaults", "--boot-twice"});
  EXPECT_EQ(run.status, 0);
  expectLines(run, {
                       "tool_demo|S|INFO|field separator|9|",
                       "tool_demo|S|INFO|decimal precision|20|",
                       "tool_demo|S|INFO|date pattern|%d.%m.%Y|",
                       "tool_demo|S|INFO|partitions|7|",
                       "tool_demo|S|INFO|fail records|5|",
                       "tool_demo|S|INFO|temporary files path|/tmp/k_|",
                       "tool_demo|S|INFO|xml tags|document,record,element|",
                       "tool_demo|S|INFO|object cache|yes|",
                       "tool_demo|S|DEBUG|profiler|tool_demo|CPU",
                   });
}

// The demo multiplies 1e-300 by 1e-10. The result, 1e-310, lies below the smallest normal double
// of about 2.2e-308, so it reads as zero only when denormals are flushed.
TEST(ToolDemo, ProgramsFlushDenormalsToZero) {
  const RunResult run = runDemo({}, {"--no-stats", "--denormals"});
  EXPECT_EQ(run.status, 0);
  expectLines(run, {"tool_demo|S|INFO|denormals|flushed|", "tool_demo|S|DEBUG|profiler|tool_demo|CPU"});
}

// A failing preRun returns before Start creates the profiler, so the log is empty. A failing run
// has logged its own FAIL line, and the profiler still reports. Without statistics Start has
// nothing to write a SUCC line from.
TEST(ToolDemo, StatusesOfPreRunAndRun) {
  const RunResult preRunFail = runDemo({}, {"--prerun-fail"});
  EXPECT_EQ(preRunFail.status, 20);
  EXPECT_TRUE(preRunFail.lines.empty()) << ::testing::PrintToString(preRunFail.lines);

  const RunResult runFail = runDemo({}, {"--run-fail"});
  EXPECT_EQ(runFail.status, 20);
  expectLines(runFail, {"tool_demo|S|FAIL|||Demo failure: 'run'.", "tool_demo|S|DEBUG|profiler|tool_demo|CPU"});

  const RunResult noStats = runDemo({}, {"--no-stats"});
  EXPECT_EQ(noStats.status, 0);
  expectLines(noStats, {"tool_demo|S|DEBUG|profiler|tool_demo|CPU"});
}

// The place of the profiler line tells where the exception was caught. One thrown in run is logged
// by Guarded while the profiler still exists, so FAIL comes first; one thrown in main comes after
// Start has returned, so FAIL comes last. Before the boot there is no profiler yet, and an
// exception in a thread ends the process without the profiler line. The percent sign in the first
// message shows that the text is not taken as a format.
TEST(ToolDemo, NoExceptionLeavesAProgram) {
  // Each ends with one FAIL line carrying the message verbatim and status 20.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"--throw",
       {"tool_demo|S|FAIL|||Demo exception: 100% 's'.",
        "tool_demo|S|DEBUG|profiler|tool_demo|CPU"}},
      {"--throw-other",
       {"tool_demo|S|FAIL|||Unknown exception.", "tool_demo|S|DEBUG|profiler|tool_demo|CPU"}},
      {"--throw-in-main",
       {"tool_demo|S|DEBUG|profiler|tool_demo|CPU", "tool_demo|S|FAIL|||Demo exception in main."}},
      {"--throw-before-boot", {"tool_demo|S|FAIL|||Demo exception before boot."}},
      {"--throw-in-thread", {"tool_demo|S|FAIL|||Demo exception in a thread."}},
  };
  for (const auto& [flag, lines] : cases) {
    SCOPED_TRACE(flag);
    const RunResult run = runDemo({}, {"--no-stats", flag});
    EXPECT_EQ(run.status, 20);
    expectLines(run, lines);
  }
}

// The demo calls Tick after each record. With 2500 records the multiples 1000 and 2000 give STAT
// lines, the line for 0 comes from initOutputStats, and the remaining 500 show only in SUCC.
TEST(ToolDemo, LogIntervalZeroWritesAStatLineEveryThousandRecords) {
  const RunResult run = runDemo({"KIV_LOG_INTERVAL=0"}, {"2500"});
  EXPECT_EQ(run.status, 0);
  expectLines(run, {
                       "tool_demo|S|STAT|0|CPU|MEM",
                       "tool_demo|S|STAT|1000|CPU|MEM",
                       "tool_demo|S|STAT|2000|CPU|MEM",
                       "tool_demo|S|SUCC|2500|CPU|MEM",
                       "tool_demo|S|DEBUG|profiler|tool_demo|CPU",
                   });
}

// The values are empty, not a number, negative, too large for 64 bits, and the largest 64-bit
// number. None of them may cause a warning: the expected log has no line for it.
TEST(ToolDemo, UnusableLogIntervalsAreIgnored) {
  // 999 records never reach a multiple of 1000, so only the first and last lines.
  for (const char* value : {"KIV_LOG_INTERVAL=", "KIV_LOG_INTERVAL=abc", "KIV_LOG_INTERVAL=-5",
                            "KIV_LOG_INTERVAL=99999999999999999999999", "KIV_LOG_INTERVAL=18446744073709551615"}) {
    SCOPED_TRACE(value);
    const RunResult run = runDemo({value}, {"999"});
    EXPECT_EQ(run.status, 0);
    expectLines(run, {"tool_demo|S|STAT|0|CPU|MEM", "tool_demo|S|SUCC|999|CPU|MEM",
                      "tool_demo|S|DEBUG|profiler|tool_demo|CPU"});
  }
}

}  // namespace
