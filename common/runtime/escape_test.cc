/*
 * Runs UnEscape over a table of texts and checks both its result and what it writes to stderr,
 * then checks FormatByteEscape alone and in a round trip through UnEscape.
 */
#include "common/runtime/escape.h"

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/runtime/boot.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

struct UnEscapeCase {
  std::string text;
  bool unescapeQuote;
  std::string expected;
  std::string warning;  // the hex digits of an "Invalid character" warning
};

TEST(Escape, UnEscape) {
  // UnEscape warns only when g_Logger exists, and the name given here is the first field of the
  // expected log line.
  kiv::Boot("escape_test");
  // The entry with a zero byte passes its length, since a std::string built from the bare literal
  // would end at that byte.
  const std::vector<UnEscapeCase> cases = {
      {"plain", false, "plain", ""},
      {"a\\tb", false, "a\tb", ""},
      {"\\\\", false, "\\", ""},
      {"\\a\\b\\f\\n\\r\\t\\v", false, "\a\b\f\n\r\t\v", ""},
      {"\\\"", false, "\\\"", ""},
      {"\\\"", true, "\"", ""},
      {"\\x41", false, "A", ""},
      {"\\x4", false, "\x04", ""},
      {"\\x414", false, "A4", ""},
      {"\\x7e\\x7E", false, "~~", ""},
      {"\\x00z", false, std::string("\0z", 2), ""},
      {"\\x7F", false, "\\x7F", "7F"},
      {"a\\xffb", false, "a\\xffb", "ff"},
      {"\\xg1", false, "\\xg1", ""},
      {"\\x", false, "\\x", ""},
      {"\\q\\'", false, "\\q\\'", ""},
      {"end\\", true, "end\\", ""},
      {"\\\\x41", false, "\\x41", ""},
  };
  for (const UnEscapeCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Captured for each case separately, so that a warning is tied to its own text and a case
    // without one must leave stderr empty.
    CaptureStderr();
    EXPECT_EQ(kiv::UnEscape(c.text, c.unescapeQuote), c.expected);
    const std::string log = GetCapturedStderr();
    if (c.warning.empty()) {
      EXPECT_EQ(log, "");
    } else {
      // Four backslashes in the source are two in the pattern, which match the single one in the
      // log.
      EXPECT_TRUE(std::regex_match(
          log, std::regex("escape_test\\|[0-9]+\\|WARNING\\|\\|\\|Invalid character '\\\\x" +
                          c.warning + "'\\.\n")))
          << log;
    }
  }
}

// The round trip stops at 0x7E because UnEscape, without allowHighBytes, leaves larger values as
// escapes.
TEST(Escape, FormatByteEscape) {
  EXPECT_EQ(kiv::FormatByteEscape('A'), "\\x41");
  EXPECT_EQ(kiv::FormatByteEscape('\0'), "\\x00");
  EXPECT_EQ(kiv::FormatByteEscape('\xC3'), "\\xC3");
  EXPECT_EQ(kiv::FormatByteEscape('\xFF'), "\\xFF");
  // Every byte up to 0x7E survives the round trip through UnEscape.
  for (int b = 0; b <= 0x7E; ++b)
    EXPECT_EQ(kiv::UnEscape(kiv::FormatByteEscape(static_cast<char>(b)), false),
              std::string(1, static_cast<char>(b)));
}

}  // namespace
