/*
 * Reads a POSIX TZ string into a PosixRule and works out where in a year a change falls. The
 * parsers share one convention: each takes a cursor and returns the position after what it read,
 * or null, so ParsePosixRule runs them from left to right and stops at the first null. It collects
 * the parts in a local rule before copying them out. RuleChangeOffset then turns a parsed change
 * into seconds from the start of a year.
 */
#include "timezone/posix_rule.h"

#include <climits>

namespace cctz {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal number within [min, max]; null on failure.
const char* ParseInt(const char* p, int min, int max, int* value) {
  if (!IsDigit(*p)) return nullptr;
  long long v = 0;
  for (; IsDigit(*p); ++p) {
    v = v * 10 + (*p - '0');
    // Checked after each digit, so v never grows past ten times INT_MAX plus 9 and cannot
    // overflow.
    if (v > INT_MAX) return nullptr;
  }
  if (v < min || v > max) return nullptr;
  *value = static_cast<int>(v);
  return p;
}

// [+|-]hh[:mm[:ss]] as signed seconds.
const char* ParseHms(const char* p, int max_hours, std::int64_t* seconds) {
  int sign = 1;
  if (*p == '+' || *p == '-') {
    if (*p == '-') sign = -1;
    ++p;
  }
  int h = 0, m = 0, s = 0;
  p = ParseInt(p, 0, max_hours, &h);
  if (p == nullptr) return nullptr;
  if (*p == ':') {
    p = ParseInt(p + 1, 0, 59, &m);
    if (p == nullptr) return nullptr;
    if (*p == ':') {
      p = ParseInt(p + 1, 0, 59, &s);
      if (p == nullptr) return nullptr;
    }
  }
  *seconds = sign * ((h * 60LL + m) * 60LL + s);
  return p;
}

const char* ParseAbbr(const char* p, std::string* abbr) {
  // The quoted form admits digits and signs, so "<-03>3" yields "-03"; the brackets are dropped.
  if (*p == '<') {
    const char* start = ++p;
    while (*p != '>') {
      if (*p == '\0') return nullptr;
      ++p;
    }
    abbr->assign(start, p);
    return p + 1;
  }
  const char* start = p;
  while (*p != '\0' && *p != '-' && *p != '+' && *p != ',' && !IsDigit(*p)) ++p;
  if (p - start < 3) return nullptr;
  abbr->assign(start, p);
  return p;
}

// An offset as the rule writes it (west positive), returned east positive.
const char* ParseOffset(const char* p, std::int64_t* offset) {
  p = ParseHms(p, 24, offset);
  // "CET-1" reads as -3600 here and gives 3600.
  if (p != nullptr) *offset = -*offset;
  return p;
}

const char* ParseDateTime(const char* p, RuleChange* rc) {
  if (*p++ != ',') return nullptr;
  int v = 0;
  if (*p == 'M') {
    int month = 0, week = 0, wday = 0;
    p = ParseInt(p + 1, 1, 12, &month);
    if (p == nullptr || *p != '.') return nullptr;
    p = ParseInt(p + 1, 1, 5, &week);
    if (p == nullptr || *p != '.') return nullptr;
    p = ParseInt(p + 1, 0, 6, &wday);
    if (p == nullptr) return nullptr;
    rc->form = RuleChange::kMonthWeekDay;
    rc->month = static_cast<std::int8_t>(month);
    rc->week = static_cast<std::int8_t>(week);
    rc->weekday = static_cast<std::int8_t>(wday);
  } else if (*p == 'J') {
    p = ParseInt(p + 1, 1, 365, &v);
    if (p == nullptr) return nullptr;
    rc->form = RuleChange::kJulian;
    rc->day = v;
  } else {
    p = ParseInt(p, 0, 365, &v);
    if (p == nullptr) return nullptr;
    rc->form = RuleChange::kDay;
    rc->day = v;
  }
  rc->time = 7200;
  if (*p == '/') {
    // Up to 167 hours either way reach into other days: "/-1" is -3600, 23:00 on the day before.
    p = ParseHms(p + 1, 167, &rc->time);
    if (p == nullptr) return nullptr;
  }
  return p;
}

constexpr int kMonthStart[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

}  // namespace

bool ParsePosixRule(const std::string& text, PosixRule* rule) {
  const char* p = text.c_str();
  if (*p == ':') return false;
  PosixRule r;
  p = ParseAbbr(p, &r.std_abbr);
  if (p == nullptr) return false;
  p = ParseOffset(p, &r.std_offset);
  if (p == nullptr) return false;
  if (*p == '\0') {
    *rule = r;
    return p == text.c_str() + text.size();
  }
  p = ParseAbbr(p, &r.dst_abbr);
  if (p == nullptr) return false;
  // One hour ahead of standard time unless an offset follows the abbreviation.
  r.dst_offset = r.std_offset + 3600;
  if (*p != ',') {
    p = ParseOffset(p, &r.dst_offset);
    if (p == nullptr) return false;
  }
  p = ParseDateTime(p, &r.dst_start);
  if (p == nullptr) return false;
  p = ParseDateTime(p, &r.dst_end);
  if (p == nullptr) return false;
  // Must end here; an embedded NUL also ends nothing.
  if (p != text.c_str() + text.size()) return false;
  *rule = r;
  return true;
}

std::int64_t RuleChangeOffset(bool leap, int wday, const RuleChange& change) {
  std::int64_t days = 0;
  switch (change.form) {
    case RuleChange::kJulian:
      days = change.day - 1;
      // Jn skips 29 February, so J60 is 1 March in either kind of year: 59 days in, or 60 in a
      // leap year.
      if (leap && change.day >= 60) ++days;
      break;
    case RuleChange::kDay:
      days = change.day;
      break;
    default: {
      const int li = leap ? 1 : 0;
      // month must be 1..12 here; the default 0 would index before the table.
      const int first = kMonthStart[li][change.month - 1];
      const int month_days = kMonthStart[li][change.month] - first;
      const int first_wday = (wday + first) % 7;
      // M3.5.0 in a common year starting on Wednesday: first is 59 and first_wday 6, so day is 1 +
      // 28 = 29, which is 30 March. Where week 5 overshoots the month, the loop steps back to the
      // last such weekday.
      int day = (change.weekday - first_wday + 7) % 7 + (change.week - 1) * 7;
      while (day >= month_days) day -= 7;
      days = first + day;
      break;
    }
  }
  return days * 86400 + change.time;
}

}  // namespace cctz
