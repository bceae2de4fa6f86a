// Internal header of the time-zone library: the abstract zone implementation
// behind a handle and the record that a handle points to.
//
// Contract: zone implementations are immutable after loading (apart from the
// search hints of file zones, which are relaxed atomics), so every const
// operation may run on any thread without a lock. Records are never freed.
#ifndef KIV_TIMEZONE_TIME_ZONE_IF_H_
#define KIV_TIMEZONE_TIME_ZONE_IF_H_

#include <memory>
#include <string>

#include "timezone/time_zone.h"

namespace cctz {

class TimeZoneIf {
 public:
  // The implementation for a zone name: "libc:..." gives the libc zone, any
  // other name a loaded zone table; null when nothing can be made.
  static std::unique_ptr<TimeZoneIf> Make(const std::string& name);

  virtual ~TimeZoneIf();

  virtual time_zone::local_time_info ToCivil(const time_point<seconds>& tp) const = 0;
  virtual time_zone::civil_resolution FromCivil(const civil_second& cs) const = 0;
  virtual bool NextChange(const time_point<seconds>& tp, time_zone::civil_change* out) const = 0;
  virtual bool PrevChange(const time_point<seconds>& tp, time_zone::civil_change* out) const = 0;
  virtual std::string DataVersion() const = 0;
  virtual std::string Describe() const = 0;

 protected:
  TimeZoneIf() = default;
};

class LoadedZone {
 public:
  std::string name;
  std::unique_ptr<TimeZoneIf> zone;
};

// The civil second of the instant x under a UTC offset.
inline civil_second CivilAt(std::int64_t x, std::int32_t offset) {
  civil_second cs;  // 1970-01-01 00:00:00
  cs += x;
  cs += offset;
  return cs;
}

// Seconds of cs taken as UTC civil time, i.e. cs - 1970-01-01 00:00:00.
inline std::int64_t SecondsOf(const civil_second& cs) { return cs - civil_second(); }

}  // namespace cctz

#endif  // KIV_TIMEZONE_TIME_ZONE_IF_H_
