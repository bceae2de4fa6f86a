#include "tools/inference/lib/text_tests.h"

#include <gtest/gtest.h>

#include "common/runtime/boot.h"

namespace kiv {
namespace {

// The literal check only saves parses: it must never turn down a text that
// the parse itself accepts, and it turns down texts without the literals.
TEST(PatternLiteralsOccur, NeverRejectsWhatTheParseAccepts) {
  Boot("text_tests_test");
  struct Case {
    const char* pattern;
    const char* text;
    bool strptime;  // the pattern is for strptime, else the time-zone library
    bool accepted;  // by the parse
  };
  const Case cases[] = {
      {"%Y-%m-%d", "2024-01-31", true, true},
      {"%Y-%m-%d", "2024-01-31 10:00:00", true, true},
      {"%d.%m.%Y", "31.01.2024", true, true},
      {"%Y-%m-%d %H:%M:%S", "2024-01-31   10:00:00", true, true},
      {"%Y-%m-%d %H:%M:%S", "2024-01-3110:00:00", true, true},  // blanks may be absent
      {"%Y%m%d", "20240131", true, true},
      {"%d %b %Y", "31 Jan 2024", true, true},
      {"100%% %Y", "100% 2024", true, true},
      {"%Y-%m-%dT%H:%M:%E*S%Ez", "2024-01-31T10:00:00.5+01:00", false, true},
      {"%Y-%m-%dT%H:%M:%E*S%:z", "2024-01-31T10:00:00-01:30", false, true},
      {"%Y-%m-%d %H:%M:%S.%E*f", "2024-01-31 10:00:00.123", false, true},
      {"%H:%M:%E3S", "10:00:00.123", false, true},
      {"%H:%M:%S", " 10:00:00 ", false, true},
      {"%Y-%m-%dT%H:%M:%E*S", "2024-01-31T10:00:00", false, true},
      {"%Y-%m-%d", "customer 12", true, false},
      {"%Y-%m-%d", "2024/01/31", true, false},
      {"%H:%M:%S", "10-00-00", false, false},
      {"%Y-%m-%dT%H:%M:%E*S", "2024-01-31 10:00:00", false, false},
  };
  for (const Case& c : cases) {
    const std::string text = c.text, pattern = c.pattern;
    const bool parsed = c.strptime
                            ? IsStrptimeValue(text, pattern)
                            : IsTimeStampValue(text, pattern) || IsTimeNanoValue(text, pattern);
    EXPECT_EQ(parsed, c.accepted) << pattern << " " << text;
    if (c.accepted) {
      EXPECT_TRUE(PatternLiteralsOccur(text, pattern)) << pattern << " " << text;
    }
  }
  EXPECT_FALSE(PatternLiteralsOccur("customer 12", "%Y-%m-%d"));
  EXPECT_FALSE(PatternLiteralsOccur("10:00", "%H:%M:%S"));
  EXPECT_FALSE(PatternLiteralsOccur("2024-01-31 10:00:00", "%Y-%m-%dT%H:%M:%E*S"));
  EXPECT_TRUE(PatternLiteralsOccur("anything", "%Y%m%d"));  // no literals
}

}  // namespace
}  // namespace kiv
