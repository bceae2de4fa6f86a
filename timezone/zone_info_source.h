// Internal header of the time-zone library: byte sources of zone files.
//
// Contract: a source is used by one thread during one load and closes its
// file when destroyed.
#ifndef KIV_TIMEZONE_ZONE_INFO_SOURCE_H_
#define KIV_TIMEZONE_ZONE_INFO_SOURCE_H_

#include <cstddef>
#include <memory>
#include <string>

namespace cctz {

class ZoneInfoSource {
 public:
  virtual ~ZoneInfoSource();
  // Bytes read into buffer, fewer than n at the end.
  virtual std::size_t ReadBytes(void* buffer, std::size_t n) = 0;
  // 0 when n bytes (at most those left) were skipped.
  virtual int SkipBytes(std::size_t n) = 0;
  virtual std::string VersionText() const;
  // Bytes still unread, or SIZE_MAX when the source cannot tell.
  virtual std::size_t RemainingBytes() const;
};

// Opens a zone file: a name relative to TZDIR (or /usr/share/zoneinfo), or an
// absolute path, with any leading "file:" removed. A relative name with a ".."
// component is refused. Null when the file cannot be opened.
std::unique_ptr<ZoneInfoSource> OpenZoneFile(const std::string& name);

}  // namespace cctz

#endif  // KIV_TIMEZONE_ZONE_INFO_SOURCE_H_
