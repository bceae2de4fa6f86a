// Digit rendering shared by the numeric text forms and the record printer:
// integers of up to 128 bits as plain decimal digits, without printf.
//
// Contract: pure functions writing into a caller's buffer; no allocation, no
// state, usable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/runtime/values/decimal.h"

namespace kiv::internal {

// Digits of 64-bit values, two at a time from a table of pairs.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Number of decimal digits of v (1 for 0).
inline unsigned CountDigits(uint64_t v) {
  const uint64_t odd = v | 1;  // as many digits as v, and one for 0
  const unsigned bits = 64 - static_cast<unsigned>(__builtin_clzll(odd));
  const unsigned guess = bits * 1233 >> 12;  // about log10(2^bits)
  return guess + (odd >= decimalPow10U64[guess] ? 1 : 0);
}

// Exactly eight digits of v (below 10^8) at out; the four pairs do not wait
// for each other.
inline void PutEightDigits(char* out, uint32_t v) {
  const uint32_t high = v / 10000, low = v % 10000;
  std::memcpy(out, kDigitPairs + 2 * (high / 100), 2);
  std::memcpy(out + 2, kDigitPairs + 2 * (high % 100), 2);
  std::memcpy(out + 4, kDigitPairs + 2 * (low / 100), 2);
  std::memcpy(out + 6, kDigitPairs + 2 * (low % 100), 2);
}

// Exactly `count` digits of v (the low ones, zero-padded) ending at end.
inline void PutDigitsBefore(char* end, uint64_t v, unsigned count) {
  for (; count >= 8; count -= 8) {
    end -= 8;
    PutEightDigits(end, static_cast<uint32_t>(v % 100000000));
    v /= 100000000;
  }
  for (; count >= 2; count -= 2) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (v % 100), 2);
    v /= 100;
  }
  if (count != 0) end[-1] = static_cast<char>('0' + v % 10);
}

// The decimal digits of v at out; returns past them.
inline char* PutDigits(char* out, uint64_t v) {
  const unsigned n = CountDigits(v);
  PutDigitsBefore(out + n, v, n);
  return out + n;
}

// Room that FormatInteger needs: a sign and 39 digits.
inline constexpr std::size_t kIntegerTextMax = 40;

// Writes '-' (when negative) and the decimal digits of magnitude without
// leading zeros ("0" for zero) at out; returns the number of characters.
std::size_t FormatInteger(char* out, unsigned __int128 magnitude, bool negative);

// Writes exactly `digits` decimal digits of value (value < 10^digits, leading
// zeros included) at out.
void FormatDigits(char* out, unsigned __int128 value, std::size_t digits);

}  // namespace kiv::internal
