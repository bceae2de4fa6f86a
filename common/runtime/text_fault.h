// Why a text cannot go into an XML or JSON document, for the FAIL line of
// the field that holds it: the writers refuse bytes that are not UTF-8 (and
// XML characters that XML 1.0 cannot carry) and describe the first one.
//
// Stateless; the descriptions are built on failure paths only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kiv {

// The character of `length` bytes at p is one XML 1.0 cannot carry: a
// control character other than tab, line feed and carriage return, U+FFFE
// or U+FFFF.
inline bool IsXmlNonCharacter(const unsigned char* p, size_t length) {
  if (length == 1) return p[0] < 0x20 && p[0] != '\t' && p[0] != '\n' && p[0] != '\r';
  return length == 3 && p[0] == 0xEF && p[1] == 0xBF && p[2] >= 0xBE;
}

// The first fault of the text: `"K\xF6ln" is not UTF-8 at byte offset 1`,
// or with xml `"a\x01b" holds U+0001 at byte offset 1, which XML 1.0 cannot
// carry`; the empty text when there is none. The text is shown around the
// fault, shortened, with control bytes, bytes that are not UTF-8, '"' and
// '\' escaped.
std::string DescribeTextFault(std::string_view text, bool xml);

// The fault DescribeTextFault describes, known to be at byte offset `at`:
// bytes that are no UTF-8 sequence, or a character XML 1.0 cannot carry.
std::string DescribeTextFaultAt(std::string_view text, size_t at);

// The text shown as DescribeTextFault shows it, around byte offset `at`.
std::string TextExcerpt(std::string_view text, size_t at);

}  // namespace kiv
