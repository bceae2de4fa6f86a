// Test helpers of the mapping function library: a private object cache and
// files of test bytes. For tests only.
#pragma once

#include <cstdio>
#include <random>
#include <string>

#include <unistd.h>

#include "common/runtime/errors.h"
#include "common/runtime/object_cache.h"

namespace kiv::testing {

// Installs a fresh process-wide object cache for the scope's lifetime.
class CacheScope {
 public:
  CacheScope() : _saved(g_ObjectCache) { g_ObjectCache = &cache; }
  ~CacheScope() { g_ObjectCache = _saved; }
  CacheScope(const CacheScope&) = delete;
  CacheScope& operator=(const CacheScope&) = delete;
  ObjectCache cache;

 private:
  ObjectCache* _saved;
};

// A temporary file holding the given bytes, removed with the object.
class TempFile {
 public:
  explicit TempFile(const std::string& bytes = std::string()) {
    char path[] = "/tmp/kiv_functions_XXXXXX";
    const int fd = mkstemp(path);
    _path = path;
    if (fd >= 0) {
      if (!bytes.empty() &&
          write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        _path.clear();
      close(fd);
    }
  }
  ~TempFile() {
    if (!_path.empty()) unlink(_path.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return _path; }

 private:
  std::string _path;
};

// n pseudo-random bytes of the seed, mostly from a small alphabet so that
// they compress.
inline std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 engine(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(engine() % 7 == 0 ? engine() : 'a' + engine() % 3);
  return s;
}

// The whole content of a file; empty when it cannot be read.
inline std::string Slurp(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

// The message of the kiv::__detail::user_space_error that f throws, or
// "(none)".
template <typename F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const __detail::user_space_error& e) {
    return e.what();
  }
  return "(none)";
}

}  // namespace kiv::testing
