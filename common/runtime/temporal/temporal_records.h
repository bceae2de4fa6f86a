// Record forms of the time, interval and timestamp field values: the exact
// bytes a value takes in record memory and on the binary record stream.
//
// Contract: plain packed value structures (alignment 1, no padding), so a
// pointer to any byte of record memory may be read as one of them. All fields
// are little-endian as the platform stores them. No ownership, no state;
// usable from any thread. The comparison operators give the key order of the
// type: timestamps by instant (the UTC offset of TimeStampOffset is ignored),
// interval_ns by total nanoseconds.
#ifndef KIV_COMMON_TYPES_TEMPORAL_RECORDS_H_
#define KIV_COMMON_TYPES_TEMPORAL_RECORDS_H_

#include <cstdint>

namespace kiv {

// timestamp: instant in seconds since 1970-01-01 00:00:00 UTC (12 bytes).
struct [[gnu::packed]] TimeStamp {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;  // 0..999999999
};

// timestamp_tz: the instant plus the UTC offset it was written with (16 bytes).
struct [[gnu::packed]] TimeStampOffset {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;  // 0..999999999
  std::int32_t offset = 0;        // seconds east of UTC, for display only
};

// time: seconds since midnight, 0..86399 (4 bytes).
struct [[gnu::packed]] Time {
  std::uint32_t seconds = 0;
};

// time_ns (8 bytes).
struct [[gnu::packed]] TimeNano {
  std::uint32_t seconds = 0;
  std::uint32_t nanoseconds = 0;  // 0..999999999
};

// interval: signed seconds of a duration (4 bytes).
struct [[gnu::packed]] Interval {
  std::int32_t seconds = 0;
};

// interval_ns: both parts carry the sign of the duration (8 bytes).
struct [[gnu::packed]] IntervalNano {
  std::int32_t seconds = 0;
  std::int32_t nanoseconds = 0;  // -999999999..999999999
};

static_assert(sizeof(TimeStamp) == 12 && alignof(TimeStamp) == 1);
static_assert(sizeof(TimeStampOffset) == 16 && alignof(TimeStampOffset) == 1);
static_assert(sizeof(Time) == 4 && sizeof(TimeNano) == 8);
static_assert(sizeof(Interval) == 4 && sizeof(IntervalNano) == 8);

constexpr bool operator==(const TimeStamp& a, const TimeStamp& b) {
  return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
}
constexpr bool operator<(const TimeStamp& a, const TimeStamp& b) {
  return a.seconds < b.seconds || (a.seconds == b.seconds && a.nanoseconds < b.nanoseconds);
}

constexpr bool operator==(const TimeStampOffset& a, const TimeStampOffset& b) {
  return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
}
constexpr bool operator<(const TimeStampOffset& a, const TimeStampOffset& b) {
  return a.seconds < b.seconds || (a.seconds == b.seconds && a.nanoseconds < b.nanoseconds);
}

constexpr bool operator==(const Time& a, const Time& b) { return a.seconds == b.seconds; }
constexpr bool operator<(const Time& a, const Time& b) { return a.seconds < b.seconds; }

constexpr bool operator==(const TimeNano& a, const TimeNano& b) {
  return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
}
constexpr bool operator<(const TimeNano& a, const TimeNano& b) {
  return a.seconds < b.seconds || (a.seconds == b.seconds && a.nanoseconds < b.nanoseconds);
}

constexpr bool operator==(const Interval& a, const Interval& b) { return a.seconds == b.seconds; }
constexpr bool operator<(const Interval& a, const Interval& b) { return a.seconds < b.seconds; }

constexpr std::int64_t TotalNanoseconds(const IntervalNano& v) {
  return std::int64_t{v.seconds} * 1000000000 + v.nanoseconds;
}
constexpr bool operator==(const IntervalNano& a, const IntervalNano& b) {
  return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
}
constexpr bool operator<(const IntervalNano& a, const IntervalNano& b) {
  return TotalNanoseconds(a) < TotalNanoseconds(b);
}

// The remaining relations, derived from == and <.
#define KIV_TEMPORAL_RECORD_RELATIONS(R)                                       \
  constexpr bool operator>(const R& a, const R& b) { return b < a; }          \
  constexpr bool operator<=(const R& a, const R& b) { return !(b < a); }      \
  constexpr bool operator>=(const R& a, const R& b) { return !(a < b); }
KIV_TEMPORAL_RECORD_RELATIONS(TimeStamp)
KIV_TEMPORAL_RECORD_RELATIONS(TimeStampOffset)
KIV_TEMPORAL_RECORD_RELATIONS(Time)
KIV_TEMPORAL_RECORD_RELATIONS(TimeNano)
KIV_TEMPORAL_RECORD_RELATIONS(Interval)
KIV_TEMPORAL_RECORD_RELATIONS(IntervalNano)
#undef KIV_TEMPORAL_RECORD_RELATIONS

}  // namespace kiv

#endif  // KIV_COMMON_TYPES_TEMPORAL_RECORDS_H_
