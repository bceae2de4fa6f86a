// Byte-string and Unicode-string forms: one SHA-256 digest of salt and text,
// then every output character from a rotated digest byte.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "anon/anonymize.h"
#include "anon/range_rule.h"
#include "common/functions/hashes.h"
#include "common/runtime/errors.h"

namespace kiv {
namespace {

using u64 = std::uint64_t;

// Replaces text with characters chosen by a SHA-256 digest of the salt followed by the text, so
// equal input gives equal output under one salt. An anonymize call builds one Digest, which
// supplies the output length where a range is given and the draw for each position. The Unicode
// forms pick letters from a locale's lists, falling back to the US lists and then to ASCII;
// overloads given a locale name or no locale hand over to those that take an entry. Characters to
// keep are put back last, over the finished draws.
constexpr char kAlphanumerics[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// ASCII punctuation except the square brackets and the backslash. The modulus 29 in both
// format-keeping loops depends on this size, which the assertion below pins.
constexpr char kPunctuation[] = "!\"#$%&'()*+,-./:;<=>?@^_`{|}~";
static_assert(sizeof kAlphanumerics - 1 == 62 && sizeof kPunctuation - 1 == 29);

class Digest {
 public:
  explicit Digest(const std::string& text) {
    sha256_state state;
    Begin(state);
    sha_process(state, text.data(), static_cast<unsigned>(text.size()));
    sha_done(state, _bytes);
  }
  // UTF-16 code units, low byte first.
  explicit Digest(const __detail::u16str& text) {
    sha256_state state;
    Begin(state);
    unsigned char buffer[512];
    const char16_t* units = text.getBuffer();
    const int32_t length = text.length();
    for (int32_t i = 0; i < length;) {
      int32_t n = 0;
      // Each pass takes at most 256 units of two bytes, so long text needs no larger buffer.
      // Splitting units by hand makes the digest the same on hosts of either byte order.
      for (; n < static_cast<int32_t>(sizeof buffer / 2) && i < length; ++n, ++i) {
        buffer[2 * n] = static_cast<unsigned char>(units[i] & 0xFF);
        buffer[2 * n + 1] = static_cast<unsigned char>(units[i] >> 8);
      }
      sha_process(state, buffer, static_cast<unsigned>(2 * n));
    }
    sha_done(state, _bytes);
  }

  // The first eight bytes, little-endian.
  u64 Number() const {
    u64 n = 0;
    for (int i = 7; i >= 0; --i) n = (n << 8) | _bytes[i];
    return n;
  }

  // Byte `index` of the digest rotated right by (block + 1) mod 8 places.
  unsigned Rotated(unsigned index, u64 block) const {
    // In block 0 the byte 0x81 is rotated by 1: 0x40 | 0x4080, masked to 0xC0. In block 7 k is 0,
    // and the mask removes the left shift by 8, which leaves the byte as it is.
    const unsigned b = _bytes[index], k = static_cast<unsigned>((block + 1) % 8);
    return ((b >> k) | (b << (8 - k))) & 0xFF;
  }
  // Position i of an output of 32-position blocks.
  unsigned At(u64 i) const { return Rotated(static_cast<unsigned>(i % 32), i / 32); }

 private:
  // The state after the whole salt, hashed once per process: the salt never
  // changes after it is loaded, so every call starts from a copy.
  static void Begin(sha256_state& state) {
    // The language runs this initialisation once even when several threads arrive together, and
    // tries it again on the next call if it throws. Afterwards the state is only read.
    static const sha256_state salted = [] {
      const std::string& salt = Salt::Instance();
      sha256_state s;
      sha_init(s);
      sha_process(s, salt.data(), static_cast<unsigned>(salt.size()));
      return s;
    }();
    state = salted;
  }
  unsigned char _bytes[32];
};

// min + (digest number mod (max - min + 1)); a count that wrapped counts 2^64.
u64 Length(const Digest& digest, unsigned long min, unsigned long max) {
  if (min > max) throw __detail::user_space_error("(anonymize) Minimum is greater than maximum.");
  // The digest already includes the salt, so the rule gets 0 as its own. With min 5 and max 12 the
  // count is 8, and a digest number of 21 gives 5 + 21 % 8 = 10.
  return min + internal::RangeRule<u64>(digest.Number(), max - min + 1, 0);
}

std::string Alphanumerics(const Digest& digest, u64 n) {
  std::string out(n, '\0');
  for (u64 i = 0; i < n; ++i) out[i] = kAlphanumerics[digest.At(i) % 62];
  return out;
}

// ---- locale lists ---------------------------------------------------------------

const ulocale::entry& DefaultLocale() {
  // Built on the first call that needs it and kept until the process exits, so references to its
  // lists stay valid between calls.
  static const ulocale::entry entry{icu::Locale::getUS(), ulocale_resources(icu::Locale::getUS())};
  return entry;
}

// Holds references, not copies, so the locale entry passed in must outlive the object.
struct Lists {
  explicit Lists(const ulocale::entry& locale)
      : upper(Pick(locale.resources.upper, &ulocale_resources::upper, kAsciiUpper)),
        lower(Pick(locale.resources.lower, &ulocale_resources::lower, kAsciiLower)),
        alphabet(Pick(locale.resources.alphabet, &ulocale_resources::alphabet, kAsciiAlphabet)) {}

  const std::vector<UChar32>& upper;
  const std::vector<UChar32>& lower;
  const std::vector<UChar32>& alphabet;

 private:
  static constexpr const char* kAsciiUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static constexpr const char* kAsciiLower = "abcdefghijklmnopqrstuvwxyz";
  static constexpr const char* kAsciiAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

  // The list, else the default locale's list of the kind, else ASCII (only
  // without any exemplar data).
  static const std::vector<UChar32>& Pick(const std::vector<UChar32>& list,
                                          std::vector<UChar32> ulocale_resources::*kind,
                                          const char* ascii);
};

// A capacity hint for n code points (an empty string of that capacity).
int32_t Capacity(u64 n) { return static_cast<int32_t>(std::min<u64>(n, 4096)); }

// An empty list would mean a division by zero here. Pick rules that out, as its last resort is a
// non-empty ASCII list.
UChar32 Entry(const std::vector<UChar32>& list, unsigned e) { return list[e % list.size()]; }

// Covers all Unicode general categories of punctuation and symbols. Letters, digits, marks,
// separators and controls give false.
bool IsPunctuationOrSymbol(UChar32 c) {
  switch (u_charType(c)) {
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_CONNECTOR_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL:
    case U_OTHER_SYMBOL:
      return true;
    default:
      return false;
  }
}

icu::UnicodeString UnicodeLength(const Digest& digest, const Lists& lists, u64 n) {
  // The initial capacity is capped, so for a large n the string grows while appending. n counts
  // code points: an entry outside the basic plane adds two UTF-16 units.
  icu::UnicodeString out(Capacity(n), 0, 0);
  for (u64 i = 0; i < n; ++i) out.append(Entry(lists.alphabet, digest.At(i)));
  return out;
}

}  // namespace

const std::vector<UChar32>& Lists::Pick(const std::vector<UChar32>& list,
                                        std::vector<UChar32> ulocale_resources::*kind,
                                        const char* ascii) {
  if (!list.empty()) return list;
  const std::vector<UChar32>& fallback = DefaultLocale().resources.*kind;
  if (!fallback.empty()) return fallback;
  static const std::vector<UChar32> upper(kAsciiUpper, kAsciiUpper + 26),
      lower(kAsciiLower, kAsciiLower + 26), alphabet(kAsciiAlphabet, kAsciiAlphabet + 62);
  // Compares addresses, not contents: ascii must be one of the three class constants, and any
  // other pointer selects the alphabet.
  return ascii == kAsciiUpper ? upper : ascii == kAsciiLower ? lower : alphabet;
}

std::string anonymize(const std::string& text, unsigned long min, unsigned long max) {
  const Digest digest(text);
  return Alphanumerics(digest, Length(digest, min, max));
}

// Works on bytes, so the result has the byte length of the text. A UTF-8 character outside ASCII
// is replaced byte by byte with letters and digits, except for bytes listed in keep.
std::string anonymize(const std::string& text, std::string_view keep, bool keepFormat) {
  const Digest digest(text);
  std::string out;
  if (!keepFormat) {
    out = Alphanumerics(digest, text.size());
  } else {
    out.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      const unsigned e = digest.At(i);
      // The digit and letter tests must come before the 0x21 to 0x7E test, which would otherwise
      // turn those characters into punctuation. Spaces, controls and bytes from 0x7F up reach the
      // last branch. For 'B' with e = 30 the result is 'A' + 30 % 26, which is 'E'.
      if (c >= '0' && c <= '9')
        out[i] = static_cast<char>('0' + e % 10);
      else if (c >= 'A' && c <= 'Z')
        out[i] = static_cast<char>('A' + e % 26);
      else if (c >= 'a' && c <= 'z')
        out[i] = static_cast<char>('a' + e % 26);
      else if (c >= 0x21 && c <= 0x7E)
        out[i] = kPunctuation[e % 29];
      else
        out[i] = kAlphanumerics[e % 62];
    }
  }
  // Both branches leave out as long as text, so positions correspond. A kept character still uses
  // up the draw of its position, so keep doesn't alter its neighbours.
  if (!keep.empty()) {
    bool kept[256] = {};
    for (char c : keep) kept[static_cast<unsigned char>(c)] = true;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (kept[static_cast<unsigned char>(text[i])]) out[i] = text[i];
  }
  return out;
}

icu::UnicodeString anonymize(const __detail::u16str& text, const ulocale::entry& locale,
                             unsigned long min, unsigned long max) {
  const Digest digest(text);
  return UnicodeLength(digest, Lists(locale), Length(digest, min, max));
}

icu::UnicodeString anonymize(const __detail::u16str& text, const ulocale::entry& locale,
                             const __detail::u16str& keep, bool keepFormat) {
  const Digest digest(text);
  const Lists lists(locale);
  const char16_t* units = text.getBuffer();
  const int32_t length = text.length();
  icu::UnicodeString out(Capacity(static_cast<u64>(length)), 0, 0);
  if (!keepFormat) {
    out = UnicodeLength(digest, lists, static_cast<u64>(length));
  } else {
    u64 j = 0;
    for (int32_t i = 0; i < length; ++j) {
      UChar32 c;
      U16_NEXT(units, i, length, c);
      // j counts code points, so a surrogate pair takes one draw. Only the even digest bytes are
      // used: j = 17 reads byte 2 in block 1, rotated by 2.
      const unsigned e = digest.Rotated(static_cast<unsigned>(2 * (j % 16)), j / 16);
      // Alphabetic characters that are not lowercase, including those of scripts without case,
      // draw from the upper list. A decimal digit of whatever script becomes an ASCII digit.
      if (u_isUAlphabetic(c))
        out.append(Entry(u_isULowercase(c) ? lists.lower : lists.upper, e));
      else if (u_isdigit(c))
        out.append(static_cast<UChar32>('0' + e % 10));
      else if (IsPunctuationOrSymbol(c))
        out.append(static_cast<UChar32>(kPunctuation[e % 29]));
      else
        out.append(Entry(lists.alphabet, e));
    }
  }
  if (keep.isEmpty()) return out;
  icu::UnicodeString result(Capacity(static_cast<u64>(length)), 0, 0);
  const char16_t* drawn = out.getBuffer();
  const int32_t drawnLength = out.length();
  // i and k advance separately because a code point and its replacement can differ in UTF-16
  // length. The check on k prevents a read past the end of the drawn text.
  for (int32_t i = 0, k = 0; i < length;) {
    UChar32 c, d = 0;
    U16_NEXT(units, i, length, c);
    if (k < drawnLength) U16_NEXT(drawn, k, drawnLength, d);
    result.append(keep.indexOf(c) >= 0 ? c : d);
  }
  return result;
}

icu::UnicodeString anonymize(const __detail::u16str& text, const char* localeName,
                             unsigned long min, unsigned long max) {
  return anonymize(text, ulocale::cache(localeName), min, max);
}

icu::UnicodeString anonymize(const __detail::u16str& text, const char* localeName,
                             const __detail::u16str& keep, bool keepFormat) {
  return anonymize(text, ulocale::cache(localeName), keep, keepFormat);
}

icu::UnicodeString anonymize(const __detail::u16str& text, unsigned long min, unsigned long max) {
  return anonymize(text, DefaultLocale(), min, max);
}

icu::UnicodeString anonymize(const __detail::u16str& text, const __detail::u16str& keep,
                             bool keepFormat) {
  return anonymize(text, DefaultLocale(), keep, keepFormat);
}

}  // namespace kiv
