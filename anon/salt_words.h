// Salt words: fixed-width little-endian integers read from the front of the
// salt (which always holds at least 16 bytes). Internal to libkivanon.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "anon/anonymize.h"

namespace kiv::internal {

// The first sizeof(U) salt bytes as an unsigned little-endian U.
template <typename U>
inline U SaltWord() {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(Salt::Instance().data());
  U word = 0;
  for (std::size_t i = sizeof(U); i-- > 0;) word = static_cast<U>((word << 8) | p[i]);
  return word;
}

inline std::uint64_t Salt64() { return SaltWord<std::uint64_t>(); }
inline unsigned __int128 Salt128() { return SaltWord<unsigned __int128>(); }

// The first four salt bytes as a little-endian IEEE 754 single.
inline float SaltFloat() {
  const std::uint32_t bits = SaltWord<std::uint32_t>();
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace kiv::internal
