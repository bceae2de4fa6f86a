/*
 * Turns byte ranges into digests, as hex text or as numbers. Value forms reduce their argument to
 * a pointer and a size and pass it to one core per algorithm: md5sum, shaHex or a murmur helper.
 * Pointer forms send the same cores through hashPointerForm. Two macros stamp out the SHA and
 * Murmur overloads, so a change to a core reaches its three forms at once. The cores keep their
 * state on the stack.
 */
#include "common/functions/hashes.h"

#include <climits>
#include <cstring>

#include "common/functions/pointer_form.h"
#include "common/runtime/errors.h"

namespace kiv {

template <std::size_t N>
std::string ToHex(const unsigned char* bytes) {
  static constexpr char hexChars[] = "0123456789abcdef";
  std::string out(2 * N, '\0');
  for (std::size_t i = 0; i < N; ++i) {
    // The high four bits come first, so byte 0xBA becomes "ba".
    out[2 * i] = hexChars[bytes[i] >> 4];
    out[2 * i + 1] = hexChars[bytes[i] & 0x0F];
  }
  return out;
}

// The template's body is visible only here, so another N needs its own line in this list or its
// callers fail to link.
template std::string ToHex<4>(const unsigned char*);
template std::string ToHex<16>(const unsigned char*);
template std::string ToHex<28>(const unsigned char*);
template std::string ToHex<32>(const unsigned char*);
template std::string ToHex<48>(const unsigned char*);
template std::string ToHex<64>(const unsigned char*);

namespace {

// The digest of size bytes as hex, fed to sha_process in pieces that its
// 32-bit count can take.
template <typename State, std::size_t N>
std::string shaHex(const void* data, std::size_t size) {
  State state;
  sha_init(state);
  const auto* in = static_cast<const unsigned char*>(data);
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  // A size of exactly 1 GiB skips the loop and goes to the call below, as does an empty input with
  // size 0. For 2.5 GiB the loop runs twice and half a GiB is left.
  while (size > kPiece) {
    sha_process(state, in, static_cast<unsigned>(kPiece));
    in += kPiece;
    size -= kPiece;
  }
  sha_process(state, in, static_cast<unsigned>(size));
  unsigned char digest[N];
  sha_done(state, digest);
  return ToHex<N>(digest);
}

int murmurLength(std::size_t size) {
  // The hash functions take an int length. 2147483647 bytes still pass, while 2147483648 would
  // turn negative in the cast, so it throws before any hashing.
  if (size > static_cast<std::size_t>(INT_MAX))
    throw __detail::user_space_error("(murmur3sum) Input of 2 GiB or more.");
  return static_cast<int>(size);
}

std::string murmur32Hex(const void* data, std::size_t size, unsigned seed) {
  unsigned char out[4];
  MurmurHash3_x86_32(data, murmurLength(size), seed, out);
  return ToHex<4>(out);
}

std::string murmur128Hex(const void* data, std::size_t size, unsigned seed) {
  unsigned char out[16];
  MurmurHash3_x64_128(data, murmurLength(size), seed, out);
  return ToHex<16>(out);
}

// On a little-endian processor h is the same four bytes that murmur32Hex prints in memory order,
// so the number 0x248bfa47 appears there as "47fa8b24".
unsigned int murmur32(const void* data, std::size_t size, unsigned seed) {
  std::uint32_t h;
  MurmurHash3_x86_32(data, murmurLength(size), seed, &h);
  return h;
}

unsigned __int128 murmur128(const void* data, std::size_t size, unsigned seed) {
  std::uint64_t h[2];
  MurmurHash3_x64_128(data, murmurLength(size), seed, h);
  // h[1] is widened before the shift, since shifting a 64-bit value by 64 is undefined.
  return static_cast<unsigned __int128>(h[1]) << 64 | h[0];
}

// hash is any callable taking a pointer and a size. It gets the string's full size, so zero bytes
// inside the text are hashed in this form too.
template <typename R, typename F>
R* hashPointerForm(const std::string* text, F&& hash) {
  return internal::pointer_form<R>(text,
                                   [&](const std::string& s) { return hash(s.data(), s.size()); });
}

}  // namespace

std::string md5sum(const void* data, unsigned long size) {
  md5_state ctx;
  MD5_Init(&ctx);
  MD5_Update(&ctx, data, size);
  unsigned char digest[16];
  MD5_Final(digest, &ctx);
  return ToHex<16>(digest);
}
std::string md5sum(const char* text) { return md5sum(text, std::strlen(text)); }
std::string md5sum(const std::string& text) { return md5sum(text.data(), text.size()); }
std::string* md5sum(const std::string* text) {
  // md5sum is overloaded, so its bare name could not be deduced as F; the lambda picks the
  // pointer-and-size overload.
  return hashPointerForm<std::string>(text,
                                      [](const void* d, std::size_t n) { return md5sum(d, n); });
}

// N must equal the digest length of State, because shaHex gives sha_done a buffer of just N bytes.
#define KIV_SHA_SUM(name, State, N)                                                                \
  std::string name(const char* text) { return shaHex<State, N>(text, std::strlen(text)); }         \
  std::string name(const std::string& text) { return shaHex<State, N>(text.data(), text.size()); } \
  std::string* name(const std::string* text) {                                                     \
    return hashPointerForm<std::string>(text, shaHex<State, N>);                                   \
  }

KIV_SHA_SUM(sha224sum, sha224_state, 28)
KIV_SHA_SUM(sha256sum, sha256_state, 32)
KIV_SHA_SUM(sha384sum, sha384_state, 48)
KIV_SHA_SUM(sha512sum, sha512_state, 64)
#undef KIV_SHA_SUM

#define KIV_MURMUR_SUM(name, R, hash)                                                             \
  R name(const char* text, unsigned seed) { return hash(text, std::strlen(text), seed); }         \
  R name(const std::string& text, unsigned seed) { return hash(text.data(), text.size(), seed); } \
  R* name(const std::string* text, unsigned seed) {                                               \
    return hashPointerForm<R>(text,                                                               \
                              [seed](const void* d, std::size_t n) { return hash(d, n, seed); }); \
  }

KIV_MURMUR_SUM(murmur3sum_32, std::string, murmur32Hex)
KIV_MURMUR_SUM(murmur3sum_128, std::string, murmur128Hex)
KIV_MURMUR_SUM(murmur3sum_uint32, unsigned int, murmur32)
KIV_MURMUR_SUM(murmur3sum_uint128, unsigned __int128, murmur128)
#undef KIV_MURMUR_SUM

}  // namespace kiv
