// Digit rendering shared by the numeric text forms: integers of up to 128
// bits as plain decimal digits, without printf.
//
// Contract: pure functions writing into a caller's buffer; no allocation, no
// state, usable from any thread.
#pragma once

#include <cstddef>

namespace kiv::__detail {

// Room that FormatInteger needs: a sign and 39 digits.
inline constexpr std::size_t kIntegerTextMax = 40;

// Writes '-' (when negative) and the decimal digits of magnitude without
// leading zeros ("0" for zero) at out; returns the number of characters.
std::size_t FormatInteger(char* out, unsigned __int128 magnitude, bool negative);

// Writes exactly `digits` decimal digits of value (value < 10^digits, leading
// zeros included) at out.
void FormatDigits(char* out, unsigned __int128 value, std::size_t digits);

}  // namespace kiv::__detail
