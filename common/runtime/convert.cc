#include "common/runtime/convert.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <type_traits>

namespace kiv::__detail::convert {

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The common case of a plain number, "[+-]?digits" with at most 20 digits
// whose value fits 64 bits and nothing after them, computed directly: exactly
// what strtoll and strtoull give for it.
bool plainNumber(std::string_view text, bool& negative, unsigned long long& magnitude) {
  const char* p = text.data();
  const char* end = p + text.size();
  negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  if (p == end || end - p > 20) return false;
  // Nineteen digits cannot overflow; a twentieth is checked.
  const char* last = end - p == 20 ? end - 1 : end;
  unsigned long long value = 0;
  for (; p != last; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - '0';
    if (digit > 9) return false;
    value = value * 10 + digit;
  }
  if (last != end) {
    const unsigned digit = static_cast<unsigned char>(*last) - '0';
    if (digit > 9) return false;
    if (__builtin_mul_overflow(value, 10ULL, &value) || __builtin_add_overflow(value, digit, &value))
      return false;
  }
  magnitude = value;
  return true;
}

// strtoll base 10 (std::stoll rules) checked against [lo, hi].
template <typename T>
bool parseSigned(const std::string& text, T& out, std::size_t& used) {
  bool minus;
  unsigned long long magnitude;
  if (plainNumber(text, minus, magnitude)) {
    used = text.size();
    return plainInRange(minus, magnitude, out);
  }
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE) return false;
  if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) return false;
  out = static_cast<T>(value);
  used = static_cast<std::size_t>(end - begin);
  return true;
}

// strtoull base 10 (std::stoull rules) checked against the type's maximum. A
// negative number other than zero fails instead of wrapping modulo 2^64.
template <typename T>
bool parseUnsigned(const std::string& text, T& out, std::size_t& used) {
  bool minus;
  unsigned long long magnitude;
  if (plainNumber(text, minus, magnitude)) {
    used = text.size();
    return plainInRange(minus, magnitude, out);
  }
  const char* begin = text.c_str();
  const char* p = begin;
  while (isSpace(*p)) ++p;
  const bool negative = *p == '-';
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(begin, &end, 10);
  if (end == begin || errno == ERANGE) return false;
  if (negative && value != 0) return false;
  if (value > std::numeric_limits<T>::max()) return false;
  out = static_cast<T>(value);
  used = static_cast<std::size_t>(end - begin);
  return true;
}

// Decimal digits into an unsigned 128-bit magnitude; false without a digit or
// on overflow. Text after the digits is ignored; p is left past the digits.
bool parseMagnitude(const char*& p, unsigned __int128& magnitude) {
  if (*p < '0' || *p > '9') return false;
  unsigned __int128 value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, *p - '0', &value)) return false;
  }
  magnitude = value;
  return true;
}

// strtof/strtod set ERANGE on overflow and also on an underflow that leaves a
// subnormal or zero. A nonzero finite result (a subnormal) is the value; zero
// and infinity from a range error fail. Bits, not comparisons: with denormals
// treated as zero a subnormal compares equal to 0.
template <typename T, typename Bits>
bool underflowKept(T value) {
  constexpr int kFractionBits = std::numeric_limits<T>::digits - 1;
  constexpr Bits kExponentMask = ((Bits{1} << (sizeof(Bits) * 8 - 1 - kFractionBits)) - 1)
                                 << kFractionBits;
  const Bits bits = std::bit_cast<Bits>(value);
  return (bits & kExponentMask) == 0 && (bits & ((Bits{1} << kFractionBits) - 1)) != 0;
}

}  // namespace

template <typename T>
bool parsePlain(std::string_view text, T& out) {
  bool minus;
  unsigned long long magnitude;
  return plainNumber(text, minus, magnitude) && plainInRange(minus, magnitude, out);
}

template bool parsePlain<signed char>(std::string_view, signed char&);
template bool parsePlain<unsigned char>(std::string_view, unsigned char&);
template bool parsePlain<short>(std::string_view, short&);
template bool parsePlain<unsigned short>(std::string_view, unsigned short&);
template bool parsePlain<int>(std::string_view, int&);
template bool parsePlain<unsigned int>(std::string_view, unsigned int&);
template bool parsePlain<long>(std::string_view, long&);
template bool parsePlain<unsigned long>(std::string_view, unsigned long&);

template <>
bool parse<signed char>(const std::string& text, signed char& out, std::size_t& used) {
  return parseSigned(text, out, used);
}
template <>
bool parse<short>(const std::string& text, short& out, std::size_t& used) {
  return parseSigned(text, out, used);
}
template <>
bool parse<int>(const std::string& text, int& out, std::size_t& used) {
  return parseSigned(text, out, used);
}
template <>
bool parse<long>(const std::string& text, long& out, std::size_t& used) {
  return parseSigned(text, out, used);
}
template <>
bool parse<unsigned char>(const std::string& text, unsigned char& out, std::size_t& used) {
  return parseUnsigned(text, out, used);
}
template <>
bool parse<unsigned short>(const std::string& text, unsigned short& out, std::size_t& used) {
  return parseUnsigned(text, out, used);
}
template <>
bool parse<unsigned int>(const std::string& text, unsigned int& out, std::size_t& used) {
  return parseUnsigned(text, out, used);
}
template <>
bool parse<unsigned long>(const std::string& text, unsigned long& out, std::size_t& used) {
  return parseUnsigned(text, out, used);
}

template <>
bool parse<__int128>(const std::string& text, __int128& out, std::size_t& used) {
  const char* p = text.c_str();
  const bool negative = *p == '-';
  if (negative) ++p;
  unsigned __int128 magnitude;
  if (!parseMagnitude(p, magnitude)) return false;
  constexpr unsigned __int128 kMaxPositive = (static_cast<unsigned __int128>(1) << 127) - 1;
  if (magnitude > kMaxPositive + (negative ? 1 : 0)) return false;
  out = negative ? static_cast<__int128>(-magnitude) : static_cast<__int128>(magnitude);
  used = static_cast<std::size_t>(p - text.c_str());
  return true;
}

template <>
bool parse<unsigned __int128>(const std::string& text, unsigned __int128& out, std::size_t& used) {
  const char* p = text.c_str();
  unsigned __int128 magnitude;
  if (!parseMagnitude(p, magnitude)) return false;
  out = magnitude;
  used = static_cast<std::size_t>(p - text.c_str());
  return true;
}

template <>
bool parse<float>(const std::string& text, float& out, std::size_t& used) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const float value = std::strtof(begin, &end);
  if (end == begin || (errno == ERANGE && !underflowKept<float, uint32_t>(value))) return false;
  out = value;
  used = static_cast<std::size_t>(end - begin);
  return true;
}

template <>
bool parse<double>(const std::string& text, double& out, std::size_t& used) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(begin, &end);
  if (end == begin || (errno == ERANGE && !underflowKept<double, uint64_t>(value))) return false;
  out = value;
  used = static_cast<std::size_t>(end - begin);
  return true;
}

namespace {

// The decimal digits of a magnitude, after a '-' when negative.
std::string Digits128(unsigned __int128 magnitude, bool negative) {
  char digits[41];
  char* p = digits + sizeof digits;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--p = '-';
  return std::string(p, digits + sizeof digits);
}

}  // namespace

template <>
std::string to_string<unsigned __int128>(unsigned __int128 value) {
  return Digits128(value, false);
}

template <>
std::string to_string<__int128>(__int128 value) {
  // Negate in unsigned arithmetic so that -2^127 has a magnitude.
  const auto magnitude = static_cast<unsigned __int128>(value);
  return value >= 0 ? Digits128(magnitude, false) : Digits128(-magnitude, true);
}

}  // namespace kiv::__detail::convert
