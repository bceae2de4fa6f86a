/*
 * Forwards each call to the matching cctz entry point, turning plain long counts of seconds into
 * cctz time points and back. One text is formatted during static initialisation and kept for
 * EarlyText, so formatting must already work at that stage.
 */
#include "timezone/probe/probe.h"

namespace kivtz_probe {
namespace {

// 86400 is 2 January 1970 00:00 UTC, which at -19800 reads 1970-01-01 18:30:00 -0530.
const std::string g_early = cctz::detail::format(
    "%Y-%m-%d %H:%M:%S %z %Z", cctz::time_point<cctz::seconds>(cctz::seconds(86400)),
    cctz::detail::femtoseconds(0), cctz::fixed_time_zone(cctz::seconds(-19800)));

}  // namespace

const std::string& EarlyText() { return g_early; }

cctz::time_zone Utc() { return cctz::utc_time_zone(); }

cctz::time_zone Fixed(long offset_seconds) {
  return cctz::fixed_time_zone(cctz::seconds(offset_seconds));
}

cctz::time_zone Local() { return cctz::local_time_zone(); }

bool Load(const std::string& name, cctz::time_zone* tz) { return cctz::load_time_zone(name, tz); }

cctz::time_zone::local_time_info ToCivil(const cctz::time_zone& tz, long seconds) {
  return tz.lookup(cctz::time_point<cctz::seconds>(cctz::seconds(seconds)));
}

cctz::time_zone::civil_resolution FromCivil(const cctz::time_zone& tz, const cctz::civil_second& cs) {
  return tz.lookup(cs);
}

std::string Format(const std::string& fmt, long seconds, const cctz::time_zone& tz) {
  return cctz::detail::format(fmt, cctz::time_point<cctz::seconds>(cctz::seconds(seconds)),
                              cctz::detail::femtoseconds(0), tz);
}

bool Parse(const std::string& fmt, const std::string& input, long* seconds, int* offset) {
  cctz::time_point<cctz::seconds> tp;
  cctz::detail::femtoseconds fs;
  // UTC serves as the zone for text that carries no offset; on failure *seconds keeps its value.
  if (!cctz::detail::parse(fmt, input, cctz::utc_time_zone(), &tp, &fs, offset, nullptr))
    return false;
  *seconds = tp.time_since_epoch().count();
  return true;
}

cctz::civil_second Normalize(long y, long m, long d, long hh, long mm, long ss) {
  return cctz::detail::normalize_second(y, m, d, hh, mm, ss);
}

}  // namespace kivtz_probe
