// Range, shift and one-to-one forms on numbers, decimals and temporal values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "anon/anonymize.h"
#include "anon/range_rule.h"
#include "anon/salt_words.h"
#include "common/runtime/errors.h"

namespace kiv {
namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

// Maps numbers, decimals and temporal values to others of the same type by arithmetic with the
// salt. The range forms turn the value into a count, take value plus salt modulo the size of the
// range and add min back; the floating-point form does the same with a remainder on absolute
// values. The shift forms add the value's components to the salt and derive from that one sum a
// step for each delta. The anonymize_uniq forms multiply and add modulo the type's width. Bounds
// and deltas are checked before a result is formed, and bad ones raise an exception.
template <typename T>
void CheckBounds(const T& min, const T& max) {
  if (min > max) throw __detail::user_space_error("(anonymize) Minimum is greater than maximum.");
}

// The range rule on a linear count of 64 or 128 bits.
template <typename U>
U CountRange(U value, U min, U max) {
  // Unsigned wrap-around takes care of negative counts: min -5 and max 4 give a count of 10, and a
  // remainder of 3 added to min is -2 once cast back to signed. The value is not reduced by min
  // first: value 13 with salt 7 in 10 to 19 gives 20 % 10 + 10 = 10.
  return internal::RangeRule<U>(value, max - min + 1,
                                sizeof(U) == 8 ? internal::Salt64() : internal::Salt128()) +
         min;
}

// The salted hash of the shift forms and the step of one delta.
struct Shift {
  // One hash serves all deltas of a value; only the modulus differs between them. The sum wraps
  // modulo 2^64, and a negative component enters as its two's complement.
  u64 h;
  template <typename... C>
  explicit Shift(C... components) : h(internal::Salt64()) {
    ((h += static_cast<u64>(components)), ...);
  }
  // (h mod (2d + 1)) - d, in [-d, d]; formed unsigned, so d up to LONG_MAX
  // cannot overflow.
  long Step(long d) const {
    // With h = 23 and d = 3 the modulus is 7, and 23 % 7 - 3 gives -1.
    const u64 m = 2 * static_cast<u64>(d) + 1;
    return static_cast<long>(h % m - static_cast<u64>(d));
  }
};

// Step needs d >= 0: after the cast to unsigned, a delta of -1 would produce a modulus of 2^64 -
// 1.
template <typename... D>
void CheckDeltas(D... deltas) {
  if (((deltas < 0) || ...)) throw __detail::user_space_error("(anonymize) Negative delta.");
}

// Applies value.*add(step) for every non-zero delta, in argument order.
template <typename V>
struct Shifter {
  // Both members refer to locals of the calling function, so a Shifter must not outlive that call.
  V& value;
  const Shift& shift;
  Shifter& operator()(V& (V::*add)(long), long delta) {
    // A zero delta would give step 0, as h % 1 is 0, so skipping it loses nothing. Steps depend on
    // the hash of the original value, not on what earlier additions made of it.
    if (delta != 0) (value.*add)(shift.Step(delta));
    return *this;
  }
};

}  // namespace

template <std::integral T>
T anonymize(T value, T min, T max) {
  CheckBounds(min, max);
  if constexpr (sizeof(T) == 16) {
    // The full 128-bit range wraps the count to 0, which RangeRule reads as 2^128.
    const u128 r = internal::RangeRule<u128>(static_cast<u128>(value),
                                             static_cast<u128>(max) - static_cast<u128>(min) + 1,
                                             internal::Salt128());
    return static_cast<T>(static_cast<u128>(min) + r);
  } else {
    using S = std::conditional_t<std::is_signed_v<T>, std::int64_t, u64>;
    // Number of values from min to max, both included: signed char from -128 to 127 gives 256.
    // Only the full 64-bit range leaves a 0 for RangeRule to read as 2^64.
    u64 count;
    if constexpr (sizeof(T) <= 2)
      count = static_cast<u64>(static_cast<long>(max) - static_cast<long>(min) + 1);
    else if constexpr (sizeof(T) == 4)
      count = static_cast<std::uint32_t>(static_cast<std::uint32_t>(max) -
                                         static_cast<std::uint32_t>(min) + 1u);
    else
      count = static_cast<u64>(max) - static_cast<u64>(min) + 1;
    // A 32-bit count that wrapped to 0 stands for 2^32.
    if (sizeof(T) == 4 && count == 0) count = u64{1} << 32;
    // The cast through S sign-extends negative values. A signed char of -1 with salt 3 and bounds
    // 0 to 9 wraps to 2, giving 2; taken as the byte 255 it would give 258 % 10 = 8.
    const u64 r = internal::RangeRule<u64>(static_cast<u64>(static_cast<S>(value)), count,
                                           internal::Salt64());
    // A negative min may make this sum wrap, but narrowing restores it: min -5 with r = 3 gives
    // -2.
    return static_cast<T>(static_cast<u64>(static_cast<S>(min)) + r);
  }
}

template <std::floating_point T>
T anonymize(T value, T min, T max) {
  CheckBounds(min, max);
  const T s = value + static_cast<T>(internal::SaltFloat());
  // fmod takes the sign of its first argument, so without fabs a negative s would land below min.
  // For s = -6 and bounds 10 to 14 the result is 10 + 6 mod 4 = 12. The remainder stays below max
  // - min, unlike in the integral forms, where max itself can be drawn.
  return min + std::fmod(std::fabs(s), max - min);
}

decimal anonymize(const decimal& value, const decimal& min, const decimal& max) {
  CheckBounds(min, max);
  constexpr signed char kPrecision = 38;
  const decimal d = max - min;
  // Value, min and width must be integers of one scale before they can be added. With value 1.25
  // and a width of 10 at scale 0, s is 2, v is 125 and n is 1001. The 1 added to n is one unit of
  // the last place, which makes max reachable.
  const signed char s = std::max(value.get_scale(), d.get_scale());
  const u128 v = static_cast<u128>(value.get_internal(kPrecision, s));
  const u128 m = static_cast<u128>(min.get_internal(kPrecision, s));
  const u128 n = static_cast<u128>(d.get_internal(kPrecision, s)) + 1;
  decimal result;
  result.set_internal(
      static_cast<__int128>(m + internal::RangeRule<u128>(v, n, internal::Salt128())), s);
  return result;
}

date anonymize(const date& value, const date& min, const date& max) {
  CheckBounds(min, max);
  // The default-constructed date is the zero point for the day counts and is added back at the
  // end. Another zero point would keep results in range but change which date a value maps to.
  const date epoch;
  const u64 days = CountRange<u64>(value - epoch, min - epoch, max - epoch);
  return epoch + static_cast<long>(days);
}

datetime anonymize(const datetime& value, const datetime& min, const datetime& max) {
  CheckBounds(min, max);
  return datetime::from_epoch_time(
      static_cast<long>(CountRange<u64>(value.epoch_time(), min.epoch_time(), max.epoch_time())));
}

time anonymize(const time& value, const time& min, const time& max) {
  CheckBounds(min, max);
  return time::from_seconds(
      static_cast<long>(CountRange<u64>(value.to_seconds(), min.to_seconds(), max.to_seconds())));
}

time_ns anonymize(const time_ns& value, const time_ns& min, const time_ns& max) {
  CheckBounds(min, max);
  // A day has 86400 * 10^9 nanoseconds, well below 2^63, so 64-bit counts are enough.
  return time_ns::from_nanoseconds(static_cast<long>(
      CountRange<u64>(value.to_nanoseconds(), min.to_nanoseconds(), max.to_nanoseconds())));
}

interval anonymize(const interval& value, const interval& min, const interval& max) {
  CheckBounds(min, max);
  return interval::from_seconds(
      static_cast<long>(CountRange<u64>(value.to_seconds(), min.to_seconds(), max.to_seconds())));
}

interval_ns anonymize(const interval_ns& value, const interval_ns& min, const interval_ns& max) {
  CheckBounds(min, max);
  // Counting in 128 bits also means that the salt word is the first 16 salt bytes, not the first
  // 8.
  return interval_ns::from_nanoseconds(static_cast<__int128>(
      CountRange<u128>(value.to_nanoseconds(), min.to_nanoseconds(), max.to_nanoseconds())));
}

namespace {
// Nanoseconds since 1970 of a timestamp's instant, exact.
u128 Nanoseconds(const timestamp& t) {
  // The seconds are widened before the multiplication; in 64 bits the product would overflow for
  // instants after the year 2262.
  return static_cast<u128>(static_cast<__int128>(t.epoch_time()) * 1000000000 + t.nanosecond());
}
}  // namespace

timestamp anonymize(const timestamp& value, const timestamp& min, const timestamp& max) {
  CheckBounds(min, max);
  const __int128 f = static_cast<__int128>(
      CountRange<u128>(Nanoseconds(value), Nanoseconds(min), Nanoseconds(max)));
  // Splits the count back into seconds and nanoseconds: 1500000000 becomes 1 and 500000000.
  timestamp result = timestamp::from_epoch_time(static_cast<long>(f / 1000000000),
                                                static_cast<long>(f % 1000000000));
  // The count carries no UTC offset, so the result gets the one of value, whatever offsets min and
  // max have.
  result._set_utc_offset(value._utc_offset());
  return result;
}

date anonymize(const date& value, long days, long months, long years) {
  CheckDeltas(days, months, years);
  const Shift shift(value.year(), value.month(), value.day());
  date result = value;
  // Runs from the largest unit to the smallest, the reverse of the parameter order. Calendar steps
  // don't commute, so another order could give a different date from the same steps.
  Shifter<date>{result, shift}(&date::add_year, years)(&date::add_month, months)(&date::add_day,
                                                                                 days);
  return result;
}

datetime anonymize(const datetime& value, long seconds, long minutes, long hours, long days,
                   long months, long years) {
  CheckDeltas(seconds, minutes, hours, days, months, years);
  const Shift shift(value.year(), value.month(), value.day(), value.hour(), value.minute(),
                    value.second());
  datetime result = value;
  Shifter<datetime>{result, shift}(&datetime::add_year, years)(&datetime::add_month, months)(
      &datetime::add_day, days)(&datetime::add_hour, hours)(&datetime::add_minute, minutes)(
      &datetime::add_second, seconds);
  return result;
}

timestamp anonymize(const timestamp& value, long nanoseconds, long seconds, long minutes,
                    long hours, long days, long months, long years) {
  CheckDeltas(nanoseconds, seconds, minutes, hours, days, months, years);
  // The UTC offset is not among the hashed components, so it has no influence on the steps.
  const Shift shift(value.year(), value.month(), value.day(), value.hour(), value.minute(),
                    value.second(), value.nanosecond());
  timestamp result = value;
  Shifter<timestamp>{result, shift}(&timestamp::add_year, years)(&timestamp::add_month, months)(
      &timestamp::add_day, days)(&timestamp::add_hour, hours)(&timestamp::add_minute, minutes)(
      &timestamp::add_second, seconds)(&timestamp::add_nanosecond, nanoseconds);
  return result;
}

// With all deltas 0 no addition takes place and the value comes back unchanged.
time anonymize(const time& value, long seconds, long minutes, long hours) {
  CheckDeltas(seconds, minutes, hours);
  const Shift shift(value.hour(), value.minute(), value.second());
  time result = value;
  Shifter<time>{result, shift}(&time::add_hour, hours)(&time::add_minute, minutes)(
      &time::add_second, seconds);
  return result;
}

time_ns anonymize(const time_ns& value, long nanoseconds, long seconds, long minutes, long hours) {
  CheckDeltas(nanoseconds, seconds, minutes, hours);
  const Shift shift(value.hour(), value.minute(), value.second(), value.nanosecond());
  time_ns result = value;
  Shifter<time_ns>{result, shift}(&time_ns::add_hour, hours)(&time_ns::add_minute, minutes)(
      &time_ns::add_second, seconds)(&time_ns::add_nanosecond, nanoseconds);
  return result;
}

interval anonymize(const interval& value, long seconds, long minutes, long hours) {
  CheckDeltas(seconds, minutes, hours);
  const Shift shift(value.hours(), value.minutes(), value.seconds());
  interval result = value;
  Shifter<interval>{result, shift}(&interval::add_hour, hours)(&interval::add_minute, minutes)(
      &interval::add_second, seconds);
  return result;
}

interval_ns anonymize(const interval_ns& value, long nanoseconds, long seconds, long minutes,
                      long hours) {
  CheckDeltas(nanoseconds, seconds, minutes, hours);
  const interval whole = value.to_interval();
  // The hours, minutes and seconds come from the value converted to a plain interval, the fraction
  // from the value itself. Going through int32_t lets a negative fraction sign-extend, so that it
  // lowers the sum.
  const Shift shift(whole.hours(), whole.minutes(), whole.seconds(),
                    static_cast<std::int32_t>(value.nanosecond()));
  interval_ns result = value;
  Shifter<interval_ns>{result, shift}(&interval_ns::add_hour, hours)(
      &interval_ns::add_minute, minutes)(&interval_ns::add_second, seconds)(
      &interval_ns::add_nanosecond, nanoseconds);
  return result;
}

namespace {
// Each multiplier is odd and therefore has an inverse modulo 2^w, so distinct inputs keep distinct
// products. An even one would send x and x + 2^(w - 1) to the same result.
template <typename T>
constexpr unsigned long UniqMultiplier() {
  if constexpr (std::is_same_v<T, signed char>) return 79;
  if constexpr (std::is_same_v<T, unsigned char>) return 171;
  if constexpr (sizeof(T) == 2) return 7757;
  return 104021;
}

// (x * K + salt word) mod 2^w.
template <typename T>
auto UniqStep(T value) {
  using U = std::make_unsigned_t<T>;
  // For an unsigned char of 3 and a salt byte of 10 this is 3 * 171 + 10 = 523, which the cast
  // reduces to 11.
  return static_cast<U>(static_cast<U>(value) * static_cast<U>(UniqMultiplier<T>()) +
                        internal::SaltWord<U>());
}
}  // namespace

template <std::unsigned_integral T>
T anonymize_uniq(T value) {
  return UniqStep(value);
}

template <std::signed_integral T>
T anonymize_uniq(T value) {
  using U = std::make_unsigned_t<T>;
  const T r = static_cast<T>(UniqStep(value));
  // A result of the opposite sign is negated; a zero input or result passes as it is. For signed
  // char 1 and salt byte 60, 79 + 60 = 139 reads as -117 and is returned as 117. The negation is
  // done in U, where it wraps instead of overflowing.
  if ((value > 0 && r < 0) || (value < 0 && r > 0)) return static_cast<T>(U{0} - static_cast<U>(r));
  return r;
}

// The template bodies are in this source file, so code elsewhere can link only to instances made
// here. A new integral type needs its own line below.
#define KIV_ANON_INTEGRAL(T)        \
  template T anonymize<T>(T, T, T); \
  template T anonymize_uniq<T>(T);
KIV_ANON_INTEGRAL(signed char)
KIV_ANON_INTEGRAL(unsigned char)
KIV_ANON_INTEGRAL(short)
KIV_ANON_INTEGRAL(unsigned short)
KIV_ANON_INTEGRAL(int)
KIV_ANON_INTEGRAL(unsigned int)
KIV_ANON_INTEGRAL(long)
KIV_ANON_INTEGRAL(unsigned long)
KIV_ANON_INTEGRAL(__int128)
KIV_ANON_INTEGRAL(unsigned __int128)
#undef KIV_ANON_INTEGRAL
template float anonymize<float>(float, float, float);
// The floating-point types get the range form only: anonymize_uniq is constrained to integers.
template double anonymize<double>(double, double, double);

}  // namespace kiv
