// kiv::WriteJsonDouble: writes a double through a rapidjson writer. rapidjson
// takes the sign from `value < 0`, which is false for a negative subnormal
// while the processor treats denormals as zero (as every program does), so
// such a value would lose its sign; its sign is written here instead.
#pragma once

#include <rapidjson/internal/dtoa.h>
#include <rapidjson/rapidjson.h>

#include <bit>
#include <cstdint>

namespace kiv {

template <typename Writer>
bool WriteJsonDouble(Writer& writer, double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  constexpr uint64_t kSign = uint64_t{1} << 63;
  constexpr uint64_t kExponent = uint64_t{0x7ff} << 52;
  const bool negativeSubnormal =
      (bits & kSign) != 0 && (bits & kExponent) == 0 && (bits & ~kSign) != 0;
  if (!negativeSubnormal) return writer.Double(value);
  char text[32];
  text[0] = '-';
  const char* end = rapidjson::internal::dtoa(std::bit_cast<double>(bits & ~kSign), text + 1);
  return writer.RawValue(text, static_cast<size_t>(end - text), rapidjson::kNumberType);
}

}  // namespace kiv
