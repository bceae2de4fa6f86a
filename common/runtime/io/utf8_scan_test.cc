// kiv::Utf8ValidEnd against a decoder written from the code point rules
// (shortest form, no surrogate, at most U+10FFFF): every sequence of up to
// three bytes and the four-byte leads, placed across the sixteen-byte steps
// of the scan and cut off by the end; and python3's decoder on a table.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/runtime/io/utf8_scan.h"
#include "testing/scratch_dir.h"

namespace kiv {
namespace {

// Where the valid prefix of [p, end) ends, decoding code points.
size_t ReferenceValidLength(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t length;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      cp = c & 0x07;
    } else {
      return i;
    }
    if (s.size() - i < length) return i;
    for (size_t k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return i;
      cp = cp << 6 | (b & 0x3F);
    }
    const uint32_t shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (cp < shortest || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return i;
    i += length;
  }
  return i;
}

size_t ValidLength(const std::string& s) {
  return static_cast<size_t>(Utf8ValidEnd(s.data(), s.data() + s.size()) - s.data());
}

// The sequence x after `before` and followed by `after`; false (the test
// stops) on a difference.
bool Agrees(const std::string& before, const std::string& x, const std::string& after) {
  const std::string s = before + x + after;
  if (ValidLength(s) == ReferenceValidLength(s)) return true;
  ADD_FAILURE() << ::testing::PrintToString(s) << ": " << ValidLength(s) << " instead of "
                << ReferenceValidLength(s);
  return false;
}

TEST(Utf8ScanTest, EverySequenceAgainstTheCodePointRules) {
  // Context before: ASCII, or a valid two-byte character, so that the tested
  // bytes start at every position of a sixteen-byte step and cross it.
  std::vector<std::string> befores;
  for (size_t n = 0; n < 34; ++n) befores.push_back(std::string(n, 'a'));
  for (size_t n = 0; n < 18; n += 2) befores.push_back(std::string(n, 'a') + "\xC3\xA9");
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string x{static_cast<char>(a), static_cast<char>(b)};
      for (const std::string& before : befores) {
        if (!Agrees(before, x, "") || !Agrees(before, x, "z")) return;
      }
    }
  }
  // Three bytes whatever the lead; four with every second byte.
  const std::string before(14, 'a');  // the sequence crosses the first step
  for (int a = 0x80; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      for (int c = 0; c < 256; ++c) {
        const std::string x{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        if (!Agrees(before, x, "") || (a >= 0xE0 && !Agrees(before, x, "\x80"))) return;
      }
  for (int a = 0xF0; a < 0xF8; ++a)
    for (int b = 0; b < 256; ++b)
      for (int c : {0x00, 0x7F, 0x80, 0xBF, 0xC0, 0xFF})
        for (int d = 0; d < 256; ++d) {
          const std::string x{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                              static_cast<char>(d)};
          if (!Agrees(before, x, "") || !Agrees("", x, "y")) return;
        }
}

TEST(Utf8ScanTest, LongTextsAndPython) {
  // A long valid text of every length, then one bad byte at each place.
  const std::string unit = "ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xEF\xBF\xBF";
  std::string text;
  while (text.size() < 200) text += unit;
  for (size_t n = 0; n <= text.size(); ++n) {
    const std::string prefix = text.substr(0, n);
    EXPECT_EQ(ValidLength(prefix), ReferenceValidLength(prefix)) << n;
  }
  for (size_t at = 0; at < text.size(); ++at) {
    std::string bad = text;
    bad[at] = '\xFF';
    EXPECT_EQ(ValidLength(bad), ReferenceValidLength(bad)) << at;
  }

  // python3 decodes the valid prefix to the same place.
  struct Case {
    std::string bytes;
    size_t valid;
  } cases[] = {
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", 13},
      {"x\x80", 1},             // stray continuation byte
      {"x\xC0\xAF", 1},         // overlong '/'
      {"\xC1\xBF", 0},          // overlong
      {"\xE0\x80\xAF", 0},      // overlong, three bytes
      {"\xF0\x8F\xBF\xBF", 0},  // overlong, four bytes
      {"ab\xED\xA0\x80", 2},    // high surrogate
      {"\xED\xBF\xBF", 0},      // low surrogate
      {"\xED\x9F\xBF", 3},      // U+D7FF
      {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0},  // lead above F4
      {"\xFE\xFF", 0},          // never UTF-8
      {"\xE2\x82", 0},          // cut off by the end
      {"\xE2\x82z", 0},         // cut off by ASCII
      {"\xC3\xC3\xA9", 0},      // a lead where a continuation belongs
  };
  // One hexadecimal line per case; python3 prints where each stops (-1: whole).
  std::string lines;
  std::string expected;
  for (const Case& c : cases) {
    EXPECT_EQ(ValidLength(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
    for (const char b : c.bytes) {
      static const char kHex[] = "0123456789abcdef";
      lines += kHex[static_cast<unsigned char>(b) >> 4];
      lines += kHex[static_cast<unsigned char>(b) & 15];
    }
    lines += '\n';
    expected += (c.valid == c.bytes.size() ? std::string("-1") : std::to_string(c.valid)) + "\n";
  }
  testing::ScratchDir dir;
  dir.Put("decode.py",
          "import sys\n"
          "for line in sys.stdin:\n"
          "    try: bytes.fromhex(line.strip()).decode('utf-8'); print(-1)\n"
          "    except UnicodeDecodeError as e: print(e.start)\n");
  const testing::RunResult r =
      dir.Run(KIV_PYTHON " decode.py", dir.Put("cases", lines));
  EXPECT_EQ(r.out, expected) << r.err;
}

}  // namespace
}  // namespace kiv
