// Fuzz target: temporal texts under fuzzed patterns. The input is a pattern,
// a NUL byte and a text (without a NUL: the text under the default
// patterns). Checked: a date reads as strptime reads it; values read are in
// range; and what was read prints and reads back to the same value under the
// default patterns and a full timestamp pattern with its offset.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "common/runtime/temporal/date.h"
#include "common/runtime/temporal/temporal_text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The date the Parts' strptime regime gives: 1970-01-01 when nothing matches.
kiv::date StrptimeDate(const std::string& text, const std::string& pattern) {
  struct tm tm;
  std::memset(&tm, 0, sizeof tm);
  if (strptime(text.c_str(), pattern.c_str(), &tm) == nullptr) return kiv::date();
  return kiv::date(tm.tm_year + 1900L, tm.tm_mon + 1L, tm.tm_mday);
}

void CheckDate(const std::string& text, const std::string& pattern) {
  const kiv::date d(text, pattern);
  Check(d == StrptimeDate(text, pattern));
  if (d.year() >= 1 && d.year() <= 9999) Check(kiv::date(d.to_string("%Y-%m-%d"), "%Y-%m-%d") == d);
}

void CheckTimes(const std::string& text, const std::string& pattern) {
  using namespace kiv::__detail;
  using namespace kiv::internal;
  std::uint32_t seconds = 0, nanoseconds = 0;
  if (ParseTime(text, pattern, seconds)) {
    Check(seconds < 86400);
    std::uint32_t again = 0;
    Check(ParseTime(PrintTime(seconds, "%H:%M:%S"), "%H:%M:%S", again) && again == seconds);
  }
  if (ParseTimeNs(text, pattern, seconds, nanoseconds)) {
    Check(seconds < 86400 && nanoseconds < 1000000000);
    std::uint32_t s = 0, ns = 0;
    Check(ParseTimeNs(PrintTimeNs(seconds, nanoseconds, "%H:%M:%E*S"), "%H:%M:%E*S", s, ns));
    Check(s == seconds && ns == nanoseconds);
  }
  std::int64_t at = 0;
  std::int32_t offset = 0;
  if (ParseTimeStamp(text, pattern, at, nanoseconds, &offset)) {
    Check(nanoseconds < 1000000000);
    if (at < -(std::int64_t{1} << 52) || at > (std::int64_t{1} << 52)) return;
    const std::string full = "%Y-%m-%d %H:%M:%E*S %E*z";
    std::int64_t at2 = 0;
    std::uint32_t ns2 = 0;
    std::int32_t offset2 = 0;
    Check(ParseTimeStamp(PrintTimeStamp(at, nanoseconds, offset, full), full, at2, ns2, &offset2));
    Check(at2 == at && ns2 == nanoseconds && offset2 == offset);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  if (nul == std::string::npos) {
    CheckDate(input, "%Y-%m-%d");
    CheckTimes(input, "%H:%M:%E*S");
    CheckTimes(input, "%Y-%m-%d %H:%M:%E*S");
    return 0;
  }
  const std::string pattern = input.substr(0, nul), text = input.substr(nul + 1);
  CheckDate(text, pattern);
  CheckDate(text, "%Y-%m-%d");
  CheckTimes(text, pattern);
  return 0;
}
