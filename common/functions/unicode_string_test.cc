/*
 * Checks the UTF-16 string functions in both calling forms. Most tests compare value forms with
 * literal results on text that mixes plain letters, a surrogate pair and unpaired surrogates, so
 * that code-unit and code-point counts differ. One test runs a generated python3 script and
 * compares its output line by line, so it needs a working interpreter. The last test covers the
 * pointer forms: null passing, bogus subjects and results that come from the shared object cache.
 */
#include "common/functions/unicode_string.h"

#include <gtest/gtest.h>

#include "common/runtime/utf8.h"
#include "testing/functions_support.h"
#include "testing/reference_values.h"

namespace kiv {
namespace {

using U = icu::UnicodeString;
using testing::CacheScope;

const char32_t kGrin = 0x1F600;  // a character above 0xFFFF
// The cast selects the constructor that takes a code point; the string holds two code units, D83D
// DE00.
const U kGrinU = U(static_cast<UChar32>(kGrin));

// Appending as UChar32 writes a surrogate pair for values above 0xFFFF, so {'a', 0x1F600, 'b'}
// becomes four code units.
U Str(std::initializer_list<UChar32> cps) {
  U u;
  for (UChar32 c : cps) u.append(c);
  return u;
}

std::string Utf8(const U& u) { return __detail::to_utf8(u); }

TEST(UnicodeString, CodePointEdgeCases) {
  const U aGb = Str({'a', 0x1F600, 'b'});
  EXPECT_EQ(length_32(aGb), 3u);
  EXPECT_EQ(aGb.length(), 4);
  // The pair already fills two of the three units, leaving room for one star; the _32 form counts
  // it as one and adds two.
  EXPECT_EQ(str_pad_left(kGrinU, 3, u'*'), U(u"*") + kGrinU);
  EXPECT_EQ(str_pad_left_32(kGrinU, 3, U'*'), U(u"**") + kGrinU);
  EXPECT_EQ(str_pad_right_32(U(u"a"), 3, kGrin), U(u"a") + kGrinU + kGrinU);
  EXPECT_EQ(str_pad_left(U(u"abc"), 2, u'*'), U(u"abc"));
  // In the code-unit form each half of the pair is looked at alone, and u_isgraph is false for a
  // surrogate, so the pair survives. The _32 form below sees one graphic character and masks it.
  EXPECT_EQ(str_mask_right(U(u"ab") + kGrinU, 1, u'*'), U(u"a*") + kGrinU);
  EXPECT_EQ(str_mask_right_32(U(u"ab") + kGrinU, 1, U'*'), U(u"a**"));
  // The space is not graphic and stays in place, while c is masked because only the final code
  // point is kept.
  EXPECT_EQ(str_mask_left_32(U(u"ab c") + kGrinU, 1, U'#'), U(u"## #") + kGrinU);
  EXPECT_EQ(str_mask_left_32(U(u"ab c") + kGrinU, 2, U'#'), U(u"## c") + kGrinU);
  EXPECT_EQ(str_mask_left(U(u"ab cd"), 2, u'#'), U(u"## cd"));
  EXPECT_EQ(str_mask_left(U(u"abc"), 9, u'#'), U(u"abc"));
  EXPECT_EQ(trim_32(kGrinU + U(u"x") + kGrinU, kGrin), U(u"x"));
  EXPECT_EQ(trim_left_32(kGrinU + kGrinU + U(u"x"), kGrin), U(u"x"));
  EXPECT_EQ(trim_right_32(U(u"x") + kGrinU, kGrin), U(u"x"));
  EXPECT_EQ(trim(U(u"--a-b--"), u'-'), U(u"a-b"));
  EXPECT_EQ(trim_left(U(u"--"), u'-'), U());
  EXPECT_EQ(trim_right(U(u"a--"), u'-'), U(u"a"));
  EXPECT_EQ(split(aGb, kGrin), (std::vector<U>{U(u"a"), U(u"b")}));
  EXPECT_EQ(split(U(u"a,,b,"), u','), (std::vector<U>{U(u"a"), U(), U(u"b"), U()}));
  EXPECT_TRUE(split(U(), u',').empty());
  EXPECT_EQ(str_count(U(u"aaaa"), U(u"aa")), 2u);
  EXPECT_EQ(str_count(U(u"aaaa"), U()), 0u);
  EXPECT_EQ(str_count(aGb + kGrinU, kGrin), 2u);
  EXPECT_EQ(str_count(U(u"a.b.c"), u'.'), 2u);
  EXPECT_EQ(str_index(U(u"abc"), U()), -1);
  EXPECT_EQ(str_rindex(U(u"abc"), U()), -1);
  // Positions are in code units even for a char32_t needle: a is at 0, the pair takes 1 and 2, b
  // is at 3.
  EXPECT_EQ(str_index(aGb, U'b'), 3);
  EXPECT_EQ(str_index(aGb, kGrin), 1);
  EXPECT_EQ(str_rindex(U(u"abab"), U(u"ab")), 2);
  EXPECT_EQ(str_rindex(U(u"abab"), u'x'), -1);
  // Searching the inserted text again would never finish here, as each replacement contains the
  // needle.
  EXPECT_EQ(str_replace(U(u"aaa"), U(u"a"), U(u"aa")), U(u"aaaaaa"));
  EXPECT_EQ(str_replace(U(u"abc"), U(), U(u"x")), U(u"abc"));
  EXPECT_TRUE(starts_with(U(u"abc"), U()));
  EXPECT_TRUE(starts_with(U(u"abc"), U(u"ab")));
  EXPECT_FALSE(starts_with(U(u"ab"), U(u"abc")));
  EXPECT_TRUE(ends_with(U(u"abc"), U(u"bc")));
  EXPECT_FALSE(ends_with(U(u"bc"), U(u"abc")));
  EXPECT_EQ(str_join(std::vector<U>{U(u"a"), U(), U(u"b")}, U(u", ")), U(u"a, , b"));
  EXPECT_EQ(str_join(std::vector<U>{}, U(u",")), U());
}

TEST(UnicodeString, SurrogateSafety) {
  // A surrogate never matches half of a pair.
  EXPECT_EQ(str_index(kGrinU, static_cast<char16_t>(0xD83D)), -1);
  EXPECT_EQ(str_count(kGrinU, static_cast<char16_t>(0xDE00)), 0u);
  // Unpaired surrogates at either end are one code point each.
  const U loneLead = U(u"x") + U(static_cast<char16_t>(0xD83D));
  const U loneTrail = U(static_cast<char16_t>(0xDE00)) + U(u"x");
  EXPECT_EQ(length_32(loneLead), 2u);
  EXPECT_EQ(trim_right_32(loneLead, 0xD83D), U(u"x"));
  EXPECT_EQ(trim_left_32(loneTrail, 0xDE00), U(u"x"));
  EXPECT_EQ(trim_32(loneTrail, U'x'), U(static_cast<char16_t>(0xDE00)));
  // With n = 0 nothing is exempt, yet the unpaired surrogate remains because it is not graphic.
  EXPECT_EQ(str_mask_right_32(loneLead, 0, U'*'), U(u"*") + U(static_cast<char16_t>(0xD83D)));
  EXPECT_EQ(substr_32(loneLead, 1), U(static_cast<char16_t>(0xD83D)));
}

TEST(UnicodeString, Substrings) {
  const U s(u"abcdef");
  // One row drives both forms, with separate expectations because a negative len differs: from
  // position 2, -1 gives nothing in units but "cde" in code points. LONG_MIN has no positive
  // counterpart, so plain negation would overflow. The values of 1 << 40 would become 0 if cut to
  // 32 bits, giving "ab" for the position and an empty string for the length.
  struct Case {
    unsigned long pos;
    long len;
    const char16_t* unit;
    const char16_t* point;
  } cases[] = {
      {2, 3, u"cde", u"cde"},
      {2, -1, u"", u"cde"},
      {2, -10, u"", u""},
      {9, 1, u"", u""},
      {0, LONG_MAX, u"abcdef", u"abcdef"},
      {3, 100, u"def", u"def"},
      {0, LONG_MIN, u"", u""},
      {1UL << 40, 2, u"", u""},
      {0, 1L << 40, u"abcdef", u"abcdef"},
      {6, LONG_MAX, u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(substr(s, c.pos, c.len), U(c.unit)) << c.pos << " " << c.len;
    EXPECT_EQ(substr_32(s, c.pos, c.len), U(c.point)) << c.pos << " " << c.len;
  }
  const U aGb = Str({'a', 0x1F600, 'b'});
  EXPECT_EQ(substr_32(aGb, 1, 1), kGrinU);
  EXPECT_EQ(substr_32(aGb, 0, -1), U(u"a") + kGrinU);
  // The code-unit form may cut a pair in two; here it returns only the lead half.
  EXPECT_EQ(substr(aGb, 1, 1), U(static_cast<char16_t>(0xD83D)));
}

TEST(UnicodeString, Hex) {
  EXPECT_EQ(str_to_hex(U(u"A")), U(u"0041"));
  // Seven digits make one full group, 0041, and the remaining three are ignored.
  EXPECT_EQ(hex_to_str(U(u"0041004")), U(u"A"));
  EXPECT_EQ(hex_to_str(U(u"D83Dde00")), kGrinU);
  // The pair becomes two groups, and both 0xFFFF and an embedded zero must survive the round trip.
  const U mixed = Str({'a', 0xDF, 0x1F600, 0xFFFF, 0});
  EXPECT_EQ(hex_to_str(str_to_hex(mixed)), mixed);
}

// Code-point length, case mapping (German sharp s) and UTF-16LE hex against
// python3's str.
TEST(UnicodeString, AgreesWithPython) {
  // The first literal is split because a hexadecimal escape would otherwise take the following e
  // as another digit.
  const std::vector<std::string> texts{
      "stra\xC3\x9F"
      "e",
      "\xC3\x84rger \xF0\x9F\x98\x80 x", "",
      "I\xC4\xB1"
      "i\xC4\xB0"};
  std::string script = "import sys\n";
  for (const std::string& t : texts) {
    std::string hex;
    // The unsigned type matters: a negative char shifted right would index before the digit table.
    for (unsigned char ch : t)
      hex += "0123456789abcdef"[ch >> 4], hex += "0123456789abcdef"[ch & 15];
    // Texts travel as hexadecimal to keep the script plain ASCII. The zip over one repeated
    // iterator pairs the little-endian bytes, and printing b[1] first gives the digit order of
    // str_to_hex.
    script +=
        "s = bytes.fromhex('" + hex +
        "').decode()\n"
        "print(len(s), s.upper().encode().hex(), s.lower().encode().hex(),"
        " ''.join('%02x%02x' % (b[1], b[0]) for b in zip(*[iter(s.encode('utf-16-le'))]*2)))\n";
  }
  const auto lines = kiv::testing::PythonLines(script);
  ASSERT_EQ(lines.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto parts = kiv::testing::Split(lines[i], ' ');
    // The empty text prints "0" and three empty fields, so the split must keep empty parts to
    // reach four.
    ASSERT_EQ(parts.size(), 4u);
    const U u = U::fromUTF8(texts[i]);
    EXPECT_EQ(std::to_string(length_32(u)), parts[0]);
    auto hexOf = [](const std::string& bytes) {
      std::string h;
      for (unsigned char ch : bytes)
        h += "0123456789abcdef"[ch >> 4], h += "0123456789abcdef"[ch & 15];
      return h;
    };
    // Python's mapping ignores locale, so this comparison relies on a default ICU locale without
    // special rules for i, such as Turkish.
    EXPECT_EQ(hexOf(Utf8(uppercase(u))), parts[1]) << texts[i];
    EXPECT_EQ(hexOf(Utf8(lowercase(u))), parts[2]) << texts[i];
    EXPECT_EQ(Utf8(str_to_hex(u)), parts[3]) << texts[i];
  }
  EXPECT_EQ(uppercase(U(u"\u00DF")), U(u"SS"));
  EXPECT_EQ(uppercase(U(u"i"), icu::Locale("tr")), U(u"\u0130"));
  EXPECT_EQ(lowercase(U(u"I"), icu::Locale("tr")), U(u"\u0131"));
}

TEST(UnicodeString, PointerForms) {
  CacheScope scope;
  // The typed pointer makes each call below resolve to a pointer form.
  const U* null = nullptr;
  EXPECT_EQ(trim(null, u' '), nullptr);
  EXPECT_EQ(trim_32(null, U' '), nullptr);
  EXPECT_EQ(str_pad_left_32(null, 3, U' '), nullptr);
  EXPECT_EQ(str_mask_right(null, 3, u' '), nullptr);
  EXPECT_EQ(substr_32(null, 0, 1), nullptr);
  EXPECT_EQ(uppercase(null), nullptr);
  EXPECT_EQ(lowercase(null, icu::Locale("de")), nullptr);
  EXPECT_EQ(split(null, u','), nullptr);
  EXPECT_EQ(split(null, U','), nullptr);
  EXPECT_EQ(str_join(static_cast<const std::vector<U*>*>(nullptr), U(u",")), nullptr);
  EXPECT_EQ(str_replace(null, U(u"a"), U(u"b")), nullptr);
  EXPECT_EQ(str_count(null, U(u"a")), nullptr);
  EXPECT_FALSE(starts_with(null, U()));
  EXPECT_FALSE(ends_with(null, U()));
  EXPECT_EQ(str_index(null, u'a'), nullptr);
  EXPECT_EQ(str_rindex(null, U'a'), nullptr);
  EXPECT_EQ(str_to_hex(null), nullptr);
  EXPECT_EQ(length_32(null), nullptr);

  const U text(u" a,b ");
  U* t = trim(&text, u' ');
  U* h = str_to_hex(&text);
  // Both results are held at once, so the second call must not reuse the object of the first.
  EXPECT_NE(t, h);
  EXPECT_EQ(*t, U(u"a,b"));
  EXPECT_EQ(*length_32(&text), 5u);
  EXPECT_EQ(*str_index(&text, U(u"b")), 3);
  EXPECT_TRUE(starts_with(&text, U(u" a")));
  std::vector<U*>* pieces = split(t, u',');
  ASSERT_EQ(pieces->size(), 2u);
  EXPECT_EQ(*(*pieces)[1], U(u"b"));
  U x(u"x");
  // Skipped nulls leave no separator behind: the result is "a+x", not "+a++x".
  std::vector<U*> v{nullptr, (*pieces)[0], nullptr, &x};
  EXPECT_EQ(*str_join(&v, U(u"+")), U(u"a+x"));
  // A bogus string and one whose buffer is open read as the empty string.
  U bogus;
  bogus.setToBogus();
  EXPECT_EQ(*str_pad_left(&bogus, 2, u'0'), U(u"00"));
  U open(u"abc");
  // Until releaseBuffer is called, ICU treats the string as having no contents; the release with 3
  // restores its length.
  open.getBuffer(10);
  EXPECT_EQ(*length_32(&open), 0u);
  open.releaseBuffer(3);
  // An empty subject yields an empty vector, unlike a null subject, which yields null.
  EXPECT_TRUE(split(&bogus, u',')->empty());
  // The result owns its text: it outlives a change of the subject.
  U subject(u"keep");
  U* copy = substr(&subject, 0, 4);
  subject.setTo(u"gone");
  EXPECT_EQ(*copy, U(u"keep"));
}

}  // namespace
}  // namespace kiv
