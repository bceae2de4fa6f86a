/*
 * Checks parse and to_string from the outside, by comparing results with fixed tables, with the C
 * library and with Python. The tests for integers up to 64 bits go through parsed, which turns
 * every outcome into text, so that one table can hold both values and failures. The 128-bit tests
 * take their reference texts from a Python process and send each fitting value from text to number
 * and back. The floating-point tests compare values, or bit patterns where a comparison of
 * subnormals could mislead. Outputs are often preset to a known value, which shows whether a
 * failed parse wrote to them.
 */
#include "common/runtime/convert.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/shell.h"

namespace {

using kiv::__detail::convert::parse;
using kiv::__detail::convert::to_string;

// Fits every type that parsed is used with, signed char included, so the cast to T never changes
// it.
constexpr long kUntouched = 77;

// Parses text as T; returns the value as long long text or "fail" (and checks
// that a failure leaves the output untouched).
template <typename T>
std::string parsed(const std::string& text) {
  T out = static_cast<T>(kUntouched);
  if (!parse<T>(text, out)) {
    EXPECT_EQ(out, static_cast<T>(kUntouched)) << text;
    return "fail";
  }
  // Widening by signedness keeps the full range: an unsigned long such as 18446744073709551615
  // would come out as -1 through long long.
  if constexpr (std::is_signed_v<T>)
    return std::to_string(static_cast<long long>(out));
  else
    return std::to_string(static_cast<unsigned long long>(out));
}

struct Case {
  const char* text;
  const char* expected;
};

// For each width the limits themselves must pass and the values one beyond them must fail.
TEST(Convert, SignedIntegersUpTo64Bits) {
  for (const Case& c : std::vector<Case>{{"42", "42"}, {" 42", "42"}, {"\t+42", "42"}, {"42a", "42"}, {"a42", "fail"},
                                         {"", "fail"}, {"-", "fail"}, {" ", "fail"}, {"-128", "-128"},
                                         {"127", "127"}, {"128", "fail"}, {"-129", "fail"}})
    EXPECT_EQ(parsed<signed char>(c.text), c.expected) << c.text;
  for (const Case& c : std::vector<Case>{{"-32768", "-32768"}, {"32767", "32767"}, {"32768", "fail"}, {"-32769", "fail"}})
    EXPECT_EQ(parsed<short>(c.text), c.expected) << c.text;
  // Integers are read in base 10 only, so "0x10" is the digit 0 followed by an ignored tail.
  for (const Case& c : std::vector<Case>{{"-2147483648", "-2147483648"}, {"2147483647", "2147483647"},
                                         {"2147483648", "fail"}, {"-2147483649", "fail"}, {"0x10", "0"}})
    EXPECT_EQ(parsed<int>(c.text), c.expected) << c.text;
  for (const Case& c : std::vector<Case>{{"-9223372036854775808", "-9223372036854775808"},
                                         {"9223372036854775807", "9223372036854775807"},
                                         {"9223372036854775808", "fail"}, {"-9223372036854775809", "fail"}})
    EXPECT_EQ(parsed<long>(c.text), c.expected) << c.text;
}

TEST(Convert, UnsignedIntegersUpTo64BitsRejectNegativeNumbers) {
  // strtoull negates modulo 2^64 without an error: it reads "-18446744073709551615" as 1, which
  // would fit an unsigned char. The sign therefore has to be tested apart from the range, while
  // "-0" still counts as zero.
  for (const Case& c : std::vector<Case>{{"0", "0"}, {"-0", "0"}, {"255", "255"}, {"256", "fail"}, {"-1", "fail"},
                                         {"-18446744073709551615", "fail"}, {" 7z", "7"}, {"z7", "fail"}})
    EXPECT_EQ(parsed<unsigned char>(c.text), c.expected) << c.text;
  for (const Case& c : std::vector<Case>{{"65535", "65535"}, {"65536", "fail"}, {"-65535", "fail"}})
    EXPECT_EQ(parsed<unsigned short>(c.text), c.expected) << c.text;
  // Cut to 32 bits, -4294967295 would be 1, so this text also catches a conversion that narrows
  // before it checks.
  for (const Case& c : std::vector<Case>{{"4294967295", "4294967295"}, {"4294967296", "fail"}, {"-4294967295", "fail"}})
    EXPECT_EQ(parsed<unsigned int>(c.text), c.expected) << c.text;
  for (const Case& c : std::vector<Case>{{"18446744073709551615", "18446744073709551615"},
                                         {"18446744073709551616", "fail"}, {"-1", "fail"}, {" -0", "0"},
                                         {"+5", "5"}})
    EXPECT_EQ(parsed<unsigned long>(c.text), c.expected) << c.text;
}

// Every sign, length (around the 18/19/20-digit limits) and tail gives what
// strtoll/strtoull with the range checks give.
TEST(Convert, IntegersAgreeWithStrtollAroundEveryLength) {
  // 5 signs, 22 lengths, 3 leading digits and 3 tails give 990 texts. Length 0 leaves only a sign
  // and a tail, which must fail.
  std::vector<std::string> texts;
  for (const char* sign : {"", "-", "+", " ", " -"})
    for (size_t digits = 0; digits <= 21; ++digits)
      for (const char* body : {"9", "1", "0"})
        for (const char* tail : {"", "x", " "}) {
          std::string t = sign;
          // After the leading digit come 7, 4, 1, 8, 5 and so on. With 20 digits, a leading 1
          // gives 17418529630741852963, which fits unsigned long but not long; a leading 9 fits
          // neither, and a leading 0 leaves 19 digits that fit both.
          for (size_t i = 0; i < digits; ++i) t += i == 0 ? body : std::to_string((i * 7) % 10);
          texts.push_back(t + tail);
        }
  for (const std::string& t : texts) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an ERANGE from the
    // previous text would otherwise count against this one.
    errno = 0;
    const long long sv = std::strtoll(t.c_str(), &end, 10);
    // end stays at the start of the text when no digit was found.
    const bool sok = end != t.c_str() && errno != ERANGE;
    EXPECT_EQ(parsed<long>(t), sok ? std::to_string(sv) : "fail") << t;
    const bool iok = sok && sv >= std::numeric_limits<int>::min() && sv <= std::numeric_limits<int>::max();
    EXPECT_EQ(parsed<int>(t), iok ? std::to_string(sv) : "fail") << t;
    // Needed again, since strtoll may just have set ERANGE for a text that strtoull accepts, such
    // as 9741852963074185296.
    errno = 0;
    const unsigned long long uv = std::strtoull(t.c_str(), &end, 10);
    const bool negative = t.find('-') != std::string::npos;
    // The minus sign is looked up in the text because uv no longer shows it: "-1" arrives here as
    // 18446744073709551615 with errno still 0.
    const bool uok = end != t.c_str() && errno != ERANGE && !(negative && uv != 0);
    EXPECT_EQ(parsed<unsigned long>(t), uok ? std::to_string(uv) : "fail") << t;
  }
}

std::string text128(__int128 v) { return to_string(v); }
std::string text128(unsigned __int128 v) { return to_string(v); }

// Reference decimal texts of 128-bit values, printed by python3.
std::vector<std::string> pythonLines(const char* program) {
  // The program stands between single quotes in the shell command, so it must not contain one
  // itself; the callers use double quotes for Python strings.
  const std::string command = std::string(KIV_PYTHON) + " -c '" + program + "'";
  return kiv::testing::CommandLines(command);
}

// The fixed values sit on both sides of each limit: 2^127 - 1 and -2^127 fit, 2^127 and -2^127 - 1
// do not. The seed keeps the random values the same from run to run.
TEST(Convert, Int128RoundTripsPythonValuesAndRejectsOverflow) {
  // Each line: text, then "ok" when it fits a signed 128-bit integer.
  const auto lines = pythonLines(
      "import random\n"
      "random.seed(7)\n"
      "vals=[0,1,-1,9,10,-10,2**127-1,-2**127,2**127,-2**127-1,2**128,10**32,10**38,-10**38,10**39,2**64,-2**64]\n"
      "vals+=[random.randint(-2**127,2**127-1) for _ in range(200)]\n"
      "vals+=[random.randint(-2**40,2**40) for _ in range(50)]\n"
      "[print(v, \"ok\" if -2**127<=v<2**127 else \"no\") for v in vals]");
  // 17 fixed and 250 random values make 267 lines. Without this check, a Python that failed to
  // start would give no lines and the loop would pass without testing anything.
  ASSERT_GT(lines.size(), 250u);
  for (const std::string& line : lines) {
    const std::string text = line.substr(0, line.find(' '));
    const bool fits = line.ends_with("ok");
    __int128 value = 5;
    EXPECT_EQ(parse<__int128>(text, value), fits) << text;
    if (fits) {
      EXPECT_EQ(text128(value), text);
    } else {
      EXPECT_EQ(value, 5) << text;
    }
  }
}

// Random values span the full range up to 2^128 - 1, so those from 2^127 on use the top bit, which
// a signed value could not hold as a positive number.
TEST(Convert, UnsignedInt128RoundTripsPythonValuesAndRejectsOverflow) {
  const auto lines = pythonLines(
      "import random\n"
      "random.seed(11)\n"
      "vals=[0,1,2**128-1,2**128,2**129,10**38,10**39,2**64-1,2**64]\n"
      "vals+=[random.randint(0,2**128-1) for _ in range(200)]\n"
      "[print(v, \"ok\" if v<2**128 else \"no\") for v in vals]");
  ASSERT_GT(lines.size(), 200u);
  for (const std::string& line : lines) {
    const std::string text = line.substr(0, line.find(' '));
    const bool fits = line.ends_with("ok");
    unsigned __int128 value = 5;
    EXPECT_EQ(parse<unsigned __int128>(text, value), fits) << text;
    if (fits) {
      EXPECT_EQ(text128(value), text);
    }
  }
}

TEST(Convert, Int128TextRules) {
  __int128 s = 0;
  for (const char* bad : {"", "-", "+5", " 5", "-+5", "x1", "-x"}) {
    // Set again for each text, so that a write by one failing parse is reported for that text
    // alone.
    s = 3;
    EXPECT_FALSE(parse<__int128>(bad, s)) << bad;
    EXPECT_EQ(s, 3);
  }
  EXPECT_TRUE(parse<__int128>("5 ", s));
  EXPECT_EQ(s, 5);
  EXPECT_TRUE(parse<__int128>("-0", s));
  EXPECT_EQ(s, 0);
  // Leading zeros do not count towards overflow, however many digits the text has.
  EXPECT_TRUE(parse<__int128>("000000000000000000000000000000000000000000012x", s));
  EXPECT_EQ(s, 12);

  unsigned __int128 u = 3;
  // Here even "-0" fails, unlike for the unsigned types up to 64 bits, which read it as 0.
  for (const char* bad : {"", "-1", "-0", "+1", " 1"}) EXPECT_FALSE(parse<unsigned __int128>(bad, u)) << bad;
  EXPECT_EQ(u, 3u);
  EXPECT_EQ(text128(static_cast<__int128>(0)), "0");
  EXPECT_EQ(text128(static_cast<unsigned __int128>(0)), "0");
}

TEST(Convert, FloatingPoint) {
  double d = 0;
  EXPECT_TRUE(parse<double>(" 1.5e3x", d));
  EXPECT_EQ(d, 1500.0);
  // Hexadecimal floating-point text is accepted, 1 * 2^-2 here, although the integer types stop at
  // the x.
  EXPECT_TRUE(parse<double>("0x1p-2", d));
  EXPECT_EQ(d, 0.25);
  EXPECT_TRUE(parse<double>("-inf", d));
  EXPECT_TRUE(std::isinf(d) && d < 0);
  EXPECT_TRUE(parse<double>("nan", d));
  // NaN is unequal to everything, itself included, so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(d));
  d = 2;
  // Covers overflow of either sign, underflow to zero and texts without a digit.
  for (const char* bad : {"1e400", "-1e400", "1e-400", "", "e5", "."}) {
    EXPECT_FALSE(parse<double>(bad, d)) << bad;
    EXPECT_EQ(d, 2);
  }
  float f = 0;
  EXPECT_TRUE(parse<float>("3.25", f));
  EXPECT_EQ(f, 3.25f);
  // Just below the largest float, about 3.40282347e38. The 1e39 below would fit a double, so float
  // needs limits of its own.
  EXPECT_TRUE(parse<float>("3.4028234e38", f));
  for (const char* bad : {"1e39", "1e-50", "abc"}) EXPECT_FALSE(parse<float>(bad, f)) << bad;
}

// An underflow to a subnormal is a value (the bit pattern is checked, as the
// programs treat denormals as zero); one to zero or an overflow fails.
TEST(Convert, Subnormals) {
  struct Case {
    const char* text;
    uint64_t bits;
  };
  // 5e-324 rounds to one unit of 2^-1074, the smallest subnormal. The last two entries are
  // neighbours: the largest subnormal and the smallest normal double.
  for (const Case& c : std::vector<Case>{{"5e-324", 1},
                                         {"-5e-324", 0x8000000000000001},
                                         {"2.2250738585072009e-308", 0x000fffffffffffff},
                                         {"2.2250738585072014e-308", 0x0010000000000000}}) {
    double d = 0;
    EXPECT_TRUE(parse<double>(c.text, d)) << c.text;
    EXPECT_EQ(std::bit_cast<uint64_t>(d), c.bits) << c.text;
  }
  // Float subnormals count units of 2^-149, about 1.4e-45: 1e-45 is 0.71 units and rounds up to 1,
  // and 1e-40 is about 71362 units, which is 0x116c2.
  for (const Case& c : std::vector<Case>{{"1e-45", 1},
                                         {"1e-40", 0x000116c2},
                                         {"1.1754942e-38", 0x007fffff},
                                         {"-1.17549435e-38", 0x80800000}}) {
    float f = 0;
    EXPECT_TRUE(parse<float>(c.text, f)) << c.text;
    EXPECT_EQ(std::bit_cast<uint32_t>(f), c.bits) << c.text;
  }
  double d = 2;
  // 2e-324 is less than half of the smallest subnormal, so it rounds to zero and fails, whereas
  // 5e-324 above passes.
  for (const char* bad : {"1e-400", "2e-324", "1e400"}) EXPECT_FALSE(parse<double>(bad, d)) << bad;
  float f = 2;
  for (const char* bad : {"1e-50", "1e39"}) EXPECT_FALSE(parse<float>(bad, f)) << bad;
}

}  // namespace
