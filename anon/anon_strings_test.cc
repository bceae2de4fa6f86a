// Byte-string forms against python3 hashlib; Unicode forms by their classes.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "anon/anon_test_util.h"
#include "anon/anonymize.h"

namespace kiv {
namespace {

using testing::AnonPython;
using testing::Mismatches;

// The byte-string forms are checked exactly: C++ writes its results as rows of hex, and the Python
// model in kReference computes each row again from a SHA-256 over salt and text. Hex lets quotes,
// control characters and non-ASCII bytes pass through the script text unharmed. The Unicode forms
// are checked by their properties instead, mainly whether each code point comes from the right
// list of the locale.
std::string Hex(std::string_view bytes) {
  std::string out;
  char b[3];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

// The 32 digest bytes serve texts of any length: position i takes byte i % 32, rotated right by (i
// / 32 + 1) % 8 bits, so position 40 uses byte 8 rotated by 2. The length is lo plus the first 8
// bytes modulo the number of possible lengths, 16 for 5 to 20. Over the full 64-bit range that
// number would wrap to 0, so 2^64 is used. Kept characters are put back last, over the generated
// ones.
constexpr char kReference[] = R"(
import hashlib
ALNUM = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'
PUNCT = ''.join(chr(c) for c in list(range(0x21, 0x30)) + list(range(0x3a, 0x41)) + list(range(0x5e, 0x61)) + list(range(0x7b, 0x7f)))
def rot(d, i):
    b, k = d[i % 32], (i // 32 + 1) % 8
    return ((b >> k) | (b << (8 - k))) & 0xff
def length_form(text, lo, hi):
    d = hashlib.sha256(SALT + text).digest()
    n = lo + int.from_bytes(d[:8], 'little') % ((hi - lo + 1) % 2**64 or 2**64)
    return ''.join(ALNUM[rot(d, i) % 62] for i in range(n))
def class_form(text, keep, fmt):
    if not fmt:
        out = list(length_form(text, len(text), len(text)))
    else:
        d = hashlib.sha256(SALT + text).digest()
        out = []
        for i, c in enumerate(text):
            e = rot(d, i)
            if 0x30 <= c <= 0x39: out.append(chr(0x30 + e % 10))
            elif 0x41 <= c <= 0x5a: out.append(chr(0x41 + e % 26))
            elif 0x61 <= c <= 0x7a: out.append(chr(0x61 + e % 26))
            elif 0x21 <= c <= 0x7e: out.append(PUNCT[e % 29])
            else: out.append(ALNUM[e % 62])
    for i, c in enumerate(text):
        if c in keep: out[i] = chr(c)
    return ''.join(out)
)";

TEST(AnonStrings, ByteFormsMatchTheReference) {
  // The texts include the empty string, bytes outside ASCII, control characters and 1010 bytes,
  // which is longer than the 256 positions after which the digest pattern repeats.
  const std::string texts[] = {"", "Jane Doe", "AB-12 cd", "caf\xc3\xa9 [x]\\\x01\x7f",
                               std::string(1000, 'q').append("0123456789")};
  const std::pair<unsigned long, unsigned long> lengths[] = {
      {0, 0}, {1, 1}, {5, 20}, {300, 300}, {0, ~0UL - 1}};
  std::ostringstream rows;
  for (const std::string& t : texts) {
    for (auto [lo, hi] : lengths) {
      if (hi > 1000) continue;
      rows << "L " << Hex(t) << " " << lo << " " << hi << " " << Hex(anonymize(t, lo, hi)) << '\n';
    }
    // The underscore after the keep set marks the end of a field that may be empty; the script
    // cuts it off again. Splitting at single spaces likewise keeps an empty text as an empty
    // field.
    for (const char* keep : {"", " -", "aq0"})
      for (bool fmt : {false, true})
        rows << "C " << Hex(t) << " " << Hex(keep) << "_ " << fmt << " "
             << Hex(anonymize(t, std::string_view(keep), fmt)) << '\n';
  }
  std::string script = kReference;
  script += R"(
rows = """)";
  script += rows.str();
  script += R"("""
for line in rows.split('\n'):
    if not line: continue
    kind, text, a, b, got = line.split(' ')
    text, got = bytes.fromhex(text), bytes.fromhex(got).decode('latin-1')
    if kind == 'L': want = length_form(text, int(a), int(b))
    else: want = class_form(text, bytes.fromhex(a[:-1]), b == '1')
    if want != got: print(line, 'want', want)
print('ok')
)";
  const auto bad = Mismatches(AnonPython(script));
  EXPECT_TRUE(bad.empty()) << ::testing::PrintToString(bad);

  const std::string long300 = anonymize(std::string("x"), 300, 300);
  ASSERT_EQ(long300.size(), 300u);
  // 32 bytes times 8 rotations give 256 different positions, so position 256 uses byte 0 with the
  // same rotation as position 0.
  EXPECT_EQ(long300[0], long300[256]);
  EXPECT_EQ(anonymize(std::string("x"), 0, 0), "");
}

TEST(AnonStrings, ByteClassFormKeepsClasses) {
  const std::string out = anonymize(std::string("AB-12 cd"), "", true);
  ASSERT_EQ(out.size(), 8u);
  auto in = [](const char* set, char c) {
    return std::string_view(set).find(c) != std::string_view::npos;
  };
  const char* upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const char* lower = "abcdefghijklmnopqrstuvwxyz";
  const char* digits = "0123456789";
  // The brackets and the backslash are missing here: they count as punctuation in the input but
  // are not drawn for the output.
  const char* punct = "!\"#$%&'()*+,-./:;<=>?@^_`{|}~";
  // The null entry stands for the space at index 5, which has no class of its own and turns into a
  // letter or digit, checked after the loop.
  const char* classes[] = {upper, upper, punct, digits, digits, nullptr, lower, lower};
  for (int i = 0; i < 8; ++i)
    if (classes[i]) {
      EXPECT_TRUE(in(classes[i], out[i])) << i << ' ' << out;
    }
  EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(out[5]))) << out;
  const std::string kept = anonymize(std::string("AB-12 cd"), " -", true);
  EXPECT_EQ(kept[2], '-');
  EXPECT_EQ(kept[5], ' ');
  // One accented letter in UTF-8 is two bytes, and the byte form replaces each of them separately.
  const std::string e = anonymize(std::string("\xc3\xa9"), "", true);
  EXPECT_TRUE(e.size() == 2 && std::isalnum(static_cast<unsigned char>(e[0])) &&
              std::isalnum(static_cast<unsigned char>(e[1])))
      << e;
}

bool Contains(const std::vector<UChar32>& list, UChar32 c) {
  return std::find(list.begin(), list.end(), c) != list.end();
}

// Steps by whole code points: moveIndex32 skips both halves of a surrogate pair, so a character
// outside the BMP gives one entry.
std::vector<UChar32> CodePoints(const icu::UnicodeString& s) {
  std::vector<UChar32> out;
  for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) out.push_back(s.char32At(i));
  return out;
}

TEST(AnonStrings, UnicodeClassFormUsesTheLocaleLists) {
  const ulocale::entry& de = ulocale::cache("de_DE");
  // One character per case: an upper-case letter, a lower-case letter, a letter without case that
  // is treated as upper case, a digit, punctuation and a no-break space, which is drawn from the
  // whole alphabet.
  const icu::UnicodeString text(u"\u00C4\u00DF\u4E2D7!\u00A0");
  const auto out = CodePoints(anonymize(text, de, icu::UnicodeString(), true));
  ASSERT_EQ(out.size(), 6u);
  EXPECT_TRUE(Contains(de.resources.upper, out[0]));
  EXPECT_TRUE(Contains(de.resources.lower, out[1]));
  EXPECT_TRUE(Contains(de.resources.upper, out[2]));
  EXPECT_TRUE(out[3] >= '0' && out[3] <= '9');
  // ICU classes ^, ` and | as symbols and not as punctuation, so u_ispunct is false for them and
  // they are named separately.
  EXPECT_TRUE(u_ispunct(out[4]) || out[4] == '^' || out[4] == '`' || out[4] == '|') << out[4];
  EXPECT_TRUE(Contains(de.resources.alphabet, out[5]));
  // A locale without case draws its letters from the default lists.
  const ulocale::entry& zh = ulocale::cache("zh");
  const auto zhOut =
      CodePoints(anonymize(icu::UnicodeString(u"Ab"), zh, icu::UnicodeString(), true));
  // The en_US lists stand in for the default ones. Testing for empty lists keeps the check valid
  // whether or not the locale data gives zh upper and lower case.
  const ulocale::entry& us = ulocale::cache("en_US");
  ASSERT_EQ(zhOut.size(), 2u);
  EXPECT_TRUE(
      Contains(zh.resources.upper.empty() ? us.resources.upper : zh.resources.upper, zhOut[0]));
  EXPECT_TRUE(
      Contains(zh.resources.lower.empty() ? us.resources.lower : zh.resources.lower, zhOut[1]));
  // Default locale and named forms agree for en_US.
  EXPECT_EQ(anonymize(text, icu::UnicodeString(u"!"), true),
            anonymize(text, "en_US", icu::UnicodeString(u"!"), true));
  // Keep copies code points; a character outside the BMP counts two units
  // without keep format and one code point when walked with keep.
  const icu::UnicodeString wide(u"a\U0001F600b");
  const auto plain = anonymize(wide, icu::UnicodeString(), false);
  const auto kept = anonymize(wide, icu::UnicodeString(u"b"), false);
  // Without a keep set the output has one character per UTF-16 unit: 1 + 2 + 1 = 4.
  EXPECT_EQ(plain.countChar32(), 4);
  EXPECT_EQ(kept.countChar32(), 3);
  EXPECT_EQ(kept.char32At(kept.length() - 1), U'b');
}

TEST(AnonStrings, UnicodeLengthForm) {
  const ulocale::entry& fr = ulocale::cache("fr_FR");
  std::vector<bool> seen(fr.resources.alphabet.size());
  // 200 texts with lengths from 1 to 40 draw some thousands of characters, enough to expect each
  // alphabet entry at least once.
  for (int i = 0; i < 200; ++i) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(std::to_string(i));
    const auto out = CodePoints(anonymize(text, fr, 1, 40));
    EXPECT_TRUE(!out.empty() && out.size() <= 40);
    for (UChar32 c : out) {
      const auto at = std::find(fr.resources.alphabet.begin(), fr.resources.alphabet.end(), c);
      // Has to stop the test here, because the position found is used as an index into seen on the
      // next line.
      ASSERT_NE(at, fr.resources.alphabet.end());
      seen[at - fr.resources.alphabet.begin()] = true;
    }
    EXPECT_EQ(anonymize(text, fr, 1, 40), anonymize(text, "fr_FR", 1, 40));
  }
  // An index calculation that could not reach some part of the alphabet, such as its last entry,
  // would leave a false here.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(seen.size()));
}

}  // namespace
}  // namespace kiv
