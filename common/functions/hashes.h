// Message digests and MurmurHash3 for mapping code, and the hash primitives
// beneath them.
//
// The primitives (MD5_*, MurmurHash3_*, sha_init/sha_process/sha_done) are
// global names with C++ linkage, so they do not clash with OpenSSL's C symbols
// of the same names in one program. They work only on the state the caller
// passes: any thread, no shared state.
//
// The mapping functions return lower-case hexadecimal text or a number. Value
// forms keep no state; a const char* argument ends at its zero byte, a
// std::string is hashed whole, zero bytes included, whatever its length.
// Pointer forms return null for a null argument, else a result object of
// kiv::g_ObjectCache (valid until the next Recycle, one thread at a time).
// MurmurHash3 takes inputs below 2 GiB; longer ones throw
// kiv::__detail::user_space_error "(murmur3sum) Input of 2 GiB or more.".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// MD5 (RFC 1321) context.
struct md5_state {
  std::uint32_t lo;  // bytes hashed, modulo 2^29
  std::uint32_t hi;  // bytes hashed, divided by 2^29
  std::uint32_t a, b, c, d;
  unsigned char buffer[64];  // bytes of an unfinished block
  std::uint32_t block[16];   // scratch: one block's words
};

void MD5_Init(md5_state* ctx);
void MD5_Update(md5_state* ctx, const void* data, unsigned long size);
// Writes the 16-byte digest and clears the whole context.
void MD5_Final(unsigned char* result, md5_state* ctx);

// MurmurHash3 (version 3): 4 bytes out for x86_32, 16 for the 128-bit
// variants, each word little-endian.
void MurmurHash3_x86_32(const void* key, int length, unsigned seed, void* out);
void MurmurHash3_x86_128(const void* key, int length, unsigned seed, void* out);
void MurmurHash3_x64_128(const void* key, int length, unsigned seed, void* out);

// SHA-2 (FIPS 180-4) states.
struct sha256_state {
  std::uint64_t length;    // bits hashed in completed blocks
  std::uint32_t state[8];  // chaining words
  std::uint32_t curlen;    // bytes waiting in buf, 0..63
  unsigned char buf[64];
};
struct sha224_state {
  sha256_state s;
};
struct sha512_state {
  std::uint64_t length;  // bits hashed in completed blocks
  std::uint64_t state[8];
  std::uint32_t curlen;  // 0..127
  unsigned char buf[128];
};
struct sha384_state {
  sha512_state s;
};

void sha_init(sha224_state& state);
void sha_init(sha256_state& state);
void sha_init(sha384_state& state);
void sha_init(sha512_state& state);
// Appends len bytes; any split of the input gives the same digest.
void sha_process(sha224_state& state, const void* data, unsigned len);
void sha_process(sha256_state& state, const void* data, unsigned len);
void sha_process(sha384_state& state, const void* data, unsigned len);
void sha_process(sha512_state& state, const void* data, unsigned len);
// Pads and writes the digest (28, 32, 48 or 64 bytes); the state is spent.
void sha_done(sha224_state& state, void* out);
void sha_done(sha256_state& state, void* out);
void sha_done(sha384_state& state, void* out);
void sha_done(sha512_state& state, void* out);

namespace kiv {

// N bytes as 2N lower-case hexadecimal digits, in memory order (N = 4, 16,
// 28, 32, 48, 64).
template <std::size_t N>
std::string ToHex(const unsigned char* bytes);

std::string md5sum(const void* data, unsigned long size);
std::string md5sum(const char* text);
std::string md5sum(const std::string& text);
std::string* md5sum(const std::string* text);

std::string sha224sum(const char* text);
std::string sha224sum(const std::string& text);
std::string* sha224sum(const std::string* text);
std::string sha256sum(const char* text);
std::string sha256sum(const std::string& text);
std::string* sha256sum(const std::string* text);
std::string sha384sum(const char* text);
std::string sha384sum(const std::string& text);
std::string* sha384sum(const std::string* text);
std::string sha512sum(const char* text);
std::string sha512sum(const std::string& text);
std::string* sha512sum(const std::string* text);

// MurmurHash3_x86_32: 8 digits, least significant byte first.
std::string murmur3sum_32(const char* text, unsigned seed);
std::string murmur3sum_32(const std::string& text, unsigned seed);
std::string* murmur3sum_32(const std::string* text, unsigned seed);
// MurmurHash3_x64_128: 32 digits, h1's bytes from the least significant up,
// then h2's.
std::string murmur3sum_128(const char* text, unsigned seed);
std::string murmur3sum_128(const std::string& text, unsigned seed);
std::string* murmur3sum_128(const std::string* text, unsigned seed);
unsigned int murmur3sum_uint32(const char* text, unsigned seed);
unsigned int murmur3sum_uint32(const std::string& text, unsigned seed);
unsigned int* murmur3sum_uint32(const std::string* text, unsigned seed);
// h1 the low 64 bits, h2 the high 64 bits.
unsigned __int128 murmur3sum_uint128(const char* text, unsigned seed);
unsigned __int128 murmur3sum_uint128(const std::string& text, unsigned seed);
unsigned __int128* murmur3sum_uint128(const std::string* text, unsigned seed);

namespace internal {

// SHA-256 runs on the processor's SHA extensions where it has them. false
// selects the portable code (for tests), true the extensions again; returns
// whether they are now in use. Not to be called while another thread hashes.
bool sha256_hardware(bool use);

}  // namespace internal
}  // namespace kiv
