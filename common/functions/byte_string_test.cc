/*
 * Checks the byte-string functions first in their value forms, against literal results, and then
 * in their pointer forms. The value tests lean on inputs at the borders: empty strings, lengths
 * beyond the subject, embedded zero bytes and needles that overlap themselves. The pointer tests
 * run inside a CacheScope, whose cache supplies the result objects. They compare addresses before
 * and after Recycle, so the order in which strings are drawn matters there.
 */
#include "common/functions/byte_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include "common/runtime/errors.h"
#include "testing/functions_support.h"

namespace kiv {
namespace {

using Strings = std::vector<std::string>;

using testing::CacheScope;

TEST(ByteString, TrimPadMask) {
  EXPECT_EQ(trim(std::string("xxabxcxx"), 'x'), "abxc");
  EXPECT_EQ(trim_left(std::string("xxabx"), 'x'), "abx");
  EXPECT_EQ(trim_right(std::string("xxabx"), 'x'), "xxab");
  // With nothing to keep, a scan from the left and one from the right meet or cross, so the empty
  // and the all-separator string are tried in all three forms.
  for (const std::string s : {"", "xxx"}) {
    EXPECT_EQ(trim(s, 'x'), "");
    EXPECT_EQ(trim_left(s, 'x'), "");
    EXPECT_EQ(trim_right(s, 'x'), "");
  }
  // The explicit length 3 is needed: built from the literal alone, the string would end at its
  // first zero byte and be empty.
  EXPECT_EQ(trim(std::string("\0a\0", 3), '\0'), "a");

  EXPECT_EQ(str_pad_left(std::string("abc"), 2, '0'), "abc");
  EXPECT_EQ(str_pad_left(std::string("abc"), 5, '0'), "00abc");
  EXPECT_EQ(str_pad_right(std::string("abc"), 5, '.'), "abc..");
  EXPECT_EQ(str_pad_right(std::string("abc"), 3, '.'), "abc");

  // The last 4 of the 9 bytes stay. Of the first 5, the digits are masked, but the space (0x20)
  // lies just below the graphic range and survives.
  EXPECT_EQ(str_mask_left(std::string("1234 5678"), 4, '*'), "**** 5678");
  // n = 20 exceeds the 9 bytes, so everything counts as kept; computing 9 - 20 in unsigned
  // arithmetic would wrap to a huge count instead.
  EXPECT_EQ(str_mask_left(std::string("1234 5678"), 20, '*'), "1234 5678");
  EXPECT_EQ(str_mask_right(std::string("1234 5678"), 4, '*'), "1234 ****");
  EXPECT_EQ(str_mask_right(std::string("1234"), 0, '#'), "####");
  // Only 'a', '~' and '!' are graphic. Bytes 0x80 and 0xFF must stay whether char is signed or
  // not, which a comparison on plain char could get wrong.
  EXPECT_EQ(str_mask_left(std::string("a\x80\xFF\t~!"), 0, '*'), "*\x80\xFF\t**");
}

TEST(ByteString, Substr) {
  const std::string s("abcdef");
  // A negative len counts from the end of what follows pos: {1, -4} leaves "bcdef", drops 4 bytes
  // and gives "b", while {2, -10} would drop more than the 4 bytes left and gives "". LONG_MIN is
  // included because it has no positive counterpart, so negating it as a long would overflow.
  struct Case {
    unsigned long pos;
    long len;
    const char* expected;
  } cases[] = {
      {2, 3, "cde"},   {2, -1, "cde"},    {2, -10, ""}, {6, 5, ""},   {0, LONG_MAX, "abcdef"},
      {3, 100, "def"}, {0, LONG_MIN, ""}, {0, -6, ""},  {1, -4, "b"}, {2, 0, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(substr(s, c.pos, c.len), c.expected) << c.pos << " " << c.len;
  // A pos equal to the length is still valid and gives an empty result; the first position that
  // throws is one past it.
  EXPECT_EQ(substr(s, 6), "");
  EXPECT_THROW(substr(s, 7), std::out_of_range);
}

TEST(ByteString, SplitAndJoin) {
  EXPECT_EQ(split(std::string(), ','), Strings{});
  EXPECT_EQ(split(std::string(","), ','), (Strings{"", ""}));
  EXPECT_EQ(split(std::string("a,,b,"), ','), (Strings{"a", "", "b", ""}));
  EXPECT_EQ(split(std::string("abc"), ','), Strings{"abc"});

  EXPECT_EQ(str_join(Strings{}, ", "), "");
  EXPECT_EQ(str_join(Strings{"a"}, ", "), "a");
  EXPECT_EQ(str_join(Strings{"a", "", "b"}, ", "), "a, , b");
  EXPECT_EQ(str_join(Strings{"a", "b"}, ';'), "a;b");
  EXPECT_EQ(str_join(std::vector<std::string_view>{"x", "y", "z"}, "--"), "x--y--z");
  const Strings pieces{"p", "", "q", "r"};
  // The round trip holds because no piece contains '|'. A list of one empty piece would not
  // survive it: it joins to "", which splits into no pieces.
  EXPECT_EQ(split(str_join(pieces, '|'), '|'), pieces);
}

TEST(ByteString, ReplaceCountSearch) {
  EXPECT_EQ(str_replace(std::string("a.b.c"), '.', '-'), "a-b-c");
  EXPECT_EQ(str_replace(std::string("aaa"), "", "x"), "aaa");
  // The inserted text contains the needle, so a search that went back over it would never finish.
  // Each of the three original bytes is doubled once, giving six.
  EXPECT_EQ(str_replace(std::string("aaa"), "a", "aa"), "aaaaaa");
  EXPECT_EQ(str_replace(std::string("abcabc"), std::string("bc"), std::string()), "aa");
  // Zero bytes as needle need the std::string overload, since a const char* needle would end
  // before its first byte and count as empty.
  EXPECT_EQ(str_replace(std::string("a\0b", 3), std::string(1, '\0'), std::string("0")), "a0b");

  // The matches start at 0, 1 and 2, so the search advances by one byte after a hit and not by the
  // needle's length.
  EXPECT_EQ(str_count(std::string("aaaa"), "aa"), 3u);
  EXPECT_EQ(str_count(std::string("aaaa"), ""), 0u);
  EXPECT_EQ(str_count(std::string("a,b,,c"), ','), 3u);
  EXPECT_EQ(str_count(std::string("abab"), std::string("ab")), 2u);

  EXPECT_TRUE(starts_with(std::string("abc"), ""));
  EXPECT_TRUE(starts_with(std::string("abc"), "ab"));
  EXPECT_FALSE(starts_with(std::string("abc"), "abcd"));
  EXPECT_TRUE(ends_with(std::string("abc"), std::string("bc")));
  EXPECT_FALSE(ends_with(std::string("abc"), "ab"));
  EXPECT_TRUE(ends_with(std::string(""), ""));

  EXPECT_EQ(str_index(std::string("abc"), "x"), -1);
  EXPECT_EQ(str_index(std::string("abc"), ""), 0);
  EXPECT_EQ(str_index(std::string("abcbc"), "bc"), 1);
  EXPECT_EQ(str_rindex(std::string("abcbc"), std::string("bc")), 3);
  EXPECT_EQ(str_rindex(std::string("abc"), ""), 3);
  EXPECT_EQ(str_rindex(std::string("abc"), "x"), -1);
}

TEST(ByteString, Hex) {
  EXPECT_EQ(str_to_hex(std::string("\x00\xAB", 2)), "00ab");
  // The pairs are "00" and "Ab", the second showing that upper and lower case digits may be mixed;
  // the lone "F" is dropped.
  EXPECT_EQ(hex_to_str(std::string("00AbF")), std::string("\x00\xAB", 2));
  EXPECT_EQ(hex_to_str(std::string("")), "");
  std::string all;
  // Covers each byte value once, including those from 0x80 up, which are negative where char is
  // signed and would spoil a nibble shift or table index done without a cast.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(hex_to_str(str_to_hex(all)), all);
  // Not validated: 'g' counts as 16, so "g0" is (16 * 16) & 0xFF.
  EXPECT_EQ(hex_to_str(std::string("g0")), std::string(1, '\0'));
}

TEST(ByteString, Like) {
  // The escape byte is '!' throughout. "%_%_%_%" needs at least three bytes, so "abc" matches and
  // "ab" does not. For "abcabd" LIKE "%ab_" the first "ab" leaves "abd" over, so the '%' has to
  // grow until the second one fits.
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  } cases[] = {
      {"", "", true},           {"", "%", true},          {"", "%%", true},
      {"", "_", false},         {"a", "", false},         {"abc", "a%", true},
      {"abc", "%c", true},      {"abc", "a_c", true},     {"abc", "%b%", true},
      {"abc", "a_", false},     {"a%", "a!%", true},      {"a%", "%!%", true},
      {"ab%", "a!%", false},    {"50%", "%!%", true},     {"ab", "ab!", false},
      {"abc", "ABC", false},    {"abc", "%_", true},      {"abc", "%_%_%_%", true},
      {"ab", "%_%_%_%", false}, {"abcabd", "%ab_", true}, {"aXbXc", "a%b%c", true},
      {"a_c", "a!_c", true},    {"abc", "a!_c", false},   {"xyz", "%q%", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(str_like(std::string(c.text), c.pattern, '!'), c.match)
        << c.text << " LIKE " << c.pattern;
    EXPECT_EQ(str_like(std::string(c.text), std::string(c.pattern), '!'), c.match);
  }
  // Here the text still holds 'c' when the match arrives at the final '!', hence the error. In the
  // table above, "ab" against the same pattern runs out of text first and is simply no match.
  try {
    str_like(std::string("abc"), "ab!", '!');
    FAIL() << "no error";
  } catch (const __detail::user_space_error& e) {
    EXPECT_STREQ(e.what(), "(str_like) Pattern must not end with escape character.");
  }
  EXPECT_THROW(str_like(std::string("abc"), "%!", '!'), __detail::user_space_error);
  // A mismatch after '%' ends the search for every pending '%'.
  EXPECT_EQ(__detail::str_like("ab", 2, "%c%", 3, '!'), -1);
}

TEST(ByteString, PointerFormsPassNullThrough) {
  CacheScope scope;
  // A typed null variable makes overload resolution pick the pointer forms.
  const std::string* null = nullptr;
  EXPECT_EQ(trim(null, ' '), nullptr);
  EXPECT_EQ(str_pad_left(null, 3, ' '), nullptr);
  EXPECT_EQ(str_mask_right(null, 3, ' '), nullptr);
  EXPECT_EQ(substr(null, 0, 1), nullptr);
  EXPECT_EQ(split(null, ','), nullptr);
  EXPECT_EQ(str_join(static_cast<const std::vector<std::string*>*>(nullptr), ","), nullptr);
  EXPECT_EQ(str_replace(null, "a", "b"), nullptr);
  EXPECT_EQ(str_count(null, ','), nullptr);
  EXPECT_FALSE(starts_with(null, ""));
  EXPECT_FALSE(ends_with(null, std::string()));
  EXPECT_EQ(str_index(null, "a"), nullptr);
  EXPECT_EQ(str_rindex(null, "a"), nullptr);
  EXPECT_EQ(str_to_hex(null), nullptr);
  EXPECT_EQ(hex_to_str(null), nullptr);
  // The empty optional keeps a null subject apart from a plain mismatch, which starts_with and
  // ends_with above cannot do.
  EXPECT_EQ(str_like(null, "%", '!'), std::nullopt);
  // Nothing was drawn: the first string drawn now is the pool's first.
  std::string* first = scope.cache.Get<std::string>();
  // Recycle starts the pool over. Had one of the calls above drawn a string, first would be the
  // pool's second one and the addresses would differ.
  scope.cache.Recycle();
  EXPECT_EQ(scope.cache.Get<std::string>(), first);
}

TEST(ByteString, PointerFormsDrawFromTheCache) {
  CacheScope scope;
  const std::string s("a,,b,");
  const std::string empty;
  // This must stay the first string drawn in the scope, because the check after the recycle at the
  // end expects to get the same object back.
  std::string* t = trim(&s, ',');
  std::string* h = str_to_hex(&empty);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(t, h);
  EXPECT_EQ(*t, "a,,b");
  EXPECT_EQ(*h, "");
  EXPECT_EQ(*str_replace(&s, ",", ";;"), "a;;;;b;;");
  EXPECT_EQ(*str_replace(&s, ',', '.'), "a..b.");
  EXPECT_EQ(*str_count(&s, std::string(",")), 3u);
  // The bytes of "a,,b," sit at 0 to 4, which puts 'b' at 3 and the last comma at 4.
  EXPECT_EQ(*str_index(&s, "b"), 3);
  EXPECT_EQ(*str_rindex(&s, ","), 4);
  EXPECT_TRUE(starts_with(&s, "a,"));
  EXPECT_EQ(str_like(&s, "a%", '!'), std::optional<bool>(true));
  EXPECT_THROW(substr(&s, 9, 1), std::out_of_range);

  std::vector<std::string*>* pieces = split(&s, ',');
  ASSERT_NE(pieces, nullptr);
  ASSERT_EQ(pieces->size(), 4u);
  EXPECT_EQ(*(*pieces)[2], "b");
  EXPECT_TRUE(split(&empty, ',')->empty());

  // Join skips null elements; an all-null or empty vector gives "".
  std::string x("x"), y("y");
  // Nulls stand in front, between and behind, so a separator written by index instead of by
  // elements already emitted would show up as a stray ", ".
  std::vector<std::string*> v{nullptr, &x, nullptr, &y, nullptr};
  EXPECT_EQ(*str_join(&v, ", "), "x, y");
  EXPECT_EQ(*str_join(&v, '+'), "x+y");
  std::vector<std::string*> nulls{nullptr, nullptr};
  EXPECT_EQ(*str_join(&nulls, ","), "");
  // Empty pieces, unlike null ones, still take part, so all three separators come back.
  EXPECT_EQ(*str_join(pieces, '|'), "a||b|");

  // After a recycle the first string drawn is the first of the last record.
  scope.cache.Recycle();
  EXPECT_EQ(str_pad_left(&empty, 2, '0'), t);
  // The result was written into the object that held "a,,b": a pointer kept across Recycle sees
  // the next user's value.
  EXPECT_EQ(*t, "00");
}

}  // namespace
}  // namespace kiv
