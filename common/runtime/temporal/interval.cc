/*
 * Converts signed durations between text, unit counts and normalized fields, and does arithmetic
 * on them. Arithmetic turns the value into one total, adds in 128 bits and rebuilds the fields
 * through from_seconds or from_nanoseconds, so carries and signs are settled in those two
 * functions alone. interval_ns keeps its whole seconds in an interval and the rest in a nanosecond
 * field of the same sign. Parsing and printing are left to the shared text helpers, with plain
 * second and nanosecond counts passed across.
 */
#include "common/runtime/temporal/interval.h"

#include "common/runtime/temporal/temporal_text.h"

namespace kiv {

namespace {

constexpr long kNano = 1000000000;

// Wraps a 128-bit count into the 64-bit range of interval seconds.
long Wrap(__int128 v) { return static_cast<long>(static_cast<unsigned __int128>(v)); }

// A text that fails to parse gives the default value, so callers cannot tell it from a valid
// "0:00:00"; the validators answer that question.
interval ReadInterval(const std::string& text) {
  std::int32_t seconds = 0;
  return internal::ParseInterval(text, seconds) ? interval::from_seconds(seconds) : interval();
}

interval_ns ReadIntervalNs(const std::string& text) {
  std::int32_t seconds = 0, nanoseconds = 0;
  return __detail::ParseIntervalNs(text, nullptr, seconds, nanoseconds)
             ? interval_ns::from_seconds(seconds, nanoseconds)
             : interval_ns();
}

}  // namespace

// interval

interval::interval(long hours, long minutes, long seconds)
    : interval(from_seconds(Wrap(static_cast<__int128>(hours) * 3600 +
                                 static_cast<__int128>(minutes) * 60 + seconds))) {}
interval::interval(const char* text) : interval(std::string(text)) {}
interval::interval(const std::string& text) : interval(ReadInterval(text)) {}

interval interval::from_seconds(long s) {
  // Negating in unsigned arithmetic gives LONG_MIN its magnitude 2^63, where -s would overflow.
  // For s = -7322, m is 7322 and the fields become 2, 2, 2 with sign -1.
  const unsigned long m = s < 0 ? 0 - static_cast<unsigned long>(s) : static_cast<unsigned long>(s);
  interval i;
  i.hours_ = static_cast<std::uint32_t>(m / 3600);
  i.minutes_ = static_cast<std::uint8_t>((m % 3600) / 60);
  i.seconds_ = static_cast<std::uint8_t>(m % 60);
  // Zero takes sign +1. Equality compares the sign too, so a zero with -1 would differ from
  // interval().
  i.sign_ = s < 0 ? -1 : 1;
  return i;
}

std::string interval::to_string() const { return internal::PrintInterval(to_seconds()); }

interval& interval::operator++() { return *this += 1; }
interval& interval::operator--() { return *this -= 1; }

interval interval::operator++(int) {
  // The copy is taken before the change, because the postfix form returns the old value.
  interval r = *this;
  *this += 1;
  return r;
}

interval interval::operator--(int) {
  interval r = *this;
  *this -= 1;
  return r;
}

interval& interval::operator+=(long n) {
  // The sum is formed in 128 bits because signed overflow of long is undefined; Wrap then reduces
  // it modulo 2^64.
  return *this = from_seconds(Wrap(static_cast<__int128>(to_seconds()) + n));
}

interval& interval::operator-=(long n) {
  return *this = from_seconds(Wrap(static_cast<__int128>(to_seconds()) - n));
}

interval interval::operator+(long n) const { return interval(*this) += n; }
interval interval::operator-(long n) const { return interval(*this) -= n; }

interval& interval::add_hour(long n) {
  // The cast widens n before the multiplication, so n * 3600 cannot overflow a long.
  return *this = from_seconds(Wrap(to_seconds() + static_cast<__int128>(n) * 3600));
}

interval& interval::add_minute(long n) {
  // Crossing zero needs no special case: 1:00:00 plus -90 minutes is 3600 - 5400 = -1800, or
  // -0:30:00.
  return *this = from_seconds(Wrap(to_seconds() + static_cast<__int128>(n) * 60));
}

interval& interval::add_second(long n) { return *this += n; }

// interval_ns

interval_ns::interval_ns(long hours, long minutes, long seconds, long nanoseconds)
    : interval_ns(from_nanoseconds((static_cast<__int128>(hours) * 3600 +
                                    static_cast<__int128>(minutes) * 60 + seconds) *
                                       kNano +
                                   nanoseconds)) {}

interval_ns::interval_ns(const interval& i, long nanoseconds)
    : interval_ns(from_seconds(i.to_seconds(), nanoseconds)) {}

interval_ns::interval_ns(const char* text) : interval_ns(std::string(text)) {}
interval_ns::interval_ns(const std::string& text) : interval_ns(ReadIntervalNs(text)) {}

// The two parts may differ in sign, since only their total counts: (1, -1) becomes 999999999
// nanoseconds, or 0:00:00.999999999.
interval_ns interval_ns::from_seconds(long s, long ns) {
  return from_nanoseconds(static_cast<__int128>(s) * kNano + ns);
}

interval_ns interval_ns::from_nanoseconds(__int128 n) {
  interval_ns r;
  // Division and remainder both truncate toward zero, so the parts share a sign: -1500000000
  // splits into -1 and -500000000. For -500000000 the interval part is plain zero, and only
  // nanoseconds_ carries the sign.
  r.interval_ = interval::from_seconds(Wrap(n / kNano));
  r.nanoseconds_ = static_cast<std::int32_t>(n % kNano);
  return r;
}

std::string interval_ns::to_string() const {
  // Both signed parts are passed on, as a negative duration shorter than a second shows its sign
  // only in the nanoseconds.
  return internal::PrintIntervalNs(to_seconds(), nanoseconds_);
}

interval_ns& interval_ns::operator++() { return *this += 1; }
interval_ns& interval_ns::operator--() { return *this -= 1; }

interval_ns interval_ns::operator++(int) {
  interval_ns r = *this;
  *this += 1;
  return r;
}

interval_ns interval_ns::operator--(int) {
  interval_ns r = *this;
  *this -= 1;
  return r;
}

interval_ns& interval_ns::operator+=(long n) {
  // Without the cast, n * kNano would overflow a long beyond about 9.2 billion seconds.
  return *this = from_nanoseconds(to_nanoseconds() + static_cast<__int128>(n) * kNano);
}

interval_ns& interval_ns::operator-=(long n) {
  return *this = from_nanoseconds(to_nanoseconds() - static_cast<__int128>(n) * kNano);
}

interval_ns interval_ns::operator+(long n) const { return interval_ns(*this) += n; }
interval_ns interval_ns::operator-(long n) const { return interval_ns(*this) -= n; }

interval_ns& interval_ns::add_hour(long n) {
  return *this = from_nanoseconds(to_nanoseconds() + static_cast<__int128>(n) * 3600 * kNano);
}

interval_ns& interval_ns::add_minute(long n) {
  return *this = from_nanoseconds(to_nanoseconds() + static_cast<__int128>(n) * 60 * kNano);
}

interval_ns& interval_ns::add_second(long n) { return *this += n; }

interval_ns& interval_ns::add_millisecond(long n) {
  return *this = from_nanoseconds(to_nanoseconds() + static_cast<__int128>(n) * 1000000);
}

interval_ns& interval_ns::add_microsecond(long n) {
  return *this = from_nanoseconds(to_nanoseconds() + static_cast<__int128>(n) * 1000);
}

interval_ns& interval_ns::add_nanosecond(long n) {
  // n needs no cast here, because the 128-bit left operand widens it.
  return *this = from_nanoseconds(to_nanoseconds() + n);
}

}  // namespace kiv
