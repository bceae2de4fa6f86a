/*
 * Checks the text helpers at their limits: the 4096-byte format buffer, the 32-byte cut, empty
 * texts and zero bytes. Where a result may be a view, the test also looks at which memory it
 * points to.
 */
#include "common/runtime/string_helpers.h"

#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(StringHelpers, FormatStringLimit) {
  EXPECT_EQ(kiv::FormatString("Unknown key: '%s'.", "id"), "Unknown key: 'id'.");
  EXPECT_EQ(kiv::FormatString("%s %lu", "n", 18446744073709551615ul), "n 18446744073709551615");
  const std::string fits(4095, 'a');
  const std::string tooLong(4096, 'a');
  EXPECT_EQ(kiv::FormatString("%s", fits.c_str()), fits);
  EXPECT_EQ(kiv::FormatString("%s", tooLong.c_str()), "");
  // The x brings the 4095 letters to 4096, one more than fits beside the closing zero.
  EXPECT_EQ(kiv::FormatString("x%s", fits.c_str()), "");
}

TEST(StringHelpers, DoubleQuotes) {
  const std::string_view plain = "abc";
  const std::string_view same = kiv::DoubleQuotes(plain, '"');
  // Equal addresses show that the input view came back uncopied.
  EXPECT_EQ(same.data(), plain.data());
  EXPECT_EQ(same.size(), plain.size());
  EXPECT_EQ(kiv::DoubleQuotes("a\"b", '"'), "a\"\"b");
  EXPECT_EQ(kiv::DoubleQuotes("''", '\''), "''''");
  EXPECT_EQ(kiv::DoubleQuotes(std::string_view("x\0'y", 4), '\''), std::string_view("x\0''y", 5));
  // The buffer is per thread: another thread's call does not disturb ours.
  const std::string_view mine = kiv::DoubleQuotes("1|2", '|');
  // join waits for the other thread's call to end before the first result is read again.
  std::thread([] { EXPECT_EQ(kiv::DoubleQuotes("||", '|'), "||||"); }).join();
  EXPECT_EQ(mine, "1||2");
}

TEST(StringHelpers, Shorten) {
  EXPECT_EQ(kiv::Shorten(std::string(32, 'x')), std::string(32, 'x'));
  EXPECT_EQ(kiv::Shorten(std::string(33, 'x')), std::string(32, 'x').append("..."));
  EXPECT_EQ(kiv::Shorten(""), "");
}

TEST(StringHelpers, PtrToString) {
  int value = 0;
  char expected[32];
  // The address can differ from run to run, so the expected text is made with %p.
  std::snprintf(expected, sizeof expected, "%p", static_cast<void*>(&value));
  EXPECT_EQ(kiv::PtrToString(&value), expected);
  EXPECT_EQ(kiv::PtrToString(nullptr), "0");
}

TEST(StringHelpers, ToNumericEscapeSequences) {
  EXPECT_EQ(kiv::ToNumericEscapeSequences("\x41\xC3"), "\\x41\\xC3");
  EXPECT_EQ(kiv::ToNumericEscapeSequences(std::string_view("\0\xff", 2)), "\\x00\\xFF");
  EXPECT_EQ(kiv::ToNumericEscapeSequences(""), "");
}

}  // namespace
