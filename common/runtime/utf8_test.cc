/*
 * Checks the UTF-8 output for one- to four-byte characters, lone surrogates, empty, null and bogus
 * input, and that two calls on a thread return the same string.
 */
#include "common/runtime/utf8.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(ToUtf8, ConvertsAndReplacesLoneSurrogates) {
  // 0xD83D and 0xDE00 form one pair, U+1F600; 0xD800 has no partner.
  const char16_t units[] = {u'a', 0x017E, 0xD83D, 0xDE00, 0xD800, u'z'};
  EXPECT_EQ(__detail::to_utf8(units, 6), "a\xC5\xBE\xF0\x9F\x98\x80\xEF\xBF\xBDz");
  EXPECT_EQ(__detail::to_utf8(units, 0), "");
  EXPECT_EQ(__detail::to_utf8(nullptr, 0), "");
  icu::UnicodeString s(u"\u00E4bc");
  EXPECT_EQ(__detail::to_utf8(s), "\xC3\xA4" "bc");
  icu::UnicodeString bogus;
  bogus.setToBogus();
  EXPECT_EQ(__detail::to_utf8(bogus), "");
}

TEST(ToUtf8, OneBufferPerThread) {
  const std::string& first = __detail::to_utf8(icu::UnicodeString(u"one"));
  const std::string& second = __detail::to_utf8(icu::UnicodeString(u"two"));
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(first, "two");
}

}  // namespace
}  // namespace kiv
