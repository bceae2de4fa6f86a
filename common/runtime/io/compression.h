// Whole-block compression for the string compression functions: raw deflate
// (no zlib header or checksum, window bits -15) and Snappy. Thread-safe: the
// deflate and inflate work chunks are per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kiv {

// Raw deflate of n bytes into out (cleared first). level, strategy and
// dataType are zlib's. False when the stream did not complete; out then holds
// what was produced.
bool CompressZlib(const void* data, size_t n, std::string& out, int level, int strategy, int dataType);
// Raw inflate; false for truncated or damaged input, and when the output
// grows beyond limit bytes (inflating stops then, out holds more than limit).
bool UncompressZlib(const void* data, size_t n, std::string& out, size_t limit = SIZE_MAX);
// Snappy block compression into out; the compressed length.
size_t CompressSnappy(const void* data, size_t n, std::string& out);
// Snappy block uncompression; false for damaged input.
bool UncompressSnappy(const void* data, size_t n, std::string& out);

}  // namespace kiv
