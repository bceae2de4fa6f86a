// SHA-224, SHA-256, SHA-384 and SHA-512 as FIPS 180-4 specifies them, on the
// state layouts of hashes.h.
#include <cpuid.h>
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "common/functions/hashes.h"

namespace {

// Round i adds word i. sha256Hardware loads the table four words at a time, so the words must stay
// in order and adjacent.
constexpr std::uint32_t kK256[64] = {
    0x428a2f98U, 0x71374491U, 0xb5c0fbcfU, 0xe9b5dba5U, 0x3956c25bU, 0x59f111f1U, 0x923f82a4U,
    0xab1c5ed5U, 0xd807aa98U, 0x12835b01U, 0x243185beU, 0x550c7dc3U, 0x72be5d74U, 0x80deb1feU,
    0x9bdc06a7U, 0xc19bf174U, 0xe49b69c1U, 0xefbe4786U, 0x0fc19dc6U, 0x240ca1ccU, 0x2de92c6fU,
    0x4a7484aaU, 0x5cb0a9dcU, 0x76f988daU, 0x983e5152U, 0xa831c66dU, 0xb00327c8U, 0xbf597fc7U,
    0xc6e00bf3U, 0xd5a79147U, 0x06ca6351U, 0x14292967U, 0x27b70a85U, 0x2e1b2138U, 0x4d2c6dfcU,
    0x53380d13U, 0x650a7354U, 0x766a0abbU, 0x81c2c92eU, 0x92722c85U, 0xa2bfe8a1U, 0xa81a664bU,
    0xc24b8b70U, 0xc76c51a3U, 0xd192e819U, 0xd6990624U, 0xf40e3585U, 0x106aa070U, 0x19a4c116U,
    0x1e376c08U, 0x2748774cU, 0x34b0bcb5U, 0x391c0cb3U, 0x4ed8aa4aU, 0x5b9cca4fU, 0x682e6ff3U,
    0x748f82eeU, 0x78a5636fU, 0x84c87814U, 0x8cc70208U, 0x90befffaU, 0xa4506cebU, 0xbef9a3f7U,
    0xc67178f2U,
};

// For SHA-384 and SHA-512. The high halves of the first 64 words equal kK256 word for word, which
// helps to check an edit.
constexpr std::uint64_t kK512[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL,
};

// n must lie between 1 and the word width less 1: at 0 the left shift would be by the whole width,
// which is undefined. W must be unsigned so that zeros come in from the left.
template <typename W>
inline W rotr(W x, int n) {
  return (x >> n) | (x << (8 * sizeof(W) - n));
}

// Reads byte by byte, so p needs no alignment and the host's byte order does not matter: 01 02 03
// 04 gives 0x01020304.
template <typename W>
inline W loadBE(const unsigned char* p) {
  W v = 0;
  for (std::size_t i = 0; i < sizeof(W); ++i) v = (v << 8) | p[i];
  return v;
}

// The inverse of loadBE: for a 32-bit word the shifts are 24, 16, 8 and 0, so the top byte comes
// first.
template <typename W>
inline void storeBE(unsigned char* p, W v) {
  for (std::size_t i = 0; i < sizeof(W); ++i)
    p[i] = static_cast<unsigned char>(v >> (8 * (sizeof(W) - 1 - i)));
}

// The compression function's word-size specific parts.
struct Sha256Traits {
  using Word = std::uint32_t;
  static constexpr int kRounds = 64;
  static constexpr const Word* K = kK256;
  // S0 and S1 mix the working variables a and e in each round; s0 and s1 extend the message words.
  static Word S0(Word x) { return rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22); }
  static Word S1(Word x) { return rotr(x, 6) ^ rotr(x, 11) ^ rotr(x, 25); }
  // The last term is a plain shift and not a third rotation, here and in s1.
  static Word s0(Word x) { return rotr(x, 7) ^ rotr(x, 18) ^ (x >> 3); }
  static Word s1(Word x) { return rotr(x, 17) ^ rotr(x, 19) ^ (x >> 10); }
};

// The same four functions for 64-bit words, with other distances and 80 rounds. SHA-384 and
// SHA-512 share them and differ only in starting words and digest length.
struct Sha512Traits {
  using Word = std::uint64_t;
  static constexpr int kRounds = 80;
  static constexpr const Word* K = kK512;
  static Word S0(Word x) { return rotr(x, 28) ^ rotr(x, 34) ^ rotr(x, 39); }
  static Word S1(Word x) { return rotr(x, 14) ^ rotr(x, 18) ^ rotr(x, 41); }
  static Word s0(Word x) { return rotr(x, 1) ^ rotr(x, 8) ^ (x >> 7); }
  static Word s1(Word x) { return rotr(x, 19) ^ rotr(x, 61) ^ (x >> 6); }
};

template <typename T, typename State>
void compressScalar(State& st, const unsigned char* block) {
  using W = typename T::Word;
  // A ring of 16 words stands in for the full schedule, because a new word depends on nothing
  // older than 16 rounds.
  W w[16];
  for (int i = 0; i < 16; ++i) w[i] = loadBE<W>(block + i * sizeof(W));
  W a = st.state[0], b = st.state[1], c = st.state[2], d = st.state[3];
  W e = st.state[4], f = st.state[5], g = st.state[6], h = st.state[7];
  for (int i = 0; i < T::kRounds; ++i) {
    W wi;
    if (i < 16) {
      wi = w[i];
    } else {
      // The slot still holds the word from 16 rounds ago, so += supplies that term. In round 16,
      // w[0] gains s1 of word 14, word 9 and s0 of word 1.
      wi = w[i & 15] += T::s1(w[(i - 2) & 15]) + w[(i - 7) & 15] + T::s0(w[(i - 15) & 15]);
    }
    // The bracketed term takes the bit of f where e has a 1 and the bit of g where it has a 0.
    const W t1 = h + T::S1(e) + (g ^ (e & (f ^ g))) + T::K[i] + wi;
    // The second term is the majority: a bit is set when at least two of a, b and c have it.
    const W t2 = T::S0(a) + ((a & b) | (c & (a | b)));
    // The moves run from h down to a so that each value is copied before it is overwritten; e
    // needs the old d.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The block's result is added to the previous chaining value, wrapping at the word size.
  st.state[0] += a;
  st.state[1] += b;
  st.state[2] += c;
  st.state[3] += d;
  st.state[4] += e;
  st.state[5] += f;
  st.state[6] += g;
  st.state[7] += h;
  // Counts bits, 512 or 1024 a block. Padding blocks count too, which is why done reads the length
  // before it compresses.
  st.length += 8 * sizeof(st.buf);
}

// SHA-256 with the x86 SHA extensions: n blocks into the chaining words.
__attribute__((target("sha,sse4.1,ssse3"))) void sha256Hardware(std::uint32_t state[8],
                                                                const unsigned char* p,
                                                                std::size_t n) {
  // Reverses the bytes within each 32-bit lane, since message words are big-endian and the lanes
  // little-endian.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // The SHA instructions want a, b, e, f in one register and c, d, g, h in the other, so the state
  // is regrouped once before the loop and put back after it.
  __m128i tmp =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);  // CDAB
  __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)),
                                     0x1B);          // EFGH
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);       // CDGH
  for (; n > 0; --n, p += 64) {
    // Kept for the addition that ends the block, as in compressScalar.
    const __m128i abefSaved = state0, cdghSaved = state1;
    __m128i w[4];
    // Sixteen groups of four rounds; w[i % 4] holds the message words 4i..4i+3.
    for (int i = 0; i < 16; ++i) {
      if (i < 4)
        w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)),
                                byteSwap);
      __m128i msg =
          _mm_add_epi32(w[i & 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kK256 + 4 * i)));
      // Does two rounds with the low two words of msg. The result is the new ABEF, and the old
      // ABEF serves as the new CDGH, so the two registers swap roles; the second call below swaps
      // them back.
      state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
      if (i >= 3 && i <= 14) {
        // Finishes the words of group i + 1. For i = 3 the slot holds words 0 to 3 with their s0
        // terms already added; the alignr adds words 9 to 12, and msg2 adds the s1 terms. Groups 0
        // to 3 come from the block itself, so this starts at 3 and ends at 14.
        __m128i& next = w[(i + 1) & 3];
        next = _mm_add_epi32(next, _mm_alignr_epi8(w[i & 3], w[(i + 3) & 3], 4));
        next = _mm_sha256msg2_epu32(next, w[i & 3]);
      }
      // Brings the upper two words down for the other two rounds of the group.
      msg = _mm_shuffle_epi32(msg, 0x0E);
      state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
      // Adds the s0 terms to the group before this one. It must follow the step above, whose
      // alignr still needs those words unchanged.
      if (i >= 1 && i <= 12) w[(i - 1) & 3] = _mm_sha256msg1_epu32(w[(i - 1) & 3], w[i & 3]);
    }
    state0 = _mm_add_epi32(state0, abefSaved);
    state1 = _mm_add_epi32(state1, cdghSaved);
  }
  // Puts the words back in the order a to h, as compressScalar and done read them.
  tmp = _mm_shuffle_epi32(state0, 0x1B);        // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);     // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);  // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);     // ABEF
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}

// Tests each feature that sha256Hardware is compiled for. Leaf 1 reports the two SSE levels and
// leaf 7 the SHA instructions; a processor without one of the leaves counts as having no support.
bool hasShaExtensions() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1) || !(c & bit_SSSE3)) return false;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA);
}

// The processor is asked once, on the first call. The result is a reference so that
// sha256_hardware can change the choice.
bool& useShaExtensions() {
  static bool use = hasShaExtensions();
  return use;
}

// n whole blocks.
template <typename T, typename State>
void compress(State& st, const unsigned char* p, std::size_t n = 1) {
  // Decided at compile time because sha256Hardware takes 32-bit chaining words, which the SHA-512
  // state does not have.
  if constexpr (std::is_same_v<T, Sha256Traits>) {
    if (useShaExtensions()) {
      sha256Hardware(st.state, p, n);
      // sha256Hardware sees only the chaining words, so the bits are counted here; compressScalar
      // counts its own.
      st.length += 512ULL * n;
      return;
    }
  }
  for (; n > 0; --n, p += sizeof(st.buf)) compressScalar<T>(st, p);
}

template <typename T, typename State>
void process(State& st, const void* data, unsigned len) {
  // Whole blocks are hashed straight from the input while the buffer is empty; other bytes go
  // through the buffer. With 10 bytes buffered and 200 new ones, SHA-256 takes 54 to fill the
  // block, hashes 128 directly and keeps 18. When len is 0, data is not read.
  constexpr std::uint32_t kBlock = sizeof(st.buf);
  const auto* in = static_cast<const unsigned char*>(data);
  while (len > 0) {
    if (st.curlen == 0 && len >= kBlock) {
      const std::uint32_t whole = len / kBlock * kBlock;
      compress<T>(st, in, whole / kBlock);
      in += whole;
      len -= whole;
    } else {
      const std::uint32_t n = std::min<std::uint32_t>(len, kBlock - st.curlen);
      std::memcpy(st.buf + st.curlen, in, n);
      st.curlen += n;
      in += n;
      len -= n;
      // A full buffer is emptied at once, so between calls curlen stays below the block size and
      // done has room for its 0x80 byte.
      if (st.curlen == kBlock) {
        compress<T>(st, st.buf);
        st.curlen = 0;
      }
    }
  }
}

// Pads, compresses and writes the first digestWords chaining words.
template <typename T, typename State>
void done(State& st, void* out, std::size_t digestBytes) {
  using W = typename T::Word;
  constexpr std::uint32_t kBlock = sizeof(st.buf);
  // Taken before any padding is compressed, since compress adds to st.length.
  const std::uint64_t bits = st.length + 8ULL * st.curlen;
  st.buf[st.curlen++] = 0x80;
  // The length field takes two words, 8 or 16 bytes. With SHA-256, 55 bytes of data make curlen 56
  // and still fit; 56 bytes make it 57, so the rest is zeroed and the length goes into a further
  // block.
  if (st.curlen > kBlock - 2 * sizeof(W)) {
    std::memset(st.buf + st.curlen, 0, kBlock - st.curlen);
    compress<T>(st, st.buf);
    st.curlen = 0;
  }
  // Clears up to the last 8 bytes. For the 128-byte blocks that includes the upper half of the
  // length field, as the count is kept in 64 bits.
  std::memset(st.buf + st.curlen, 0, kBlock - 8 - st.curlen);
  storeBE<std::uint64_t>(st.buf + kBlock - 8, bits);
  compress<T>(st, st.buf);
  // All eight words are written here first and then cut, to 28 of 32 bytes for SHA-224 and 48 of
  // 64 for SHA-384.
  unsigned char digest[8 * sizeof(W)];
  for (int i = 0; i < 8; ++i) storeBE<W>(digest + i * sizeof(W), st.state[i]);
  std::memcpy(out, digest, digestBytes);
}

// The buffer is not cleared, because curlen tells how much of it counts.
template <typename State, typename W, std::size_t N>
void init(State& st, const W (&iv)[N]) {
  st.length = 0;
  st.curlen = 0;
  for (std::size_t i = 0; i < 8; ++i) st.state[i] = iv[i];
}

// Other starting words than SHA-256, so a SHA-224 digest is not just a shortened SHA-256 digest.
constexpr std::uint32_t kH224[8] = {
    0xc1059ed8U, 0x367cd507U, 0x3070dd17U, 0xf70e5939U,
    0xffc00b31U, 0x68581511U, 0x64f98fa7U, 0xbefa4fa4U,
};

constexpr std::uint32_t kH256[8] = {
    0x6a09e667U, 0xbb67ae85U, 0x3c6ef372U, 0xa54ff53aU,
    0x510e527fU, 0x9b05688cU, 0x1f83d9abU, 0x5be0cd19U,
};

// The low halves are the words of kH224.
constexpr std::uint64_t kH384[8] = {
    0xcbbb9d5dc1059ed8ULL, 0x629a292a367cd507ULL, 0x9159015a3070dd17ULL, 0x152fecd8f70e5939ULL,
    0x67332667ffc00b31ULL, 0x8eb44a8768581511ULL, 0xdb0c2e0d64f98fa7ULL, 0x47b5481dbefa4fa4ULL,
};

// The high halves are the words of kH256.
constexpr std::uint64_t kH512[8] = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL,
};

}  // namespace

// The 224 and 384 states wrap the larger state in s, so each pair shares its code. Call sha_init
// first, sha_process as often as needed, then sha_done; a state needs sha_init again before the
// next message.
void sha_init(sha224_state& state) { init(state.s, kH224); }
void sha_init(sha256_state& state) { init(state, kH256); }
void sha_init(sha384_state& state) { init(state.s, kH384); }
void sha_init(sha512_state& state) { init(state, kH512); }

void sha_process(sha224_state& state, const void* data, unsigned len) {
  process<Sha256Traits>(state.s, data, len);
}
void sha_process(sha256_state& state, const void* data, unsigned len) {
  process<Sha256Traits>(state, data, len);
}
void sha_process(sha384_state& state, const void* data, unsigned len) {
  process<Sha512Traits>(state.s, data, len);
}
void sha_process(sha512_state& state, const void* data, unsigned len) {
  process<Sha512Traits>(state, data, len);
}

// out must have room for the number of bytes given here; it needs no alignment.
void sha_done(sha224_state& state, void* out) { done<Sha256Traits>(state.s, out, 28); }
void sha_done(sha256_state& state, void* out) { done<Sha256Traits>(state, out, 32); }
void sha_done(sha384_state& state, void* out) { done<Sha512Traits>(state.s, out, 48); }
void sha_done(sha512_state& state, void* out) { done<Sha512Traits>(state, out, 64); }

namespace kiv::internal {

// Returns the choice now in force: asking for the hardware on a processor without it gives false.
// It governs SHA-224 as well, and false forces compressScalar.
bool sha256_hardware(bool use) {
  useShaExtensions() = use && hasShaExtensions();
  return useShaExtensions();
}

}  // namespace kiv::internal
