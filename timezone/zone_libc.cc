#include "timezone/zone_libc.h"

#include <climits>
#include <ctime>
#include <limits>
#include <mutex>

namespace cctz {
namespace {

constexpr std::int64_t kMinTime = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxTime = std::numeric_limits<std::int64_t>::max();

time_point<seconds> TP(std::int64_t s) { return time_point<seconds>(seconds(s)); }

time_zone::civil_resolution Single(std::int64_t t) {
  time_zone::civil_resolution r;
  r.kind = time_zone::civil_resolution::single;
  r.with_old_offset = r.at_transition = r.with_new_offset = TP(t);
  return r;
}

bool Breakdown(bool local, std::int64_t t, std::tm* tm) {
  const std::time_t tt = static_cast<std::time_t>(t);
  return (local ? localtime_r(&tt, tm) : gmtime_r(&tt, tm)) != nullptr;
}

struct Limits {
  civil_second min_civil;
  civil_second max_civil;
};

const Limits& UtcLimits() {
  static const Limits limits = [] {
    Limits l;
    l.min_civil = civil_second() + kMinTime;
    l.max_civil = civil_second() + kMaxTime;
    return l;
  }();
  return limits;
}

// One mktime probe: the instant, its offset, and whether local time at that
// instant shows cs again (a hint that does not fit moves the time); false
// when mktime failed.
bool Probe(const civil_second& cs, int isdst, std::int64_t* t, long* offset, bool* exact) {
  std::tm tm{};
  tm.tm_year = static_cast<int>(cs.year() - 1900);
  tm.tm_mon = cs.month() - 1;
  tm.tm_mday = cs.day();
  tm.tm_hour = cs.hour();
  tm.tm_min = cs.minute();
  tm.tm_sec = cs.second();
  tm.tm_isdst = isdst;
  const std::time_t r = std::mktime(&tm);
  if (r == static_cast<std::time_t>(-1)) {
    std::tm check{};
    const std::time_t minus_one = -1;
    if (localtime_r(&minus_one, &check) == nullptr || check.tm_year != cs.year() - 1900 ||
        check.tm_mon != cs.month() - 1 || check.tm_mday != cs.day() ||
        check.tm_hour != cs.hour() || check.tm_min != cs.minute() ||
        check.tm_sec != cs.second())
      return false;
  }
  *t = r;
  *offset = tm.tm_gmtoff;
  *exact = tm.tm_year == cs.year() - 1900 && tm.tm_mon == cs.month() - 1 &&
           tm.tm_mday == cs.day() && tm.tm_hour == cs.hour() && tm.tm_min == cs.minute() &&
           tm.tm_sec == cs.second();
  return true;
}

}  // namespace

time_zone::local_time_info TimeZoneLibC::ToCivil(const time_point<seconds>& tp) const {
  time_zone::local_time_info r;
  r.civil = civil_second();
  r.utc_offset = 0;
  r.dst = false;
  r.abbreviation = "-00";
  const std::int64_t t = tp.time_since_epoch().count();
  std::tm tm{};
  if (!Breakdown(local_, t, &tm)) {
    r.civil = t < 0 ? civil_second::min() : civil_second::max();
    return r;
  }
  r.civil = civil_second(std::int64_t{tm.tm_year} + 1900, std::int64_t{tm.tm_mon} + 1, tm.tm_mday,
                         tm.tm_hour, tm.tm_min, tm.tm_sec);
  r.utc_offset = static_cast<std::int32_t>(tm.tm_gmtoff);
  r.abbreviation = local_ ? (tm.tm_zone != nullptr ? tm.tm_zone : "") : "UTC";
  r.dst = tm.tm_isdst > 0;
  return r;
}

time_zone::civil_resolution TimeZoneLibC::FromCivil(const civil_second& cs) const {
  if (!local_) {
    const Limits& l = UtcLimits();
    if (cs < l.min_civil) return Single(kMinTime);
    if (cs > l.max_civil) return Single(kMaxTime);
    return Single(cs - civil_second());
  }
  if (cs.year() > std::int64_t{INT_MAX} + 1900) return Single(kMaxTime);
  if (cs.year() < std::int64_t{INT_MIN} + 1900) return Single(kMinTime);

  std::int64_t t0 = 0, t1 = 0;
  long o0 = 0, o1 = 0;
  bool e0 = false, e1 = false;
  if (!Probe(cs, 0, &t0, &o0, &e0) || !Probe(cs, 1, &t1, &o1, &e1)) {
    return Single(cs < civil_second() ? kMinTime : kMaxTime);
  }
  if (t0 == t1) return Single(t0);
  // glibc honours a DST hint that does not fit the date by moving the time
  // an hour: only a probe that shows cs again is an instant of cs.
  if (e0 != e1) return Single(e0 ? t0 : t1);
  if (t1 < t0) {
    std::swap(t0, t1);
    std::swap(o0, o1);
  }
  // The least instant in (t0, t1] whose offset is o1.
  std::int64_t lo = t0, hi = t1;
  while (lo + 1 != hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    std::tm tm{};
    if (!Breakdown(true, mid, &tm)) {
      std::int64_t found = hi;
      for (std::int64_t x = lo + 1; x < hi; ++x) {
        std::tm tx{};
        if (Breakdown(true, x, &tx) && tx.tm_gmtoff == o1) {
          found = x;
          break;
        }
      }
      hi = found;
      break;
    }
    if (tm.tm_gmtoff == o1)
      hi = mid;
    else
      lo = mid;
  }
  time_zone::civil_resolution r;
  r.at_transition = TP(hi);
  if (o0 < o1) {
    r.kind = time_zone::civil_resolution::gap;
    r.with_old_offset = TP(t1);
    r.with_new_offset = TP(t0);
  } else {
    r.kind = time_zone::civil_resolution::overlap;
    r.with_old_offset = TP(t0);
    r.with_new_offset = TP(t1);
  }
  return r;
}

bool TimeZoneLibC::NextChange(const time_point<seconds>&, time_zone::civil_change*) const {
  return false;
}

bool TimeZoneLibC::PrevChange(const time_point<seconds>&, time_zone::civil_change*) const {
  return false;
}

std::string TimeZoneLibC::DataVersion() const { return std::string(); }

std::string TimeZoneLibC::Describe() const { return local_ ? "localtime" : "UTC"; }

}  // namespace cctz
