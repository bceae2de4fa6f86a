// kiv::WidenFloat and kiv::NarrowToFloat: float to double and back with float
// subnormals kept; kiv::ToDouble and kiv::FromDouble apply them in code
// written for both float and double. Every program flushes denormal results to zero and treats
// denormal inputs as zero, so a plain conversion turns a float subnormal into
// 0 either way; these convert the subnormal cases through the bit pattern.
// Stateless and thread-safe.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace kiv {

// The double of f, exactly: a float subnormal is a whole number of units of
// 2^-149, which is a normal double. Zero, NaN and infinity as the plain
// conversion gives them.
inline double WidenFloat(float f) {
  const uint32_t bits = std::bit_cast<uint32_t>(f);
  const uint32_t magnitude = bits & 0x7fffffffu;
  if (magnitude == 0 || magnitude >= 0x00800000u) return static_cast<double>(f);
  const double value = static_cast<double>(magnitude) * 0x1p-149;
  return (bits >> 31) != 0 ? -value : value;
}

// The float nearest to d (ties to even), a subnormal one included; from 2^-126
// (the smallest normal float) on, the plain conversion. A double subnormal
// gives a zero of its sign.
inline float NarrowToFloat(double d) {
  const uint64_t bits = std::bit_cast<uint64_t>(d);
  constexpr uint64_t kSign = uint64_t{1} << 63;
  constexpr uint64_t kSmallestNormalFloat = 0x3810000000000000;  // 2^-126
  if ((bits & ~kSign) >= kSmallestNormalFloat) return static_cast<float>(d);
  // Units of 2^-149; 2^23 units round up to the smallest normal float, whose
  // bit pattern is that number.
  const auto units =
      static_cast<uint32_t>(std::nearbyint(std::bit_cast<double>(bits & ~kSign) * 0x1p149));
  return std::bit_cast<float>(units | static_cast<uint32_t>((bits & kSign) >> 32));
}

// v as a double: WidenFloat for a float, the value itself for a double.
template <typename T>
double ToDouble(T v) {
  if constexpr (sizeof(T) == sizeof(float))
    return WidenFloat(v);
  else
    return v;
}

// The T nearest to d: NarrowToFloat for a float, d itself for a double.
template <typename T>
T FromDouble(double d) {
  if constexpr (sizeof(T) == sizeof(float))
    return NarrowToFloat(d);
  else
    return d;
}

}  // namespace kiv
