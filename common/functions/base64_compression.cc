/*
 * Turns byte strings into Base64 text and back, and packs or unpacks them whole as snappy or raw
 * deflate. The value forms do the work: Base64 runs through a Crypto++ filter chain, compression
 * goes to runtime helpers after a switch on the kind. Public uncompressing passes through the
 * internal form, which takes the output cap as an argument. The pointer forms at the end wrap the
 * value forms.
 */
#include "common/functions/base64_compression.h"

#include <snappy.h>

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

#include "common/functions/pointer_form.h"
#include "common/runtime/errors.h"
#include "common/runtime/io/compression.h"
#include "common/runtime/string_helpers.h"

namespace kiv {

namespace {

// The most a byte-string field holds.
constexpr std::size_t kMaxUncompressed = 4294967295UL;

[[noreturn]] void throwError(const char* function, const char* what) {
  throw __detail::user_space_error(std::string("(") + function + ") " + what);
}

[[noreturn]] void failTooLong(std::size_t limit) {
  throw __detail::user_space_error(
      FormatString("(str_uncompress) Uncompressed data exceeds %zu bytes.", limit));
}

}  // namespace

std::string str_to_base64(const std::string& bytes) {
  std::string out;
  // Passing true pumps all input and the end-of-message signal inside the constructor, so out is
  // complete on the next line. The source owns the chained filters and deletes them; false turns
  // off line breaks.
  CryptoPP::StringSource source(reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size(),
                                true,
                                new CryptoPP::Base64Encoder(new CryptoPP::StringSink(out), false));
  return out;
}

std::string base64_to_str(const std::string& text) {
  std::string out;
  CryptoPP::StringSource source(reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size(),
                                true, new CryptoPP::Base64Decoder(new CryptoPP::StringSink(out)));
  return out;
}

std::string str_compress(const std::string& bytes, compression kind) {
  std::string out;
  switch (kind) {
    case compression::snappy:
      // A snappy block states its length in 32 bits.
      if (bytes.size() > kMaxUncompressed)
        throwError("str_compress", "Input exceeds 4294967295 bytes.");
      CompressSnappy(bytes.data(), bytes.size(), out);
      return out;
    case compression::zlib:
      if (!CompressZlib(bytes.data(), bytes.size(), out, 9, 0, 1))
        throwError("str_compress", "Compression failed.");
      return out;
  }
  // Reached only by a value cast from outside the enumeration, since both cases above return or
  // throw.
  throwError("str_compress", "Unknown compression kind.");
}

namespace internal {

std::string str_uncompress(const std::string& bytes, compression kind, std::size_t limit) {
  std::string out;
  switch (kind) {
    case compression::snappy: {
      // The stated length and the whole block are checked before anything
      // is allocated.
      std::size_t length = 0;
      if (!snappy::GetUncompressedLength(bytes.data(), bytes.size(), &length))
        throwError("str_uncompress", "Damaged compressed data.");
      // A length equal to the limit passes: 1000 stated bytes fit a limit of 1000 but not 999.
      if (length > limit) failTooLong(limit);
      // The validity walk must come first: it writes no output, so a tiny block with a huge stated
      // length fails before out is sized for it.
      if (!snappy::IsValidCompressedBuffer(bytes.data(), bytes.size()) ||
          !UncompressSnappy(bytes.data(), bytes.size(), out))
        throwError("str_uncompress", "Damaged compressed data.");
      return out;
    }
    case compression::zlib:
      // Raw deflate states no length, so the cap can only be noticed while inflating. On failure,
      // more than limit bytes in out means the cap was hit; otherwise the data is damaged.
      if (!UncompressZlib(bytes.data(), bytes.size(), out, limit)) {
        if (out.size() > limit) failTooLong(limit);
        throwError("str_uncompress", "Damaged compressed data.");
      }
      return out;
  }
  throwError("str_uncompress", "Unknown compression kind.");
}

}  // namespace internal

std::string str_uncompress(const std::string& bytes, compression kind) {
  return internal::str_uncompress(bytes, kind, kMaxUncompressed);
}

std::string* str_to_base64(const std::string* bytes) {
  // The lambda's reference parameter selects the value overload; the bare overloaded name could
  // not be passed.
  return internal::pointer_form<std::string>(bytes,
                                             [](const std::string& s) { return str_to_base64(s); });
}
std::string* base64_to_str(const std::string* text) {
  return internal::pointer_form<std::string>(text,
                                             [](const std::string& s) { return base64_to_str(s); });
}
std::string* str_compress(const std::string* bytes, compression kind) {
  return internal::pointer_form<std::string>(
      bytes, [kind](const std::string& s) { return str_compress(s, kind); });
}
std::string* str_uncompress(const std::string* bytes, compression kind) {
  return internal::pointer_form<std::string>(
      bytes, [kind](const std::string& s) { return str_uncompress(s, kind); });
}

}  // namespace kiv
