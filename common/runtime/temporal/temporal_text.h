// Text conversions of the temporal record values, shared by the value types,
// the temporal field types, the validators and the generators.
//
// Contract: free functions without state of their own. Record values are
// passed as their plain numbers: time = seconds since midnight, time_ns =
// seconds since midnight and nanoseconds, interval = signed seconds,
// interval_ns = signed seconds and signed nanoseconds, timestamp = seconds
// since 1970-01-01 00:00:00 UTC, nanoseconds 0..999999999 and a UTC offset.
// Parse functions return false and store nothing when the text does not read.
// A null const char* pattern means the type's default pattern; a std::string
// pattern is used as it is (also when empty). The default patterns come from
// kiv::g_TypeTraitsOptions, or the built-in ones while it is null. Usable
// from any thread (the UTC zone handle is created once, thread-safely).
#ifndef KIV_COMMON_RUNTIME_TEMPORAL_TEMPORAL_TEXT_H_
#define KIV_COMMON_RUNTIME_TEMPORAL_TEMPORAL_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/runtime/temporal/temporal_records.h"
#include "timezone/time_zone.h"

namespace kiv {
namespace internal {

// Default patterns: "%Y-%m-%d", "%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M:%E*S",
// "%H:%M:%S", "%H:%M:%E*S" unless the KIV_DEFAULT_ variables change them.
const std::string& DefaultDatePattern();
const std::string& DefaultDateTimePattern();
const std::string& DefaultTimeStampPattern();
const std::string& DefaultTimePattern();
const std::string& DefaultTimeNanoPattern();

const cctz::time_zone& UtcZone();

}  // namespace internal

namespace __detail {

// Time of day: the UTC time of day of the instant the pattern reads
// (strict: trailing text and out-of-range fields fail).
bool ParseTime(const std::string& text, const char* pattern, std::uint32_t& seconds);
bool ParseTime(const std::string& text, const std::string& pattern, std::uint32_t& seconds);
bool ParseTimeNs(const std::string& text, const char* pattern, std::uint32_t& seconds,
                 std::uint32_t& nanoseconds);
bool ParseTimeNs(const std::string& text, const std::string& pattern, std::uint32_t& seconds,
                 std::uint32_t& nanoseconds);

}  // namespace __detail

namespace internal {

// The instant `seconds` after 1970-01-01 00:00:00 (plus the nanoseconds),
// formatted in UTC.
std::string PrintTime(std::uint32_t seconds, const std::string& pattern);
std::string PrintTimeNs(std::uint32_t seconds, std::uint32_t nanoseconds,
                        const std::string& pattern);
// The same into out (its content replaced): no allocation once out has grown.
void PrintTime(std::uint32_t seconds, const std::string& pattern, std::string& out);
void PrintTimeNs(std::uint32_t seconds, std::uint32_t nanoseconds, const std::string& pattern,
                 std::string& out);

// Interval text as sscanf reads "%d:%2d:%2d" (and ".%9d" for interval_ns, the
// fraction required and taken as a count of nanoseconds); hours
// -596522..596522, minutes and seconds 0..59; the sign is the one written
// before the hours (also for 0 hours). Text after the last number is ignored.
// The pattern of ParseIntervalNs is not used.
bool ParseInterval(const std::string& text, std::int32_t& seconds);
// The same forms, and how many characters the numbers took (the text after
// them is ignored): the text's size when nothing was left.
bool ParseInterval(const std::string& text, std::int32_t& seconds, std::size_t& used);
bool ParseIntervalNs(const std::string& text, std::int32_t& seconds, std::int32_t& nanoseconds,
                     std::size_t& used);

// The length of text without the white space at its end (which the parse of
// the time-zone library skips).
inline std::size_t SpaceTrimmedLength(const std::string& text) {
  std::size_t n = text.size();
  while (n != 0 && (text[n - 1] == ' ' || (text[n - 1] >= '\t' && text[n - 1] <= '\r'))) --n;
  return n;
}

}  // namespace internal

namespace __detail {

bool ParseIntervalNs(const std::string& text, const char* pattern, std::int32_t& seconds,
                     std::int32_t& nanoseconds);

}  // namespace __detail

namespace internal {

// "%d:%02d:%02d" of the magnitude with a leading '-' when negative; the
// nanosecond form prints the nine fraction digits of the total
// seconds × 10^9 + nanoseconds (so nanoseconds of 10^9 or more, or of the
// other sign, carry) and the '-' when that total is negative.
std::string PrintInterval(std::int64_t seconds);
std::string PrintIntervalNs(std::int64_t seconds, std::int64_t nanoseconds);
void PrintInterval(std::int64_t seconds, std::string& out);
void PrintIntervalNs(std::int64_t seconds, std::int64_t nanoseconds, std::string& out);

// Timestamp: the instant the text reads (an offset in the text is
// subtracted), whole seconds floored and nanoseconds 0..999999999; offset
// (may be null) receives the offset read, 0 when the text has none.
bool ParseTimeStamp(const std::string& text, const std::string& pattern, std::int64_t& seconds,
                    std::uint32_t& nanoseconds, std::int32_t* offset);
// The instant formatted in UTC, or in the fixed zone of offset.
std::string PrintTimeStamp(std::int64_t seconds, std::uint32_t nanoseconds,
                           const std::string& pattern);
std::string PrintTimeStamp(std::int64_t seconds, std::uint32_t nanoseconds, std::int32_t offset,
                           const std::string& pattern);
void PrintTimeStamp(std::int64_t seconds, std::uint32_t nanoseconds, const std::string& pattern,
                    std::string& out);
void PrintTimeStamp(std::int64_t seconds, std::uint32_t nanoseconds, std::int32_t offset,
                    const std::string& pattern, std::string& out);

}  // namespace internal

namespace __detail {

// The same on the record classes of the field types (what the static Parse
// and Print members of the temporal field types do).
bool ParseTime(const std::string& text, const char* pattern, Time& out);
bool ParseTime(const std::string& text, const std::string& pattern, Time& out);
bool ParseTimeNs(const std::string& text, const char* pattern, TimeNano& out);
bool ParseTimeNs(const std::string& text, const std::string& pattern, TimeNano& out);

}  // namespace __detail

namespace internal {

bool ParseInterval(const std::string& text, Interval& out);

}  // namespace internal

namespace __detail {

bool ParseIntervalNs(const std::string& text, const char* pattern, IntervalNano& out);

}  // namespace __detail

namespace internal {

bool ParseTimeStamp(const std::string& text, const std::string& pattern, TimeStamp& out);
bool ParseTimeStamp(const std::string& text, const std::string& pattern, TimeStampOffset& out);
std::string PrintTime(const Time& value, const std::string& pattern);
std::string PrintTimeNs(const TimeNano& value, const std::string& pattern);
std::string PrintInterval(const Interval& value);
std::string PrintIntervalNs(const IntervalNano& value);
// In UTC, and in the fixed zone of the stored offset.
std::string PrintTimeStamp(const TimeStamp& value, const std::string& pattern);
std::string PrintTimeStamp(const TimeStampOffset& value, const std::string& pattern);

}  // namespace internal
}  // namespace kiv

#endif  // KIV_COMMON_RUNTIME_TEMPORAL_TEMPORAL_TEXT_H_
