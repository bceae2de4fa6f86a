/*
 * Draws the values behind kiv::random and kiv::randomize. A random call checks its bounds, makes
 * sure the calling thread's engine is seeded, and then draws; the temporal types turn their bounds
 * into an integer span and add an offset from drawOffset to the lower one. A randomize call
 * becomes a list of deltas and member functions, which randomizeSteps applies to a copy with one
 * random<long> per non-zero delta. The draws share g_RandomEngine, so seed_random_engine must have
 * run on the thread first.
 */
#include <cmath>
#include <random>

#include "common/runtime/values/random_engine.h"
#include "common/functions/random_ip.h"
#include "common/runtime/errors.h"

namespace kiv {

namespace {

constexpr __int128 kNano = 1000000000;

template <typename T>
void checkBounds(const T& min, const T& max) {
  if (max < min) throw __detail::user_space_error("(random) Minimum is greater than maximum.");
}

// Uniform on [0, span], span >= 0.
template <typename W>
W drawOffset(W span) {
  __detail::seed_random_engine();
  return std::uniform_int_distribution<W>(0, span)(g_RandomEngine);
}

// One step per non-zero delta, in the order given (largest unit first).
template <typename T>
T randomizeSteps(const T& value, std::initializer_list<std::pair<long, T& (T::*)(long)>> steps) {
  // All deltas are checked before any draw, so a call that throws here has neither moved a value
  // nor advanced the engine.
  for (const auto& [delta, add] : steps)
    if (delta < 0) throw __detail::user_space_error("(randomize) Negative delta.");
  T result(value);
  // delta is not negative here, so -delta cannot overflow. With years 1 and days 3 the copy first
  // moves by -1 to 1 years, then by -3 to 3 days.
  for (const auto& [delta, add] : steps)
    if (delta != 0) (result.*add)(random<long>(-delta, delta));
  return result;
}

}  // namespace

template <internal::random_integral T>
T random(T min, T max) {
  checkBounds(min, max);
  __detail::seed_random_engine();
  // std::uniform_int_distribution is not defined for character types, so the types narrower than
  // int draw as int; the result lies within [min, max] and casts back without loss.
  if constexpr (sizeof(T) < sizeof(int)) {
    return static_cast<T>(std::uniform_int_distribution<int>(min, max)(g_RandomEngine));
  } else {
    return std::uniform_int_distribution<T>(min, max)(g_RandomEngine);
  }
}

template <std::floating_point T>
T random(T min, T max) {
  checkBounds(min, max);
  __detail::seed_random_engine();
  // Two named draws fix their order, which a single expression would leave open. u joins them as
  // (x1 + x2 * 2^32) / 2^64: x1 = 0 and x2 = 2^31 give 0.5, which for bounds -1 and 1 yields 0.
  const long double x1 = g_RandomEngine();
  const long double x2 = g_RandomEngine();
  long double u = (x1 + x2 * 4294967296.0L) / 18446744073709551616.0L;
  // Where long double has too few mantissa bits for the sum, u can round to 1; this takes it back
  // to the largest value below 1.
  if (u >= 1.0L) u = std::nextafter(1.0L, 0.0L);
  return static_cast<T>(static_cast<long double>(min) +
                        u * (static_cast<long double>(max) - static_cast<long double>(min)));
}

template <typename T>
requires std::is_same_v<T, std::string> T random(unsigned long minLength, unsigned long maxLength) {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Indexes 0 to 61 cover 26 + 26 + 10 characters and leave out the array's terminating null.
  static std::uniform_int_distribution<int> charsDistribution(0, 61);
  // This call checks the bounds and seeds the engine, so it must precede the character draws,
  // which do neither.
  const unsigned long n = random<unsigned long>(minLength, maxLength);
  std::string s(n, '\0');
  for (char& c : s) c = alphabet[charsDistribution(g_RandomEngine)];
  return s;
}

template <internal::random_temporal T>
T random(const T& min, const T& max) {
  checkBounds(min, max);
  if constexpr (std::is_same_v<T, date> || std::is_same_v<T, datetime>) {
    return min + drawOffset<long>(max - min);
  } else if constexpr (std::is_same_v<T, time> || std::is_same_v<T, interval>) {
    return min + drawOffset<long>(max.to_seconds() - min.to_seconds());
  } else if constexpr (std::is_same_v<T, time_ns>) {
    const auto low = static_cast<long>(min.to_nanoseconds());
    return time_ns::from_nanoseconds(
        low + drawOffset<long>(static_cast<long>(max.to_nanoseconds()) - low));
  } else if constexpr (std::is_same_v<T, interval_ns>) {
    // The span is taken in 128 bits, so bounds of opposite sign do not overflow a 64-bit
    // difference.
    const __int128 low = min.to_nanoseconds();
    return interval_ns::from_nanoseconds(low + drawOffset<__int128>(max.to_nanoseconds() - low));
  } else {
    // Nanosecond counts and their span in 128 bits: no overflow at any bound.
    const __int128 low = static_cast<__int128>(min.epoch_time()) * kNano + min.nanosecond();
    const __int128 high = static_cast<__int128>(max.epoch_time()) * kNano + max.nanosecond();
    const __int128 n = low + drawOffset<__int128>(high - low);
    __int128 seconds = n / kNano, nanoseconds = n % kNano;
    // Division truncates towards zero, so a negative n can leave a negative remainder: n = -10
    // gives 0 s and -10 ns, turned here into -1 s and 999999990 ns.
    if (nanoseconds < 0) --seconds, nanoseconds += kNano;
    return timestamp::from_epoch_time(static_cast<long>(seconds), static_cast<long>(nanoseconds));
  }
}

// The templates are defined in this file alone, so callers can link only the types listed here; a
// new type needs its own line.
template signed char random<signed char>(signed char, signed char);
template unsigned char random<unsigned char>(unsigned char, unsigned char);
template short random<short>(short, short);
template unsigned short random<unsigned short>(unsigned short, unsigned short);
template int random<int>(int, int);
template unsigned int random<unsigned int>(unsigned int, unsigned int);
template long random<long>(long, long);
template unsigned long random<unsigned long>(unsigned long, unsigned long);
template __int128 random<__int128>(__int128, __int128);
template unsigned __int128 random<unsigned __int128>(unsigned __int128, unsigned __int128);
template float random<float>(float, float);
template double random<double>(double, double);
template std::string random<std::string>(unsigned long, unsigned long);
template date random<date>(const date&, const date&);
template datetime random<datetime>(const datetime&, const datetime&);
template timestamp random<timestamp>(const timestamp&, const timestamp&);
template time random<time>(const time&, const time&);
template time_ns random<time_ns>(const time_ns&, const time_ns&);
template interval random<interval>(const interval&, const interval&);
template interval_ns random<interval_ns>(const interval_ns&, const interval_ns&);

// The parameters run from the smallest unit up, the list from the largest down. The order affects
// the result because months differ in length.
date randomize(const date& value, long days, long months, long years) {
  return randomizeSteps<date>(
      value, {{years, &date::add_year}, {months, &date::add_month}, {days, &date::add_day}});
}

datetime randomize(const datetime& value, long seconds, long minutes, long hours, long days,
                   long months, long years) {
  return randomizeSteps<datetime>(value, {{years, &datetime::add_year},
                                          {months, &datetime::add_month},
                                          {days, &datetime::add_day},
                                          {hours, &datetime::add_hour},
                                          {minutes, &datetime::add_minute},
                                          {seconds, &datetime::add_second}});
}

timestamp randomize(const timestamp& value, long nanoseconds, long seconds, long minutes,
                    long hours, long days, long months, long years) {
  return randomizeSteps<timestamp>(value, {{years, &timestamp::add_year},
                                           {months, &timestamp::add_month},
                                           {days, &timestamp::add_day},
                                           {hours, &timestamp::add_hour},
                                           {minutes, &timestamp::add_minute},
                                           {seconds, &timestamp::add_second},
                                           {nanoseconds, &timestamp::add_nanosecond}});
}

namespace {

// Each add_ member named here must have the type T& (long), or it will not convert to the member
// pointer that randomizeSteps takes.
template <typename T>
T randomizeClock(const T& value, long seconds, long minutes, long hours) {
  return randomizeSteps<T>(
      value, {{hours, &T::add_hour}, {minutes, &T::add_minute}, {seconds, &T::add_second}});
}

template <typename T>
T randomizeClockNs(const T& value, long nanoseconds, long seconds, long minutes, long hours) {
  return randomizeSteps<T>(value, {{hours, &T::add_hour},
                                   {minutes, &T::add_minute},
                                   {seconds, &T::add_second},
                                   {nanoseconds, &T::add_nanosecond}});
}

}  // namespace

time randomize(const time& value, long seconds, long minutes, long hours) {
  return randomizeClock(value, seconds, minutes, hours);
}
interval randomize(const interval& value, long seconds, long minutes, long hours) {
  return randomizeClock(value, seconds, minutes, hours);
}
time_ns randomize(const time_ns& value, long nanoseconds, long seconds, long minutes, long hours) {
  return randomizeClockNs(value, nanoseconds, seconds, minutes, hours);
}
interval_ns randomize(const interval_ns& value, long nanoseconds, long seconds, long minutes,
                      long hours) {
  return randomizeClockNs(value, nanoseconds, seconds, minutes, hours);
}

}  // namespace kiv
