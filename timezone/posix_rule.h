// Internal header of the time-zone library: POSIX TZ rules (the footer of a
// zone file), e.g. "CET-1CEST,M3.5.0,M10.5.0/3". Pure functions.
#ifndef KIV_TIMEZONE_POSIX_RULE_H_
#define KIV_TIMEZONE_POSIX_RULE_H_

#include <cstdint>
#include <string>

namespace cctz {

struct RuleChange {
  enum Form : std::int32_t { kJulian = 0, kDay = 1, kMonthWeekDay = 2 };
  std::int32_t form = kMonthWeekDay;
  std::int64_t day = 0;       // 1..365 for Jn, 0..365 for n
  std::int8_t month = 0;      // 1..12
  std::int8_t week = 0;       // 1..5, 5 = last
  std::int8_t weekday = 0;    // 0 = Sunday
  std::int64_t time = 7200;   // seconds after local midnight
};

struct PosixRule {
  std::string std_abbr;
  std::int64_t std_offset = 0;  // seconds east of UTC
  std::string dst_abbr;         // empty: no daylight saving
  std::int64_t dst_offset = 0;
  RuleChange dst_start;
  RuleChange dst_end;
};

bool ParsePosixRule(const std::string& text, PosixRule* rule);

// Seconds from 1 January 00:00 (local) of a year whose 1 January is weekday
// wday (Sunday = 0) to the change.
std::int64_t RuleChangeOffset(bool leap, int wday, const RuleChange& change);

}  // namespace cctz

#endif  // KIV_TIMEZONE_POSIX_RULE_H_
