/*
 * Checks locale construction, exemplar alphabets and the converters, with expected values written
 * out except for the code pages, where the system's iconv is the reference. Problems are compared
 * as whole messages, since that text is all a failed Locale reports. The caches last for the whole
 * process, so a test that counts warnings needs an encoding name that no earlier test has asked
 * for.
 */
#include "common/runtime/values/locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <unistd.h>

#include "common/runtime/boot.h"
#include "testing/reference_values.h"

namespace kiv {
namespace {

using testing::CommandLines;

std::string Utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

TEST(Locale, NoNames) {
  Locale l(std::nullopt, std::nullopt);
  EXPECT_FALSE(l.problem);
  EXPECT_EQ(l.encodingKind, Locale::ENCODING_OTHER);
  EXPECT_EQ(l.stdLocale.name(), "C");
  EXPECT_TRUE(l.posixLocale);
  EXPECT_FALSE(l.icuLocale);
}

TEST(Locale, Utf8Encodings) {
  for (const char* enc : {"UTF-8", "Utf8", "utf-8"}) {
    Locale l(std::nullopt, std::string(enc));
    EXPECT_FALSE(l.problem) << enc;
    EXPECT_TRUE(l.IsUtf8()) << enc;
    // Stops the test before an absent locale is dereferenced on the next line.
    ASSERT_TRUE(l.icuLocale) << enc;
    EXPECT_STREQ(l.icuLocale->getName(), "en_US");
    EXPECT_EQ(l.stdLocale.name(), "C");
  }
  Locale named(std::string("de_DE"), std::string("UTF-8"));
  ASSERT_TRUE(named.icuLocale);
  EXPECT_STREQ(named.icuLocale->getName(), "de_DE");
  // ICU marks a name this long as bogus. With a UTF-8 encoding the message is the ICU one, not
  // "Unknown locale".
  Locale bogus(std::string(200, 'a'), std::string("utf8"));
  ASSERT_TRUE(bogus.problem);
  EXPECT_EQ(*bogus.problem, "Invalid Unicode locale: '" + std::string(200, 'a') + "'.");
}

TEST(Locale, LocalePathProblems) {
  // With no locale name the full name is just a dot and the encoding, hence ".utf_8" in the
  // message.
  Locale notUtf8(std::nullopt, std::string("utf_8"));
  EXPECT_EQ(notUtf8.encodingKind, Locale::ENCODING_OTHER);
  ASSERT_TRUE(notUtf8.problem);
  EXPECT_EQ(*notUtf8.problem, "Unknown locale '.utf_8'.");

  Locale missing(std::string("xx_NOWHERE"), std::string("ISO-8859-1"));
  ASSERT_TRUE(missing.problem);
  EXPECT_EQ(*missing.problem, "Unknown locale 'xx_NOWHERE.ISO-8859-1'.");

  // C.UTF-8 ships with every Debian system.
  Locale multiByte(std::string("C.UTF-8"), std::nullopt);
  ASSERT_TRUE(multiByte.problem);
  EXPECT_EQ(*multiByte.problem, "Unsupported multi-byte encoding: 'C.UTF-8'.");

  // "C" is single-byte, so it passes the multi-byte check and gets a POSIX handle of its own.
  Locale plain(std::string("C"), std::nullopt);
  EXPECT_FALSE(plain.problem);
  EXPECT_TRUE(plain.posixLocale);
}

// Empty names never stand for the caller's LANG and LC_ALL.
TEST(Locale, EmptyNamesWhateverTheCallerSettings) {
  // Copied into a string below, because setenv may invalidate the pointer that getenv returned.
  const char* callerValue = std::getenv("LC_ALL");
  const std::optional<std::string> caller =
      callerValue ? std::optional<std::string>(callerValue) : std::nullopt;
  // If the empty name reached std::locale, "C" would give no problem and "C.UTF-8" the multi-byte
  // message. Expecting the same text under both shows that the environment is not consulted.
  for (const char* lcAll : {"C", "C.UTF-8"}) {
    setenv("LC_ALL", lcAll, 1);
    Locale empty{std::string(), std::nullopt};
    EXPECT_EQ(empty.problem, std::optional<std::string>("Unknown locale ''.")) << lcAll;
    // Two empty names join to ".", which gets past the check for an empty name and is refused by
    // std::locale instead.
    Locale both{std::string(), std::string()};
    EXPECT_EQ(both.problem, std::optional<std::string>("Unknown locale '.'.")) << lcAll;
  }
  // Later tests share this environment. A variable that was absent must be removed again, as
  // setting it to "" would not be the same.
  if (caller)
    setenv("LC_ALL", caller->c_str(), 1);
  else
    unsetenv("LC_ALL");
}

TEST(Locale, UnicodeForm) {
  Locale none{std::optional<std::string>()};
  ASSERT_TRUE(none.icuLocale);
  EXPECT_STREQ(none.icuLocale->getName(), "en_US");
  EXPECT_FALSE(none.problem);
  Locale cs{std::optional<std::string>("cs_CZ")};
  EXPECT_STREQ(cs.icuLocale->getName(), "cs_CZ");
  EXPECT_EQ(cs.encodingKind, Locale::ENCODING_OTHER);
  // The keyword x has no value, which makes the whole name bogus to ICU.
  Locale bad{std::optional<std::string>("en_US@collation=phonebook;x=")};
  ASSERT_TRUE(bad.problem);
  EXPECT_EQ(*bad.problem, "Invalid Unicode locale: 'en_US@collation=phonebook;x='.");
}

TEST(ULocale, LatinAlphabet) {
  // ICU's English exemplar set is the letters a-z.
  ulocale_resources r(icu::Locale("en"));
  // The set holds lower-case letters only; the 26 capitals come from case mapping and are not
  // counted in `all`. The alphabet is then 26 + 26 + 10 digits, with 'A' at index 26.
  EXPECT_EQ(r.all.size(), 26u);
  EXPECT_EQ(r.lower.size(), 26u);
  EXPECT_EQ(r.upper.size(), 26u);
  EXPECT_TRUE(r.other.empty());
  EXPECT_TRUE(r.strings.empty());
  ASSERT_EQ(r.alphabet.size(), 62u);
  EXPECT_EQ(r.alphabet.front(), 'a');
  EXPECT_EQ(r.alphabet[26], 'A');
  EXPECT_EQ(r.alphabet.back(), '9');
}

TEST(ULocale, StringsAndCache) {
  const auto& cs = ulocale::cache("cs");
  EXPECT_STREQ(cs.locale.getName(), "cs");
  auto has = [&](const char* s) {
    return std::any_of(cs.resources.strings.begin(), cs.resources.strings.end(),
                       [&](const icu::UnicodeString& u) { return Utf8(u) == s; });
  };
  // Czech treats "ch" as one letter, so it arrives as a string element and not as a code point.
  EXPECT_TRUE(has("ch"));
  // U+010C is the capital C with caron.
  EXPECT_NE(std::find(cs.resources.upper.begin(), cs.resources.upper.end(), 0x010C), cs.resources.upper.end());
  EXPECT_EQ(&ulocale::cache("cs"), &cs);  // built once, never moves
}

// Round trip of every defined byte against glibc's iconv.
TEST(Converter, CodePagesMatchIconv) {
  // `undefined` lists the bytes the code page leaves unassigned; they are kept out of the input
  // because they have no character to round-trip.
  struct Page {
    const char* icu;
    const char* iconv;
    std::vector<int> undefined;
  } pages[] = {{"ISO-8859-2", "ISO-8859-2", {}},
               {"windows-1250", "WINDOWS-1250", {0x81, 0x83, 0x88, 0x90, 0x98}}};
  for (const auto& page : pages) {
    std::string bytes;
    // Starting at 0x20 keeps the newline out, which would split iconv's output and break the
    // one-line check below. ISO-8859-2 gives 223 bytes, windows-1250 five fewer.
    for (int b = 0x20; b <= 0xFF; ++b)
      if (b != 0x7F && std::find(page.undefined.begin(), page.undefined.end(), b) == page.undefined.end())
        bytes.push_back(static_cast<char>(b));
    // mkstemp writes the final name into this array, so it cannot be a pointer to a literal.
    char path[] = "/tmp/kiv_codepage_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    auto lines = CommandLines(std::string("iconv -f ") + page.iconv + " -t UTF-8 " + path);
    unlink(path);
    ASSERT_EQ(lines.size(), 1u) << page.icu;

    icu::UnicodeString text;
    ASSERT_TRUE(__detail::convert::string_to_ustring(bytes, text, page.icu)) << page.icu;
    // Every byte used here maps to one BMP character, so units and bytes agree in number.
    EXPECT_EQ(text.length(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(Utf8(text), lines[0]) << page.icu;
    // The old content shows that the result replaces the string and is not appended to it.
    std::string back = "stale";
    ASSERT_TRUE(__detail::convert::ustring_to_string(text, back, page.icu));
    EXPECT_EQ(back, bytes) << page.icu;
  }
}

TEST(Converter, EmptyAndUtf8) {
  icu::UnicodeString text("stale");
  ASSERT_TRUE(__detail::convert::string_to_ustring("", text, "UTF-8"));
  EXPECT_TRUE(text.isEmpty());
  // Two bytes for U+017E and four for U+1F600: six bytes become 1 + 2 = 3 units.
  ASSERT_TRUE(__detail::convert::string_to_ustring("\xC5\xBE\xF0\x9F\x98\x80", text, "UTF-8"));
  EXPECT_EQ(text.length(), 3);  // one BMP character and a surrogate pair
  std::string back;
  ASSERT_TRUE(__detail::convert::ustring_to_string(text, back, "UTF-8"));
  EXPECT_EQ(back, "\xC5\xBE\xF0\x9F\x98\x80");
}

TEST(Converter, UnknownEncodingWarnsOnce) {
  // The converter warns only while g_Logger is set, so Boot comes before the first lookup. It also
  // precedes the capture, which keeps its own output out of the count.
  Boot("runtime_values_test");
  icu::UnicodeString text;
  std::string bytes;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(__detail::convert::string_to_ustring("abc", text, "no-such-codepage"));
  // The other direction uses the same cache entry, so this second failure adds no line.
  EXPECT_FALSE(__detail::convert::ustring_to_string(text, bytes, "no-such-codepage"));
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("|WARNING|||Failed to create 'no-such-codepage' ustring converter."), std::string::npos) << log;
}

}  // namespace
}  // namespace kiv
