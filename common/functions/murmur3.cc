// MurmurHash3 (version 3, the published algorithm), little-endian reads.
#include <algorithm>
#include <cstring>

#include "common/functions/hashes.h"

namespace {

// W must be unsigned and r must lie between 1 and the width minus 1: r = 0 would shift right by
// the full width, which the language leaves undefined.
template <typename W>
inline W rotl(W x, int r) {
  return (x << r) | (x >> (8 * sizeof(W) - r));
}

// The block words and the tail bytes of the input as little-endian words: word
// i of the whole input, the tail's bytes [from, to) of it for the last.
template <typename W>
inline W word(const unsigned char* p, int i) {
  // Copied with memcpy because p need not be aligned for W. The bytes keep the machine's order, so
  // a little-endian machine is assumed.
  W w;
  std::memcpy(&w, p + i * sizeof(W), sizeof(W));
  return w;
}

// Reads downwards so that tail[from] ends up lowest: bytes 01 02 03 give 0x030201. The missing
// high bytes stay zero, and nothing past the input is read.
template <typename W>
inline W tailWord(const unsigned char* tail, int from, int to) {
  W k = 0;
  for (int i = to - 1; i >= from; --i) k = (k << 8) | tail[i];
  return k;
}

// A key word multiplied, rotated and multiplied again.
template <typename W>
inline W scramble(W k, W c1, int r, W c2) {
  return rotl<W>(k * c1, r) * c2;
}

// h rotated, plus next, times 5 plus n.
template <typename W>
inline W step(W h, int r, W next, W n) {
  return (rotl<W>(h, r) + next) * 5 + n;
}

// Each xor-shift and each multiplication by an odd constant is reversible, so distinct inputs keep
// distinct outputs; zero maps to zero.
inline std::uint32_t fmix(std::uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6bU;
  h ^= h >> 13;
  h *= 0xc2b2ae35U;
  return h ^ (h >> 16);
}

inline std::uint64_t fmix(std::uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  return k ^ (k >> 33);
}

// The word of lane i (of n lanes of sizeof(W) bytes) of the tail, if the tail
// reaches into it.
template <typename W>
inline bool tailLane(const unsigned char* tail, int rest, int lane, W& k) {
  // With rest = 5 and 4-byte words, lane 0 takes bytes 0 to 3, lane 1 takes byte 4 alone, and lane
  // 2 starts at 8 and returns false. k is written only on true.
  const int from = lane * static_cast<int>(sizeof(W));
  if (rest <= from) return false;
  k = tailWord<W>(tail, from, std::min(rest, from + static_cast<int>(sizeof(W))));
  return true;
}

}  // namespace

// Needs 4 writable bytes at out. A 7-byte key gives one block and a 3-byte tail; an empty key
// skips both, leaving fmix(seed).
void MurmurHash3_x86_32(const void* key, int length, unsigned seed, void* out) {
  const auto* data = static_cast<const unsigned char*>(key);
  const int nblocks = length / 4;
  constexpr std::uint32_t c1 = 0xcc9e2d51U, c2 = 0x1b873593U;
  std::uint32_t h1 = seed, k1;
  for (int i = 0; i < nblocks; ++i)
    h1 = step(h1 ^ scramble(word<std::uint32_t>(data, i), c1, 15, c2), 13, 0U, 0xe6546b64U);
  if (tailLane(data + nblocks * 4, length & 3, 0, k1)) h1 ^= scramble(k1, c1, 15, c2);
  h1 = fmix(h1 ^ static_cast<std::uint32_t>(length));
  std::memcpy(out, &h1, 4);
}

void MurmurHash3_x86_128(const void* key, int length, unsigned seed, void* out) {
  const auto* data = static_cast<const unsigned char*>(key);
  const int nblocks = length / 16;
  constexpr std::uint32_t c[4] = {0x239b961bU, 0xab0e9789U, 0x38b34ae5U, 0xa1e38b93U};
  constexpr int kRot[4] = {15, 16, 17, 18};
  constexpr int hRot[4] = {19, 17, 15, 13};
  constexpr std::uint32_t hAdd[4] = {0x561ccd1bU, 0x0bcaa747U, 0x96cd1c35U, 0x32ac3b17U};
  std::uint32_t h[4] = {seed, seed, seed, seed};
  for (int i = 0; i < nblocks; ++i) {
    for (int j = 0; j < 4; ++j) {
      h[j] ^= scramble(word<std::uint32_t>(data, i * 4 + j), c[j], kRot[j], c[(j + 1) & 3]);
      // The lanes must run in ascending order: lanes 0 to 2 add a neighbour not yet updated in
      // this block, while lane 3 wraps round to the new h[0].
      h[j] = step(h[j], hRot[j], h[(j + 1) & 3], hAdd[j]);
    }
  }
  const unsigned char* tail = data + nblocks * 16;
  for (int j = 3; j >= 0; --j) {
    std::uint32_t k;
    if (tailLane(tail, length & 15, j, k)) h[j] ^= scramble(k, c[j], kRot[j], c[(j + 1) & 3]);
  }
  for (std::uint32_t& x : h) x ^= static_cast<std::uint32_t>(length);
  // h[0] collects all four lanes before the others add it. The same exchange after fmix carries
  // each finalised lane into all four output words.
  h[0] += h[1] + h[2] + h[3];
  h[1] += h[0], h[2] += h[0], h[3] += h[0];
  for (std::uint32_t& x : h) x = fmix(x);
  h[0] += h[1] + h[2] + h[3];
  h[1] += h[0], h[2] += h[0], h[3] += h[0];
  std::memcpy(out, h, 16);
}

void MurmurHash3_x64_128(const void* key, int length, unsigned seed, void* out) {
  const auto* data = static_cast<const unsigned char*>(key);
  const int nblocks = length / 16;
  constexpr std::uint64_t c1 = 0x87c37b91114253d5ULL, c2 = 0x4cf5ad432745937fULL;
  std::uint64_t h[2] = {seed, seed}, k;
  for (int i = 0; i < nblocks; ++i) {
    // h[0] adds the old h[1], then h[1] adds the new h[0], so these two statements cannot be
    // swapped.
    h[0] = step(h[0] ^ scramble(word<std::uint64_t>(data, i * 2), c1, 31, c2), 27, h[1],
                std::uint64_t{0x52dce729});
    h[1] = step(h[1] ^ scramble(word<std::uint64_t>(data, i * 2 + 1), c2, 33, c1), 31, h[0],
                std::uint64_t{0x38495ab5});
  }
  const unsigned char* tail = data + nblocks * 16;
  // A 10-byte tail gives lane 1 bytes 8 and 9 and lane 0 bytes 0 to 7; with 8 bytes or fewer lane
  // 1 is skipped.
  if (tailLane(tail, length & 15, 1, k)) h[1] ^= scramble(k, c2, 33, c1);
  if (tailLane(tail, length & 15, 0, k)) h[0] ^= scramble(k, c1, 31, c2);
  h[0] ^= static_cast<std::uint64_t>(length);
  h[1] ^= static_cast<std::uint64_t>(length);
  h[0] += h[1];
  h[1] += h[0];
  h[0] = fmix(h[0]);
  h[1] = fmix(h[1]);
  h[0] += h[1];
  h[1] += h[0];
  std::memcpy(out, h, 16);
}
