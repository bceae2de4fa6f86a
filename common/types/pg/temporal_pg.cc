// PostgreSQL binary COPY form of the temporal field types, on PostgreSQL's
// epoch 2000-01-01 00:00:00 UTC: date as int32 days, datetime, timestamp and
// timestamp_tz as int64 microseconds of the instant (the offset is not
// carried; it reads as 0). Reading floors to the whole second for datetime.
// PostgreSQL's infinities (the int32/int64 extremes) and day counts whose
// year the packed date cannot hold read as failures; a value whose
// microsecond count does not fit int64 (or is one of its extremes) is not
// writable (IsPostgreWritable).
#include <cstdint>
#include <limits>

#include "common/types/classes/date_time_type_traits.h"
#include "common/types/classes/date_type_traits.h"
#include "common/types/pg/pg_slots.h"
#include "common/types/classes/field_classes.h"
#include "common/types/classes/timestamp_type_traits.h"
#include "timezone/civil_time.h"

namespace kiv {

namespace {

constexpr std::int64_t kPgEpochSeconds = 946684800;
constexpr std::int64_t kMicros = 1000000;

const cctz::civil_day kPgEpochDay(2000, 1, 1);

// Microseconds since the PostgreSQL epoch; false when they do not fit int64
// or hit one of its extremes (PostgreSQL's infinities).
bool ToPgMicros(std::int64_t seconds, std::uint32_t nanoseconds, std::int64_t& micros) {
  std::int64_t s;
  if (__builtin_sub_overflow(seconds, kPgEpochSeconds, &s) ||
      __builtin_mul_overflow(s, kMicros, &micros) ||
      __builtin_add_overflow(micros, static_cast<std::int64_t>(nanoseconds / 1000), &micros))
    return false;
  return micros != std::numeric_limits<std::int64_t>::min() &&
         micros != std::numeric_limits<std::int64_t>::max();
}

// Unix seconds (floored) and nanoseconds of a microsecond count; false for
// the infinities.
bool FromPgMicros(std::int64_t micros, std::int64_t& seconds, std::uint32_t& nanoseconds) {
  if (micros == std::numeric_limits<std::int64_t>::min() ||
      micros == std::numeric_limits<std::int64_t>::max())
    return false;
  std::int64_t q = micros / kMicros;
  std::int64_t r = micros % kMicros;
  if (r < 0) {
    --q;
    r += kMicros;
  }
  seconds = q + kPgEpochSeconds;
  nanoseconds = static_cast<std::uint32_t>(r * 1000);
  return true;
}

// The microsecond count of a held instant; IsPostgreWritable checked it.
std::int64_t PgMicros(std::int64_t seconds, std::uint32_t nanoseconds) {
  std::int64_t micros = 0;
  ToPgMicros(seconds, nanoseconds, micros);
  return micros;
}

}  // namespace

template <typename T>
const int& DateTypeTraits<T>::ReadPostgre(IDataInput& input) {
  return internal::ReadPgFixed<std::int32_t>(*this, input, [](std::int32_t days, Date& v) {
    if (days == std::numeric_limits<std::int32_t>::min() ||
        days == std::numeric_limits<std::int32_t>::max())
      return false;
    const cctz::civil_day d = kPgEpochDay + days;
    if (d.year() < 0 || d.year() > 0xFFFF) return false;
    v = Pack(static_cast<unsigned>(d.year()), static_cast<unsigned>(d.month()),
             static_cast<unsigned>(d.day()));
    return true;
  });
}

template <typename T>
void DateTypeTraits<T>::WritePostgre(BufferedFileOutput& out) {
  const Date v = this->value;
  const cctz::civil_day d(Year(v), Month(v), Day(v));
  internal::WritePgFixed(out, this->current, static_cast<std::int32_t>(d - kPgEpochDay));
}

template <typename T>
const int& DateTimeTypeTraits<T>::ReadPostgre(IDataInput& input) {
  return internal::ReadPgFixed<std::int64_t>(*this, input, [](std::int64_t micros, long& v) {
    std::uint32_t nanoseconds;
    std::int64_t seconds;
    if (!FromPgMicros(micros, seconds, nanoseconds)) return false;
    v = seconds;
    return true;
  });
}

template <typename T>
void DateTimeTypeTraits<T>::WritePostgre(BufferedFileOutput& out) {
  internal::WritePgFixed(out, this->current, PgMicros(this->value, 0));
}

template <typename T>
bool DateTimeTypeTraits<T>::IsPostgreWritable() const {
  std::int64_t micros;
  return this->current == nullptr || ToPgMicros(this->value, 0, micros);
}

template <bool O, typename T>
const int& TimeStampTypeTraits<O, T>::ReadPostgre(IDataInput& input) {
  return internal::ReadPgFixed<std::int64_t>(*this, input, [](std::int64_t micros, Record& v) {
    std::int64_t seconds;
    std::uint32_t nanoseconds;
    if (!FromPgMicros(micros, seconds, nanoseconds)) return false;
    v.seconds = seconds;
    v.nanoseconds = nanoseconds;
    return true;
  });
}

template <bool O, typename T>
void TimeStampTypeTraits<O, T>::WritePostgre(BufferedFileOutput& out) {
  internal::WritePgFixed(out, this->current,
                         PgMicros(this->value.seconds, this->value.nanoseconds));
}

template <bool O, typename T>
bool TimeStampTypeTraits<O, T>::IsPostgreWritable() const {
  std::int64_t micros;
  return this->current == nullptr ||
         ToPgMicros(this->value.seconds, this->value.nanoseconds, micros);
}

KIV_CALENDAR_CLASSES(KIV_INSTANTIATE_PG_SLOTS)
KIV_TIMESTAMP_CLASSES(KIV_INSTANTIATE_PG_SLOTS)
template bool DateTimeTypeTraits<datetime>::IsPostgreWritable() const;
template bool TimeStampTypeTraits<false, timestamp>::IsPostgreWritable() const;
template bool TimeStampTypeTraits<true, timestamp>::IsPostgreWritable() const;

}  // namespace kiv
