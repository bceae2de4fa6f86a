/*
 * Converts IPv4 and IPv6 addresses between text, integers and arrays of octets or groups, which
 * are held most significant part first. Text is read in two ways: the constructors take what they
 * can and leave zero elsewhere, while from_string returns nullopt for input its parser refuses.
 * The overloads for C strings and std::string only build a character range, and the helpers do the
 * work. The parsers write just the parts they find, so they rely on the arrays starting out as
 * zero.
 */
#include "common/runtime/values/ip.h"

#include <cstring>

namespace kiv {

namespace {

// Converts [first, last) as a whole; false when a character is left over.
template <typename T>
bool ConvertWhole(const char* first, const char* last, T& out, int base) {
  // Parsing goes into a local so that out changes only on success. An empty range, a sign before
  // an unsigned number and a value too large for T all fail.
  T v{};
  auto [p, ec] = std::from_chars(first, last, v, base);
  if (ec != std::errc() || p != last) return false;
  out = v;
  return true;
}

// Returning end instead of null lets callers treat [p, result) as the next part, including the
// last one.
const char* FindOrEnd(const char* p, const char* end, char c) {
  const void* q = std::memchr(p, c, static_cast<size_t>(end - p));
  return q ? static_cast<const char*>(q) : end;
}

// Moves the groups read after the gap to the end and zero-fills the gap.
void CloseGap(uint16_t (&g)[8], int gap, int count) {
  // For 1::2:3 the groups read are 1, 2, 3 with gap 1 and count 3. The tail 2, 3 is saved first
  // because zero-filling overwrites it, and then lands in groups 6 and 7.
  int after = count - gap;
  uint16_t tail[8];
  for (int i = 0; i < after; ++i) tail[i] = g[gap + i];
  for (int i = gap; i < 8; ++i) g[i] = 0;
  for (int i = 0; i < after; ++i) g[8 - after + i] = tail[i];
}

// An empty, unreadable or too large part becomes 0 and characters after the digits of a part are
// skipped, so 10..300.7x gives 10, 0, 0, 7.
void ParseIpv4Lenient(const char* p, const char* end, uint8_t (&octets)[4]) {
  for (int i = 0; i < 4; ++i) {
    if (p != end && *p != '.') {
      const char* q = FindOrEnd(p, end, '.');
      uint8_t v = 0;
      auto r = std::from_chars(p, q, v, 10);
      octets[i] = r.ec == std::errc() ? v : 0;
      // Continues at the separator and not where the number stopped, which is what skips the rest
      // of a malformed part.
      p = q;
    }
    if (p == end) return;
    ++p;  // the '.'
  }
}

std::optional<ipv4addr> ParseIpv4Strict(const char* p, const char* end) {
  ipv4addr a;
  for (int i = 0; i < 4; ++i) {
    const char* q = FindOrEnd(p, end, '.');
    size_t n = static_cast<size_t>(q - p);
    // Up to three digits are allowed, leading zeros included; they are read as decimal, so 010 is
    // 10.
    if (n < 1 || n > 3) return std::nullopt;
    // Wider than an octet, so 256 to 999 are read as numbers and then refused by the range check.
    unsigned v = 0;
    if (!ConvertWhole(p, q, v, 10) || v > 255) return std::nullopt;
    a.octets[i] = static_cast<uint8_t>(v);
    if (i < 3) {
      if (q == end) return std::nullopt;  // fewer than four parts
      p = q + 1;
    } else if (q != end) {
      return std::nullopt;  // a fourth '.' or trailing characters
    }
  }
  return a;
}

// Only the first double colon sets the gap, later ones are passed over, and reading stops after
// eight groups. Parts that are not hexadecimal or exceed 16 bits count as 0.
void ParseIpv6Lenient(const char* p, const char* end, uint16_t (&g)[8]) {
  int count = 0;
  int gap = -1;
  while (count < 8 && p != end) {
    if (*p == ':') {
      if (p + 1 != end && p[1] == ':') {
        if (gap < 0) gap = count;
        p += 2;
      } else {
        ++p;
      }
      continue;
    }
    const char* q = FindOrEnd(p, end, ':');
    uint16_t v = 0;
    auto r = std::from_chars(p, q, v, 16);
    g[count++] = r.ec == std::errc() ? v : 0;
    p = q;
  }
  // A gap at the very end needs no move, since the groups after it were never written.
  if (gap >= 0 && gap < count) CloseGap(g, gap, count);
}

std::optional<ipv6addr> ParseIpv6Strict(const char* p, const char* end) {
  ipv6addr a;
  int count = 0;
  int gap = -1;
  while (p != end) {
    if (*p == ':') {
      if (p + 1 != end && p[1] == ':') {
        if (gap >= 0) return std::nullopt;  // a second "::"
        gap = count;
        p += 2;
        if (p == end) {
          // A gap standing for a single group is refused, here and after the loop; it has to cover
          // at least two.
          if (count == 7) return std::nullopt;
          return a;  // the remaining groups are zero
        }
      } else {
        ++p;
      }
      continue;
    }
    const char* q = FindOrEnd(p, end, ':');
    size_t n = static_cast<size_t>(q - p);
    if (n < 1 || n > 4) return std::nullopt;
    // count is at most 7 here because the eighth group leaves the function. An IPv4 tail in dotted
    // form is not accepted.
    if (!ConvertWhole(p, q, a.groups[count], 16)) return std::nullopt;
    ++count;
    p = q;
    if (count == 8) {
      // Complete: no gap may have been given and nothing may follow.
      if (gap >= 0 || p != end) return std::nullopt;
      return a;
    }
  }
  // Without a gap, fewer than eight groups are an error; this also catches empty text.
  if (gap < 0 || count == 7) return std::nullopt;
  CloseGap(a.groups, gap, count);
  return a;
}

void AppendHex(std::string& out, uint16_t v) {
  // Four characters hold any 16-bit value in hexadecimal, so the conversion cannot run out of
  // room.
  char buf[4];
  auto r = std::to_chars(buf, buf + 4, v, 16);
  out.append(buf, r.ptr);
}

}  // namespace

// Each cast keeps the low eight bits of the shifted number, so 0x01020304 gives 1, 2, 3, 4.
ipv4addr::ipv4addr(uint32_t number)
    : octets{static_cast<uint8_t>(number >> 24), static_cast<uint8_t>(number >> 16),
             static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)} {}

// The pointer must not be null, as strlen reads it. The std::string overload uses the stored size,
// so an embedded zero byte is parsed like any other character.
ipv4addr::ipv4addr(const char* text) { ParseIpv4Lenient(text, text + std::strlen(text), octets); }

ipv4addr::ipv4addr(const std::string& text) { ParseIpv4Lenient(text.data(), text.data() + text.size(), octets); }

std::optional<ipv4addr> ipv4addr::from_string(const char* text) {
  return ParseIpv4Strict(text, text + std::strlen(text));
}

std::optional<ipv4addr> ipv4addr::from_string(const std::string& text) {
  return ParseIpv4Strict(text.data(), text.data() + text.size());
}

uint32_t ipv4addr::to_uint32() const {
  // Octets are widened before shifting; promoted to int, a first octet of 128 or more would not
  // fit after a shift by 24.
  return (uint32_t{octets[0]} << 24) | (uint32_t{octets[1]} << 16) | (uint32_t{octets[2]} << 8) |
         uint32_t{octets[3]};
}

std::string ipv4addr::to_string() const {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    if (i) text += '.';
    const unsigned octet = octets[i];
    if (octet >= 100) text += static_cast<char>('0' + octet / 100);
    // Tests the whole octet and not the tens digit, so the inner zero of 205 is kept.
    if (octet >= 10) text += static_cast<char>('0' + octet / 10 % 10);
    text += static_cast<char>('0' + octet % 10);
  }
  return text;
}

ipv6addr::ipv6addr(unsigned __int128 number) {
  // Runs backwards because the low 16 bits belong to the last group; to_uint128 reverses this.
  for (int i = 7; i >= 0; --i) {
    groups[i] = static_cast<uint16_t>(number);
    number >>= 16;
  }
}

ipv6addr::ipv6addr(const char* text) { ParseIpv6Lenient(text, text + std::strlen(text), groups); }

ipv6addr::ipv6addr(const std::string& text) { ParseIpv6Lenient(text.data(), text.data() + text.size(), groups); }

std::optional<ipv6addr> ipv6addr::from_string(const char* text) {
  return ParseIpv6Strict(text, text + std::strlen(text));
}

std::optional<ipv6addr> ipv6addr::from_string(const std::string& text) {
  return ParseIpv6Strict(text.data(), text.data() + text.size());
}

unsigned __int128 ipv6addr::to_uint128() const {
  unsigned __int128 v = 0;
  for (uint16_t g : groups) v = (v << 16) | g;
  return v;
}

std::string ipv6addr::to_string_normalized() const {
  // Eight groups of four digits plus seven colons make exactly 39 characters, with no terminator.
  char buf[39];
  char* p = buf;
  for (int i = 0; i < 8; ++i) {
    if (i) *p++ = ':';
    p = to_chars_padded(p, buf + sizeof buf, groups[i]).ptr;
  }
  return std::string(buf, p);
}

std::string ipv6addr::to_string_compressed() const {
  int bestStart = -1, bestLen = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    // The strict comparison keeps the first of equally long zero runs. For 1:0:0:2:0:0:0:3 the
    // second run wins, giving 1:0:0:2::3.
    if (j - i > bestLen) {
      bestStart = i;
      bestLen = j - i;
    }
    i = j;
  }
  std::string out;
  out.reserve(39);
  // A single zero group is written out, which matches the strict parser's refusal of one-group
  // gaps.
  if (bestLen < 2) {
    for (int i = 0; i < 8; ++i) {
      if (i) out.push_back(':');
      AppendHex(out, groups[i]);
    }
    return out;
  }
  for (int i = 0; i < bestStart; ++i) {
    if (i) out.push_back(':');
    AppendHex(out, groups[i]);
  }
  out.append("::");
  for (int i = bestStart + bestLen; i < 8; ++i) {
    // The double colon already separates the first group after the run.
    if (i > bestStart + bestLen) out.push_back(':');
    AppendHex(out, groups[i]);
  }
  return out;
}

std::string ipv6addr::to_string(format f) const {
  return f == compressed ? to_string_compressed() : to_string_normalized();
}

std::to_chars_result to_chars_padded(char* first, char* last, uint16_t value) {
  // Nothing is written when fewer than four characters are free. Otherwise digits are filled from
  // the right, so 0x2a becomes 002a.
  if (last - first < 4) return {last, std::errc::value_too_large};
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 3; i >= 0; --i) {
    first[i] = kDigits[value & 0xF];
    value >>= 4;
  }
  return {first + 4, std::errc()};
}

}  // namespace kiv
