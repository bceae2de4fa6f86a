#include "timezone/zone_info_source.h"

#include <cstdio>
#include <cstdint>
#include <cstdlib>

namespace cctz {

ZoneInfoSource::~ZoneInfoSource() = default;

std::string ZoneInfoSource::VersionText() const { return std::string(); }

std::size_t ZoneInfoSource::RemainingBytes() const { return SIZE_MAX; }

namespace {

// True when the relative path has a ".." component.
bool ClimbsUp(const std::string& path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

class FileZoneInfoSource : public ZoneInfoSource {
 public:
  static std::unique_ptr<ZoneInfoSource> OpenByName(const std::string& name) {
    std::size_t pos = 0;
    while (name.compare(pos, 5, "file:") == 0) pos += 5;
    std::string path;
    if (pos == name.size() || name[pos] != '/') {
      if (ClimbsUp(name.substr(pos))) return nullptr;
      const char* dir = std::getenv("TZDIR");
      path = (dir != nullptr && *dir != '\0') ? dir : "/usr/share/zoneinfo";
      path += '/';
    }
    path.append(name, pos, std::string::npos);
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    if (fp == nullptr) return nullptr;
    std::uint64_t length = 0;
    if (std::fseek(fp, 0, SEEK_END) == 0) {
      const long end = std::ftell(fp);
      length = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }
    std::rewind(fp);
    return std::unique_ptr<ZoneInfoSource>(new FileZoneInfoSource(fp, length));
  }

  ~FileZoneInfoSource() override { std::fclose(fp_); }

  std::size_t ReadBytes(void* buffer, std::size_t n) override {
    if (n > left_) n = static_cast<std::size_t>(left_);
    const std::size_t got = std::fread(buffer, 1, n, fp_);
    left_ -= got;
    return got;
  }

  std::size_t RemainingBytes() const override { return static_cast<std::size_t>(left_); }

  int SkipBytes(std::size_t n) override {
    if (n > left_) n = static_cast<std::size_t>(left_);
    const int rc = std::fseek(fp_, static_cast<long>(n), SEEK_CUR);
    if (rc == 0) left_ -= n;
    return rc;
  }

 private:
  FileZoneInfoSource(std::FILE* fp, std::uint64_t left) : fp_(fp), left_(left) {}

  std::FILE* fp_;
  std::uint64_t left_;
};

}  // namespace

std::unique_ptr<ZoneInfoSource> OpenZoneFile(const std::string& name) {
  return FileZoneInfoSource::OpenByName(name);
}

}  // namespace cctz
