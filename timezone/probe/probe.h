// Test probe: a shared library that calls the time-zone entry points without
// carrying the library, so that they resolve against the loading program.
// Stateless; any thread.
#ifndef KIV_TIMEZONE_PROBE_PROBE_H_
#define KIV_TIMEZONE_PROBE_PROBE_H_

#include <string>

#include "timezone/time_zone.h"

namespace kivtz_probe {

cctz::time_zone Utc();
cctz::time_zone Fixed(long offset_seconds);
cctz::time_zone Local();
bool Load(const std::string& name, cctz::time_zone* tz);
cctz::time_zone::local_time_info ToCivil(const cctz::time_zone& tz, long seconds);
cctz::time_zone::civil_resolution FromCivil(const cctz::time_zone& tz, const cctz::civil_second& cs);
std::string Format(const std::string& fmt, long seconds, const cctz::time_zone& tz);
bool Parse(const std::string& fmt, const std::string& input, long* seconds, int* offset);
// Text formatted by the library's static initialiser, which runs before the
// program's own initialisers.
const std::string& EarlyText();
// Header code compiled into the library itself.
cctz::civil_second Normalize(long y, long m, long d, long hh, long mm, long ss);

}  // namespace kivtz_probe

#endif  // KIV_TIMEZONE_PROBE_PROBE_H_
