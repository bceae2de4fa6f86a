// UTF-8 validation of input text: a lead byte's sequence length and the
// range of its second byte, the length of the sequence at a byte, and a scan
// for the longest valid prefix of a span. Valid is what the Unicode standard
// allows: no overlong form, no surrogate (ED A0..BF), nothing above U+10FFFF,
// no stray continuation byte and no sequence cut short. Stateless; any
// thread.
#pragma once

#include <cstddef>

namespace kiv {

// What the lead byte c (0x80 or above) of a UTF-8 sequence allows: the
// sequence's length and the range of its second byte (later ones are
// 0x80..0xBF). Length 0: c leads no sequence (a continuation byte, C0, C1,
// F5..FF).
struct Utf8Lead {
  unsigned char length, low, high;
};

constexpr Utf8Lead Utf8LeadOf(unsigned char c) {
  if (c < 0xC2) return {0, 0, 0};
  if (c < 0xE0) return {2, 0x80, 0xBF};
  if (c < 0xF0)
    return {3, static_cast<unsigned char>(c == 0xE0 ? 0xA0 : 0x80),
            static_cast<unsigned char>(c == 0xED ? 0x9F : 0xBF)};
  if (c < 0xF5)
    return {4, static_cast<unsigned char>(c == 0xF0 ? 0x90 : 0x80),
            static_cast<unsigned char>(c == 0xF4 ? 0x8F : 0xBF)};
  return {0, 0, 0};
}

// Length of the whole, valid UTF-8 sequence at p (n > 0 bytes left): 1 for
// ASCII, 0 when the bytes are no such sequence (Utf8LeadOf's rules).
inline size_t Utf8SequenceLength(const unsigned char* p, size_t n) {
  if (p[0] < 0x80) return 1;
  const Utf8Lead lead = Utf8LeadOf(p[0]);
  if (lead.length == 0 || n < lead.length || p[1] < lead.low || p[1] > lead.high) return 0;
  for (size_t i = 2; i < lead.length; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  return lead.length;
}

// The end of the longest prefix of [p, end) made of whole, valid UTF-8
// sequences: end when all of it is valid, else the first byte of the first
// sequence that is invalid or cut off by end. Sixteen bytes at a time where
// SSE2 is available.
const char* Utf8ValidEnd(const char* p, const char* end);

}  // namespace kiv
