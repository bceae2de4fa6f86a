// Internal: in the mapping kit only because a public header of the kit includes it.
// Time zones: the zone handle, its two lookups, loading by name, and the
// format and parse functions that carry a UTC offset.
//
// Contract: a `time_zone` is a non-owning handle (one pointer) to a zone
// record that lives until the process ends; a default handle is UTC. Handles
// are cheap to copy and may be used from any thread; lookups take no lock and
// allocate nothing. Loading goes through one process-wide cache guarded by a
// mutex; a name that cannot be loaded maps to UTC for the life of the process.
// Failures are bool results, never exceptions (except std::bad_alloc).
// Offsets are signed seconds east of UTC everywhere.
//
// A program carries this library and exports load_time_zone, utc_time_zone,
// fixed_time_zone, local_time_zone, both time_zone::lookup, detail::format and
// detail::parse; shared libraries resolve these against the program.
#ifndef KIV_TIMEZONE_TIME_ZONE_H_
#define KIV_TIMEZONE_TIME_ZONE_H_

#include <chrono>
#include <cstdint>
#include <ratio>
#include <string>

#include "timezone/civil_time.h"

namespace cctz {

using seconds = std::chrono::seconds;
template <typename D>
using time_point = std::chrono::time_point<std::chrono::system_clock, D>;

class LoadedZone;

class time_zone {
 public:
  time_zone() = default;  // UTC
  // Library internal: the handle of a zone record.
  explicit time_zone(const LoadedZone* rep) : rep_(rep) {}

  struct local_time_info {
    civil_second civil;
    std::int32_t utc_offset = 0;  // seconds east of UTC
    bool dst = false;
    const char* abbreviation = nullptr;  // owned by the zone, lives forever
  };

  struct civil_resolution {
    enum civil_kind : std::int32_t { single = 0, gap = 1, overlap = 2 };
    civil_kind kind = single;
    time_point<seconds> with_old_offset;
    time_point<seconds> at_transition;
    time_point<seconds> with_new_offset;
  };

  struct civil_change {
    civil_second old_civil;  // last civil second before the change plus one
    civil_second new_civil;  // civil second shown at the change
  };

  // Absolute time to civil time in this zone.
  local_time_info lookup(const time_point<seconds>& tp) const;
  // Civil time to absolute time(s) in this zone.
  civil_resolution lookup(const civil_second& cs) const;

  std::string zone_name() const;
  bool transition_after(const time_point<seconds>& tp, civil_change* out) const;
  bool transition_before(const time_point<seconds>& tp, civil_change* out) const;
  std::string data_version() const;
  std::string summary() const;

  const LoadedZone* rep() const { return rep_; }

 private:
  const LoadedZone* rep_ = nullptr;
};

// Stores a handle for the named zone in *tz. True when the name is UTC or the
// zone was loaded; false (and the UTC handle) when nothing could be loaded.
bool load_time_zone(const std::string& name, time_zone* tz);
time_zone utc_time_zone();
// A zone of a constant offset; 0 and offsets beyond +-86400 s give UTC.
time_zone fixed_time_zone(const seconds& offset);
// The process's local zone after TZ and LOCALTIME; UTC when nothing loads.
time_zone local_time_zone();
// Forgets the cached names (records stay allocated; handles stay valid).
void clear_zone_cache();

namespace detail {

using femtoseconds = std::chrono::duration<long, std::ratio<1, 1000000000000000>>;

// Formats tp + fs in tz after a strftime-like format with the %E extensions.
// Never fails.
std::string format(const std::string& format, const time_point<seconds>& tp,
                   const femtoseconds& fs, const time_zone& tz);
// The same into *out (replacing its content), so a caller that keeps the
// string formats without allocating once it has grown.
void format(const std::string& format, const time_point<seconds>& tp, const femtoseconds& fs,
            const time_zone& tz, std::string* out);

// Parses input after format. On success *sec and *fs hold the instant; *offset
// (must not be null) is set to 0 on entry and receives the UTC offset read from
// the text. On failure returns false, leaves *sec and *fs untouched and stores
// the message in *err when err is not null.
bool parse(const std::string& format, const std::string& input, const time_zone& tz,
           time_point<seconds>* sec, femtoseconds* fs, int* offset, std::string* err = nullptr);

}  // namespace detail
}  // namespace cctz

#endif  // KIV_TIMEZONE_TIME_ZONE_H_
