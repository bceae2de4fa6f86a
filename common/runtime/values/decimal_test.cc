/*
 * Checks decimal values against two kinds of expectation: records computed by Python scripts with
 * exact integers, and short tables or single cases worked out by hand. The reference tests take
 * the script output line by line, split it at '|', rebuild the operands from unscaled integer and
 * scale, and compare the outcome with the recorded one. Results that outgrow 38 digits are
 * expected to wrap modulo 10^38 with the sign kept, so many edge cases sit at that border. The
 * separator test changes process-wide options and sets them again at its end, because other tests
 * call to_string() without arguments and expect a '.' and no grouping.
 */
#include "common/runtime/values/decimal.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "common/runtime/boot.h"
#include "common/runtime/errors.h"
#include "common/runtime/type_traits_options.h"
#include "testing/reference_values.h"

namespace kiv {
namespace {

using testing::Int128Text;
using testing::PythonLines;
using testing::Split;
using testing::ToInt128;

// The modulus of every wrap: stored values lie strictly between -10^38 and 10^38, so P38 - 1, 38
// nines, is the largest one used here.
constexpr __int128 P38 = decimal::PRECISION10;

// Takes the unscaled integer as stored: Raw(15, 1) is 1.5, whereas decimal(15, 1) multiplies by
// the factor and is 15.0. The scale indexes the power table directly, so it must be 0 to 38.
decimal Raw(__int128 v, int s) { return decimal(v, static_cast<signed char>(s), decimalPow10[s]); }

// Prints the stored integer and the scale separately, so 15@1 and 150@2 stay distinguishable
// although they are equal as numbers.
std::string Show(const decimal& d) {
  return Int128Text(d.get_value()) + "@" + std::to_string(d.get_scale());
}

// Reference results from python3's decimal module with exact integers; every
// result that leaves 38 digits is reduced by the truncating remainder 10^38.
const char* kArithmeticScript = R"PY(
import random
from decimal import Decimal, getcontext, ROUND_HALF_UP, ROUND_DOWN, ROUND_CEILING, ROUND_FLOOR
getcontext().prec = 500
getcontext().rounding = ROUND_DOWN
P = 10**38
def wrap(n):
    r = abs(n) % P
    return -r if n < 0 else r
def num(v, s): return Decimal(v).scaleb(-s)
def unscaled(d, s, rounding=ROUND_DOWN):
    return int(d.scaleb(s).to_integral_value(rounding=rounding))
rng = random.Random(20261217)
def value():
    k = rng.randrange(7)
    if k == 0: return rng.randrange(-1000, 1000)
    if k == 1: return rng.randrange(-10**18, 10**18)
    if k == 2: return rng.randrange(-P + 1, P)
    if k == 3: return rng.choice([P - 1, -(P - 1), 10**37, -10**37, 5 * 10**37, -5 * 10**37, 0, 1, -1, 15, -15, 25, -25])
    if k == 4: return rng.randrange(-10**30, 10**30)
    if k == 5: return rng.randrange(-10**8, 10**8)
    return rng.choice([-1, 1]) * (rng.randrange(1, 10**rng.randrange(1, 38)))
def scale(): return rng.choice([0, 0, 1, 2, 3, 5, 10, 18, 20, 30, 37, 38, rng.randrange(39)])
for _ in range(3000):
    a, sa, b, sb = value(), scale(), value(), scale()
    x, y = num(a, sa), num(b, sb)
    S = max(sa, sb)
    h = f"{a}|{sa}|{b}|{sb}"
    print(f"add|{h}|{wrap(unscaled(x + y, S))}|{S}")
    print(f"sub|{h}|{wrap(unscaled(x - y, S))}|{S}")
    if sa + sb <= 38:
        print(f"mul|{h}|{wrap(a * b)}|{sa + sb}")
    if b != 0:
        print(f"div|{h}|{wrap(unscaled(x / y, S))}|{S}")
    print(f"cmp|{h}|{(x > y) - (x < y)}|0")
    t = scale()
    if t < sa:
        print(f"set_scale|{a}|{sa}|{t}|0|{unscaled(x, t)}|{t}")
        print(f"set_scale_round|{a}|{sa}|{t}|0|{wrap(unscaled(x, t, ROUND_HALF_UP))}|{t}")
    else:
        print(f"set_scale|{a}|{sa}|{t}|0|{wrap(a * 10**(t - sa))}|{t}")
        print(f"set_scale_round|{a}|{sa}|{t}|0|{wrap(a * 10**(t - sa))}|{t}")
    p = rng.randrange(-5, 41)
    k = min(sa - p, 38)
    r = a if k <= 0 else wrap(unscaled(x, sa - k, ROUND_HALF_UP) * 10**k)
    print(f"round|{a}|{sa}|{p}|0|{r}|{sa}")
    for op, mode in (("ceil", ROUND_CEILING), ("floor", ROUND_FLOOR), ("trunc", ROUND_DOWN)):
        print(f"{op}|{a}|{sa}|0|0|{wrap(int(x.to_integral_value(rounding=mode)) * 10**sa)}|{sa}")
    n = rng.choice([0, 1, -1, 7, -300, 10**20, -(10**20), rng.randrange(-10**30, 10**30)])
    # n is first brought to x's scale (and reduced), then added
    print(f"addn|{a}|{sa}|{n}|0|{wrap(a + wrap(n * 10**sa))}|{sa}")
    print(f"muln|{a}|{sa}|{n}|0|{wrap(a * n)}|{sa}")
    print(f"cmpn|{a}|{sa}|{n}|0|{(x > n) - (x < n)}|0")
    if n != 0:
        print(f"divn|{a}|{sa}|{n}|0|{wrap(unscaled(x / n, sa))}|{sa}")
    if a != 0:
        print(f"ndiv|{n}|0|{a}|{sa}|{wrap(unscaled(Decimal(n) / x, sa))}|{sa}")
)PY";

// Each record reads op|a|sa|b|sb|want|scale, with the expected value unscaled. Operations that
// take one decimal put their parameter, or a plain integer operand, into the b field.
TEST(DecimalReference, ArithmeticRoundingAndComparisonMatchPython) {
  auto lines = PythonLines(kArithmeticScript);
  // Without this guard an empty script output would skip the loop and pass. Each of the 3000
  // rounds prints at least twelve records, so a complete run is far above the limit.
  ASSERT_GT(lines.size(), 10000u) << "python3 reference did not run";
  // Counts every mismatch, but only the first 19 are printed in full, which keeps the log readable
  // when one operation is broken throughout.
  int failures = 0;
  for (const auto& line : lines) {
    auto f = Split(line, '|');
    ASSERT_EQ(f.size(), 7u) << line;
    const std::string& op = f[0];
    // For set_scale, set_scale_round and round, b is the target scale or position, not an operand.
    // For ndiv, a is the plain integer dividend and b the decimal divisor.
    __int128 a = ToInt128(f[1]), b = ToInt128(f[3]), want = ToInt128(f[5]);
    int sa = std::stoi(f[2]), sb = std::stoi(f[4]), ws = std::stoi(f[6]);
    decimal x = Raw(a, sa);
    decimal got;
    bool isCompare = false;
    int cmp = 0;
    // The choice between a decimal operand and a bare __int128 matters: x + Raw(b, sb) aligns two
    // scales, while x + b goes through the integer overload and keeps the scale of x.
    if (op == "add") got = x + Raw(b, sb);
    else if (op == "sub") got = x - Raw(b, sb);
    else if (op == "mul") got = x * Raw(b, sb);
    else if (op == "div") got = x / Raw(b, sb);
    else if (op == "cmp") { isCompare = true; cmp = decimal::compare(x, Raw(b, sb)); }
    else if (op == "set_scale") got = decimal(x).set_scale(static_cast<signed char>(b));
    else if (op == "set_scale_round") got = decimal(x).set_scale_round(static_cast<signed char>(b));
    else if (op == "round") got = decimal(x).round(static_cast<signed char>(b));
    else if (op == "ceil") got = decimal(x).ceil();
    else if (op == "floor") got = decimal(x).floor();
    else if (op == "trunc") got = decimal(x).trunc();
    else if (op == "addn") got = x + b;
    else if (op == "muln") got = x * b;
    else if (op == "divn") got = x / b;
    else if (op == "ndiv") got = a / Raw(b, sb);
    else if (op == "cmpn") { isCompare = true; cmp = decimal::compare(x, b); }
    else FAIL() << "unknown op " << op;
    // Only the sign of compare() is specified by the reference, so its result is reduced to -1, 0
    // or 1 before it is checked.
    if (isCompare) {
      int c = cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
      if (c != static_cast<int>(want) && ++failures < 20) ADD_FAILURE() << line << " got " << c;
      continue;
    }
    // The factor is checked too because it is kept beside the scale: a set_scale that changed one
    // and not the other would still show the right value here and spoil the next operation.
    if ((got.get_value() != want || got.get_scale() != ws || got.get_factor() != decimalPow10[ws]) &&
        ++failures < 20)
      ADD_FAILURE() << line << " got " << Show(got);
  }
  EXPECT_EQ(failures, 0);
}

// Text forms: python's format() of the exact number.
const char* kFormatScript = R"PY(
import random
from decimal import Decimal, getcontext
getcontext().prec = 100
rng = random.Random(7)
for _ in range(3000):
    p = rng.randrange(1, 39)
    s = rng.randrange(0, p + 1)
    v = rng.choice([0, 1, -1, 10**p - 1, -(10**p - 1), rng.randrange(-(10**p - 1), 10**p), rng.randrange(-min(999, 10**p - 1), min(999, 10**p - 1) + 1)])
    d = Decimal(v).scaleb(-s)
    plain = format(d, f".{s}f")
    grouped = format(d, f",.{s}f")
    swapped = grouped.translate(str.maketrans({",": ".", ".": ","}))
    if plain.startswith("-0") and v == 0: plain = plain[1:]
    print(f"{v}|{p}|{s}|{plain}|{grouped}|{swapped}")
)PY";

// Each record holds value, precision, scale and three expected texts: plain, grouped by ',' and
// the same with both separators swapped. The value always fits the precision.
TEST(DecimalReference, TextFormsMatchPython) {
  auto lines = PythonLines(kFormatScript);
  ASSERT_GT(lines.size(), 1000u) << "python3 reference did not run";
  for (const auto& line : lines) {
    auto f = Split(line, '|');
    ASSERT_EQ(f.size(), 6u) << line;
    __int128 v = ToInt128(f[0]);
    int p = std::stoi(f[1]), s = std::stoi(f[2]);
    char buf[internal::kDecimalTextMax];
    size_t n = 0;
    // The length comes back in n and the text is read as exactly n characters, so no terminator is
    // relied on. A nullopt separator switches grouping off.
    __detail::FormatDecimalText(v, p, s, buf, n, '.', std::nullopt);
    ASSERT_EQ(std::string(buf, n), f[3]) << line;
    __detail::FormatDecimalText(v, p, s, buf, n, '.', ',');
    ASSERT_EQ(std::string(buf, n), f[4]) << line;
    __detail::FormatDecimalText(v, p, s, buf, n, ',', '.');
    ASSERT_EQ(std::string(buf, n), f[5]) << line;
    // to_string works on 38 positions: the same text for these values.
    ASSERT_EQ(Raw(v, s).to_string('.', ','), f[4]) << line;
  }
}

// Parse: the reference applies the documented limits (38 integer digits, 38
// fraction digits kept, |exponent| <= 99) and python's exact arithmetic.
const char* kParseScript = R"PY(
import random
from decimal import Decimal, getcontext, ROUND_DOWN
getcontext().prec = 500
rng = random.Random(99)
def digits(n): return "".join(rng.choice("0123456789") for _ in range(n))
for _ in range(4000):
    p = rng.randrange(1, 39)
    s = rng.randrange(0, p + 1)
    ip = digits(rng.choice([0, 1, 2, 3, 5, 10, 18, 30, 37, 38, 39, 40, rng.randrange(0, 41)]))
    if rng.random() < 0.2: ip = "000" + ip
    fp = None if rng.random() < 0.3 else digits(rng.choice([0, 1, 2, 5, 20, 38, 39, 45]))
    exp = None if rng.random() < 0.6 else rng.choice(["", "+", "-"]) + rng.choice(["", "0", "00"]) + str(rng.choice([0, 1, 2, 5, 9, 20, 37, 50, 99, 100, 120]))
    sign = rng.choice(["", "", "-", "+"])
    grouped = rng.random() < 0.3
    body = ip
    if grouped and ip:
        body = ",".join(ip[max(0, i - 3):i] for i in range(len(ip), 0, -3)[::-1])
    text = rng.choice(["", "", " ", "\t "]) + sign + body + ("" if fp is None else "." + fp) + ("" if exp is None else rng.choice("eE") + exp)
    ok = True
    sig = ip.lstrip("0")
    if len(sig) > 38: ok = False
    if not (ip or fp is not None or exp is not None): ok = False
    e = 0
    if exp is not None:
        digs = exp.lstrip("+-")
        if len(digs.lstrip("0")) > 2: ok = False
        elif digs: e = int(exp)
    if ok:
        d = Decimal((sign if sign == "-" else "") + (ip or "0") + "." + ((fp or "")[:38] or "0"))
        v = int(d.scaleb(s + e).to_integral_value(rounding=ROUND_DOWN))
        if abs(v) >= 10**p: ok = False
    print(f"{text}|{p}|{s}|{int(grouped)}|" + (str(v) if ok else "FAIL"))
)PY";

// Each record is text|precision|scale|grouped|result, where the result is the unscaled integer or
// the word FAIL.
TEST(DecimalReference, ParseMatchesPython) {
  auto lines = PythonLines(kParseScript);
  ASSERT_GT(lines.size(), 1000u) << "python3 reference did not run";
  for (const auto& line : lines) {
    auto f = Split(line, '|');
    // The text field may be empty or start with a blank or tab, and it has to survive the split
    // unchanged; a dropped empty field would show up here as a wrong count.
    ASSERT_EQ(f.size(), 5u) << line;
    int p = std::stoi(f[1]), s = std::stoi(f[2]);
    // Commas are accepted in the text only if the record says so; with nullopt a comma is an
    // ordinary invalid character.
    std::optional<char> t = f[3] == "1" ? std::optional<char>(',') : std::nullopt;
    // A marker value that lets the failure branch prove the parser writes its destination on
    // success only.
    __int128 out = 12345;
    bool ok = __detail::ParseDecimalText(f[0], p, s, out, '.', t);
    if (f[4] == "FAIL") {
      EXPECT_FALSE(ok) << line << " gave " << Int128Text(out);
      EXPECT_EQ(out, 12345) << "destination must stay untouched: " << line;
    } else {
      EXPECT_TRUE(ok) << line;
      EXPECT_EQ(Int128Text(out), f[4]) << line;
    }
  }
}

// Rebuilds the table by repeated multiplication; scales, factors and the wrap all depend on its 39
// entries, 10^0 to 10^38.
TEST(Decimal, PowersOfTenTable) {
  __int128 v = 1;
  for (int i = 0; i < 39; ++i) {
    EXPECT_EQ(decimalPow10[i], v) << i;
    // The last multiplication is skipped because 10^39 exceeds the signed 128-bit maximum of about
    // 1.7 * 10^38, and signed overflow is undefined.
    if (i < 38) v *= 10;
  }
  // A literal text ties the table to a value that does not come from the same multiplication.
  EXPECT_EQ(Int128Text(decimalPow10[18]), "1000000000000000000");
  EXPECT_EQ(decimalPow10[38], decimal::PRECISION10);
}

// Numeric constructors multiply by 10^scale, so decimal(123, 2) stores 12300. Digits beyond the
// scale are cut toward zero, not rounded: -2.75 at scale 1 becomes -2.7. NaN and unreadable text
// give 0.
TEST(Decimal, ConstructionAndPrinting) {
  struct Case {
    decimal d;
    const char* text;
  } cases[] = {
      {decimal(123, 2), "123.00"},
      {decimal(-5, 1), "-5.0"},
      {Raw(-1, 2), "-0.01"},
      {decimal(0.1f, 2), "0.10"},
      {decimal(2.5, 0), "2"},
      {decimal(-2.75, 1), "-2.7"},
      {decimal(1e300, 0), "56842838115669472196386865459400540160"},  // int(1e300) mod 10^38
      {decimal(std::numeric_limits<double>::quiet_NaN(), 2), "0.00"},
      {decimal(1, 40), "0.00000000000000000000000000000000000000"},  // 10^38 wraps to 0
      {decimal(7, -1), "7"},
      {decimal("12.345", 2), "12.34"},
      {decimal("junk", 2), "0.00"},
      {decimal(std::string("1,5"), 1, ',', 0), "1.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.d.to_string('.', 0), c.text);
  // Scales outside 0 to 38 are clamped to the nearer end instead of being refused, which keeps
  // them valid as table indexes.
  EXPECT_EQ(decimal(1, 40).get_scale(), 38);
  EXPECT_EQ(decimal(1, -1).get_scale(), 0);
  // 10^37 * 10^2 wraps to 0 modulo 10^38.
  EXPECT_EQ(decimal(static_cast<__int128>(decimalPow10[37]), 2).get_value(), 0);
}

TEST(Decimal, GroupingAndSeparators) {
  // Groups of three are counted leftwards from the decimal point, and the fraction is never
  // grouped.
  EXPECT_EQ(decimal("12345.678", 3).to_string('.', ','), "12,345.678");
  EXPECT_EQ(decimal(123, 0).to_string('.', ','), "123");
  EXPECT_EQ(decimal(1234, 0).to_string('.', ','), "1,234");
  // The sign takes no part in the grouping, and the integer argument is shown with the one decimal
  // place its scale asks for.
  EXPECT_EQ(decimal(-1234567, 1).to_string(',', '.'), "-1.234.567,0");
  // The fraction is padded with zeros up to the scale, and a single 0 stands before the point when
  // there is no integer part.
  EXPECT_EQ(Raw(5, 38).to_string('.', ','), "0.00000000000000000000000000000000000005");
}

// set_scale_round rounds halves away from zero, so -1.25 gives -1.3, while set_scale just drops
// digits and gives -1.2.
TEST(Decimal, RoundingEdgeCases) {
  EXPECT_EQ(decimal("1.25", 2).set_scale_round(1).to_string(), "1.3");
  EXPECT_EQ(decimal("-1.25", 2).set_scale_round(1).to_string(), "-1.3");
  EXPECT_EQ(decimal("1.25", 2).set_scale(1).to_string(), "1.2");
  EXPECT_EQ(decimal("-1.25", 2).set_scale(1).to_string(), "-1.2");
  // A negative position rounds left of the point and the scale stays: 12500 at scale 2 loses three
  // digits as 12.5, rounds to 13 and becomes 13000, or 130.00. A position beyond the scale, as in
  // the next case, changes nothing.
  EXPECT_EQ(decimal("125.00", 2).round(-1).to_string(), "130.00");
  EXPECT_EQ(decimal("125.25", 2).round(5).to_string(), "125.25");
  // For a negative number ceil and trunc agree and floor differs; a positive value would pair
  // trunc with floor instead.
  EXPECT_EQ(decimal("-1.5", 1).ceil().to_string(), "-1.0");
  EXPECT_EQ(decimal("-1.5", 1).floor().to_string(), "-2.0");
  EXPECT_EQ(decimal("-1.5", 1).trunc().to_string(), "-1.0");
  // Rounding the largest value up does not lose it to an intermediate wrap.
  decimal big = Raw(P38 - 1, 2);
  // Dropping the last of 38 nines and rounding up gives exactly 10^37. Adding the 5 first and
  // wrapping would leave 4, and the result would be 0.
  EXPECT_EQ(Int128Text(big.set_scale_round(1).get_value()), Int128Text(decimalPow10[37]));
}

TEST(Decimal, ArithmeticEdgeCases) {
  // The operand with the smaller scale is raised first: 1500 + 2125 = 3625 at scale 3.
  // Multiplication instead adds the scales, 15 * 225 = 3375, also at scale 3.
  EXPECT_EQ((decimal("1.50", 2) + decimal("2.125", 3)).to_string(), "3.625");
  EXPECT_EQ((decimal("1.5", 1) * decimal("2.25", 2)).to_string(), "3.375");
  EXPECT_EQ((decimal("1.00", 2) / decimal("3.00", 2)).to_string(), "0.33");
  // A quotient takes the larger of the two scales and is truncated there, so 33.333... stops at
  // two places.
  EXPECT_EQ((decimal("1.0", 1) / decimal("0.03", 2)).to_string(), "33.33");
  // Largest operands: the wrap is exact, no 128-bit overflow on the way.
  decimal max = Raw(P38 - 1, 0), min = Raw(-(P38 - 1), 0);
  // The plain sum is 2 * 10^38 - 2, more than a signed 128-bit integer holds; after the wrap 10^38
  // - 2 remains.
  EXPECT_EQ(Int128Text((max + max).get_value()), Int128Text(P38 - 2));
  EXPECT_EQ(Int128Text((min - max).get_value()), Int128Text(-(P38 - 2)));
  EXPECT_EQ(Int128Text((max * max).get_value()), "1");  // (10^38-1)^2 = 1 mod 10^38
  EXPECT_EQ(Int128Text((max / Raw(1, 38)).get_value()), "0");  // 10^76 - 10^38 wraps to 0
  // Both operands are the smallest steps at scale 38, yet the quotient keeps all 38 places, so the
  // dividend must be widened before the division.
  EXPECT_EQ((Raw(1, 38) / Raw(3, 38)).to_string(), "0.33333333333333333333333333333333333333");
  decimal counter = Raw(P38 - 1, 0);
  // Stepping past the largest value wraps to 0, not to the negative end. The postfix decrement
  // below returns the old 0 and leaves -1 behind.
  ++counter;
  EXPECT_EQ(counter.get_value(), 0);
  decimal before = counter--;
  EXPECT_EQ(before.get_value(), 0);
  EXPECT_EQ(Int128Text(counter.get_value()), "-1");
  decimal m = decimal(2, 1);
  // Compound operations and assignment with an integer keep the scale of the left side, so 42
  // later prints as 42.0. The division truncates as well: -15.0 / 4 is -3.75 and gives -3.7.
  m += 3;
  EXPECT_EQ(m.to_string(), "5.0");
  m -= 10;
  EXPECT_EQ(m.to_string(), "-5.0");
  m *= 3;
  EXPECT_EQ(m.to_string(), "-15.0");
  m /= 4;
  EXPECT_EQ(m.to_string(), "-3.7");
  m = 42;
  EXPECT_EQ(m.to_string(), "42.0");
  // Scales adding up beyond 38: the product truncated to scale 38.
  decimal tiny = Raw(5, 30) * Raw(300, 10);  // 1.5e-37
  // The plain product is 1500 at scale 40. The scale is capped at 38, so two digits are dropped
  // and 15 remains.
  EXPECT_EQ(tiny.get_scale(), 38);
  EXPECT_EQ(Int128Text(tiny.get_value()), "15");
}

TEST(Decimal, DivisionByZeroThrows) {
  // A zero divisor throws whatever its scale or type, in the plain and in the compound form.
  EXPECT_THROW(decimal(1, 2) / decimal(0, 3), __detail::user_space_error);
  EXPECT_THROW(decimal(1, 2) / static_cast<__int128>(0), __detail::user_space_error);
  decimal d(5, 0);
  EXPECT_THROW(d /= decimal(), __detail::user_space_error);
  try {
    (void)(decimal(15, 1) / decimal());
  } catch (const __detail::user_space_error& e) {
    EXPECT_NE(std::string(e.what()).find("Division by zero"), std::string::npos);
    // The message carries the dividend in its own scale; decimal(15, 1) is fifteen, hence 15.0 and
    // not 1.5.
    EXPECT_NE(std::string(e.what()).find("15.0"), std::string::npos);
  }
}

TEST(Decimal, ComparisonIsExactAcrossScales) {
  decimal big(static_cast<__int128>(decimalPow10[20]), 0);  // 10^20
  // Raising 10^20 to scale 20 gives 10^40, a multiple of 10^38, which would wrap to 0. A
  // comparison built on wrapped values would call these two equal.
  EXPECT_NE(big, Raw(0, 20));
  EXPECT_GT(big, Raw(0, 20));
  EXPECT_NE(big, Raw(decimalPow10[20], 20));  // that one is 1
  // Equality is numeric: different stored integers and scales match when they denote the same
  // number.
  EXPECT_EQ(Raw(1, 0), Raw(decimalPow10[20], 20));
  EXPECT_EQ(Raw(15, 1), Raw(150, 2));
  EXPECT_LT(Raw(-15, 1), Raw(-149, 2));
  EXPECT_LE(Raw(15, 1), Raw(150, 2));
  EXPECT_GE(Raw(15, 1), Raw(150, 2));
  EXPECT_TRUE(big == static_cast<__int128>(decimalPow10[20]));
  // The stored integer equals the right operand here, but at scale 38 it means 10^-18, so
  // comparing raw values would go wrong.
  EXPECT_TRUE(Raw(decimalPow10[20], 38) != static_cast<__int128>(decimalPow10[20]));
  EXPECT_TRUE(Raw(1, 38) > 0);
  EXPECT_TRUE(0 < Raw(1, 38));
  EXPECT_TRUE(Raw(-1, 38) < 0);
  // 38 nines at scale 38 fall short of 1 by 10^-38; a conversion to double would round the gap
  // away.
  EXPECT_FALSE(Raw(P38 - 1, 38) == 1);
}

TEST(Decimal, InternalForm) {
  decimal d("12345.67", 2);
  // get_internal(precision, scale) brings the stored integer to the requested scale first and then
  // keeps at most precision digits.
  EXPECT_EQ(Int128Text(d.get_internal(7, 2)), "1234567");
  // A smaller scale truncates, and the larger one in the next check appends zeros: 1234567 at
  // scale 2 becomes 123456700 at scale 4.
  EXPECT_EQ(Int128Text(d.get_internal(7, 1)), "123456");
  EXPECT_EQ(Int128Text(d.get_internal(10, 4)), "123456700");
  EXPECT_EQ(Int128Text(d.get_internal(5, 2)), "34567");  // remainder by 10^precision
  EXPECT_EQ(Int128Text(Raw(-(P38 - 1), 0).get_internal(38, 38)), "0");  // exact, no overflow
  decimal e;
  // set_internal takes the integer as already scaled, so -4200 with scale 3 is -4.200. The factor
  // has to follow the scale.
  e.set_internal(-4200, 3);
  EXPECT_EQ(e.to_string(), "-4.200");
  EXPECT_EQ(e.get_factor(), 1000);
}

TEST(Decimal, ParseEdgeCases) {
  // The wanted text is the unscaled result at scale s: 1.5e2 is 150, stored as 15000. Precision
  // limits that integer, so 1234.5 at scale 2 needs six digits and fails for p = 5.
  struct Case {
    const char* text;
    int p, s;
    std::optional<char> t;
    const char* want;  // nullptr: fails
  } cases[] = {
      {"123.456", 5, 2, std::nullopt, "12345"},
      {"1234.5", 5, 2, std::nullopt, nullptr},
      {"1,234", 6, 2, ',', "123400"},
      {"1.5e2", 5, 2, std::nullopt, "15000"},
      {"15e-1", 5, 2, std::nullopt, "150"},
      {"1e100", 38, 0, std::nullopt, nullptr},
      {"1e099", 38, 0, std::nullopt, nullptr},  // exceeds 10^38
      {"0e099", 38, 0, std::nullopt, "0"},
      {".", 5, 2, std::nullopt, "0"},
      {"e5", 5, 2, std::nullopt, "0"},
      {"7e", 5, 2, std::nullopt, "700"},
      {"7e-", 5, 2, std::nullopt, "700"},
      {"", 5, 2, std::nullopt, nullptr},
      {"   ", 5, 2, std::nullopt, nullptr},
      {"-", 5, 2, std::nullopt, nullptr},
      {"1 ", 5, 2, std::nullopt, nullptr},
      {"+-1", 5, 2, std::nullopt, nullptr},
      {"1.2.3", 5, 2, std::nullopt, nullptr},
      {"1.2,3", 5, 2, ',', nullptr},
      {"1e5x", 10, 2, std::nullopt, nullptr},
      {"  -0.019", 5, 2, std::nullopt, "-1"},
  };
  // Blanks are accepted before the number but not after it, an exponent without digits counts as
  // 0, and grouping is refused in the fraction. Each failing row must also leave the marker 77 in
  // place.
  for (const auto& c : cases) {
    __int128 out = 77;
    bool ok = __detail::ParseDecimalText(c.text, c.p, c.s, out, '.', c.t);
    if (!c.want) {
      EXPECT_FALSE(ok) << c.text;
      EXPECT_EQ(out, 77) << c.text;
    } else {
      EXPECT_TRUE(ok) << c.text;
      EXPECT_EQ(Int128Text(out), c.want) << c.text;
    }
  }
  // The pointer-destination form fills the same value.
  __int128 viaPointer = 0;
  EXPECT_TRUE(__detail::ParseDecimalText("2.5", 5, 1, &viaPointer, '.', std::nullopt));
  EXPECT_EQ(viaPointer, 25);
}

TEST(Decimal, ProcessDefaultSeparators) {
  Boot("runtime_values_test");
  // These options serve every later call without explicit separators, both when parsing and when
  // printing; the grouping character is optional in the input, as 1234,5 shows.
  g_TypeTraitsOptions->decimalSeparator = ',';
  g_TypeTraitsOptions->thousandsSeparator = '.';
  EXPECT_EQ(decimal("1234,5", 2).to_string(), "1.234,50");
  __int128 v = 0;
  // A separator of 0 asks for the process default, whereas nullopt means no grouping at all. The
  // same text therefore parses here and fails two lines further down.
  EXPECT_TRUE(__detail::ParseDecimalText("1.234,5", 10, 1, v, 0, '\0'));
  EXPECT_EQ(v, 12345);
  EXPECT_FALSE(__detail::ParseDecimalText("1.234,5", 10, 1, v, 0, std::nullopt));  // no grouping
  char buf[internal::kDecimalTextMax];
  size_t n = 0;
  __detail::FormatDecimalText(12345, 10, 1, buf, n, 0, '\0');
  EXPECT_EQ(std::string(buf, n), "1.234,5");
  __detail::FormatDecimalText(12345, 10, 1, buf, n, 0, std::nullopt);
  EXPECT_EQ(std::string(buf, n), "1234,5");
  // Needed for tests that run later in the same process and print with default separators.
  g_TypeTraitsOptions->decimalSeparator = '.';
  g_TypeTraitsOptions->thousandsSeparator = 0;
  EXPECT_EQ(decimal("1234.5", 2).to_string(), "1234.50");
}

TEST(Decimal, Validators) {
  // A null pointer counts as valid, unlike an empty string. The casts are there to select the
  // overload.
  EXPECT_TRUE(is_valid_decimal(static_cast<const char*>(nullptr), 10, 2));
  EXPECT_TRUE(is_valid_decimal(static_cast<const std::string*>(nullptr), 10, 2));
  EXPECT_FALSE(is_valid_decimal("", 10, 2));
  EXPECT_FALSE(is_valid_decimal("  ", 10, 2));
  EXPECT_FALSE(is_valid_decimal("+", 10, 2));
  EXPECT_TRUE(is_valid_decimal(std::string("12.5"), 10, 2));
  // Precision counts the fraction digits too: 1234 at scale 2 needs 123400, six digits where four
  // are allowed.
  EXPECT_FALSE(is_valid_decimal(std::string("1234"), 4, 2));
  EXPECT_TRUE(is_valid_decimal("1;234", 10, 2, '.', ';'));
}

TEST(Decimal, MathFunctions) {
  EXPECT_EQ(decimal("-2.50", 2).abs().to_string(), "2.50");
  EXPECT_EQ(Int128Text(decimal("-2.75", 2).to_int()), "-2");
  EXPECT_DOUBLE_EQ(decimal("-2.75", 2).to_double(), -2.75);
  EXPECT_EQ(decimal("1.5", 2).pow(2).to_string(), "2.25");
  // The root keeps the scale of its operand, so the input is given four places to obtain four
  // places.
  EXPECT_EQ(decimal("2", 4).sqrt().to_string(), "1.4142");
  EXPECT_EQ(decimal("-4", 2).sqrt().to_string(), "0.00");  // NaN gives 0
  decimal huge = decimal("10", 0).pow(400);  // beyond 128 bits: wrapped, not undefined
  // Only the range is checked, not a particular value: the result has to stay inside the 38-digit
  // limits on both sides.
  EXPECT_LT(huge.get_value(), decimal::PRECISION10);
  EXPECT_GT(huge.get_value(), -decimal::PRECISION10);
}

TEST(Decimal, RandomStaysInRange) {
  for (int i = 0; i < 2000; ++i) {
    decimal d = decimal::random(3, 2);
    ASSERT_EQ(d.get_scale(), 2);
    // Precision 3 and scale 2 allow unscaled values from -999 to 999, that is -9.99 to 9.99.
    ASSERT_LE(d.get_value(), 999);
    ASSERT_GE(d.get_value(), -999);
  }
  // A scale larger than the precision is reduced to the precision.
  EXPECT_EQ(decimal::random(5, 9).get_scale(), 5);
  std::set<long> seen;
  // The bounds have different scales; the lower one becomes 150 at scale 2, and both ends are
  // included, leaving four possible values.
  decimal lo("1.5", 1), hi("1.53", 2);
  for (int i = 0; i < 2000; ++i) {
    decimal d = decimal::random(lo, hi);
    ASSERT_EQ(d.get_scale(), 2);
    seen.insert(static_cast<long>(d.get_value()));
  }
  // With 2000 draws from four values, missing one is practically impossible unless an end is
  // excluded.
  EXPECT_EQ(seen, (std::set<long>{150, 151, 152, 153}));
  EXPECT_THROW(decimal::random(hi, lo), __detail::user_space_error);
  // Full 38-digit range, bounds aligned without overflow.
  decimal wide = decimal::random(Raw(-(P38 - 1), 0), Raw(P38 - 1, 38));
  EXPECT_EQ(wide.get_scale(), 38);
}

}  // namespace
}  // namespace kiv
