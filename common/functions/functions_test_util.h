// Test helpers of the mapping function library: a private object cache and
// files of test bytes. For tests only.
#pragma once

#include <cstdio>
#include <string>

#include <unistd.h>

#include "common/records/object_cache.h"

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

}  // namespace kiv::testing
