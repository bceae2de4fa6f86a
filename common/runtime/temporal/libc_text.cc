#include "common/runtime/temporal/libc_text.h"

#include <climits>
#include <cstring>
#include <ctime>

namespace kiv {
namespace __detail {

bool IsIsoDatePattern(const char* pattern) { return std::strcmp(pattern, "%Y-%m-%d") == 0; }

bool ParseIsoDate(std::string_view text, long& year, long& month, long& day) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  long v[3] = {0, 0, 0};
  int k = 0;
  for (size_t i = 0; i < 10; ++i) {
    if (i == 4 || i == 7) {
      ++k;
      continue;
    }
    const unsigned digit = static_cast<unsigned char>(text[i]) - '0';
    if (digit > 9) return false;
    v[k] = v[k] * 10 + digit;
  }
  if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31) return false;
  year = v[0];
  month = v[1];
  day = v[2];
  return true;
}

bool LibcParse(const char* text, const char* pattern, LibcFields& out) {
  if (!text) return false;  // strptime would dereference it
  if (IsIsoDatePattern(pattern) && ParseIsoDate(text, out.year, out.month, out.day)) {
    out.hour = out.minute = out.second = 0;
    return true;
  }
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
