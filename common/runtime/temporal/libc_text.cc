#include "common/runtime/temporal/libc_text.h"

#include <climits>
#include <cstring>
#include <ctime>

namespace kiv {
namespace __detail {

bool LibcParse(const char* text, const char* pattern, LibcFields& out) {
  if (!text) return false;  // strptime would dereference it
  struct tm tm;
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
  tm.tm_wday = (static_cast<int>(cctz::get_weekday(day)) + 1) % 7;
  tm.tm_yday = cctz::get_yearday(day) - 1;
  if (asUtc) tm.tm_zone = "GMT";
  thread_local char buffer[512];
  const std::size_t n = std::strftime(buffer, sizeof buffer, pattern, &tm);
  return std::string(buffer, n);
}

}  // namespace __detail
}  // namespace kiv
