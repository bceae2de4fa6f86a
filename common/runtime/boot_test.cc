/*
 * Checks how the runtime options are read from the environment, what a second Boot replaces, and
 * the exact text of log lines. The fixture clears the variables and boots anew before each test,
 * so no test sees the caller's environment or an earlier test's globals. The option tests go
 * through load, which sets one variable, captures what LoadOption writes to stderr and clears the
 * variable again. Captured logs pass through normalized, since the seconds field changes from run
 * to run.
 */
#include "common/runtime/boot.h"

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/runtime/object_cache.h"
#include "common/runtime/logger.h"
#include "common/runtime/type_traits_options.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

const char* const kVariables[] = {"KIV_DEBUG_MODE", "KIV_DEBUG_FAIL_RECORDS_NUMBER", "KIV_TEMPORARY_FILES_PATH",
                                  "KIV_PARTITIONS"};

class BootTest : public testing::Test {
 protected:
  void SetUp() override {
    // Has to come before Boot, which reads these variables into g_Options.
    for (const char* v : kVariables) unsetenv(v);
    kiv::Boot("boot_test");
  }
  void TearDown() override {
    for (const char* v : kVariables) unsetenv(v);
  }
};

// The log with every seconds field replaced by S.
std::string normalized(const std::string& log) {
  static const std::regex kSeconds("^([^|\\n]*)\\|[0-9]+\\|");
  std::string result;
  size_t start = 0;
  // Works line by line so that the pattern, anchored at the start, meets each line once:
  // "boot_test|17|INFO|a||" becomes "boot_test|S|INFO|a||".
  for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
    result += std::regex_replace(log.substr(start, end - start), kSeconds, "$1|S|") + "\n";
  // Text after the last line feed is kept unchanged, so a log line that lacks its line feed fails
  // the comparison.
  return result + log.substr(start);
}

template <kiv::Option O, typename T>
T load(const char* variable, const char* value, std::string& log) {
  // A null value stands for an unset variable, which differs from an empty one: the empty one must
  // log a warning.
  if (value == nullptr)
    unsetenv(variable);
  else
    setenv(variable, value, 1);
  // Capture starts right before the read and ends right after it, so log holds what this one
  // LoadOption wrote.
  CaptureStderr();
  T result = kiv::LoadOption<O, T>();
  log = normalized(GetCapturedStderr());
  unsetenv(variable);
  return result;
}

std::string warning(const char* variable) {
  return std::string("boot_test|S|WARNING|||") + variable + " variable doesn't contain any characters.\n";
}

TEST_F(BootTest, DebugMode) {
  struct Case {
    const char* value;
    bool on;
    std::string log;
  };
  // The first character alone decides: "10" turns debug mode on, while " 1" does not because
  // leading spaces are not skipped.
  const std::vector<Case> cases = {{nullptr, false, ""},
                                   {"", false, warning("KIV_DEBUG_MODE")},
                                   {"1", true, "boot_test|S|INFO|debug mode||\n"},
                                   {"10", true, "boot_test|S|INFO|debug mode||\n"},
                                   {"0", false, ""},
                                   {"true", false, ""},
                                   {"yes", false, ""},
                                   {" 1", false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    std::string log;
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((load<kiv::DEBUG_MODE, bool>("KIV_DEBUG_MODE", c.value, log)), c.on);
    EXPECT_EQ(log, c.log);
  }
}

TEST_F(BootTest, Counts) {
  struct Case {
    const char* value;
    unsigned long failRecords;
    unsigned long partitions;
  };
  // A negative number is not a count: 1, not the value wrapped modulo 2^64.
  const std::vector<Case> cases = {{nullptr, 2, 1}, {"", 2, 1},     {"0", 1, 1},       {"abc", 1, 1},
                                   {"5a", 5, 5},    {" +7", 7, 7},  {"-3", 1, 1},      {"-0", 1, 1},
                                   {"4096", 4096, 4096},            {"99999999999999999999999", 1, 1}};
  // Both options run through the same cases, since they share the parsing rules and differ in the
  // default alone: 2 and 1 for unset or empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    std::string log;
    EXPECT_EQ((load<kiv::DEBUG_FAIL_RECORDS_NUMBER, unsigned long>("KIV_DEBUG_FAIL_RECORDS_NUMBER", c.value, log)),
              c.failRecords);
    EXPECT_EQ(log, c.value != nullptr && *c.value == '\0' ? warning("KIV_DEBUG_FAIL_RECORDS_NUMBER") : "");
    EXPECT_EQ((load<kiv::PARTITIONS, unsigned long>("KIV_PARTITIONS", c.value, log)), c.partitions);
    EXPECT_EQ(log, c.value != nullptr && *c.value == '\0' ? warning("KIV_PARTITIONS") : "");
  }
}

TEST_F(BootTest, TemporaryFilesPath) {
  std::string log;
  // Unset and empty both give an empty path, so the log is what tells them apart.
  EXPECT_EQ((load<kiv::TEMPORARY_FILES_PATH, std::string>("KIV_TEMPORARY_FILES_PATH", nullptr, log)), "");
  EXPECT_EQ(log, "");
  EXPECT_EQ((load<kiv::TEMPORARY_FILES_PATH, std::string>("KIV_TEMPORARY_FILES_PATH", "", log)), "");
  EXPECT_EQ(log, warning("KIV_TEMPORARY_FILES_PATH"));
  // The path is taken as it stands, with its leading and inner spaces.
  EXPECT_EQ((load<kiv::TEMPORARY_FILES_PATH, std::string>("KIV_TEMPORARY_FILES_PATH", " /tmp/x y", log)),
            " /tmp/x y");
}

TEST_F(BootTest, SecondBootReplacesEveryObject) {
  setenv("KIV_PARTITIONS", "12", 1);
  setenv("KIV_DEBUG_MODE", "1", 1);
  // Moves two fields away from their defaults, so that the checks below fail if Boot keeps the old
  // options object.
  kiv::g_TypeTraitsOptions->textInputEol = 2;
  kiv::g_TypeTraitsOptions->randomNullToken = true;
  int* pooled = kiv::g_ObjectCache->Get<int>();
  *pooled = 5;
  CaptureStderr();
  kiv::Boot("second");
  // The line already carries the new name, which shows that the logger is replaced before the
  // options are read.
  EXPECT_EQ(normalized(GetCapturedStderr()), "second|S|INFO|debug mode||\n");
  EXPECT_EQ(kiv::g_Logger->GetName(), "second");
  EXPECT_EQ(std::get<kiv::PARTITIONS>(*kiv::g_Options), 12u);
  EXPECT_TRUE(std::get<kiv::DEBUG_MODE>(*kiv::g_Options));
  // This variable was not set, so its default shows that the second Boot reads the options afresh.
  EXPECT_EQ(std::get<kiv::DEBUG_FAIL_RECORDS_NUMBER>(*kiv::g_Options), 2u);
  EXPECT_EQ(kiv::g_TypeTraitsOptions->textInputEol, 0);
  EXPECT_FALSE(kiv::g_TypeTraitsOptions->randomNullToken);
  // The new cache is empty: its first int is a new object holding 0.
  EXPECT_EQ(*kiv::g_ObjectCache->Get<int>(), 0);
}

TEST_F(BootTest, LogLineShapes) {
  CaptureStderr();
  kiv::g_Logger->Log(kiv::FAIL, "Field reading failed: '%s' (record no. %lu).", "id", 3ul);
  // The std::string form does no formatting: the percent signs come out as written, unlike in the
  // call above.
  kiv::g_Logger->Log(kiv::WARNING, std::string("100% verbatim %s"));
  kiv::g_Logger->Log(kiv::FAIL, std::string());
  kiv::g_Logger->Info("text-output", "");
  kiv::g_Logger->Info("key", "value", "tail");
  kiv::g_Logger->Log(kiv::SUCC, "done");
  { kiv::ScopedTimeProfiler profiler("sort"); }
  const std::string log = normalized(GetCapturedStderr());
  const std::string expectedStart =
      "boot_test|S|FAIL|||Field reading failed: 'id' (record no. 3).\n"
      "boot_test|S|WARNING|||100% verbatim %s\n"
      "boot_test|S|FAIL|||\n"
      "boot_test|S|INFO|text-output||\n"
      "boot_test|S|INFO|key|value|tail\n"
      "boot_test|S|SUCC|||done\n"
      "boot_test|S|DEBUG|profiler|sort|";
  // Compared up to the profiler's elapsed time, which differs between runs; the pattern below
  // checks the form of that number.
  EXPECT_EQ(log.substr(0, expectedStart.size()), expectedStart) << log;
  // substr throws when its start is past the end, so min makes a log that is too short fail the
  // match instead.
  EXPECT_TRUE(std::regex_match(log.substr(std::min(log.size(), expectedStart.size())), std::regex("[0-9]+\\.[0-9]{3}\n")))
      << log;
}

// Control characters in any part of a line are written escaped, so that each
// line stays one line; one line feed ending a library's text is dropped.
TEST_F(BootTest, LogLinesStayOneLine) {
  struct Case {
    const char* name;
    std::string message;
    std::string written;
  };
  // The case with control bytes gives its length, 9, because a plain literal would end at the 0
  // byte inside it.
  const std::vector<Case> cases = {
      {"carriage return", "\"1.50\r\" is not 'decimal(10,2)'.",
       "\"1.50\\r\" is not 'decimal(10,2)'."},
      {"line feed", "\"\n\" is not 'string'.", "\"\\n\" is not 'string'."},
      {"library text", "Input is not proper UTF-8, indicate encoding !\nBytes: 0xF6 0x6C\n",
       "Input is not proper UTF-8, indicate encoding !\\nBytes: 0xF6 0x6C"},
      {"only one line feed dropped", "text\n\n", "text\\n"},
      {"carriage return line feed at the end", "text\r\n", "text\\r"},
      {"tab", "a\tb", "a\\tb"},
      {"other control bytes and DEL", std::string("\x01\x1B[31m\x7F\0.", 9),
       "\\x01\\x1B[31m\\x7F\\x00."},
      {"backslash and UTF-8 as they are", "C:\\tmp\\n.csv K\xC3\xB6ln \xF6",
       "C:\\tmp\\n.csv K\xC3\xB6ln \xF6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureStderr();
    // Each message goes through both forms of Log, as a whole string and as a printf argument,
    // since both must escape it.
    kiv::g_Logger->Log(kiv::FAIL, c.message);
    kiv::g_Logger->Log(kiv::FAIL, "Field: %s", c.message.c_str());
    const std::string log = normalized(GetCapturedStderr());
    // The printf form stops at a 0 byte.
    const std::string formatted =
        c.message.find('\0') == std::string::npos ? c.written : "\\x01\\x1B[31m\\x7F";
    EXPECT_EQ(
        log, "boot_test|S|FAIL|||" + c.written + "\nboot_test|S|FAIL|||Field: " + formatted + "\n");
  }
  CaptureStderr();
  // Each part is escaped by itself: the tail "\r\n" loses its final line feed and keeps the
  // carriage return as \r.
  kiv::g_Logger->Info("separator", "\t", "\r\n");
  kiv::g_Logger->Info("a\nb", "c\rd");
  EXPECT_EQ(normalized(GetCapturedStderr()),
            "boot_test|S|INFO|separator|\\t|\\r\n"
            "boot_test|S|INFO|a\\nb|c\\rd|\n");
}

}  // namespace
