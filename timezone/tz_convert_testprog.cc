// tz_convert ZONE 'YYYY-mm-dd HH:MM:SS': prints that UTC time in the zone,
// and the zone's next transition after it.
#include <cstdio>
#include <string>

#include "timezone/time_zone.h"

// Exits with 20 on a wrong argument count, a zone that does not load or a time that does not
// parse. A zone without a later change just omits the second line and still exits with 0.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ZONE 'YYYY-mm-dd HH:MM:SS'\n", argv[0]);
    return 20;
  }
  cctz::time_zone zone;
  if (!cctz::load_time_zone(argv[1], &zone)) {
    std::fprintf(stderr, "Can't load time zone: '%s'.\n", argv[1]);
    return 20;
  }
  cctz::time_point<cctz::seconds> instant;
  cctz::detail::femtoseconds fraction;
  int offset = 0;
  std::string error;
  // The text is read against UTC, so the requested zone affects only the output.
  if (!cctz::detail::parse("%Y-%m-%d %H:%M:%S", argv[2], cctz::utc_time_zone(), &instant, &fraction,
                           &offset, &error)) {
    std::fprintf(stderr, "Can't parse time: '%s' (%s).\n", argv[2], error.c_str());
    return 20;
  }
  const std::string pattern = "%Y-%m-%d %H:%M:%S %Ez (%Z)";
  std::printf("%s UTC is %s in %s\n", argv[2],
              cctz::detail::format(pattern, instant, fraction, zone).c_str(), argv[1]);
  cctz::time_zone::civil_change change;
  // new_civil is the clock reading under the new offset: a jump from 02:00 to 03:00 prints 03:00.
  if (zone.transition_after(instant, &change)) {
    const cctz::civil_second at = change.new_civil;
    std::printf("next change: %04lld-%02d-%02d %02d:%02d:%02d local time\n",
                static_cast<long long>(at.year()), at.month(), at.day(), at.hour(), at.minute(),
                at.second());
  }
  return 0;
}
