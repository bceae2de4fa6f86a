// The system library's text regime of date and datetime: strptime on a zeroed
// broken-down time, and strftime of civil fields into a per-thread buffer.
//
// Contract: internal helpers of the temporal value types; no shared state
// (the 512-byte output buffer is per thread). A null text does not match.
#ifndef KIV_COMMON_RUNTIME_TEMPORAL_LIBC_TEXT_H_
#define KIV_COMMON_RUNTIME_TEMPORAL_LIBC_TEXT_H_

#include <string>
#include <string_view>

#include "timezone/civil_time.h"

namespace kiv {
namespace internal {

// strptime (text, pattern) on an all-zero broken-down time; on success the
// six fields (year with 1900 added, month 1-based) as strptime left them.
struct LibcFields {
  long year, month, day, hour, minute, second;
};
bool LibcParse(const char* text, const char* pattern, LibcFields& out);

// The pattern "%Y-%m-%d" and the common text it reads, ten characters
// YYYY-MM-DD with month 01-12 and day 01-31, read without strptime: true with
// the fields strptime gives; false leaves the text to strptime.
bool IsIsoDatePattern(const char* pattern);
bool ParseIsoDate(std::string_view text, long& year, long& month, long& day);

// strftime of the civil second (weekday and day of the year filled in; as
// gmtime gives it with asUtc, else without zone data); the empty text when the
// output does not fit 511 characters or the year does not fit the broken-down
// time.
std::string LibcFormat(const cctz::detail::civil_time<cctz::detail::second_tag>& cs,
                       const char* pattern, bool asUtc);

}  // namespace internal
}  // namespace kiv

#endif  // KIV_COMMON_RUNTIME_TEMPORAL_LIBC_TEXT_H_
