/*
 * Compares the mapped bytes for the ASCII, single-byte and multi-byte routes, then the pointer
 * forms. Bytes above 0x7F are written as escapes, so the expected results do not depend on the
 * source encoding.
 */
#include "common/runtime/string_case.h"

#include <gtest/gtest.h>

#include "common/runtime/object_cache.h"

namespace kiv {
namespace {

TEST(StringCase, AsciiOnly) {
  const std::string mixed("aBc-Z\xC3\xA4\x80\xFF");
  EXPECT_EQ(lowercase(mixed), "abc-z\xC3\xA4\x80\xFF");
  EXPECT_EQ(uppercase(mixed), "ABC-Z\xC3\xA4\x80\xFF");
  // The explicit length of 9 keeps the zero byte, at which a plain literal would end.
  EXPECT_EQ(lowercase(std::string("with\0zero", 9)), std::string("with\0zero", 9));
  EXPECT_EQ(uppercase(std::string()), "");
}

TEST(StringCase, SingleByteLocale) {
  const std::locale& c = std::locale::classic();
  EXPECT_EQ(uppercase(std::string("abc\xE4"), c), "ABC\xE4");
  EXPECT_EQ(lowercase(std::string("ABC"), c), "abc");
  EXPECT_EQ(lowercase(std::string(), c), "");
}

TEST(StringCase, MultiByteLocale) {
  std::locale utf8;
  try {
    // std::locale throws when the system lacks the named locale.
    utf8 = std::locale("C.UTF-8");
  } catch (const std::exception&) {
    GTEST_SKIP() << "C.UTF-8 locale not installed";
  }
  EXPECT_EQ(uppercase(std::string("\xC3\xA4" "bc\xC5\xBE"), utf8), "\xC3\x84" "BC\xC5\xBD");  // äbcž -> ÄBCŽ
  EXPECT_EQ(lowercase(std::string("\xC3\x84" "BC"), utf8), "\xC3\xA4" "bc");
  // Bytes the locale cannot decode cut the result short.
  EXPECT_EQ(uppercase(std::string("ab\xFF" "cd"), utf8), "AB");
}

TEST(StringCase, PointerForms) {
  ObjectCache cache;
  ObjectCache* saved = g_ObjectCache;
  // The pointer forms draw from the global, so it points at the local cache for this test and is
  // put back before that cache goes.
  g_ObjectCache = &cache;
  const std::string text("MiXed");
  // The cast selects the pointer overload.
  EXPECT_EQ(lowercase(static_cast<const std::string*>(nullptr)), nullptr);
  EXPECT_EQ(uppercase(static_cast<const std::string*>(nullptr), std::locale::classic()), nullptr);
  std::string* a = lowercase(&text);
  std::string* b = uppercase(&text, std::locale::classic());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a, b);
  EXPECT_EQ(*a, "mixed");
  EXPECT_EQ(*b, "MIXED");
  cache.Recycle();
  EXPECT_EQ(uppercase(&text), a);  // the first pooled string again
  EXPECT_EQ(*a, "MIXED");
  g_ObjectCache = saved;
}

}  // namespace
}  // namespace kiv
