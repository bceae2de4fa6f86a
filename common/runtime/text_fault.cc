/*
 * Finds the first fault in a text and words a message with a quoted excerpt around it.
 * DescribeTextFault walks the text character by character and passes the offset to
 * DescribeTextFaultAt, which tells the kinds of fault apart and gets the surroundings from
 * TextExcerpt. Offsets count bytes, and a fault offset must lie inside the text.
 */
#include "common/runtime/text_fault.h"

#include <algorithm>
#include <cstdio>

#include "common/runtime/escape.h"
#include "common/runtime/io/utf8_scan.h"

namespace kiv {

namespace {

// Bytes shown before the fault, and in all.
constexpr size_t kBefore = 16;
constexpr size_t kShown = 32;

}  // namespace

std::string TextExcerpt(std::string_view text, size_t at) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t from = at > kBefore ? at - kBefore : 0;
  while (from > 0 && (bytes[from] & 0xC0) == 0x80) --from;  // a character's start
  // The fault's first byte is always included. For a fault at 57 whose start moves back from 41 to
  // 40, the excerpt ends at 72.
  size_t to = std::min(text.size(), std::max(from + kShown, at + 1));
  for (int k = 0; k < 3 && to < text.size() && (bytes[to] & 0xC0) == 0x80; ++k) ++to;
  std::string out = "\"";
  if (from > 0) out += "...";
  for (size_t i = from; i < to;) {
    // Bytes that are not UTF-8, control characters, DEL, U+FFFE and U+FFFF
    // escaped; the others as they are, '"' and '\' after a backslash.
    size_t n = Utf8SequenceLength(bytes + i, to - i);
    if (n == 0 || IsControlByte(text[i]) || IsXmlNonCharacter(bytes + i, n)) {
      // An invalid byte has n == 0, so at least one byte is consumed and the loop advances.
      for (const size_t last = i + std::max<size_t>(n, 1); i < last; ++i)
        out += FormatByteEscape(text[i]);
      continue;
    }
    if (bytes[i] == '"' || bytes[i] == '\\') out += '\\';
    out.append(text.data() + i, n);
    i += n;
  }
  if (to < text.size()) out += "...";
  out += '"';
  return out;
}

std::string DescribeTextFaultAt(std::string_view text, size_t at) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = Utf8SequenceLength(bytes + at, text.size() - at);
  const std::string offset = " at byte offset " + std::to_string(at);
  if (n == 0) return TextExcerpt(text, at) + " is not UTF-8" + offset;
  char code[16];
  // Only U+FFFE and U+FFFF reach the second form: a last byte of 0xBE gives 0xFFC0 | 0x3E =
  // 0xFFFE.
  std::snprintf(code, sizeof code, "U+%04X", n == 1 ? bytes[at] : 0xFFC0u | (bytes[at + 2] & 0x3F));
  return TextExcerpt(text, at) + " holds " + code + offset + ", which XML 1.0 cannot carry";
}

std::string DescribeTextFault(std::string_view text, bool xml) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8SequenceLength(bytes + i, text.size() - i);
    if (n == 0 || (xml && IsXmlNonCharacter(bytes + i, n))) return DescribeTextFaultAt(text, i);
    i += n;
  }
  return {};
}

}  // namespace kiv
