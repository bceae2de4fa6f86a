// Text to number conversion with range checks, and 128-bit integers to text.
//
// parse<T> returns true and sets out on success; on failure it returns false
// and leaves out untouched. Defined for signed char, unsigned char, short,
// unsigned short, int, unsigned int, long, unsigned long, __int128,
// unsigned __int128, float and double. Stateless and thread-safe.
//
// Reading rules: the integers up to 64 bits and the floating-point types take
// leading white space and a sign, stop at the first character that does not
// belong to the number (the rest is ignored) and fail without a digit or out
// of range; a negative text other than zero fails for the unsigned types. The
// 128-bit types take no white space and no plus sign.
//
// The form with `used` also gives, on success, how many characters of the
// text the number took (leading white space included); the rest of the text,
// from there on, was ignored. It is the text's size when nothing was left.
#pragma once

#include <cstddef>

#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace kiv::__detail::convert {

template <typename T>
bool parse(const std::string& text, T& out, std::size_t& used);

template <>
bool parse<signed char>(const std::string& text, signed char& out, std::size_t& used);
template <>
bool parse<unsigned char>(const std::string& text, unsigned char& out, std::size_t& used);
template <>
bool parse<short>(const std::string& text, short& out, std::size_t& used);
template <>
bool parse<unsigned short>(const std::string& text, unsigned short& out, std::size_t& used);
template <>
bool parse<int>(const std::string& text, int& out, std::size_t& used);
template <>
bool parse<unsigned int>(const std::string& text, unsigned int& out, std::size_t& used);
template <>
bool parse<long>(const std::string& text, long& out, std::size_t& used);
template <>
bool parse<unsigned long>(const std::string& text, unsigned long& out, std::size_t& used);
template <>
bool parse<__int128>(const std::string& text, __int128& out, std::size_t& used);
template <>
bool parse<unsigned __int128>(const std::string& text, unsigned __int128& out, std::size_t& used);
template <>
bool parse<float>(const std::string& text, float& out, std::size_t& used);
template <>
bool parse<double>(const std::string& text, double& out, std::size_t& used);

template <typename T>
bool parse(const std::string& text, T& out) {
  std::size_t used;
  return parse<T>(text, out, used);
}

// The plain form that parse<T> reads without the C library, for the integers
// up to 64 bits: an optional sign and 1 to 20 digits whose value fits 64
// bits, nothing else. True with
// out set when the text has that form and parse<T> accepts it (the same
// value); false otherwise (parse<T> then decides).
template <typename T>
bool parsePlain(std::string_view text, T& out);

// The value of a plain number's sign and magnitude (at most 2^64 - 1) as
// parse<T> takes it: true with out set when T holds it (a negative zero is 0
// for the unsigned types), false otherwise.
template <typename T>
inline bool plainInRange(bool minus, unsigned long long magnitude, T& out) {
  if constexpr (std::is_signed_v<T>) {
    // Beyond the long long range strtoll fails with ERANGE.
    constexpr unsigned long long kMax = std::numeric_limits<long long>::max();
    if (magnitude > kMax + (minus ? 1 : 0)) return false;
    const long long value =
        minus ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
      return false;
    out = static_cast<T>(value);
  } else {
    if (minus && magnitude != 0) return false;
    if (magnitude > std::numeric_limits<T>::max()) return false;
    out = static_cast<T>(magnitude);
  }
  return true;
}

// Plain decimal text: '-' for negative values, no leading zeros, "0" for zero.
template <typename T>
std::string to_string(T value);

template <> std::string to_string<__int128>(__int128 value);
template <> std::string to_string<unsigned __int128>(unsigned __int128 value);

}  // namespace kiv::__detail::convert
