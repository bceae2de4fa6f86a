// MD5 as RFC 1321 specifies it, on the md5_state layout of hashes.h.
#include <cstring>

#include "common/functions/hashes.h"

namespace {

// One addend per step, indexed by the step number across the four rounds: entry 16 belongs to the
// first step of round 1.
constexpr std::uint32_t kT[64] = {
    0xd76aa478U, 0xe8c7b756U, 0x242070dbU, 0xc1bdceeeU, 0xf57c0fafU, 0x4787c62aU, 0xa8304613U,
    0xfd469501U, 0x698098d8U, 0x8b44f7afU, 0xffff5bb1U, 0x895cd7beU, 0x6b901122U, 0xfd987193U,
    0xa679438eU, 0x49b40821U, 0xf61e2562U, 0xc040b340U, 0x265e5a51U, 0xe9b6c7aaU, 0xd62f105dU,
    0x02441453U, 0xd8a1e681U, 0xe7d3fbc8U, 0x21e1cde6U, 0xc33707d6U, 0xf4d50d87U, 0x455a14edU,
    0xa9e3e905U, 0xfcefa3f8U, 0x676f02d9U, 0x8d2a4c8aU, 0xfffa3942U, 0x8771f681U, 0x6d9d6122U,
    0xfde5380cU, 0xa4beea44U, 0x4bdecfa9U, 0xf6bb4b60U, 0xbebfbc70U, 0x289b7ec6U, 0xeaa127faU,
    0xd4ef3085U, 0x04881d05U, 0xd9d4d039U, 0xe6db99e5U, 0x1fa27cf8U, 0xc4ac5665U, 0xf4292244U,
    0x432aff97U, 0xab9423a7U, 0xfc93a039U, 0x655b59c3U, 0x8f0ccc92U, 0xffeff47dU, 0x85845dd1U,
    0x6fa87e4fU, 0xfe2ce6e0U, 0xa3014314U, 0x4e0811a1U, 0xf7537e82U, 0xbd3af235U, 0x2ad7d2bbU,
    0xeb86d391U,
};

// The row is the round and the column the step number modulo 4.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must lie between 1 and 31, as a shift by 32 is undefined; the amounts in kShift run from 4 to
// 23.
inline std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Reading byte by byte works for unaligned input and on either byte order.
inline std::uint32_t load32le(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void store32le(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// One round step; the compiler unrolls the 64 steps of the loop below.
template <int Round>
inline std::uint32_t mix(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  // Bitwise choice: where a bit of b is 1 the result takes c's bit, otherwise d's. Round 1 chooses
  // in the same way between b and c by the bits of d.
  if constexpr (Round == 0) return d ^ (b & (c ^ d));
  if constexpr (Round == 1) return c ^ (d & (b ^ c));
  if constexpr (Round == 2) return b ^ c ^ d;
  return c ^ (b | ~d);
}

template <int Round>
inline void steps(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d,
                  const std::uint32_t* x) {
#pragma GCC unroll 16
  for (int i = Round * 16; i < Round * 16 + 16; ++i) {
    int k;
    if constexpr (Round == 0) k = i;
    // i keeps counting across rounds, and the mask reduces it to a word index. Round 1 starts at i
    // = 16 with 81 & 15 = 1 and goes on with 6, 11, 0.
    if constexpr (Round == 1) k = (5 * i + 1) & 15;
    if constexpr (Round == 2) k = (3 * i + 5) & 15;
    if constexpr (Round == 3) k = (7 * i) & 15;
    const std::uint32_t f = a + mix<Round>(b, c, d) + kT[i] + x[k];
    // The order matters: each variable is copied onward before it is overwritten, and f was
    // computed from the old values.
    a = d;
    d = c;
    c = b;
    b = b + rotl(f, kShift[Round][i & 3]);
  }
}

// Hashes whole 64-byte blocks; returns the position after the last one.
const unsigned char* body(md5_state* ctx, const unsigned char* data, unsigned long size) {
  std::uint32_t a = ctx->a, b = ctx->b, c = ctx->c, d = ctx->d;
  for (; size >= 64; size -= 64, data += 64) {
    for (int i = 0; i < 16; ++i) ctx->block[i] = load32le(data + 4 * i);
    const std::uint32_t sa = a, sb = b, sc = c, sd = d;
    steps<0>(a, b, c, d, ctx->block);
    steps<1>(a, b, c, d, ctx->block);
    steps<2>(a, b, c, d, ctx->block);
    steps<3>(a, b, c, d, ctx->block);
    a += sa;
    b += sb;
    c += sc;
    d += sd;
  }
  ctx->a = a;
  ctx->b = b;
  ctx->c = c;
  ctx->d = d;
  return data;
}

}  // namespace

void MD5_Init(md5_state* ctx) {
  ctx->lo = 0;
  ctx->hi = 0;
  ctx->a = 0x67452301U;
  ctx->b = 0xefcdab89U;
  ctx->c = 0x98badcfeU;
  ctx->d = 0x10325476U;
}

void MD5_Update(md5_state* ctx, const void* data, unsigned long size) {
  const auto* in = static_cast<const unsigned char*>(data);
  const std::uint32_t saved = ctx->lo;
  ctx->lo = (saved + static_cast<std::uint32_t>(size)) & 0x1fffffffU;
  // The low part wrapped if it came out smaller than before: 0x1ffffff0 plus 0x20 gives 0x10, and
  // one is carried into hi.
  if (ctx->lo < saved) ++ctx->hi;
  ctx->hi += static_cast<std::uint32_t>(size >> 29);
  const unsigned long used = saved & 0x3f;
  if (used) {
    const unsigned long free = 64 - used;
    // With 60 bytes waiting and 10 arriving, free is 4: four bytes complete the block, which is
    // hashed, and the other six end up in the buffer. A piece that cannot fill the block is only
    // stored.
    if (size < free) {
      std::memcpy(ctx->buffer + used, in, size);
      return;
    }
    std::memcpy(ctx->buffer + used, in, free);
    in += free;
    size -= free;
    body(ctx, ctx->buffer, 64);
  }
  if (size >= 64) {
    in = body(ctx, in, size & ~0x3fUL);
    size &= 0x3f;
  }
  std::memcpy(ctx->buffer, in, size);
}

void MD5_Final(unsigned char* result, md5_state* ctx) {
  unsigned long used = ctx->lo & 0x3f;
  // At most 63 bytes are waiting, so the marker byte fits.
  ctx->buffer[used++] = 0x80;
  // The length needs the last 8 bytes of a block. With 55 bytes waiting, 8 are left after the
  // marker and one block is enough; with 56, only 7 are left, so this block is zero-filled and
  // hashed and the length goes into another.
  if (64 - used < 8) {
    std::memset(ctx->buffer + used, 0, 64 - used);
    body(ctx, ctx->buffer, 64);
    used = 0;
  }
  std::memset(ctx->buffer + used, 0, 56 - used);
  // The length is stored in bits. lo is below 2^29, so the shift loses nothing, and hi counts
  // units of 2^29 bytes, which are 2^32 bits, so it is already the upper word.
  store32le(ctx->buffer + 56, ctx->lo << 3);
  store32le(ctx->buffer + 60, ctx->hi);
  body(ctx, ctx->buffer, 64);
  store32le(result, ctx->a);
  store32le(result + 4, ctx->b);
  store32le(result + 8, ctx->c);
  store32le(result + 12, ctx->d);
  // Must come last, as the digest is read from the context just above.
  std::memset(static_cast<void*>(ctx), 0, sizeof(*ctx));
}
