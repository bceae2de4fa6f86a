// kiv::decimal: fixed-point value of up to 38 decimal digits, a signed 128-bit
// count of units of 10^-scale (scale 0..38). Plain value type: no ownership,
// no shared state except the constant table kiv::decimalPow10; to_string
// builds its text in a per-thread scratch buffer, random draws from the
// calling thread's engine. Overflowing results wrap modulo 10^38 (truncating
// remainder, sign of the exact result); every operation is computed without
// 128-bit overflow. Division by zero throws kiv::__detail::user_space_error.
// Comparisons compare the numbers exactly, whatever the scales.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// decimalPow10[i] = 10^i, i = 0..38 (constant-initialised).
extern const __int128 decimalPow10[39];

// decimalPow10U64[i] = 10^i, i = 0..19: the powers of the 64-bit fast paths.
inline constexpr uint64_t decimalPow10U64[20] = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL,
    1000000000000000000ULL,
    10000000000000000000ULL};

class decimal {
 public:
  static constexpr __int128 PRECISION10 =
      static_cast<__int128>(10000000000000000000ULL) * static_cast<__int128>(10000000000000000000ULL);

  decimal() = default;
  decimal(int v, signed char scale);
  decimal(unsigned int v, signed char scale);
  decimal(long v, signed char scale);
  decimal(unsigned long v, signed char scale);
  decimal(long long v, signed char scale);
  decimal(unsigned long long v, signed char scale);
  decimal(__int128 v, signed char scale);
  decimal(float x, signed char scale);
  decimal(double x, signed char scale);
  decimal(long double x, signed char scale);
  // Parses at precision 38; separators 0 mean the process defaults; a text
  // that does not parse gives the value 0 at the (clamped) scale.
  decimal(const char* text, signed char scale, char decimalSeparator = 0, char thousandsSeparator = 0);
  decimal(const std::string& text, signed char scale, char decimalSeparator = 0, char thousandsSeparator = 0);
  // other rescaled as by set_scale.
  decimal(const decimal& other, signed char scale);
  // Takes the three fields unchanged.
  decimal(__int128 value, signed char scale, __int128 factor);

  decimal(const decimal&) = default;
  decimal& operator=(const decimal&) = default;

  signed char get_scale() const { return _scale; }
  __int128 get_factor() const { return _factor; }
  __int128 get_value() const { return _value; }

  decimal& set_scale(signed char scale);
  decimal& set_scale_round(signed char scale);  // half away from zero
  decimal& round(signed char places);           // half away from zero, scale kept
  decimal& ceil();
  decimal& floor();
  decimal& trunc();

  decimal abs() const;
  __int128 to_int() const;
  float to_float() const;
  double to_double() const;
  long double to_long_double() const;

  decimal& pow(long double p);
  decimal& sqrt();

  // Separators 0 mean the process defaults (no grouping when that is 0).
  std::string to_string(char decimalSeparator = 0, char thousandsSeparator = 0) const;

  // Uniform draws with the thread's random engine. random(min, max) throws
  // kiv::__detail::user_space_error when the range is empty.
  static decimal random(signed char precision, signed char scale);
  static decimal random(const decimal& min, const decimal& max);

  // The value brought to scale s (truncating or multiplying) and reduced to
  // its truncating remainder by 10^p: the record-memory form of decimal(p, s).
  __int128 get_internal(signed char precision, signed char scale) const;
  void set_internal(__int128 value, signed char scale);

  decimal& operator+=(const decimal& o);
  decimal& operator-=(const decimal& o);
  decimal& operator*=(const decimal& o);
  decimal& operator/=(const decimal& o);

  decimal& operator+=(__int128 n);
  decimal& operator-=(__int128 n);
  decimal& operator*=(__int128 n);
  decimal& operator/=(__int128 n);
  decimal& operator=(__int128 n);  // n at the current scale

  decimal& operator++();
  decimal operator++(int);
  decimal& operator--();
  decimal operator--(int);

  friend decimal operator+(const decimal& x, const decimal& y);
  friend decimal operator-(const decimal& x, const decimal& y);
  friend decimal operator*(const decimal& x, const decimal& y);
  friend decimal operator/(const decimal& x, const decimal& y);

  friend decimal operator+(const decimal& x, __int128 n);
  friend decimal operator+(__int128 n, const decimal& x);
  friend decimal operator-(const decimal& x, __int128 n);
  friend decimal operator-(__int128 n, const decimal& x);
  friend decimal operator*(const decimal& x, __int128 n);
  friend decimal operator*(__int128 n, const decimal& x);
  friend decimal operator/(const decimal& x, __int128 n);
  friend decimal operator/(__int128 n, const decimal& x);

  // Exact comparison of the numbers: <0, 0, >0.
  static int compare(const decimal& x, const decimal& y);
  static int compare(const decimal& x, __int128 n);

  friend bool operator==(const decimal& x, const decimal& y) { return compare(x, y) == 0; }
  friend bool operator!=(const decimal& x, const decimal& y) { return compare(x, y) != 0; }
  friend bool operator<(const decimal& x, const decimal& y) { return compare(x, y) < 0; }
  friend bool operator>(const decimal& x, const decimal& y) { return compare(x, y) > 0; }
  friend bool operator<=(const decimal& x, const decimal& y) { return compare(x, y) <= 0; }
  friend bool operator>=(const decimal& x, const decimal& y) { return compare(x, y) >= 0; }

  friend bool operator==(const decimal& x, __int128 n) { return compare(x, n) == 0; }
  friend bool operator!=(const decimal& x, __int128 n) { return compare(x, n) != 0; }
  friend bool operator<(const decimal& x, __int128 n) { return compare(x, n) < 0; }
  friend bool operator>(const decimal& x, __int128 n) { return compare(x, n) > 0; }
  friend bool operator<=(const decimal& x, __int128 n) { return compare(x, n) <= 0; }
  friend bool operator>=(const decimal& x, __int128 n) { return compare(x, n) >= 0; }
  friend bool operator==(__int128 n, const decimal& x) { return compare(x, n) == 0; }
  friend bool operator!=(__int128 n, const decimal& x) { return compare(x, n) != 0; }
  friend bool operator<(__int128 n, const decimal& x) { return compare(x, n) > 0; }
  friend bool operator>(__int128 n, const decimal& x) { return compare(x, n) < 0; }
  friend bool operator<=(__int128 n, const decimal& x) { return compare(x, n) >= 0; }
  friend bool operator>=(__int128 n, const decimal& x) { return compare(x, n) <= 0; }

 private:
  signed char _scale = 0;
  __int128 _factor = 1;
  __int128 _value = 0;
};

// Whether the text parses as a decimal(precision, scale). A null pointer is
// valid. Separators 0 mean the process defaults.
bool is_valid_decimal(const char* text, signed char precision, signed char scale, char decimalSeparator = 0,
                      char thousandsSeparator = 0);
bool is_valid_decimal(const std::string& text, signed char precision, signed char scale,
                      char decimalSeparator = 0, char thousandsSeparator = 0);
bool is_valid_decimal(const std::string* text, signed char precision, signed char scale,
                      char decimalSeparator = 0, char thousandsSeparator = 0);

namespace __detail {

// Decimal text to the unscaled value at `scale`, truncated toward zero.
// precision 1..38, scale 0..38. decimalSeparator 0: the process default.
// thousandsSeparator: empty = none; engaged 0 = the process default (none when
// that is 0). True on success; on failure (also for a null text) `out` is
// left untouched.
bool ParseDecimalText(std::string_view text, int precision, int scale, __int128& out, char decimalSeparator,
                      std::optional<char> thousandsSeparator);

}  // namespace __detail

namespace internal {

// A double as a decimal(precision, scale): its shortest text that reads back
// as the same double, cut toward zero at the scale (0.29 stays 0.29). False
// for an infinity or NaN and for a magnitude of 10^(precision - scale) or
// more; `out` is then left untouched.
bool DecimalFromDouble(double x, int precision, int scale, __int128& out);
// The two readers of ParseDecimalText, with the separators resolved (dsep
// not 0, tsep 0 for none). The plain one reads only "[+-]digits[<dsep>digits]"
// whose value fits 64 bits, and only with the separators '.' or ',': true
// when it read the text and the full reader would give the same value; false
// leaves the text to the full reader, which takes every form.
bool ParsePlainDecimalText(std::string_view text, int precision, int scale, __int128& out, char dsep,
                           char tsep);
bool ParseDecimalTextInFull(std::string_view text, int precision, int scale, __int128& out, char dsep,
                            char tsep);

}  // namespace internal

namespace __detail {

inline bool ParseDecimalText(const char* text, int precision, int scale, __int128& out, char decimalSeparator,
                             std::optional<char> thousandsSeparator) {
  return text && ParseDecimalText(std::string_view(text), precision, scale, out, decimalSeparator,
                                  thousandsSeparator);
}
inline bool ParseDecimalText(std::string_view text, int precision, int scale, __int128* out, char decimalSeparator,
                             std::optional<char> thousandsSeparator) {
  return ParseDecimalText(text, precision, scale, *out, decimalSeparator, thousandsSeparator);
}
inline bool ParseDecimalText(const char* text, int precision, int scale, __int128* out, char decimalSeparator,
                             std::optional<char> thousandsSeparator) {
  return text && ParseDecimalText(std::string_view(text), precision, scale, *out, decimalSeparator,
                                  thousandsSeparator);
}

}  // namespace __detail

namespace internal {

// Longest text FormatDecimalText writes: sign, 38 digits, 12 group
// separators, decimal separator.
inline constexpr std::size_t kDecimalTextMax = 52;

}  // namespace internal

namespace __detail {

// Writes the text of `value` at decimal(precision, scale) into out (room for
// kDecimalTextMax characters, no terminating NUL) and its length. Separators
// as for ParseDecimalText (an empty thousandsSeparator means no grouping).
void FormatDecimalText(__int128 value, int precision, int scale, char* out, std::size_t& length,
                       char decimalSeparator, std::optional<char> thousandsSeparator);

}  // namespace __detail
}  // namespace kiv
