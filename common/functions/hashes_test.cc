/*
 * Checks the digests against independent sources: the coreutils tools, published values and, where
 * it can be loaded, OpenSSL's libcrypto. Other tests compare the library with itself, across
 * splits of the input and across the text, number and pointer forms. OnBothShaPaths repeats a body
 * with SHA-256 on portable code and on the processor's extensions; since that switch is
 * process-wide, it turns the extensions back on when done.
 */
#include "common/functions/hashes.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <random>

#include "common/runtime/errors.h"
#include "testing/functions_support.h"
#include "testing/reference_values.h"

namespace kiv {
namespace {

using testing::RandomBytes;

using testing::CacheScope;
using testing::TempFile;

// The digest coreutils' tool prints for the bytes.
std::string Coreutils(const std::string& tool, const std::string& bytes) {
  // The file must outlive the command, and it does: it is removed only when this function returns.
  // A tool that prints nothing yields a text that can equal no digest, so the comparison fails
  // instead of passing unnoticed.
  TempFile file(bytes);
  const auto lines = kiv::testing::CommandLines(tool + " '" + file.path() + "'");
  return lines.empty() ? "(no output)" : lines[0].substr(0, lines[0].find(' '));
}

// Runs the body with SHA-256 on the portable code and, where the processor
// has them, on the SHA extensions.
template <typename F>
void OnBothShaPaths(F&& body) {
  for (bool hardware : {false, true}) {
    // The call both switches and reports. On a processor without the extensions, asking for true
    // returns false and that pass is skipped; the portable pass still runs.
    if (internal::sha256_hardware(hardware) != hardware) continue;
    SCOPED_TRACE(hardware ? "SHA extensions" : "portable");
    body();
  }
  internal::sha256_hardware(true);
}

TEST(Hashes, DigestsEqualCoreutils) {
  std::vector<std::string> inputs;
  // The sizes sit around the padding limits. With 64-byte blocks, 55 bytes leave just enough room
  // for the marker byte and the 8-byte length, while 56 force an extra block. With 128-byte blocks
  // and a 16-byte length the same happens at 111 and 112.
  for (std::size_t n : {0, 1, 3, 55, 56, 63, 64, 65, 111, 112, 127, 128, 129, 1000})
    inputs.push_back(RandomBytes(n, static_cast<unsigned>(n)));
  inputs.push_back(RandomBytes(1 << 20, 7));
  // The expected values are collected once, so the tool is not started again for the second pass.
  std::vector<std::string> sha256;
  for (const std::string& in : inputs) sha256.push_back(Coreutils("sha256sum", in));
  OnBothShaPaths([&] {
    for (std::size_t i = 0; i < inputs.size(); ++i)
      EXPECT_EQ(sha256sum(inputs[i]), sha256[i]) << inputs[i].size();
  });
  for (const std::string& in : inputs) {
    SCOPED_TRACE(in.size());
    EXPECT_EQ(md5sum(in), Coreutils("md5sum", in));
    EXPECT_EQ(sha224sum(in), Coreutils("sha224sum", in));
    EXPECT_EQ(sha384sum(in), Coreutils("sha384sum", in));
    EXPECT_EQ(sha512sum(in), Coreutils("sha512sum", in));
  }
}

TEST(Hashes, KnownDigestsAndLengths) {
  EXPECT_EQ(md5sum(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(sha256sum("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha224sum("").size(), 56u);
  EXPECT_EQ(sha384sum("").size(), 96u);
  EXPECT_EQ(sha512sum("").size(), 128u);
  // const char* stops at the zero byte, std::string hashes past it.
  const std::string withZero("ab\0cd", 5);
  // c_str() selects the const char* overload, which sees two bytes of the five.
  EXPECT_EQ(md5sum(withZero.c_str()), md5sum(std::string("ab")));
  EXPECT_NE(md5sum(withZero), md5sum(std::string("ab")));
  EXPECT_EQ(sha512sum(withZero.c_str()), sha512sum(std::string("ab")));
  EXPECT_NE(sha256sum(withZero), sha256sum("ab"));
  EXPECT_EQ(md5sum(withZero.data(), withZero.size()), md5sum(withZero));
}

// Byte by byte, by 64 bytes and whole give one digest.
template <typename State, std::size_t N>
void CheckSplits(const std::string& in) {
  // The three digests are compared only with each other, so this finds errors in buffering, not in
  // the algorithm; the coreutils test covers that. One state serves all three runs because
  // sha_init starts it afresh after each sha_done.
  unsigned char whole[N], bytes[N], blocks[N];
  State s;
  sha_init(s);
  sha_process(s, in.data(), static_cast<unsigned>(in.size()));
  sha_done(s, whole);
  sha_init(s);
  for (char c : in) sha_process(s, &c, 1);
  sha_done(s, bytes);
  sha_init(s);
  // For the SHA-384 and SHA-512 states a 64-byte piece is half a block, so the calls alternate
  // between a waiting half block and a completed one. An empty input makes no call here, which
  // must equal one call with length 0.
  for (std::size_t i = 0; i < in.size(); i += 64)
    sha_process(s, in.data() + i, static_cast<unsigned>(std::min<std::size_t>(64, in.size() - i)));
  sha_done(s, blocks);
  EXPECT_EQ(std::memcmp(whole, bytes, N), 0) << in.size();
  EXPECT_EQ(std::memcmp(whole, blocks, N), 0) << in.size();
}

TEST(Hashes, ShaProcessSplits) {
  for (std::size_t n : {0, 55, 56, 63, 64, 65, 111, 112, 127, 128, 129, 300}) {
    const std::string in = RandomBytes(n, 3);
    OnBothShaPaths([&] {
      CheckSplits<sha224_state, 28>(in);
      CheckSplits<sha256_state, 32>(in);
    });
    CheckSplits<sha384_state, 48>(in);
    CheckSplits<sha512_state, 64>(in);
  }
  const std::string in = RandomBytes(1000, 5);
  md5_state ctx;
  MD5_Init(&ctx);
  for (char c : in) MD5_Update(&ctx, &c, 1);
  unsigned char digest[16];
  MD5_Final(digest, &ctx);
  EXPECT_EQ(ToHex<16>(digest), md5sum(in));
  const md5_state zero{};
  // The struct holds only 32-bit words and a 64-byte array, so it has no padding bytes that could
  // upset the comparison.
  EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof ctx), 0);  // cleared
}

// SMHasher's verification value of a hash function.
std::uint32_t Verification(void (*hash)(const void*, int, unsigned, void*), int bytes) {
  unsigned char key[256];
  std::vector<unsigned char> hashes(256 * bytes);
  for (int i = 0; i < 256; ++i) {
    key[i] = static_cast<unsigned char>(i);
    // Key i is the bytes 0 to i-1 with seed 256-i, so the first key is empty with seed 256. The
    // results are laid end to end and hashed once more with seed 0.
    hash(key, i, 256 - i, &hashes[i * bytes]);
  }
  unsigned char final[16];
  hash(hashes.data(), 256 * bytes, 0, final);
  // The first four result bytes are read as a little-endian number. The last is widened to
  // unsigned first, because a byte of 0x80 or more shifted by 24 does not fit an int.
  return final[0] | final[1] << 8 | final[2] << 16 | static_cast<std::uint32_t>(final[3]) << 24;
}

TEST(Hashes, MurmurHash3VerificationValues) {
  EXPECT_EQ(Verification(MurmurHash3_x86_32, 4), 0xB0F57EE3u);
  EXPECT_EQ(Verification(MurmurHash3_x86_128, 16), 0xB3ECE62Au);
  EXPECT_EQ(Verification(MurmurHash3_x64_128, 16), 0x6384BA69u);
}

TEST(Hashes, MurmurForms) {
  for (const std::string text : {"", "a", "hello world", "0123456789abcdefXYZ"}) {
    for (unsigned seed : {0u, 1u, 0xdeadbeefu}) {
      const unsigned int n = murmur3sum_uint32(text, seed);
      // Splitting the number by shifts gives its least significant byte first on any processor,
      // which is the order the text form promises.
      unsigned char le[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                             static_cast<unsigned char>(n >> 16),
                             static_cast<unsigned char>(n >> 24)};
      EXPECT_EQ(murmur3sum_32(text, seed), ToHex<4>(le));
      const unsigned __int128 w = murmur3sum_uint128(text, seed);
      unsigned char le16[16];
      for (int i = 0; i < 16; ++i) le16[i] = static_cast<unsigned char>(w >> (8 * i));
      EXPECT_EQ(murmur3sum_128(text, seed), ToHex<16>(le16));
      EXPECT_EQ(murmur3sum_32(text.c_str(), seed), murmur3sum_32(text, seed));
      EXPECT_EQ(murmur3sum_uint128(text.c_str(), seed), w);
    }
  }
  EXPECT_NE(murmur3sum_128("abc", 1), murmur3sum_128("abc", 2));
  // Published values: x86_32 of "" with seed 0 is 0, of "hello" 0x248bfa47.
  EXPECT_EQ(murmur3sum_uint32("", 0), 0u);
  EXPECT_EQ(murmur3sum_uint32("hello", 0), 0x248bfa47u);
}

TEST(Hashes, PointerForms) {
  // Pointer forms take their results from g_ObjectCache, so the scope has to exist before the
  // first such call and outlive the pointers used below.
  CacheScope scope;
  // A typed null is needed: a bare nullptr would fit the const char* and const std::string*
  // overloads equally well and not compile.
  const std::string* null = nullptr;
  EXPECT_EQ(md5sum(null), nullptr);
  EXPECT_EQ(sha224sum(null), nullptr);
  EXPECT_EQ(sha256sum(null), nullptr);
  EXPECT_EQ(sha384sum(null), nullptr);
  EXPECT_EQ(sha512sum(null), nullptr);
  EXPECT_EQ(murmur3sum_32(null, 1), nullptr);
  EXPECT_EQ(murmur3sum_128(null, 1), nullptr);
  EXPECT_EQ(murmur3sum_uint32(null, 1), nullptr);
  EXPECT_EQ(murmur3sum_uint128(null, 1), nullptr);
  const std::string text("text");
  std::string* a = sha256sum(&text);
  std::string* b = md5sum(&text);
  // A second call must not reuse the first result's object, since mapping code holds several
  // results until the next Recycle.
  EXPECT_NE(a, b);
  EXPECT_EQ(*a, sha256sum(text));
  EXPECT_EQ(*b, md5sum(text));
  EXPECT_EQ(*sha384sum(&text), sha384sum(text));
  EXPECT_EQ(*murmur3sum_32(&text, 9), murmur3sum_32(text, 9));
  EXPECT_EQ(*murmur3sum_uint32(&text, 9), murmur3sum_uint32(text, 9));
  EXPECT_EQ(*murmur3sum_uint128(&text, 9), murmur3sum_uint128(text, 9));
}

// The primitives have C++ linkage: OpenSSL's C functions of the same names
// load beside them and each side computes with its own.
TEST(Hashes, CoexistWithOpensslLibcrypto) {
  // Nothing may offer the plain C name yet: this library's own MD5_Init is exported, if at all,
  // under its mangled C++ name.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "MD5_Init"), nullptr);
  // RTLD_GLOBAL puts the library's symbols in the global scope, so the same lookup that failed
  // above must now succeed.
  void* libcrypto = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_GLOBAL);
  if (!libcrypto) GTEST_SKIP() << "no libcrypto.so.3";
  using OneShot = unsigned char* (*)(const unsigned char*, std::size_t, unsigned char*);
  auto md5 = reinterpret_cast<OneShot>(dlsym(libcrypto, "MD5"));
  ASSERT_NE(dlsym(RTLD_DEFAULT, "MD5_Init"), nullptr);
  ASSERT_NE(md5, nullptr);
  const std::string text("both sides");
  unsigned char digest[16];
  md5(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  // Run after the load on purpose: md5sum must still reach its own primitives while a C function
  // MD5_Init is present.
  EXPECT_EQ(ToHex<16>(digest), md5sum(text));
  md5_state ctx;
  MD5_Init(&ctx);
  MD5_Update(&ctx, text.data(), text.size());
  MD5_Final(digest, &ctx);
  EXPECT_EQ(ToHex<16>(digest), md5sum(text));
}

}  // namespace
}  // namespace kiv
