// Base64 text and whole-string compression for mapping code.
//
// Value forms keep no state and run on any thread (the deflate work buffers
// are per thread). Pointer forms return null for a null argument, else a
// std::string of kiv::g_ObjectCache (valid until the next Recycle, one thread
// at a time).
#pragma once

#include <cstddef>
#include <string>

namespace kiv {

enum class compression : int {
  snappy = 0,  // the snappy block format
  zlib = 1,    // a raw deflate stream (no header, no checksum), level 9
};

// Standard alphabet with '=' padding, on one line.
std::string str_to_base64(const std::string& bytes);
std::string* str_to_base64(const std::string* bytes);

// Characters outside the alphabet (padding, line breaks, spaces...) are
// skipped; bits that do not complete a byte at the end are dropped. Never
// fails.
std::string base64_to_str(const std::string& text);
std::string* base64_to_str(const std::string* text);

// Takes input of any length for zlib; snappy's block format holds at most
// 4294967295 bytes, more throws kiv::__detail::user_space_error
// "(str_compress) Input exceeds 4294967295 bytes.". A kind other than the two
// above throws "(str_compress) Unknown compression kind.".
std::string str_compress(const std::string& bytes, compression kind);
std::string* str_compress(const std::string* bytes, compression kind);

// Never returns partial data; throws kiv::__detail::user_space_error
// "(str_uncompress) Damaged compressed data." for damaged or truncated input,
// "(str_uncompress) Uncompressed data exceeds 4294967295 bytes." when the
// result would not fit a byte-string field, and "(str_uncompress) Unknown
// compression kind.".
std::string str_uncompress(const std::string& bytes, compression kind);
std::string* str_uncompress(const std::string* bytes, compression kind);

namespace internal {

// str_uncompress with another output cap (limit bytes at most).
std::string str_uncompress(const std::string& bytes, compression kind, std::size_t limit);

}  // namespace internal
}  // namespace kiv
