// kiv::Salt::Load: the built-in salt or the whole salt file.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "anon/anonymize.h"
#include "anon/salt_words.h"
#include "common/runtime/errors.h"
#include "common/runtime/logger.h"

#ifndef KIV_ANON_DEFAULT_SALT
#error "KIV_ANON_DEFAULT_SALT (32 hexadecimal digits) must be defined by the build"
#endif

namespace kiv {
namespace {

// Supplies the salt bytes that anonymisation draws on. With no environment variable set, it
// returns 16 bytes parsed at compile time from the build's hexadecimal string; otherwise it reads
// the named file in full. A failure on the file path ends in an exception and not in the built-in
// salt, so a wrong path can't silently change results.
constexpr char kVariable[] = "KIV_ANON_SALT_PATH";
constexpr std::size_t kMinimumSize = 16;
constexpr char kLoadFailed[] = "Can't load anonymization salt file: '";

constexpr int HexValue(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}

// Because kDefault is constexpr, a throw in this constructor stops compilation, so a malformed
// build string never reaches a running program. The digits 7f give 7 * 16 + 15 = 127.
struct DefaultSalt {
  char bytes[kMinimumSize];
  constexpr DefaultSalt(const char* hex) : bytes{} {
    for (std::size_t i = 0; i < kMinimumSize; ++i) {
      const int hi = HexValue(hex[2 * i]), lo = HexValue(hex[2 * i + 1]);
      if (hi < 0 || lo < 0) throw "KIV_ANON_DEFAULT_SALT is not 32 hexadecimal digits";
      bytes[i] = static_cast<char>(hi * 16 + lo);
    }
    if (hex[2 * kMinimumSize] != '\0') throw "KIV_ANON_DEFAULT_SALT is not 32 hexadecimal digits";
  }
};

constexpr DefaultSalt kDefault(KIV_ANON_DEFAULT_SALT);

// Throws "<before><argument><after>".
[[noreturn]] void Fail(const char* before, const char* argument, const char* after) {
  throw __detail::user_space_error(std::string(before) + argument + after);
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string Salt::Load() {
  const char* path = std::getenv(kVariable);
  // The length is passed explicitly because a zero among the bytes would end a C string early.
  if (!path) return std::string(kDefault.bytes, kMinimumSize);
  if (!*path) Fail("", kVariable, " variable doesn't contain any characters.");

  std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) Fail("Can't open anonymization salt file: '", path, "'.");
  if (std::fseek(file.get(), 0, SEEK_END) != 0) Fail(kLoadFailed, path, "'.");
  const long size = std::ftell(file.get());
  // A failed ftell returns -1, which the signed comparison rejects along with files that are too
  // short.
  if (size < static_cast<long>(kMinimumSize) || std::fseek(file.get(), 0, SEEK_SET) != 0)
    Fail(kLoadFailed, path, "'.");

  // Read in pieces up to the end: a size that is not the real one (a
  // directory reports a huge one) shows as a short read, never as a huge
  // allocation.
  std::string salt;
  char piece[65536];
  std::size_t n;
  while (salt.size() < static_cast<std::size_t>(size) &&
         (n = std::fread(piece, 1, sizeof piece, file.get())) > 0)
    salt.append(piece, n);
  // Tests for inequality, not just for a short read: if the file grew meanwhile, the last piece
  // can carry the salt past size.
  if (salt.size() != static_cast<std::size_t>(size)) Fail(kLoadFailed, path, "'.");
  if (g_Logger)
    g_Logger->Log(INFO, "Anonymization salt file loaded: '%s' (%lu bytes).", path,
                  static_cast<unsigned long>(size));
  return salt;
}

}  // namespace kiv
