// Random values and IP-address conversions for mapping code.
//
// kiv::random and kiv::randomize draw from the calling thread's
// kiv::g_RandomEngine (seeded on the thread's first draw; no lock, no fixed
// seed). They exist for exactly the types listed below. Bounds are inclusive
// except for the floating forms ([min, max)); min > max throws
// kiv::__detail::user_space_error "(random) Minimum is greater than maximum.",
// a negative randomize delta "(randomize) Negative delta.".
//
// The IP functions exist as pointer forms only: null for a null argument,
// else a result object of kiv::g_ObjectCache (valid until the next Recycle,
// one thread at a time). Text that is not an address is read leniently
// (unreadable parts 0), as kiv::ipv4addr and kiv::ipv6addr read it.
#pragma once

#include <concepts>
#include <string>
#include <type_traits>

#include "common/runtime/temporal/temporal.h"
#include "common/runtime/values/ip.h"

namespace kiv {

namespace internal {

template <typename T>
concept random_integral =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
    !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
    !std::is_same_v<T, char32_t>;

template <typename T>
concept random_temporal = std::is_same_v<T, date> || std::is_same_v<T, datetime> ||
    std::is_same_v<T, time> || std::is_same_v<T, time_ns> || std::is_same_v<T, interval> ||
    std::is_same_v<T, interval_ns> || std::is_same_v<T, timestamp>;

}  // namespace internal

// signed/unsigned char, short, int, long and __int128: uniform on [min, max].
template <internal::random_integral T>
T random(T min, T max);

// float, double: min + u (max - min), u uniform on [0, 1) in long double.
template <std::floating_point T>
T random(T min, T max);

// A string of a length uniform on [minLength, maxLength], each character
// drawn from "a".."z", "A".."Z", "0".."9".
template <typename T>
requires std::is_same_v<T, std::string> T random(unsigned long minLength, unsigned long maxLength);

// min plus an offset uniform on [0, max - min] in the type's unit (days,
// seconds or nanoseconds). A random timestamp has UTC offset 0.
template <internal::random_temporal T>
T random(const T& min, const T& max);

// The value moved by a step uniform on [-delta, delta] per unit, the largest
// unit first; a zero delta leaves its unit alone.
date randomize(const date& value, long days, long months = 0, long years = 0);
datetime randomize(const datetime& value, long seconds, long minutes = 0, long hours = 0,
                   long days = 0, long months = 0, long years = 0);
timestamp randomize(const timestamp& value, long nanoseconds, long seconds = 0, long minutes = 0,
                    long hours = 0, long days = 0, long months = 0, long years = 0);
time randomize(const time& value, long seconds, long minutes = 0, long hours = 0);
interval randomize(const interval& value, long seconds, long minutes = 0, long hours = 0);
time_ns randomize(const time_ns& value, long nanoseconds, long seconds = 0, long minutes = 0,
                  long hours = 0);
interval_ns randomize(const interval_ns& value, long nanoseconds, long seconds = 0,
                      long minutes = 0, long hours = 0);

// Dotted-decimal text of an address number (first octet most significant).
std::string* ipv4_to_str(const unsigned int* address);
// Text of an address number (first group most significant) in the format:
// ipv6addr::compressed, any other value the normalized form.
std::string* ipv6_to_str(const unsigned __int128* address, ipv6addr::format format);
// Eight groups of four lower-case hexadecimal digits.
std::string* ipv6_normalize(const std::string* text);
// The longest run of zero groups as "::".
std::string* ipv6_compress(const std::string* text);
unsigned int* str_to_ipv4(const std::string* text);
unsigned __int128* str_to_ipv6(const std::string* text);

}  // namespace kiv
