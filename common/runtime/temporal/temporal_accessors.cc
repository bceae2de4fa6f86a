/*
 * Lets mapping code read fields of nullable date and time values, or shift their time zone, with
 * null passing straight through. Results are written into objects drawn from the shared object
 * cache, so callers get pointers they must not delete.
 */
#include "common/runtime/temporal/temporal_accessors.h"

#include "common/runtime/object_cache.h"

namespace kiv {

namespace {

// R is named by the caller, while V and F are deduced; the field's value is cast to R before it is
// stored.
template <typename R, typename V, typename F>
R* Take(const V* v, F field) {
  if (!v) return nullptr;
  R* r = g_ObjectCache->Get<R, false>();
  *r = static_cast<R>(field(*v));
  return r;
}

}  // namespace

// The lambda captures nothing and names its argument x, which is why the expressions below are
// written in terms of x.
#define KIV_ACCESSOR(R, name, V, expr) \
  R* name(const V* v) { return Take<R>(v, [](const V& x) { return expr; }); }

KIV_ACCESSOR(long, get_year, date, x.year())
KIV_ACCESSOR(int, get_month, date, x.month())
KIV_ACCESSOR(int, get_day, date, x.day())

KIV_ACCESSOR(long, get_year, datetime, x.year())
KIV_ACCESSOR(int, get_month, datetime, x.month())
KIV_ACCESSOR(int, get_day, datetime, x.day())
KIV_ACCESSOR(int, get_hour, datetime, x.hour())
KIV_ACCESSOR(int, get_minute, datetime, x.minute())
KIV_ACCESSOR(int, get_second, datetime, x.second())

KIV_ACCESSOR(long, get_year, timestamp, x.year())
KIV_ACCESSOR(int, get_month, timestamp, x.month())
KIV_ACCESSOR(int, get_day, timestamp, x.day())
KIV_ACCESSOR(int, get_hour, timestamp, x.hour())
KIV_ACCESSOR(int, get_minute, timestamp, x.minute())
KIV_ACCESSOR(int, get_second, timestamp, x.second())
KIV_ACCESSOR(unsigned short, get_millisecond, timestamp, x.millisecond())
KIV_ACCESSOR(unsigned int, get_microsecond, timestamp, x.microsecond())
KIV_ACCESSOR(unsigned int, get_nanosecond, timestamp, x.nanosecond())
#undef KIV_ACCESSOR

datetime* timezone_shift(const datetime* v, const timezone& from, const timezone& to) {
  if (!v) return nullptr;
  datetime* r = g_ObjectCache->Get<datetime, false>();
  *r = *v;
  // The shift runs on the cached copy, so the caller's value stays unchanged.
  r->timezone_shift(from, to);
  return r;
}

timestamp* timezone_shift(const timestamp* v, const timezone& from, const timezone& to) {
  if (!v) return nullptr;
  timestamp* r = g_ObjectCache->Get<timestamp, false>();
  *r = *v;
  r->timezone_shift(from, to);
  return r;
}

}  // namespace kiv
