// Internal header of the time-zone library: names and abbreviations of the
// fixed-offset zones ("UTC", "Fixed/UTC+hh:mm:ss"). Pure functions.
#ifndef KIV_TIMEZONE_FIXED_ZONE_H_
#define KIV_TIMEZONE_FIXED_ZONE_H_

#include <string>

#include "timezone/time_zone.h"

namespace cctz {

// True for "UTC" (offset 0) and "Fixed/UTC" + sign + hh:mm:ss of at most 24 h.
bool ParseFixedZoneName(const std::string& name, seconds* offset);
// "UTC" for 0 and offsets beyond +-86400 s, else "Fixed/UTC+hh:mm:ss".
std::string FixedZoneName(seconds offset);
// +hhmmss with trailing "00" pairs dropped (+0530, +01); "UTC" for UTC.
std::string FixedZoneAbbreviation(seconds offset);

}  // namespace cctz

#endif  // KIV_TIMEZONE_FIXED_ZONE_H_
