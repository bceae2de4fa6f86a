/*
 * Values that fit 64 bits go straight to the header's pair-table routines. Larger ones are split
 * into digits in reverse order in a local buffer, which is then copied out back to front.
 */
#include "common/types/text/numeric_text.h"

#include <cstdint>
#include <cstring>

namespace kiv::internal {
namespace {

// The largest power of ten that fits 64 bits, so one 128-bit division takes off 19 digits.
constexpr std::uint64_t kTen19 = 10000000000000000000ULL;

// Digits of value in reverse order at out; returns their count (0 for 0).
std::size_t reverseDigits(char* out, unsigned __int128 value) {
  std::size_t n = 0;
  // 128-bit divisions only while the value does not fit 64 bits.
  while (value > UINT64_MAX) {
    const unsigned __int128 q = value / kTen19;
    std::uint64_t r = static_cast<std::uint64_t>(value - q * kTen19);
    // All 19 digits are written, zeros included, since q is at least 1 here and higher digits
    // follow: 2^64 gives r = 8446744073709551616 and q = 1.
    for (int i = 0; i < 19; ++i) {
      out[n++] = static_cast<char>('0' + r % 10);
      r /= 10;
    }
    value = q;
  }
  for (std::uint64_t v = static_cast<std::uint64_t>(value); v != 0; v /= 10)
    out[n++] = static_cast<char>('0' + v % 10);
  return n;
}

}  // namespace

std::size_t FormatInteger(char* out, unsigned __int128 magnitude, bool negative) {
  if (magnitude <= UINT64_MAX) {
    char* at = out;
    if (negative) *at++ = '-';
    return static_cast<std::size_t>(PutDigits(at, static_cast<std::uint64_t>(magnitude)) - out);
  }
  char tmp[kIntegerTextMax];
  std::size_t n = reverseDigits(tmp, magnitude);
  if (n == 0) tmp[n++] = '0';
  std::size_t k = 0;
  if (negative) out[k++] = '-';
  while (n > 0) out[k++] = tmp[--n];
  return k;
}

void FormatDigits(char* out, unsigned __int128 value, std::size_t digits) {
  if (value <= UINT64_MAX) {
    PutDigitsBefore(out + digits, static_cast<std::uint64_t>(value), static_cast<unsigned>(digits));
    return;
  }
  char tmp[kIntegerTextMax];
  const std::size_t n = reverseDigits(tmp, value);
  std::size_t k = 0;
  // With 20 digits in a width of 25, five zeros come first; k < digits keeps the copy inside the
  // caller's width.
  for (std::size_t i = n; i < digits; ++i) out[k++] = '0';
  for (std::size_t i = n; i > 0 && k < digits;) out[k++] = tmp[--i];
}

}  // namespace kiv::internal
