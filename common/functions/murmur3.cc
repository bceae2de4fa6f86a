// MurmurHash3 (version 3, the published algorithm), little-endian reads.
#include <algorithm>
#include <cstring>

#include "common/functions/hashes.h"

namespace {

inline std::uint32_t rotl32(std::uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }
inline std::uint64_t rotl64(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

template <typename W>
inline W block(const unsigned char* p, int i) {
  W w;
  std::memcpy(&w, p + i * sizeof(W), sizeof(W));
  return w;
}

// The last 1..n bytes of a tail as a little-endian word, starting at byte from.
template <typename W>
inline W tailWord(const unsigned char* tail, int from, int to) {
  W k = 0;
  for (int i = to - 1; i >= from; --i) k = (k << 8) | tail[i];
  return k;
}

inline std::uint32_t fmix32(std::uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6bU;
  h ^= h >> 13;
  h *= 0xc2b2ae35U;
  h ^= h >> 16;
  return h;
}

inline std::uint64_t fmix64(std::uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

}  // namespace

void MurmurHash3_x86_32(const void* key, int length, unsigned seed, void* out) {
  const auto* data = static_cast<const unsigned char*>(key);
  const int nblocks = length / 4;
  std::uint32_t h1 = seed;
  constexpr std::uint32_t c1 = 0xcc9e2d51U, c2 = 0x1b873593U;
  for (int i = 0; i < nblocks; ++i) {
    std::uint32_t k1 = block<std::uint32_t>(data, i);
    k1 *= c1;
    k1 = rotl32(k1, 15);
    k1 *= c2;
    h1 ^= k1;
    h1 = rotl32(h1, 13);
    h1 = h1 * 5 + 0xe6546b64U;
  }
  const unsigned char* tail = data + nblocks * 4;
  const int rest = length & 3;
  if (rest) {
    std::uint32_t k1 = tailWord<std::uint32_t>(tail, 0, rest);
    k1 *= c1;
    k1 = rotl32(k1, 15);
    k1 *= c2;
    h1 ^= k1;
  }
  h1 ^= static_cast<std::uint32_t>(length);
  h1 = fmix32(h1);
  std::memcpy(out, &h1, 4);
}

void MurmurHash3_x86_128(const void* key, int length, unsigned seed, void* out) {
  const auto* data = static_cast<const unsigned char*>(key);
  const int nblocks = length / 16;
  std::uint32_t h1 = seed, h2 = seed, h3 = seed, h4 = seed;
  constexpr std::uint32_t c1 = 0x239b961bU, c2 = 0xab0e9789U, c3 = 0x38b34ae5U, c4 = 0xa1e38b93U;
  for (int i = 0; i < nblocks; ++i) {
    std::uint32_t k1 = block<std::uint32_t>(data, i * 4 + 0);
    std::uint32_t k2 = block<std::uint32_t>(data, i * 4 + 1);
    std::uint32_t k3 = block<std::uint32_t>(data, i * 4 + 2);
    std::uint32_t k4 = block<std::uint32_t>(data, i * 4 + 3);
    k1 *= c1;
    k1 = rotl32(k1, 15);
    k1 *= c2;
    h1 ^= k1;
    h1 = rotl32(h1, 19);
    h1 += h2;
    h1 = h1 * 5 + 0x561ccd1bU;
    k2 *= c2;
    k2 = rotl32(k2, 16);
    k2 *= c3;
    h2 ^= k2;
    h2 = rotl32(h2, 17);
    h2 += h3;
    h2 = h2 * 5 + 0x0bcaa747U;
    k3 *= c3;
    k3 = rotl32(k3, 17);
    k3 *= c4;
    h3 ^= k3;
    h3 = rotl32(h3, 15);
    h3 += h4;
    h3 = h3 * 5 + 0x96cd1c35U;
    k4 *= c4;
    k4 = rotl32(k4, 18);
    k4 *= c1;
    h4 ^= k4;
    h4 = rotl32(h4, 13);
    h4 += h1;
    h4 = h4 * 5 + 0x32ac3b17U;
  }
  const unsigned char* tail = data + nblocks * 16;
  const int rest = length & 15;
  if (rest > 12) {
    std::uint32_t k4 = tailWord<std::uint32_t>(tail, 12, rest);
    k4 *= c4;
    k4 = rotl32(k4, 18);
    k4 *= c1;
    h4 ^= k4;
  }
  if (rest > 8) {
    std::uint32_t k3 = tailWord<std::uint32_t>(tail, 8, std::min(rest, 12));
    k3 *= c3;
    k3 = rotl32(k3, 17);
    k3 *= c4;
    h3 ^= k3;
  }
  if (rest > 4) {
    std::uint32_t k2 = tailWord<std::uint32_t>(tail, 4, std::min(rest, 8));
    k2 *= c2;
    k2 = rotl32(k2, 16);
    k2 *= c3;
    h2 ^= k2;
  }
  if (rest > 0) {
    std::uint32_t k1 = tailWord<std::uint32_t>(tail, 0, std::min(rest, 4));
    k1 *= c1;
    k1 = rotl32(k1, 15);
    k1 *= c2;
    h1 ^= k1;
  }
  const auto len = static_cast<std::uint32_t>(length);
  h1 ^= len;
  h2 ^= len;
  h3 ^= len;
  h4 ^= len;
  h1 += h2;
  h1 += h3;
  h1 += h4;
  h2 += h1;
  h3 += h1;
  h4 += h1;
  h1 = fmix32(h1);
  h2 = fmix32(h2);
  h3 = fmix32(h3);
  h4 = fmix32(h4);
  h1 += h2;
  h1 += h3;
  h1 += h4;
  h2 += h1;
  h3 += h1;
  h4 += h1;
  const std::uint32_t h[4] = {h1, h2, h3, h4};
  std::memcpy(out, h, 16);
}

void MurmurHash3_x64_128(const void* key, int length, unsigned seed, void* out) {
  const auto* data = static_cast<const unsigned char*>(key);
  const int nblocks = length / 16;
  std::uint64_t h1 = seed, h2 = seed;
  constexpr std::uint64_t c1 = 0x87c37b91114253d5ULL, c2 = 0x4cf5ad432745937fULL;
  for (int i = 0; i < nblocks; ++i) {
    std::uint64_t k1 = block<std::uint64_t>(data, i * 2 + 0);
    std::uint64_t k2 = block<std::uint64_t>(data, i * 2 + 1);
    k1 *= c1;
    k1 = rotl64(k1, 31);
    k1 *= c2;
    h1 ^= k1;
    h1 = rotl64(h1, 27);
    h1 += h2;
    h1 = h1 * 5 + 0x52dce729;
    k2 *= c2;
    k2 = rotl64(k2, 33);
    k2 *= c1;
    h2 ^= k2;
    h2 = rotl64(h2, 31);
    h2 += h1;
    h2 = h2 * 5 + 0x38495ab5;
  }
  const unsigned char* tail = data + nblocks * 16;
  const int rest = length & 15;
  if (rest > 8) {
    std::uint64_t k2 = tailWord<std::uint64_t>(tail, 8, rest);
    k2 *= c2;
    k2 = rotl64(k2, 33);
    k2 *= c1;
    h2 ^= k2;
  }
  if (rest > 0) {
    std::uint64_t k1 = tailWord<std::uint64_t>(tail, 0, std::min(rest, 8));
    k1 *= c1;
    k1 = rotl64(k1, 31);
    k1 *= c2;
    h1 ^= k1;
  }
  h1 ^= static_cast<std::uint64_t>(length);
  h2 ^= static_cast<std::uint64_t>(length);
  h1 += h2;
  h2 += h1;
  h1 = fmix64(h1);
  h2 = fmix64(h2);
  h1 += h2;
  h2 += h1;
  const std::uint64_t h[2] = {h1, h2};
  std::memcpy(out, h, 16);
}
