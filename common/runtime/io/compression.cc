#include "common/runtime/io/compression.h"

#include <snappy.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace kiv {
namespace {

constexpr size_t kChunk = 65536;

// The per-thread work chunk, created on first use, freed at thread exit
// (one call at a time uses it: the calls do not nest).
char* workChunk() {
  thread_local std::unique_ptr<char[]> chunk;
  if (!chunk) chunk.reset(new char[kChunk]);
  return chunk.get();
}

// Hands the next piece of the input to the stream (zlib counts in 32 bits).
void feed(z_stream& s, const unsigned char*& next, size_t& left) {
  if (s.avail_in != 0 || left == 0) return;
  const size_t piece = std::min<size_t>(left, UINT_MAX);
  s.next_in = const_cast<unsigned char*>(next);
  s.avail_in = static_cast<uInt>(piece);
  next += piece;
  left -= piece;
}

// Passes the n bytes through the stream a chunk of output at a time until
// step (told whether all input has been handed over) stops returning Z_OK or
// out holds more than limit bytes; the output is appended to out, step's last
// return value returned (Z_BUF_ERROR when the limit stopped it).
int Pump(z_stream& s, const void* data, size_t n, std::string& out,
         int (*step)(z_stream& s, bool inputDone), size_t limit = SIZE_MAX) {
  char* chunk = workChunk();
  const unsigned char* next = static_cast<const unsigned char*>(data);
  size_t left = n;
  int ret;
  do {
    feed(s, next, left);
    s.next_out = reinterpret_cast<unsigned char*>(chunk);
    s.avail_out = kChunk;
    ret = step(s, left == 0);
    out.append(chunk, kChunk - s.avail_out);
    if (out.size() > limit) return Z_BUF_ERROR;
  } while (ret == Z_OK);
  return ret;
}

}  // namespace

bool CompressZlib(const void* data, size_t n, std::string& out, int level, int strategy, int dataType) {
  out.clear();
  z_stream s{};
  if (deflateInit2(&s, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) return false;
  s.data_type = dataType;
  const int ret = Pump(s, data, n, out, [](z_stream& z, bool inputDone) {
    return deflate(&z, inputDone ? Z_FINISH : Z_NO_FLUSH);
  });
  deflateEnd(&s);
  return ret == Z_STREAM_END;
}

bool UncompressZlib(const void* data, size_t n, std::string& out, size_t limit) {
  out.clear();
  z_stream s{};
  if (inflateInit2(&s, -15) != Z_OK) return false;
  const int ret =
      Pump(s, data, n, out, [](z_stream& z, bool) { return inflate(&z, Z_NO_FLUSH); }, limit);
  inflateEnd(&s);
  return ret == Z_STREAM_END;
}

size_t CompressSnappy(const void* data, size_t n, std::string& out) {
  return snappy::Compress(static_cast<const char*>(data), n, &out);
}

bool UncompressSnappy(const void* data, size_t n, std::string& out) {
  const char* in = static_cast<const char*>(data);
  size_t length = 0;
  // No Snappy element expands more than 64 bytes out of 3, so a claimed
  // length beyond 22 x n is damage; it is refused before it is allocated.
  if (!snappy::GetUncompressedLength(in, n, &length) || length / 22 > n) {
    out.clear();
    return false;
  }
  return snappy::Uncompress(in, n, &out);
}

}  // namespace kiv
