// Internal header of the time-zone library: zones served by the platform's
// libc ("libc:localtime" follows libc's TZ state; any other "libc:" name is
// UTC through libc). Immutable; uses only the reentrant libc calls.
#ifndef KIV_TIMEZONE_ZONE_LIBC_H_
#define KIV_TIMEZONE_ZONE_LIBC_H_

#include <string>

#include "timezone/time_zone_if.h"

namespace cctz {

class TimeZoneLibC : public TimeZoneIf {
 public:
  explicit TimeZoneLibC(const std::string& rest) : local_(rest == "localtime") {}

  time_zone::local_time_info ToCivil(const time_point<seconds>& tp) const override;
  time_zone::civil_resolution FromCivil(const civil_second& cs) const override;
  bool NextChange(const time_point<seconds>& tp, time_zone::civil_change* out) const override;
  bool PrevChange(const time_point<seconds>& tp, time_zone::civil_change* out) const override;
  std::string DataVersion() const override;
  std::string Describe() const override;

 private:
  bool local_;
};

}  // namespace cctz

#endif  // KIV_TIMEZONE_ZONE_LIBC_H_
