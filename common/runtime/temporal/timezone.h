// kiv::timezone: a time-zone handle for the temporal value types.
//
// Contract: a plain copyable handle over a cctz::time_zone; it owns nothing
// and stays valid for the life of the process (zone records are never freed).
// _utc and _local are set once by the library's static initialisation, before
// main; later changes of TZ do not affect _local. cache() keeps a process-wide
// name -> zone map without a lock: call it from one thread at a time. The
// zones it hands out may be used from any thread.
#ifndef KIV_COMMON_RUNTIME_TEMPORAL_TIMEZONE_H_
#define KIV_COMMON_RUNTIME_TEMPORAL_TIMEZONE_H_

#include "timezone/time_zone.h"

namespace kiv {

class timezone {
 public:
  timezone() = default;  // UTC
  explicit timezone(const cctz::time_zone& zone) : zone_(zone) {}

  const cctz::time_zone& zone() const { return zone_; }

  // The zone of that name, loaded on first use and kept in the map.
  // Throws kiv::__detail::user_space_error "Error loading time zone: '%s'."
  // when the time-zone library cannot load the name; nothing is cached then.
  static timezone cache(const char* name);

  static timezone _utc;
  static timezone _local;

 private:
  cctz::time_zone zone_;
};

}  // namespace kiv

#endif  // KIV_COMMON_RUNTIME_TEMPORAL_TIMEZONE_H_
