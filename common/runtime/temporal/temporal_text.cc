/*
 * Converts between text and the plain seconds, nanoseconds and offset numbers of the temporal
 * records. Times and timestamps go through the time-zone library with a pattern, while intervals
 * have one fixed form, read by sscanf in ReadInterval and written by snprintf. The functions on
 * plain numbers do the work; the overloads on record classes copy fields in or out around them.
 * State outside the arguments is limited to the options read for default patterns, the UTC handle
 * and a zone cached per thread.
 */
#include "common/runtime/temporal/temporal_text.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

#include "common/runtime/type_traits_options.h"

namespace kiv {
namespace internal {

namespace {

using Seconds = cctz::time_point<cctz::seconds>;
using cctz::detail::femtoseconds;

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kFemtoPerNano = 1000000;
constexpr std::uint32_t kNano = 1000000000;

// Carries whole seconds out of a nanosecond count that a record may hold
// beyond its range, so that the formatter gets a fraction below one second.
void CarryNanoseconds(std::int64_t& seconds, std::uint32_t& nanoseconds) {
  if (nanoseconds < kNano) return;
  // A 32-bit count is at most 4294967295, so the carry is at most 4 and the guard keeps the sum
  // from overflowing. Above that limit the carry is dropped, yet the fraction is still reduced.
  // Normally 2500000000 adds 2 seconds and leaves 500000000.
  if (seconds <= INT64_MAX - 4) seconds += nanoseconds / kNano;
  nanoseconds %= kNano;
}

// The result lies in 0..b-1 for a positive b, where % alone would take the sign of a: -1800 over
// one day gives 84600.
std::int64_t FloorMod(std::int64_t a, std::int64_t b) {
  const std::int64_t r = a % b;
  return r < 0 ? r + b : r;
}

// Reads the fixed interval form; total seconds and nanoseconds carry the
// sign written before the hours.
bool ReadInterval(const std::string& text, bool withFraction, std::int64_t& total,
                  std::int64_t& nanoseconds, std::size_t& used) {
  // Hours are read as long so that a too large number is rejected by the range
  // check instead of wrapping into the int range.
  long hours = 0;
  int minutes = 0, seconds = 0, fraction = 0, end = 0;
  if (withFraction) {
    // %n stores the number of characters read and is not counted in the result, so a full match is
    // 4, not 5. The fraction is a plain number: ".5" means 5 nanoseconds, ".500000000" half a
    // second.
    if (std::sscanf(text.c_str(), "%ld:%2d:%2d.%9d%n", &hours, &minutes, &seconds, &fraction,
                    &end) != 4)
      return false;
  } else {
    // A fraction in the text does not fail here: "1:02:03.5" matches up to the seconds and leaves
    // end at 7.
    if (std::sscanf(text.c_str(), "%ld:%2d:%2d%n", &hours, &minutes, &seconds, &end) != 3)
      return false;
  }
  used = static_cast<std::size_t>(end);
  // The hour limit makes every accepted total fit 32 bits: 596522:59:59 is 2147482799 seconds,
  // while 596523:59:59 would pass 2147483647.
  if (hours < -596522 || hours > 596522 || minutes < 0 || minutes > 59 || seconds < 0 ||
      seconds > 59 || fraction < 0 || fraction > 999999999)
    return false;
  // sscanf skipped white space before the hours, so the sign has to be looked for behind it.
  const char* p = text.c_str();
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  // The sign comes from the text because hours of "-0" read as plain 0; otherwise "-0:00:30" would
  // turn into +30 seconds.
  const bool negative = *p == '-';
  // Summed without sign first, so that minutes and seconds move away from zero: "-1:30:00" gives
  // 5400 and then -5400, where adding to -3600 would give -1800.
  const std::int64_t magnitude = (hours < 0 ? -hours : hours) * 3600L + minutes * 60L + seconds;
  total = negative ? -magnitude : magnitude;
  nanoseconds = negative ? -fraction : fraction;
  return true;
}

// Negated as unsigned, since -v overflows for INT64_MIN; that value gives 2^63.
std::uint64_t Magnitude(std::int64_t v) {
  return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// Text that names no offset is read as UTC, whatever the local zone of the process is.
bool ParseInstant(const std::string& text, const std::string& pattern, Seconds& sec,
                  femtoseconds& fs, int& offset) {
  return cctz::detail::parse(pattern, text, UtcZone(), &sec, &fs, &offset, nullptr);
}

// The zone of a display offset; the last one is kept per thread because
// timestamp_tz values usually share their offset.
cctz::time_zone OffsetZone(std::int32_t offset) {
  // Offset 0 must leave before the cache: lastOffset starts at 0 while lastZone has not been built
  // from any offset yet, so the comparison below would take it for a hit.
  if (offset == 0) return UtcZone();
  thread_local std::int32_t lastOffset = 0;
  thread_local cctz::time_zone lastZone;
  if (offset != lastOffset) {
    lastZone = cctz::fixed_time_zone(cctz::seconds(offset));
    lastOffset = offset;
  }
  return lastZone;
}

}  // namespace

const std::string& DefaultDatePattern() {
  if (g_TypeTraitsOptions) return g_TypeTraitsOptions->datePattern;
  static const std::string pattern("%Y-%m-%d");
  return pattern;
}

const std::string& DefaultDateTimePattern() {
  if (g_TypeTraitsOptions) return g_TypeTraitsOptions->dateTimePattern;
  static const std::string pattern("%Y-%m-%d %H:%M:%S");
  return pattern;
}

// %E*S writes as many fraction digits as the value needs, so the built-in pattern keeps
// nanoseconds that %S would drop.
const std::string& DefaultTimeStampPattern() {
  if (g_TypeTraitsOptions) return g_TypeTraitsOptions->timeStampFormat.format;
  static const std::string pattern("%Y-%m-%d %H:%M:%E*S");
  return pattern;
}

const std::string& DefaultTimePattern() {
  if (g_TypeTraitsOptions) return g_TypeTraitsOptions->timeFormat.format;
  static const std::string pattern("%H:%M:%S");
  return pattern;
}

const std::string& DefaultTimeNanoPattern() {
  if (g_TypeTraitsOptions) return g_TypeTraitsOptions->timeNanoFormat.format;
  static const std::string pattern("%H:%M:%E*S");
  return pattern;
}

const cctz::time_zone& UtcZone() {
  static const cctz::time_zone zone = cctz::utc_time_zone();
  return zone;
}

}  // namespace internal

namespace __detail {

// Only the time of day is kept, and a fraction read by the pattern is dropped. With an offset the
// instant can fall before 1970: "00:30:00 +0100" under "%H:%M:%S %z" is -1800, which FloorMod
// turns into 84600, that is 23:30:00 UTC.
bool ParseTime(const std::string& text, const std::string& pattern, std::uint32_t& seconds) {
  internal::Seconds sec;
  internal::femtoseconds fs;
  int offset = 0;
  if (!internal::ParseInstant(text, pattern, sec, fs, offset)) return false;
  seconds = static_cast<std::uint32_t>(
      internal::FloorMod(sec.time_since_epoch().count(), internal::kDay));
  return true;
}

bool ParseTime(const std::string& text, const char* pattern, std::uint32_t& seconds) {
  return pattern ? ParseTime(text, std::string(pattern), seconds)
                 : ParseTime(text, internal::DefaultTimePattern(), seconds);
}

bool ParseTimeNs(const std::string& text, const std::string& pattern, std::uint32_t& seconds,
                 std::uint32_t& nanoseconds) {
  internal::Seconds sec;
  internal::femtoseconds fs;
  int offset = 0;
  if (!internal::ParseInstant(text, pattern, sec, fs, offset)) return false;
  seconds = static_cast<std::uint32_t>(
      internal::FloorMod(sec.time_since_epoch().count(), internal::kDay));
  // Digits beyond the nanosecond are cut, not rounded: .1234567899 is 123456789900000 femtoseconds
  // and gives 123456789.
  nanoseconds = static_cast<std::uint32_t>(fs.count() / internal::kFemtoPerNano);
  return true;
}

bool ParseTimeNs(const std::string& text, const char* pattern, std::uint32_t& seconds,
                 std::uint32_t& nanoseconds) {
  return pattern ? ParseTimeNs(text, std::string(pattern), seconds, nanoseconds)
                 : ParseTimeNs(text, internal::DefaultTimeNanoPattern(), seconds, nanoseconds);
}

}  // namespace __detail

namespace internal {

// Seconds are not reduced to one day: 90000 prints as 01:00:00 under "%H:%M:%S", but a pattern
// with a date shows 1970-01-02.
void PrintTime(std::uint32_t seconds, const std::string& pattern, std::string& out) {
  cctz::detail::format(pattern, Seconds(cctz::seconds(seconds)), femtoseconds(0), UtcZone(),
                       &out);
}

void PrintTimeNs(std::uint32_t seconds, std::uint32_t nanoseconds, const std::string& pattern,
                 std::string& out) {
  // Widened to 64 bits before the carry of up to 4 seconds, as the 32-bit sum could wrap. For 59
  // and 1500000000 this gives 60 seconds and 500000000 nanoseconds.
  const std::int64_t s = std::int64_t{seconds} + nanoseconds / kNano;
  nanoseconds %= kNano;
  cctz::detail::format(pattern, Seconds(cctz::seconds(s)),
                       femtoseconds(static_cast<long>(nanoseconds) * kFemtoPerNano), UtcZone(),
                       &out);
}

bool ParseInterval(const std::string& text, std::int32_t& seconds, std::size_t& used) {
  std::int64_t total = 0, nanoseconds = 0;
  if (!ReadInterval(text, false, total, nanoseconds, used)) return false;
  // The range check in ReadInterval has bounded the total, so the narrowing loses nothing.
  seconds = static_cast<std::int32_t>(total);
  return true;
}

bool ParseInterval(const std::string& text, std::int32_t& seconds) {
  std::size_t used;
  return ParseInterval(text, seconds, used);
}

bool ParseIntervalNs(const std::string& text, std::int32_t& seconds, std::int32_t& nanoseconds,
                     std::size_t& used) {
  std::int64_t total = 0, ns = 0;
  if (!ReadInterval(text, true, total, ns, used)) return false;
  seconds = static_cast<std::int32_t>(total);
  // The two parts never have opposite signs: "-0:00:01.500000000" gives -1 and -500000000.
  nanoseconds = static_cast<std::int32_t>(ns);
  return true;
}

}  // namespace internal

namespace __detail {

bool ParseIntervalNs(const std::string& text, const char* /*pattern*/, std::int32_t& seconds,
                     std::int32_t& nanoseconds) {
  std::size_t used;
  return internal::ParseIntervalNs(text, seconds, nanoseconds, used);
}

}  // namespace __detail

namespace internal {

void PrintInterval(std::int64_t seconds, std::string& out) {
  // The digits come from the unsigned magnitude so that no field carries a sign of its own: -3661
  // becomes 3661 and prints as "-1:01:01".
  const std::uint64_t m = Magnitude(seconds);
  char buffer[48];
  const int n = std::snprintf(buffer, sizeof buffer, "%s%lu:%02lu:%02lu", seconds < 0 ? "-" : "",
                              m / 3600, (m % 3600) / 60, m % 60);
  out.assign(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

void PrintIntervalNs(std::int64_t seconds, std::int64_t nanoseconds, std::string& out) {
  // From the total count (the key order's), so that nanoseconds of 10^9 or
  // more, or of the other sign, carry into the seconds.
  const __int128 total = static_cast<__int128>(seconds) * kNano + nanoseconds;
  // The sign belongs to the total, not to the seconds: -1 second with 500000000 nanoseconds makes
  // -500000000 and prints as "-0:00:00.500000000".
  const unsigned __int128 magnitude =
      total < 0 ? -static_cast<unsigned __int128>(total) : static_cast<unsigned __int128>(total);
  const auto m = static_cast<std::uint64_t>(magnitude / kNano);
  const auto ns = static_cast<std::uint64_t>(magnitude % kNano);
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%s%lu:%02lu:%02lu.%09lu",
                              total < 0 ? "-" : "", m / 3600, (m % 3600) / 60, m % 60, ns);
  out.assign(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

bool ParseTimeStamp(const std::string& text, const std::string& pattern, std::int64_t& seconds,
                    std::uint32_t& nanoseconds, std::int32_t* offset) {
  Seconds sec;
  femtoseconds fs;
  int readOffset = 0;
  if (!ParseInstant(text, pattern, sec, fs, readOffset)) return false;
  // The fraction is 0..10^15-1 femtoseconds, so the whole seconds are the
  // floored seconds of the instant and the nanoseconds stay non-negative.
  seconds = sec.time_since_epoch().count();
  nanoseconds = static_cast<std::uint32_t>(fs.count() / kFemtoPerNano);
  // The offset is only reported here; seconds already has it taken off. "1970-01-01 02:00:00
  // +0200" read with %z gives seconds 0 and offset 7200.
  if (offset) *offset = readOffset;
  return true;
}

void PrintTimeStamp(std::int64_t seconds, std::uint32_t nanoseconds, const std::string& pattern,
                    std::string& out) {
  CarryNanoseconds(seconds, nanoseconds);
  cctz::detail::format(pattern, Seconds(cctz::seconds(seconds)),
                       femtoseconds(static_cast<long>(nanoseconds) * kFemtoPerNano), UtcZone(),
                       &out);
}

void PrintTimeStamp(std::int64_t seconds, std::uint32_t nanoseconds, std::int32_t offset,
                    const std::string& pattern, std::string& out) {
  CarryNanoseconds(seconds, nanoseconds);
  // The zone changes only how the instant is shown: seconds 0 with offset 3600 prints 01:00:00 as
  // its time.
  cctz::detail::format(pattern, Seconds(cctz::seconds(seconds)),
                       femtoseconds(static_cast<long>(nanoseconds) * kFemtoPerNano),
                       OffsetZone(offset), &out);
}

// The returning forms.

std::string PrintTime(std::uint32_t seconds, const std::string& pattern) {
  std::string out;
  PrintTime(seconds, pattern, out);
  return out;
}

std::string PrintTimeNs(std::uint32_t seconds, std::uint32_t nanoseconds,
                        const std::string& pattern) {
  std::string out;
  PrintTimeNs(seconds, nanoseconds, pattern, out);
  return out;
}

std::string PrintInterval(std::int64_t seconds) {
  std::string out;
  PrintInterval(seconds, out);
  return out;
}

std::string PrintIntervalNs(std::int64_t seconds, std::int64_t nanoseconds) {
  std::string out;
  PrintIntervalNs(seconds, nanoseconds, out);
  return out;
}

std::string PrintTimeStamp(std::int64_t seconds, std::uint32_t nanoseconds,
                           const std::string& pattern) {
  std::string out;
  PrintTimeStamp(seconds, nanoseconds, pattern, out);
  return out;
}

std::string PrintTimeStamp(std::int64_t seconds, std::uint32_t nanoseconds, std::int32_t offset,
                           const std::string& pattern) {
  std::string out;
  PrintTimeStamp(seconds, nanoseconds, offset, pattern, out);
  return out;
}

}  // namespace internal

namespace __detail {

// Record classes: their fields are packed, so values pass through locals.

bool ParseTime(const std::string& text, const char* pattern, Time& out) {
  std::uint32_t s = 0;
  if (!ParseTime(text, pattern, s)) return false;
  // Reached only after a successful read, so a failed one leaves the record as it was; the other
  // record overloads keep the same order.
  out.seconds = s;
  return true;
}

bool ParseTime(const std::string& text, const std::string& pattern, Time& out) {
  std::uint32_t s = 0;
  if (!ParseTime(text, pattern, s)) return false;
  out.seconds = s;
  return true;
}

bool ParseTimeNs(const std::string& text, const char* pattern, TimeNano& out) {
  std::uint32_t s = 0, ns = 0;
  if (!ParseTimeNs(text, pattern, s, ns)) return false;
  out.seconds = s;
  out.nanoseconds = ns;
  return true;
}

bool ParseTimeNs(const std::string& text, const std::string& pattern, TimeNano& out) {
  std::uint32_t s = 0, ns = 0;
  if (!ParseTimeNs(text, pattern, s, ns)) return false;
  out.seconds = s;
  out.nanoseconds = ns;
  return true;
}

}  // namespace __detail

namespace internal {

bool ParseInterval(const std::string& text, Interval& out) {
  std::int32_t s = 0;
  if (!ParseInterval(text, s)) return false;
  out.seconds = s;
  return true;
}

}  // namespace internal

namespace __detail {

bool ParseIntervalNs(const std::string& text, const char* pattern, IntervalNano& out) {
  std::int32_t s = 0, ns = 0;
  if (!ParseIntervalNs(text, pattern, s, ns)) return false;
  out.seconds = s;
  out.nanoseconds = ns;
  return true;
}

}  // namespace __detail

namespace internal {

bool ParseTimeStamp(const std::string& text, const std::string& pattern, TimeStamp& out) {
  std::int64_t s = 0;
  std::uint32_t ns = 0;
  // With a null offset the one in the text is still subtracted from the seconds, but it is not
  // kept.
  if (!ParseTimeStamp(text, pattern, s, ns, nullptr)) return false;
  out.seconds = s;
  out.nanoseconds = ns;
  return true;
}

bool ParseTimeStamp(const std::string& text, const std::string& pattern, TimeStampOffset& out) {
  std::int64_t s = 0;
  std::uint32_t ns = 0;
  std::int32_t offset = 0;
  if (!ParseTimeStamp(text, pattern, s, ns, &offset)) return false;
  out.seconds = s;
  out.nanoseconds = ns;
  // Kept next to the UTC seconds so that printing the record can show the local time the text had.
  out.offset = offset;
  return true;
}

std::string PrintTime(const Time& value, const std::string& pattern) {
  return PrintTime(value.seconds, pattern);
}

std::string PrintTimeNs(const TimeNano& value, const std::string& pattern) {
  return PrintTimeNs(value.seconds, value.nanoseconds, pattern);
}

std::string PrintInterval(const Interval& value) { return PrintInterval(value.seconds); }

std::string PrintIntervalNs(const IntervalNano& value) {
  return PrintIntervalNs(value.seconds, value.nanoseconds);
}

std::string PrintTimeStamp(const TimeStamp& value, const std::string& pattern) {
  return PrintTimeStamp(value.seconds, value.nanoseconds, pattern);
}

std::string PrintTimeStamp(const TimeStampOffset& value, const std::string& pattern) {
  // Passing value.offset selects the overload with a display zone; leaving it out would still
  // compile and print in UTC.
  return PrintTimeStamp(value.seconds, value.nanoseconds, value.offset, pattern);
}

}  // namespace internal
}  // namespace kiv
