/*
 * Does the arithmetic, rounding, comparison and text conversion of kiv::decimal on 128-bit
 * integers that hold the number times 10^scale. Products and sums are usually tried in 128 bits
 * with an overflow check and redone as a 256-bit sign and magnitude when they do not fit, then cut
 * to their remainder by 10^38. Text is read by a quick 64-bit reader with a full reader behind it,
 * and written by one formatter. The methods rely on _factor being 10^_scale, so code that changes
 * one must change the other. Default separators come from the process options.
 */
#include "common/runtime/values/decimal.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "common/runtime/values/random_engine.h"
#include "common/runtime/errors.h"
#include "common/runtime/string_helpers.h"
#include "common/runtime/type_traits_options.h"

namespace kiv {

namespace {

using i128 = __int128;
using u128 = unsigned __int128;

// Powers of ten built at compile time. Index 38 is the last that fits: 10^38 is below 2^127 (about
// 1.7 * 10^38), while 10^39 would overflow a signed 128-bit integer.
struct Pow10Table {
  i128 v[39];
  constexpr Pow10Table() : v{} {
    v[0] = 1;
    for (int i = 1; i < 39; ++i) v[i] = v[i - 1] * 10;
  }
};

constexpr Pow10Table kPow10{};
constexpr u128 kMod = static_cast<u128>(decimal::PRECISION10);
// 10^37. A value below it can take one more decimal digit and stay below 10^38.
constexpr u128 kMod37 = kMod / 10;

// Ties the table to the modulus: operators pass Pow10(38) and PRECISION10 interchangeably as the
// factor of scale 38.
static_assert(kPow10.v[38] == decimal::PRECISION10);

}  // namespace

// Constant-initialised: filled before any code of the process runs.
constexpr const __int128 decimalPow10[39] = {
    kPow10.v[0],  kPow10.v[1],  kPow10.v[2],  kPow10.v[3],  kPow10.v[4],  kPow10.v[5],  kPow10.v[6],
    kPow10.v[7],  kPow10.v[8],  kPow10.v[9],  kPow10.v[10], kPow10.v[11], kPow10.v[12], kPow10.v[13],
    kPow10.v[14], kPow10.v[15], kPow10.v[16], kPow10.v[17], kPow10.v[18], kPow10.v[19], kPow10.v[20],
    kPow10.v[21], kPow10.v[22], kPow10.v[23], kPow10.v[24], kPow10.v[25], kPow10.v[26], kPow10.v[27],
    kPow10.v[28], kPow10.v[29], kPow10.v[30], kPow10.v[31], kPow10.v[32], kPow10.v[33], kPow10.v[34],
    kPow10.v[35], kPow10.v[36], kPow10.v[37], kPow10.v[38]};

namespace {

// Forces a scale or digit count into 0..38, the index range of the power table. Out-of-range
// arguments are therefore adjusted silently, not reported.
int ClampScale(int s) { return s < 0 ? 0 : (s > 38 ? 38 : s); }

// 10^i with i clamped into the table.
i128 Pow10(int i) { return kPow10.v[ClampScale(i)]; }
u128 UPow10(int i) { return static_cast<u128>(Pow10(i)); }

// Negating in unsigned arithmetic also works for the smallest 128-bit value, whose magnitude 2^127
// has no signed counterpart.
u128 Mag(i128 v) { return v < 0 ? u128{0} - static_cast<u128>(v) : static_cast<u128>(v); }

// Sign-magnitude; the magnitude is below 2^127 whenever it comes from a
// reduction or a truncating remainder, so the conversion is exact.
i128 WithSign(bool negative, u128 mag) {
  i128 v = static_cast<i128>(mag);
  return negative ? -v : v;
}

// Signed 256-bit value as sign and magnitude (hi:lo).
struct Wide {
  bool neg = false;
  u128 hi = 0;
  u128 lo = 0;
  bool IsZero() const { return hi == 0 && lo == 0; }
};

// A 128-bit value always fits the low half, so hi starts at 0.
Wide FromI128(i128 v) { return Wide{v < 0, 0, Mag(v)}; }

// Full 128 x 128 -> 256-bit unsigned product.
void MulWide(u128 a, u128 b, u128& hi, u128& lo) {
  // The inversion happens in 64 bits before the widening, which gives 2^64 - 1. Inverting a
  // 128-bit zero would set all 128 bits and mask nothing.
  const u128 mask = ~static_cast<uint64_t>(0);
  u128 a0 = a & mask, a1 = a >> 64, b0 = b & mask, b1 = b >> 64;
  u128 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  // Collects what lands in bits 64 to 127: the upper half of p00 and the lower halves of both
  // cross products. Three terms below 2^64 cannot overflow 128 bits; what exceeds 64 bits is
  // carried into hi below.
  u128 mid = (p00 >> 64) + (p01 & mask) + (p10 & mask);
  lo = (p00 & mask) | (mid << 64);
  hi = p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
}

Wide MulI128(i128 a, i128 b) {
  Wide w;
  // The sign is set even when the product is zero, so -5 * 0 gives a negative zero. CmpWide treats
  // that as equal to zero, and WithSign turns it into plain 0.
  w.neg = (a < 0) != (b < 0);
  MulWide(Mag(a), Mag(b), w.hi, w.lo);
  return w;
}

// Orders by magnitude only and ignores the signs: the high halves decide, the low halves break a
// tie.
int CmpMag(const Wide& a, const Wide& b) {
  if (a.hi != b.hi) return a.hi < b.hi ? -1 : 1;
  if (a.lo != b.lo) return a.lo < b.lo ? -1 : 1;
  return 0;
}

// a + b; magnitudes stay below 2^255 for every caller.
Wide AddWide(const Wide& a, const Wide& b) {
  Wide r;
  if (a.neg == b.neg) {
    r.neg = a.neg;
    r.lo = a.lo + b.lo;
    // An unsigned sum that wrapped is smaller than either operand, so this comparison is the carry
    // out of the low half.
    r.hi = a.hi + b.hi + (r.lo < a.lo ? 1 : 0);
    return r;
  }
  // With different signs the smaller magnitude is taken from the larger, so the high half cannot
  // go below zero and the result has the sign of the larger. On a tie big is a and small is b,
  // which leaves zero.
  const Wide& big = CmpMag(a, b) >= 0 ? a : b;
  const Wide& small = &big == &a ? b : a;
  r.neg = big.neg;
  r.lo = big.lo - small.lo;
  // Borrows one from the high half when the low subtraction wrapped.
  r.hi = big.hi - small.hi - (big.lo < small.lo ? 1 : 0);
  return r;
}

int CmpWide(const Wide& a, const Wide& b) {
  // A negative zero must not count as below a positive one, so the sign only matters for a nonzero
  // magnitude.
  bool an = a.neg && !a.IsZero();
  bool bn = b.neg && !b.IsZero();
  if (an != bn) return an ? -1 : 1;
  // For two negative numbers the larger magnitude is the smaller number, hence the reversed
  // result.
  int c = CmpMag(a, b);
  return an ? -c : c;
}

// (hi:lo) divided by m (0 < m < 2^127): quotient (hi:lo) and remainder.
u128 DivModWide(u128& hi, u128& lo, u128 m) {
  // The high half is divided directly. Its remainder then seeds a bitwise long division of the low
  // half, one quotient bit per step.
  u128 qhi = hi / m;
  u128 r = hi % m;
  u128 qlo = 0;
  for (int i = 127; i >= 0; --i) {
    // r is below m, and m below 2^127, so doubling r and adding a bit stays inside 128 bits. A
    // larger divisor would lose the top bit here.
    r = (r << 1) | ((lo >> i) & 1);
    qlo <<= 1;
    if (r >= m) {
      r -= m;
      qlo |= 1;
    }
  }
  hi = qhi;
  lo = qlo;
  return r;
}

// Takes hi and lo by value because DivModWide overwrites its arguments with the quotient. A value
// that fits the low half skips the 128-step loop.
u128 ModWide(u128 hi, u128 lo, u128 m) {
  if (hi == 0) return lo % m;
  return DivModWide(hi, lo, m);
}

// Truncating remainder of an exact value by m (0 < m <= 10^38).
i128 ReduceWide(const Wide& w, u128 m = kMod) { return WithSign(w.neg, ModWide(w.hi, w.lo, m)); }

// The built-in remainder truncates, so it keeps the sign of v: -(10^38 + 5) becomes -5, not 10^38
// - 5.
i128 Reduce(i128 v) { return v % decimal::PRECISION10; }

// (a * b) mod 10^38 of the exact product.
i128 MulMod(i128 a, i128 b) {
  i128 p;
  // The quick path needs the product to fit a signed 128-bit integer. Otherwise the 256-bit
  // product is reduced, so the remainder is that of the true product and not of a wrapped one.
  if (!__builtin_mul_overflow(a, b, &p)) return Reduce(p);
  return ReduceWide(MulI128(a, b));
}

// (a + b) mod 10^38 of the exact sum.
i128 AddMod(i128 a, i128 b) {
  i128 s;
  if (!__builtin_add_overflow(a, b, &s)) return Reduce(s);
  return ReduceWide(AddWide(FromI128(a), FromI128(b)));
}

// (a * 10^ka +/- b * 10^kb) mod 10^38 of the exact value, 0 <= ka, kb <= 38.
i128 CombineMod(i128 a, int ka, i128 b, int kb, bool subtract) {
  // All three steps must succeed in 128 bits. If one overflows, the whole expression is computed
  // again in 256 bits, and the partly filled pa, pb and r are not used.
  i128 pa, pb, r;
  if (!__builtin_mul_overflow(a, Pow10(ka), &pa) && !__builtin_mul_overflow(b, Pow10(kb), &pb) &&
      !(subtract ? __builtin_sub_overflow(pa, pb, &r) : __builtin_add_overflow(pa, pb, &r)))
    return Reduce(r);
  Wide wb = MulI128(b, Pow10(kb));
  // Subtraction is an addition with the sign of b turned; a zero b then becomes a negative zero,
  // which AddWide handles like any zero.
  if (subtract) wb.neg = !wb.neg;
  return ReduceWide(AddWide(MulI128(a, Pow10(ka)), wb));
}

// Truncated value of a floating number reduced mod 10^38; 0 for NaN and
// infinities.
i128 WrapFloating(long double x) {
  if (!std::isfinite(x)) return 0;
  // Cuts toward zero first, so fractions are dropped and not rounded: 28.99 gives 28 and -28.99
  // gives -28.
  long double t = truncl(x);
  constexpr long double kLimit = 0x1p126L;
  // Below 2^126 the truncated number converts to a 128-bit integer without overflow.
  if (fabsl(t) < kLimit) return Reduce(static_cast<i128>(t));
  // |t| = M * 2^e with a 64-bit integer M and e >= 62.
  int e = 0;
  // frexpl gives |t| = m * 2^e with m in [0.5, 1). Scaling m by 2^64 yields the integer M, and the
  // remaining factor 2^(e - 64) is applied by the loop.
  long double m = frexpl(fabsl(t), &e);
  u128 r = static_cast<u128>(static_cast<uint64_t>(ldexpl(m, 64))) % kMod;
  for (int i = 64; i < e; ++i) {
    // r stays below 10^38, so the doubled value stays below 2 * 10^38 and fits. One subtraction is
    // enough to bring it back under the modulus.
    r <<= 1;
    if (r >= kMod) r -= kMod;
  }
  return WithSign(t < 0, r);
}

// Exact trunc(x * 10^d / y) reduced mod 10^38; d >= 0, y != 0.
i128 DivideDigits(i128 x, i128 y, int d) {
  u128 X = Mag(x), Y = Mag(y);
  bool negative = (x < 0) != (y < 0);
  u128 q;
  if (d <= 38) {
    u128 n;
    // When x * 10^d fits 128 bits a single division does it: 100 * 10^2 / 300 = 33, which is how
    // 1.00 / 3.00 becomes 0.33.
    if (!__builtin_mul_overflow(X, UPow10(d), &n)) return WithSign(negative, (n / Y) % kMod);
  }
  // Otherwise schoolbook division: the integer quotient first, then d further decimal digits from
  // the remainder, as in 1/3 giving 0, 3, 3 and so on. d can be above 38, up to 76 from operator/.
  q = (X / Y) % kMod;
  u128 r = X % Y;
  // Largest remainder that can be multiplied by 10 without overflowing 128 bits.
  constexpr u128 kSafe = ~u128{0} / 10;
  for (int i = 0; i < d; ++i) {
    u128 digit, next;
    if (r <= kSafe) {
      u128 r10 = r * 10;
      digit = r10 / Y;
      next = r10 % Y;
    } else {
      // 10 * r mod Y by ten additions, counting the wraps.
      digit = 0;
      next = 0;
      for (int j = 0; j < 10; ++j) {
        // Compares with the room left below Y instead of adding first, because next + r could pass
        // 2^128. Each wrap past Y counts one in the digit, and next stays below Y.
        u128 room = Y - next;
        if (r >= room) {
          next = r - room;
          ++digit;
        } else {
          next += r;
        }
      }
    }
    // Drops the leading digit of a 38-digit quotient before appending the new one. This keeps q
    // below 10^38 and equals the remainder of the full quotient.
    q = (q % kMod37) * 10 + digit;
    r = next;
  }
  return WithSign(negative, q);
}

// The message prints x with the process default separators.
[[noreturn]] void ThrowDivisionByZero(const decimal& x) {
  throw __detail::user_space_error("(decimal) Division by zero: '" + x.to_string() + "' / 0.");
}

// Without process options the separator is '.', and the thousands default below is 0, meaning no
// grouping.
char DefaultDecimalSeparator() { return g_TypeTraitsOptions ? g_TypeTraitsOptions->decimalSeparator : '.'; }
char DefaultThousandsSeparator() { return g_TypeTraitsOptions ? g_TypeTraitsOptions->thousandsSeparator : 0; }

// Resolved thousands separator: 0 = none.
char ResolveThousands(std::optional<char> t) {
  if (!t) return 0;
  return *t ? *t : DefaultThousandsSeparator();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Space and the control characters from tab to carriage return, independent of the locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The 39 decimal digits of m, least significant first.
void Digits(u128 m, char (&d)[39]) {
  // Splits m into chunks of 19 digits, the most that always fit 64 bits, so the digit loop avoids
  // 128-bit division. The last chunk holds only the 39th digit, since 2^128 is about 3.4 * 10^38.
  constexpr uint64_t k19 = 10000000000000000000ULL;
  uint64_t chunks[3] = {static_cast<uint64_t>(m % k19), static_cast<uint64_t>((m / k19) % k19),
                        static_cast<uint64_t>(m / k19 / k19)};
  for (int c = 0; c < 3; ++c) {
    uint64_t v = chunks[c];
    for (int i = 0; i < 19 && c * 19 + i < 39; ++i) {
      d[c * 19 + i] = static_cast<char>(v % 10);
      v /= 10;
    }
  }
}

// Writes the digits of value with the decimal separator placed before the last scale digits and
// returns the length, without a NUL. Digits above positions are left out: 12345 with 4 positions
// and scale 2 gives 23.45.
size_t FormatCore(i128 value, int positions, int scale, char* out, char decimalSeparator, char thousands) {
  positions = ClampScale(positions);
  scale = ClampScale(scale);
  char digits[39];
  Digits(Mag(value), digits);
  char* p = out;
  if (value < 0) *p++ = '-';
  int integerPositions = positions - scale;
  bool written = false;
  for (int j = integerPositions - 1; j >= 0; --j) {
    char d = digits[j + scale];
    // Skips leading zeros, and with them their group separators, until the first digit has been
    // written.
    if (!written && d == 0) continue;
    written = true;
    *p++ = static_cast<char>('0' + d);
    // j digits of the integer part are still to come, so a separator goes in when that is a
    // multiple of three: 12345 gives 12,345. None follows the last digit.
    if (thousands && j > 0 && j % 3 == 0) *p++ = thousands;
  }
  // A number below one still gets a digit before the separator, as in 0.05.
  if (!written) *p++ = '0';
  if (scale > 0) {
    *p++ = decimalSeparator;
    for (int j = scale - 1; j >= 0; --j) *p++ = static_cast<char>('0' + digits[j]);
  }
  return static_cast<size_t>(p - out);
}

}  // namespace

// ---- construction --------------------------------------------------------

decimal::decimal(__int128 v, signed char scale)
    : _scale(static_cast<signed char>(ClampScale(scale))), _factor(Pow10(_scale)), _value(MulMod(v, _factor)) {}
// The integer constructors widen to 128 bits and share one path: v is the number itself, not the
// unscaled value, so 12 at scale 2 stores 1200.
decimal::decimal(int v, signed char scale) : decimal(static_cast<i128>(v), scale) {}
decimal::decimal(unsigned int v, signed char scale) : decimal(static_cast<i128>(v), scale) {}
decimal::decimal(long v, signed char scale) : decimal(static_cast<i128>(v), scale) {}
decimal::decimal(unsigned long v, signed char scale) : decimal(static_cast<i128>(v), scale) {}
decimal::decimal(long long v, signed char scale) : decimal(static_cast<i128>(v), scale) {}
decimal::decimal(unsigned long long v, signed char scale) : decimal(static_cast<i128>(v), scale) {}

// The class declares _scale before _factor, and members are initialised in that order. The factor
// can therefore be computed from the clamped scale.
decimal::decimal(float x, signed char scale)
    : _scale(static_cast<signed char>(ClampScale(scale))), _factor(Pow10(_scale)) {
  // The product is rounded to float before it is cut to an integer: 0.29f * 100 is about
  // 28.9999992, which rounds to 29. Multiplying in a wider type would leave 28.
  float product = static_cast<float>(_factor) * x;
  _value = WrapFloating(product);
}

decimal::decimal(double x, signed char scale)
    : _scale(static_cast<signed char>(ClampScale(scale))), _factor(Pow10(_scale)) {
  // Rounded to double for the same reason; a product that overflows to infinity is stored as 0 by
  // WrapFloating.
  double product = static_cast<double>(_factor) * x;
  _value = WrapFloating(product);
}

decimal::decimal(long double x, signed char scale)
    : _scale(static_cast<signed char>(ClampScale(scale))), _factor(Pow10(_scale)) {
  _value = WrapFloating(static_cast<long double>(_factor) * x);
}

decimal::decimal(const char* text, signed char scale, char decimalSeparator, char thousandsSeparator)
    : _scale(static_cast<signed char>(ClampScale(scale))), _factor(Pow10(_scale)) {
  i128 v = 0;
  // The result goes through a local, and _value keeps its default 0 when the text is null or does
  // not parse.
  if (text && __detail::ParseDecimalText(std::string_view(text), 38, _scale, v, decimalSeparator,
                                         std::optional<char>(thousandsSeparator)))
    _value = v;
}

decimal::decimal(const std::string& text, signed char scale, char decimalSeparator, char thousandsSeparator)
    : _scale(static_cast<signed char>(ClampScale(scale))), _factor(Pow10(_scale)) {
  i128 v = 0;
  if (__detail::ParseDecimalText(std::string_view(text), 38, _scale, v, decimalSeparator,
                                 std::optional<char>(thousandsSeparator)))
    _value = v;
}

decimal::decimal(const decimal& other, signed char scale) : decimal(other) { set_scale(scale); }

// Nothing is checked or reduced here. Callers must pass a factor of 10^scale; the operators do so
// and hand in a value already reduced.
decimal::decimal(__int128 value, signed char scale, __int128 factor)
    : _scale(scale), _factor(factor), _value(value) {}

// ---- rescaling and rounding ----------------------------------------------

decimal& decimal::set_scale(signed char scale) {
  int s = ClampScale(scale);
  int old = ClampScale(_scale);
  // A smaller scale cuts digits toward zero, so 1.29 at scale 1 becomes 129 / 10 = 12, that is
  // 1.2. A larger scale multiplies and can wrap modulo 10^38.
  if (s < old) {
    _value /= Pow10(old - s);
  } else if (s > old) {
    _value = MulMod(_value, Pow10(s - old));
  }
  _scale = static_cast<signed char>(s);
  _factor = Pow10(s);
  return *this;
}

decimal& decimal::set_scale_round(signed char scale) {
  int s = ClampScale(scale);
  int old = ClampScale(_scale);
  // Growing the scale loses no fraction digits, so there is nothing to round. Past this line unit
  // is at least 10 and its half is exact.
  if (s >= old) return set_scale(static_cast<signed char>(s));
  // Exact half-away-from-zero division: no intermediate wrap.
  u128 unit = UPow10(old - s);
  u128 m = Mag(_value);
  u128 q = m / unit;
  // Works on the magnitude, so halves move away from zero for both signs: 1.235 to scale 2 has q =
  // 123 and remainder 5, which gives 1.24, and -1.235 gives -1.24.
  if (m % unit >= unit / 2) ++q;
  _value = WithSign(_value < 0, q % kMod);
  _scale = static_cast<signed char>(s);
  _factor = Pow10(s);
  return *this;
}

decimal& decimal::round(signed char places) {
  // k is the number of trailing digits to clear. places may be negative to round left of the
  // decimal point: 1250 at scale 0 with places -2 has k = 2 and gives 1300.
  int k = static_cast<int>(_scale) - static_cast<int>(places);
  if (k > 38) k = 38;
  // Already no finer than the requested places, so the value stays as it is.
  if (k <= 0) return *this;
  u128 unit = UPow10(k);
  u128 m = Mag(_value);
  u128 r = m % unit;
  m -= r;
  if (r >= unit / 2) m += unit;  // below 2^128: m <= 2^127, unit <= 10^38
  _value = WithSign(_value < 0, m % kMod);
  return *this;
}

decimal& decimal::ceil() {
  // The three-field constructor accepts any factor, and a zero one would divide by zero below.
  if (_factor == 0) return *this;
  i128 q = _value / _factor, r = _value % _factor;
  // Division truncates toward zero, so only a positive remainder needs a step up: 1.25 gives 2,
  // while -1.25 has q = -1 and stays there.
  if (r > 0) ++q;
  _value = MulMod(q, _factor);
  return *this;
}

decimal& decimal::floor() {
  if (_factor == 0) return *this;
  i128 q = _value / _factor, r = _value % _factor;
  // Mirror image of ceil: only a negative remainder needs a step down, so -1.25 gives -2 and 1.25
  // gives 1.
  if (r < 0) --q;
  _value = MulMod(q, _factor);
  return *this;
}

decimal& decimal::trunc() {
  if (_factor == 0) return *this;
  _value = MulMod(_value / _factor, _factor);
  return *this;
}

// ---- conversions ---------------------------------------------------------

decimal decimal::abs() const { return decimal(static_cast<i128>(Mag(_value)), _scale, _factor); }

// Cuts toward zero; the zero factor check prevents an integer division by zero.
__int128 decimal::to_int() const { return _factor ? _value / _factor : 0; }

// Value and factor are each rounded to the target type before the division, so large values lose
// digits beyond its precision.
float decimal::to_float() const { return static_cast<float>(_value) / static_cast<float>(_factor); }
double decimal::to_double() const { return static_cast<double>(_value) / static_cast<double>(_factor); }
long double decimal::to_long_double() const {
  return static_cast<long double>(_value) / static_cast<long double>(_factor);
}

// Computed in long double and cut toward zero at the current scale, so the result is only as exact
// as that type. A NaN or infinite result is stored as 0.
decimal& decimal::pow(long double p) {
  _value = WrapFloating(powl(to_long_double(), p) * static_cast<long double>(_factor));
  return *this;
}

decimal& decimal::sqrt() {
  // The square root of 2.00 is 1.4142..., times 100 and cut gives 141, that is 1.41. A negative
  // value yields NaN and so ends as 0.
  _value = WrapFloating(sqrtl(to_long_double()) * static_cast<long double>(_factor));
  return *this;
}

std::string decimal::to_string(char decimalSeparator, char thousandsSeparator) const {
  // Per-thread scratch space large enough for the longest formatted text; the returned string is a
  // copy, so later calls do not affect it.
  thread_local char buffer[internal::kDecimalTextMax];
  char d = decimalSeparator ? decimalSeparator : DefaultDecimalSeparator();
  // 0 selects the process default here, so this call cannot switch grouping off when a default
  // separator is set.
  char t = thousandsSeparator ? thousandsSeparator : DefaultThousandsSeparator();
  size_t n = FormatCore(_value, 38, _scale, buffer, d, t);
  return std::string(buffer, n);
}

// ---- random ----------------------------------------------------------------

decimal decimal::random(signed char precision, signed char scale) {
  int p = ClampScale(precision);
  int s = ClampScale(scale);
  __detail::seed_random_engine();
  // Largest unscaled value of p digits: p = 3 draws from -999 to 999, both ends included.
  i128 bound = Pow10(p) - 1;
  std::uniform_int_distribution<i128> dist(-bound, bound);
  // The scale is limited to the precision, so that no more fraction digits are claimed than digits
  // are drawn.
  return decimal(dist(g_RandomEngine), static_cast<signed char>(s < p ? s : p), Pow10(s < p ? s : p));
}

decimal decimal::random(const decimal& min, const decimal& max) {
  int smin = ClampScale(min._scale), smax = ClampScale(max._scale);
  int s = smin > smax ? smin : smax;
  // Align both bounds to the larger scale exactly, then keep the range
  // inside what a decimal holds.
  Wide lo = MulI128(min._value, Pow10(s - smin));
  // Scaling up in 256 bits keeps both bounds exact, where a wrapped bound would change the range.
  Wide hi = MulI128(max._value, Pow10(s - smax));
  const Wide top = FromI128(PRECISION10 - 1), bottom = FromI128(-(PRECISION10 - 1));
  // The order is checked before clamping, so that a reversed range is reported as such. The second
  // check below catches a range that lies wholly above or below 38 digits.
  if (CmpWide(lo, hi) > 0)
    throw __detail::user_space_error("(decimal::random) Empty range: minimum '" + min.to_string() +
                                     "' is above maximum '" + max.to_string() + "'.");
  if (CmpWide(lo, bottom) < 0) lo = bottom;
  if (CmpWide(hi, top) > 0) hi = top;
  if (CmpWide(lo, hi) > 0)
    throw __detail::user_space_error("(decimal::random) Range outside 38 digits: minimum '" + min.to_string() +
                                     "', maximum '" + max.to_string() + "'.");
  __detail::seed_random_engine();
  // After clamping both magnitudes are below 10^38, so the low halves hold them completely. Both
  // ends can be drawn.
  std::uniform_int_distribution<i128> dist(WithSign(lo.neg, lo.lo), WithSign(hi.neg, hi.lo));
  return decimal(dist(g_RandomEngine), static_cast<signed char>(s), Pow10(s));
}

// ---- record form -----------------------------------------------------------

__int128 decimal::get_internal(signed char precision, signed char scale) const {
  int p = ClampScale(precision);
  int s = ClampScale(scale);
  int own = ClampScale(_scale);
  u128 m = UPow10(p);
  // Digits below the target scale are cut first, then the high ones: 123.456 for (3, 1) goes
  // 123456 / 100 = 1234, and the remainder by 1000 is 234, read as 23.4.
  if (s < own) return (_value / Pow10(own - s)) % static_cast<i128>(m);
  if (s == own) return _value % static_cast<i128>(m);
  i128 prod;
  // Scaling up can pass 128 bits, in which case the remainder is taken from the 256-bit product.
  if (!__builtin_mul_overflow(_value, Pow10(s - own), &prod)) return prod % static_cast<i128>(m);
  return ReduceWide(MulI128(_value, Pow10(s - own)), m);
}

void decimal::set_internal(__int128 value, signed char scale) {
  // Stored as given, with no reduction modulo 10^38: the caller supplies a value that already
  // fits.
  _value = value;
  // An equal scale means the factor is already right, which saves the table lookup.
  if (scale != _scale) {
    _scale = static_cast<signed char>(ClampScale(scale));
    _factor = Pow10(_scale);
  }
}

// ---- arithmetic --------------------------------------------------------------

// The operand with the smaller scale is brought to the larger one.
static decimal AddOrSubtract(const decimal& x, const decimal& y, bool subtract) {
  int sx = x.get_scale(), sy = y.get_scale();
  int s = sx > sy ? sx : sy;
  // One of the two shifts is always 0. For 1.5 + 0.25 the scales are 1 and 2, so 15 * 10 + 25 =
  // 175 at scale 2, or 1.75.
  i128 v = CombineMod(x.get_value(), s - sx, y.get_value(), s - sy, subtract);
  return decimal(v, static_cast<signed char>(s), sx > sy ? x.get_factor() : y.get_factor());
}

decimal operator+(const decimal& x, const decimal& y) { return AddOrSubtract(x, y, false); }
decimal operator-(const decimal& x, const decimal& y) { return AddOrSubtract(x, y, true); }

decimal operator*(const decimal& x, const decimal& y) {
  // Multiplying unscaled values adds the scales: 1.5 * 2.25 is 15 * 225 = 3375 at scale 3, or
  // 3.375.
  int s = ClampScale(x._scale) + ClampScale(y._scale);
  if (s <= 38) return decimal(MulMod(x._value, y._value), static_cast<signed char>(s), Pow10(s));
  // Scales beyond 38: the exact product truncated to scale 38.
  Wide w = MulI128(x._value, y._value);
  // Scales 20 and 30 would give 50, so the product loses its last 12 digits here. The cut comes
  // before the reduction because the remainder by 10^38 would otherwise remove digits that still
  // belong to the result.
  DivModWide(w.hi, w.lo, UPow10(s - 38));
  return decimal(ReduceWide(w), 38, decimal::PRECISION10);
}

decimal operator/(const decimal& x, const decimal& y) {
  if (y._value == 0) ThrowDivisionByZero(x);
  int sx = ClampScale(x._scale), sy = ClampScale(y._scale);
  // The result takes the larger scale s, so the quotient of the unscaled values needs a factor of
  // 10^(s - sx + sy). That exponent is sx for equal scales, 2 * sy - sx when sy is larger and sy
  // when sx is larger; it is never negative.
  int d = sx == sy ? sx : (sx < sy ? 2 * sy - sx : sy);
  int s = sx > sy ? sx : sy;
  return decimal(DivideDigits(x._value, y._value, d), static_cast<signed char>(s), Pow10(s));
}

// These take over the scale of the binary result, so 1.5 += 0.25 leaves scale 2 and *= adds the
// scales. The __int128 forms below keep the current scale.
decimal& decimal::operator+=(const decimal& o) { return *this = *this + o; }
decimal& decimal::operator-=(const decimal& o) { return *this = *this - o; }
decimal& decimal::operator*=(const decimal& o) { return *this = *this * o; }
decimal& decimal::operator/=(const decimal& o) { return *this = *this / o; }

decimal operator+(const decimal& x, __int128 n) { return decimal(n, x._scale) + x; }
decimal operator+(__int128 n, const decimal& x) { return decimal(n, x._scale) + x; }
decimal operator-(const decimal& x, __int128 n) { return x - decimal(n, x._scale); }
decimal operator-(__int128 n, const decimal& x) { return decimal(n, x._scale) - x; }
// An integer factor needs no scaling, so the scale stays that of x instead of growing.
decimal operator*(const decimal& x, __int128 n) { return decimal(MulMod(n, x._value), x._scale, x._factor); }
decimal operator*(__int128 n, const decimal& x) { return x * n; }
// Gives n scale 0 and factor 1, so it enters the division unscaled and cannot wrap beforehand.
decimal operator/(const decimal& x, __int128 n) { return x / decimal(n, 0, 1); }
decimal operator/(__int128 n, const decimal& x) { return decimal(n, 0, 1) / x; }

decimal& decimal::operator+=(__int128 n) {
  // Adds in 256 bits and reduces once, so the remainder is that of the exact sum even when n *
  // _factor alone passes 10^38.
  _value = ReduceWide(AddWide(MulI128(n, _factor), FromI128(_value)));
  return *this;
}

decimal& decimal::operator-=(__int128 n) {
  Wide w = MulI128(n, _factor);
  // Turning the sign of the product makes the addition below compute _value - n * _factor.
  w.neg = !w.neg;
  _value = ReduceWide(AddWide(w, FromI128(_value)));
  return *this;
}

decimal& decimal::operator*=(__int128 n) { return *this = *this * n; }
decimal& decimal::operator/=(__int128 n) { return *this = *this / n; }

decimal& decimal::operator=(__int128 n) {
  // Only the value is replaced; the number is stored at the scale this object already has.
  _value = MulMod(n, _factor);
  return *this;
}

decimal& decimal::operator++() {
  // _factor is the unscaled form of 1, so this adds one whole unit at any scale below 38.
  _value = AddMod(_value, _factor);
  return *this;
}

decimal decimal::operator++(int) {
  decimal old(*this);
  ++*this;
  return old;
}

decimal& decimal::operator--() {
  _value = AddMod(_value, -_factor);
  return *this;
}

decimal decimal::operator--(int) {
  decimal old(*this);
  --*this;
  return old;
}

// ---- comparison --------------------------------------------------------------

int decimal::compare(const decimal& x, const decimal& y) {
  int sx = ClampScale(x._scale), sy = ClampScale(y._scale);
  // Equal scales allow the unscaled values to be compared directly.
  if (sx == sy) return x._value < y._value ? -1 : (x._value > y._value ? 1 : 0);
  // The operand with the smaller scale is raised in 256 bits, so nothing is rounded or wrapped:
  // 1.5 and 1.50 compare as 15 * 10 against 150 and are equal.
  if (sx < sy) return CmpWide(MulI128(x._value, Pow10(sy - sx)), FromI128(y._value));
  return CmpWide(FromI128(x._value), MulI128(y._value, Pow10(sx - sy)));
}

int decimal::compare(const decimal& x, __int128 n) {
  // Brings n to the scale of x instead of cutting x, so 1.5 is neither equal to 1 nor to 2.
  return CmpWide(FromI128(x._value), MulI128(n, Pow10(x._scale)));
}

// ---- text --------------------------------------------------------------------

bool is_valid_decimal(const char* text, signed char precision, signed char scale, char decimalSeparator,
                      char thousandsSeparator) {
  if (!text) return true;
  i128 v;
  // The parsed value is discarded. Excess fraction digits do not make a text invalid because the
  // parser cuts them, but too many integer digits do.
  return __detail::ParseDecimalText(std::string_view(text), precision, scale, v, decimalSeparator,
                                    std::optional<char>(thousandsSeparator));
}

bool is_valid_decimal(const std::string& text, signed char precision, signed char scale, char decimalSeparator,
                      char thousandsSeparator) {
  i128 v;
  return __detail::ParseDecimalText(std::string_view(text), precision, scale, v, decimalSeparator,
                                    std::optional<char>(thousandsSeparator));
}

bool is_valid_decimal(const std::string* text, signed char precision, signed char scale, char decimalSeparator,
                      char thousandsSeparator) {
  if (!text) return true;
  return is_valid_decimal(*text, precision, scale, decimalSeparator, thousandsSeparator);
}

namespace internal {

// The unscaled value at `scale` of the digits `digits` times 10^exponent
// (digits without leading zeros), cut toward zero; false when it reaches
// 10^precision.
static bool scaleDigits(std::string_view digits, int exponent, int scale, int precision,
                        unsigned __int128& out) {
  // Places of the digits kept: all of them shifted left by `shift` places,
  // or only the leading ones when shift is negative.
  const long shift = static_cast<long>(exponent) + scale;
  // A negative shift drops that many trailing digits, which is the cut toward zero. For 29 * 10^-2
  // at scale 1 the shift is -1, so one digit is kept and the result is 2, meaning 0.2.
  long kept = static_cast<long>(digits.size()) + (shift < 0 ? shift : 0);
  // All digits lie below the last place of the scale.
  if (kept <= 0) {
    out = 0;
    return true;
  }
  const long places = kept + (shift > 0 ? shift : 0);
  // With no leading zeros the result has exactly this many digits, so comparing counts is the same
  // as comparing with 10^precision. It also rejects large shifts before the multiplication loop
  // could overflow.
  if (places > precision) return false;
  unsigned __int128 v = 0;
  for (long i = 0; i < kept; ++i) v = v * 10 + static_cast<unsigned>(digits[i] - '0');
  for (long i = 0; i < shift; ++i) v *= 10;
  out = v;
  return true;
}

bool DecimalFromDouble(double x, int precision, int scale, __int128& out) {
  if (!std::isfinite(x)) return false;
  // Shortest text that reads back as x, in the form d.ddde±x: its digits,
  // not the double's exact binary value (1.5e37 is 15 followed by zeros).
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific);
  const std::string_view t(text, static_cast<std::size_t>(r.ptr - text));
  const bool negative = t.front() == '-';
  const std::size_t e = t.find('e');
  char digits[24];
  std::size_t n = 0;
  // Collects the digits without sign and point; a one-digit number such as 5e+00 has no point at
  // all.
  for (std::size_t i = negative ? 1 : 0; i < e; ++i)
    if (t[i] != '.') digits[n++] = t[i];
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus, so a plus is stepped over.
  std::from_chars(t.data() + e + (t[e + 1] == '+' ? 2 : 1), t.data() + t.size(), exponent);
  // The digits d1 d2 ... dn stand for d1.d2...dn times 10^exponent.
  unsigned __int128 magnitude = 0;
  // Moving the point behind the last digit lowers the exponent by n - 1: 2.9e-01 becomes 29 *
  // 10^-2. Zero is kept out because its digit is a leading zero: at decimal(2, 2) it would count
  // as three places and be refused.
  if (x != 0 && !scaleDigits(std::string_view(digits, n), exponent - static_cast<int>(n) + 1, scale,
                             precision, magnitude))
    return false;
  out = negative ? -static_cast<__int128>(magnitude) : static_cast<__int128>(magnitude);
  return true;
}

}  // namespace internal

namespace __detail {

bool ParseDecimalText(std::string_view text, int precision, int scale, __int128& out, char decimalSeparator,
                      std::optional<char> thousandsSeparator) {
  const char dsep = decimalSeparator ? decimalSeparator : DefaultDecimalSeparator();
  const char tsep = ResolveThousands(thousandsSeparator);
  // Both readers write out only on success, so a refusal by the plain one leaves nothing behind
  // for the full one to undo.
  return internal::ParsePlainDecimalText(text, precision, scale, out, dsep, tsep) ||
         internal::ParseDecimalTextInFull(text, precision, scale, out, dsep, tsep);
}

}  // namespace __detail

namespace internal {

bool ParsePlainDecimalText(std::string_view text, int precision, int scale, __int128& out, char dsep,
                           char tsep) {
  // Separators that the full reader could take for a digit, a sign, an
  // exponent, white space or each other read there.
  if ((dsep != '.' && dsep != ',') || tsep == dsep || IsDigit(tsep)) return false;
  const int p = precision < 1 ? 1 : (precision > 38 ? 38 : precision);
  const int s = ClampScale(scale);
  // Scaling alone would then need more than the 19 digits that are certain to fit 64 bits.
  if (s > 19) return false;
  const char* c = text.data();
  const char* const end = c + text.size();
  bool negative = false;
  if (c != end && (*c == '+' || *c == '-')) negative = *c++ == '-';
  // At most 19 digits of integer part and scale: the value fits 64 bits.
  uint64_t v = 0;
  int integerDigits = 0;
  for (; c != end && IsDigit(*c); ++c) {
    // Leading zeros count here too, so a long run of them only moves the text to the full reader.
    // Integer digits plus scale stay at 19 or fewer, which keeps v below 10^19.
    if (++integerDigits + s > 19) return false;
    v = v * 10 + static_cast<uint64_t>(*c - '0');
  }
  int fractionDigits = 0;
  int used = 0;
  if (c != end) {
    if (*c != dsep) return false;
    for (++c; c != end; ++c, ++fractionDigits) {
      if (!IsDigit(*c)) return false;
      // Digits past the scale are still checked but not added, which cuts toward zero: 1.239 at
      // scale 2 gives 123.
      if (used < s) {
        v = v * 10 + static_cast<uint64_t>(*c - '0');
        ++used;
      }
    }
  }
  // No digit at all (an empty text, a lone sign or separator): the full reader.
  if (integerDigits == 0 && fractionDigits == 0) return false;
  // Pads a short fraction with zeros: 1.5 at scale 3 has used one digit and becomes 1500.
  for (; used < s; ++used) v *= 10;
  // v is below 10^19, so larger precisions cannot be exceeded and need no check.
  if (p < 20 && static_cast<u128>(v) >= UPow10(p)) return false;
  out = WithSign(negative, v);
  return true;
}

bool ParseDecimalTextInFull(std::string_view text, int precision, int scale, __int128& out, char dsep,
                            char tsep) {
  int p = precision < 1 ? 1 : (precision > 38 ? 38 : precision);
  int s = ClampScale(scale);
  const char* c = text.data();
  const char* end = c + text.size();

  while (c != end && IsSpace(*c)) ++c;
  if (c == end) return false;
  bool negative = false;
  if (*c == '+' || *c == '-') {
    negative = *c == '-';
    if (++c == end) return false;
  }

  // Integer part: at most 38 significant digits.
  const u128 limit37 = kMod37;
  u128 v = 0;
  for (; c != end; ++c) {
    // Group separators are skipped anywhere in the integer part; their positions are not checked,
    // so 1,2,3 reads as 123. In the fraction they are refused.
    if (tsep && *c == tsep) continue;
    if (*c == dsep || *c == 'e' || *c == 'E') break;
    if (!IsDigit(*c)) return false;
    // Another digit would bring v to 10^38 or more. Leading zeros leave v at 0 and do not count.
    if (v >= limit37) return false;
    v = v * 10 + static_cast<u128>(*c - '0');
  }

  // Fraction: the first 38 digits count.
  char fraction[38];
  int fractionCount = 0;
  if (c != end && *c == dsep) {
    for (++c; c != end && *c != 'e' && *c != 'E'; ++c) {
      if (!IsDigit(*c)) return false;
      // Digits after the 38th are checked and then dropped.
      if (fractionCount < 38) fraction[fractionCount++] = static_cast<char>(*c - '0');
    }
  }

  // Exponent: |e| <= 99, digits to the end of the text.
  int exponent = 0;
  if (c != end) {
    ++c;  // 'e' or 'E'
    bool negativeExponent = false;
    if (c != end && (*c == '+' || *c == '-')) {
      negativeExponent = *c == '-';
      ++c;
    }
    int significant = 0;
    for (; c != end; ++c) {
      if (!IsDigit(*c)) return false;
      int d = *c - '0';
      // Leading zeros of the exponent do not count, so e005 is 5, while a third significant digit
      // is refused.
      if (significant == 0 && d == 0) continue;
      if (++significant > 2) return false;
      exponent = exponent * 10 + d;
    }
    if (negativeExponent) exponent = -exponent;
  }

  // Number of places the integer part must move to reach the scale. For 1.25e1 at scale 1 it is 2,
  // so v = 1 takes in 2 and 5 and becomes 125, or 12.5.
  int shift = s + exponent;
  if (shift > 0) {
    const u128 limit = UPow10(p - 1);
    int used = 0;
    for (int i = 0; i < shift; ++i) {
      // v must be below 10^(p - 1) before each new digit to end below 10^p. With p = 5 and scale
      // 2, 1234.5 reaches 12345 and is refused, since 1234.50 needs six digits.
      if (v >= limit) return false;
      v = v * 10 + static_cast<u128>(used < fractionCount ? fraction[used++] : 0);
    }
  } else {
    // A shift of zero or less drops the whole fraction and then digits of the integer part:
    // 1234e-3 at scale 1 has shift -2 and gives 12, or 1.2. The loop ends early once v is 0.
    for (int i = 0; i < -shift && v != 0; ++i) v /= 10;
    if (v >= UPow10(p)) return false;
  }
  out = WithSign(negative, v);
  return true;
}

}  // namespace internal

namespace __detail {

void FormatDecimalText(__int128 value, int precision, int scale, char* out, std::size_t& length,
                       char decimalSeparator, std::optional<char> thousandsSeparator) {
  char dsep = decimalSeparator ? decimalSeparator : DefaultDecimalSeparator();
  // precision limits the digits written, so a value wider than decimal(precision, scale) loses its
  // leading digits in the text.
  length = FormatCore(value, precision, scale, out, dsep, ResolveThousands(thousandsSeparator));
}

}  // namespace __detail
}  // namespace kiv
