/*
 * Translates between text and calendar fields through strptime and strftime. LibcParse first tries
 * a hand-written reader for plain ISO dates and falls back to strptime when it declines;
 * LibcFormat fills a broken-down time from civil fields and prints it.
 */
#include "common/runtime/temporal/libc_text.h"

#include <climits>
#include <cstring>
#include <ctime>

namespace kiv {
namespace internal {

bool IsIsoDatePattern(const char* pattern) { return std::strcmp(pattern, "%Y-%m-%d") == 0; }

// The outputs are written only on success. The day is checked against 31 whatever the month, so
// 2023-02-31 is accepted.
bool ParseIsoDate(std::string_view text, long& year, long& month, long& day) {
  if (text.size() != 10) return false;
  // Every byte a digit but the dashes at 4 and 7, checked without branches.
  const char* t = text.data();
  const auto digit = [t](int i) {
    // Unsigned subtraction turns characters below '0' into huge numbers, so one test for > 9
    // rejects both sides.
    return static_cast<unsigned>(static_cast<unsigned char>(t[i]) - '0');
  };
  const unsigned y0 = digit(0), y1 = digit(1), y2 = digit(2), y3 = digit(3), m0 = digit(5),
                 m1 = digit(6), d0 = digit(8), d1 = digit(9);
  const bool bad = (y0 > 9) | (y1 > 9) | (y2 > 9) | (y3 > 9) | (m0 > 9) | (m1 > 9) | (d0 > 9) |
                   (d1 > 9) | (t[4] != '-') | (t[7] != '-');
  if (bad) return false;
  const long m = m0 * 10 + m1, d = d0 * 10 + d1;
  if (m < 1 || m > 12 || d < 1 || d > 31) return false;
  year = ((y0 * 10 + y1) * 10 + y2) * 10 + y3;
  month = m;
  day = d;
  return true;
}

bool LibcParse(const char* text, const char* pattern, LibcFields& out) {
  if (!text) return false;  // strptime would dereference it
  if (IsIsoDatePattern(pattern) && ParseIsoDate(text, out.year, out.month, out.day)) {
    out.hour = out.minute = out.second = 0;
    return true;
  }
  struct tm tm;
  // strptime sets only what the pattern names; "%H:%M" therefore leaves year 1900, month 1 and day
  // 0.
  std::memset(&tm, 0, sizeof tm);
  if (strptime(text, pattern, &tm) == nullptr) return false;
  out.year = tm.tm_year + 1900L;
  out.month = tm.tm_mon + 1L;
  out.day = tm.tm_mday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  return true;
}

std::string LibcFormat(const cctz::detail::civil_time<cctz::detail::second_tag>& cs,
                       const char* pattern, bool asUtc) {
  // Checked first, because tm_year is an int counted from 1900.
  if (cs.year() > INT_MAX + 1900L || cs.year() < INT_MIN + 1900L) return std::string();
  const cctz::civil_day day(cs);
  struct tm tm;
  std::memset(&tm, 0, sizeof tm);
  tm.tm_year = static_cast<int>(cs.year() - 1900);
  tm.tm_mon = cs.month() - 1;
  tm.tm_mday = cs.day();
  tm.tm_hour = cs.hour();
  tm.tm_min = cs.minute();
  tm.tm_sec = cs.second();
  // cctz counts weekdays from Monday = 0, struct tm from Sunday = 0: Sunday is (6 + 1) % 7 = 0.
  tm.tm_wday = (static_cast<int>(cctz::get_weekday(day)) + 1) % 7;
  tm.tm_yday = cctz::get_yearday(day) - 1;
  if (asUtc) tm.tm_zone = "GMT";
  thread_local char buffer[512];
  const std::size_t n = std::strftime(buffer, sizeof buffer, pattern, &tm);
  return std::string(buffer, n);
}

}  // namespace internal
}  // namespace kiv
