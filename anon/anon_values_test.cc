// Range, shift and one-to-one forms against python3 integer references.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "anon/anon_test_util.h"
#include "anon/anonymize.h"
#include "anon/salt_words.h"
#include "common/runtime/errors.h"

namespace kiv {
namespace {

using testing::AnonPython;
using testing::IntText;
using testing::Mismatches;

// Runs f and hands back the text of a user_space_error, or "(none)" when f returns normally. The
// marker differs from both expected messages, so a call that fails to throw shows up as an unequal
// string. Exceptions of other types are not caught and fail the test by themselves.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const __detail::user_space_error& e) {
    return e.what();
  }
  return "(none)";
}

// Holds only while KIV_ANON_SALT_PATH is unset, since Instance() otherwise returns the file's
// content.
TEST(AnonSalt, BuiltInSaltIsTheBuildSetting) {
  const std::string& salt = Salt::Instance();
  // ASSERT rather than EXPECT, because the loop below reads 16 bytes.
  ASSERT_EQ(salt.size(), 16u);
  // Two hex digits for each of 16 bytes plus the final NUL. Each snprintf also writes a NUL, which
  // the next one overwrites. The cast to unsigned char matters: a negative char would widen to an
  // int such as ffffff9a and be cut to "ff".
  char hex[33];
  for (int i = 0; i < 16; ++i)
    std::snprintf(hex + 2 * i, 3, "%02x", static_cast<unsigned char>(salt[i]));
  EXPECT_STREQ(hex, KIV_ANON_DEFAULT_SALT);
  // Equal addresses show that the calls share one static string and do not each build their own.
  EXPECT_EQ(&salt, &Salt::Instance());
}

// Rows "bits signed v min max result" for the python integer rule.
template <typename T>
void IntegerRows(std::ostringstream& rows, std::vector<std::vector<T>> cases) {
  // Each case is {value, min, max}. IntText does the printing because standard streams have no
  // operator for __int128 and print the char types as characters, which would break the script's
  // int().
  for (const auto& c : cases)
    rows << sizeof(T) * 8 << ' ' << std::is_signed_v<T> << ' ' << IntText(c[0]) << ' '
         << IntText(c[1]) << ' ' << IntText(c[2]) << ' ' << IntText(anonymize<T>(c[0], c[1], c[2]))
         << '\n';
}

// Every integer type's bounds: small, wide, full and min = max.
template <typename T>
void AllRanges(std::ostringstream& rows) {
  constexpr T lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  // The full range lo..hi has 2^bits values, a count that wraps to 0 in the type's own width. For
  // signed char the sixth row is 42 in [-64, 63], 128 values; {7, 3, 3} has one value, so the
  // result must be 3. The last row has six values ending at hi, where an offset of 6 or more would
  // overflow.
  IntegerRows<T>(rows, {{0, 0, 9},
                        {hi, 1, 7},
                        {lo, lo, hi},
                        {hi, lo, hi},
                        {5, lo, hi},
                        {static_cast<T>(hi / 3), static_cast<T>(lo / 2), static_cast<T>(hi / 2)},
                        {7, 3, 3},
                        {static_cast<T>(lo + 1), static_cast<T>(hi - 5), hi}});
}

TEST(AnonValues, IntegerRangesMatchTheReference) {
  std::ostringstream rows;
  AllRanges<signed char>(rows);
  AllRanges<unsigned char>(rows);
  AllRanges<short>(rows);
  AllRanges<unsigned short>(rows);
  AllRanges<int>(rows);
  AllRanges<unsigned int>(rows);
  AllRanges<long>(rows);
  AllRanges<unsigned long>(rows);
  AllRanges<__int128>(rows);
  AllRanges<unsigned __int128>(rows);
  // This range holds 4000000001 values: more than INT_MAX, so max - min overflows a signed int,
  // yet below 2^32, so it is not the full-range case.
  IntegerRows<int>(rows, {{123, -2000000000, 2000000000}, {-5, -2000000000, 2000000000}});
  // Ten values, 10 to 19, with inputs far outside them: a negative one, which enters the sum
  // modulo 2^64, and a large positive one.
  IntegerRows<long>(rows, {{-77, 10, 19}, {1L << 62, 10, 19}});
  // The value plus salt is reduced to 64 bits, or to 128 for __int128, before the modulo. A count
  // n of 0 means the full range, where the sum is just cut to the type's bits. Equality and lo <=
  // got <= hi are checked separately, so a bad wrap cannot hide. 'ok' is printed last and is
  // reached only if the script ran through.
  const auto bad = Mismatches(AnonPython(R"(
rows = """)" + rows.str() + R"("""
for line in rows.split('\n'):
    if not line: continue
    bits, sig, v, lo, hi, got = line.split(); bits = int(bits); sig = sig == '1'
    v, lo, hi, got = int(v), int(lo), int(hi), int(got)
    if bits <= 64:
        d = (v + S64) % 2**64
        n = hi - lo + 1 if bits <= 16 else (hi - lo + 1) % 2**bits
    else:
        d = (v + S128) % 2**128
        n = (hi - lo + 1) % 2**128
    r = d % n if n else d % 2**bits
    want = wrap(lo + r, bits, sig)
    if want != got or not lo <= got <= hi: print(line, 'want', want)
print('ok')
)"));
  EXPECT_TRUE(bad.empty()) << ::testing::PrintToString(bad);
  // With the count wrapped to 0 the result is plain v + salt modulo 2^64, so this case can be
  // pinned without Python.
  EXPECT_EQ(anonymize<unsigned long>(9, 0, ULONG_MAX), 9 + internal::Salt64());
}

TEST(AnonValues, DecimalRangesMatchTheReference) {
  // The three scales differ within most rows, to force rescaling. The row with equal bounds must
  // yield 2.000 whatever the value, and the fifth row has more digits than 64 bits can hold.
  const char* cases[][3] = {{"1234.5678", "-10.5", "99999.99"},
                            {"0", "0", "1"},
                            {"-3.25", "-100", "100"},
                            {"7.1", "2.000", "2.000"},
                            {"99999999999999999999.12345", "-1e3", "12345678901234567890.1"},
                            {"-0.000001", "0.5", "0.75"}};
  std::ostringstream rows;
  for (auto& c : cases) {
    std::string parts[3];
    for (int i = 0; i < 3; ++i) parts[i] = c[i];
    // Counts the characters after the point: "2.000" gives 5 - 1 - 1 = 3, and a text without a
    // point gives 0.
    auto scaleOf = [](const std::string& t) {
      const auto dot = t.find('.');
      return static_cast<signed char>(dot == std::string::npos ? 0 : t.size() - dot - 1);
    };
    // Written out as plain digits before the decimal is built; the scale is 0 in either spelling.
    if (parts[1] == "-1e3") parts[1] = "-1000";
    const decimal v(parts[0], scaleOf(parts[0])), lo(parts[1], scaleOf(parts[1])),
        hi(parts[2], scaleOf(parts[2]));
    const decimal r = anonymize(v, lo, hi);
    // A row is eight integers: the unscaled number and the scale of value, min, max and result.
    // int{} makes the stream print the scale as a number even if it is a character type.
    for (const decimal* d : {&v, &lo, &hi, &r})
      rows << IntText(d->get_internal(38, d->get_scale())) << ' ' << int{d->get_scale()} << ' ';
    rows << '\n';
  }
  // All parts are brought to scale s, the largest of the three. In the first row s = 4: min
  // becomes -105000, the span 10001049 at scale 2 becomes 1000104900, and the count is one more.
  // The top result is then -105000 + 1000104900 = 999999900, exactly 99999.99. The scale of the
  // result is compared too, so an equal number at another scale is a mismatch.
  const auto bad = Mismatches(AnonPython(R"(
rows = """)" + rows.str() + R"("""
for line in rows.split('\n'):
    if not line.strip(): continue
    v, sv, lo, sl, hi, sh, got, sg = map(int, line.split())
    ds = max(sl, sh)
    d = hi * 10**(ds - sh) - lo * 10**(ds - sl)
    s = max(sv, ds)
    V, M, R = v * 10**(s - sv), lo * 10**(s - sl), d * 10**(s - ds)
    n = (R + 1) % 2**128
    r = (V + S128) % 2**128 % n
    want = wrap(M + r, 128, True)
    if (want, s) != (got, sg): print(line, 'want', want, s)
    if not lo * 10**(s - sl) <= got <= hi * 10**(s - sh): print(line, 'out of range')
print('ok')
)"));
  EXPECT_TRUE(bad.empty()) << ::testing::PrintToString(bad);
}

TEST(AnonValues, TemporalRangesMatchTheReference) {
  std::ostringstream rows;
  // The first range is a leap year, 366 days, with the value outside it. The last has a single
  // day, so the leap day must come back unchanged.
  const char* dates[][3] = {{"2001-05-17", "2000-01-01", "2000-12-31"},
                            {"1950-02-03", "1900-01-01", "2100-12-31"},
                            {"2024-02-29", "2024-02-29", "2024-02-29"}};
  for (auto& c : dates)
    rows << "D " << c[0] << ' ' << c[1] << ' ' << c[2] << ' '
         << anonymize(date(c[0]), date(c[1]), date(c[2])).to_string() << '\n';
  // Instants as nanoseconds since 1970, with the input's offset kept.
  const char* stamps[][3] = {{"2020-02-29 13:14:15.123456789", "2020-01-01 00:00:00.000000000",
                              "2020-12-31 23:59:59.999999999"},
                             {"1969-12-31 23:59:59.000000001", "1600-01-01 00:00:00.000000000",
                              "2400-01-01 00:00:00.000000000"},
                             {"2262-04-11 23:47:16.854775807", "1677-09-21 00:12:43.145224192",
                              "2262-04-11 23:47:16.854775807"}};
  // The 1600 to 2400 range is wider than 2^64 nanoseconds, and the last row's bounds are the
  // smallest and largest signed 64-bit nanosecond counts. Arithmetic in 64 bits would fail here.
  for (auto& c : stamps) {
    timestamp v(c[0]);
    // The script computes the instant from c[0] without an offset, so this row agrees only if the
    // offset leaves the instant alone and still reaches the result.
    v._set_utc_offset(3600);
    const timestamp r = anonymize(v, timestamp(c[1]), timestamp(c[2]));
    // The cast comes before the multiplication: in the year 2400 the seconds are about 1.36e10,
    // and times 10^9 that exceeds a long. Fields are split by '|' because the timestamps contain
    // blanks.
    rows << "T " << c[0] << '|' << c[1] << '|' << c[2] << '|'
         << IntText(static_cast<__int128>(r.epoch_time()) * 1000000000 + r.nanosecond()) << '|'
         << r._utc_offset() << '\n';
  }
  // Dates follow the rule on day counts with 64 bits and S64, timestamps on nanoseconds with 128
  // bits and S128. For 1969-12-31 23:59:59.000000001 the count is -1 * 10^9 + 1 = -999999999, as
  // the fraction counts forward from the second.
  const auto bad = Mismatches(AnonPython(R"(
import datetime, calendar
E = datetime.date(1970, 1, 1)
def days(t): return (datetime.date.fromisoformat(t) - E).days
def ns(t):
    d, f = t.split('.')
    return calendar.timegm(datetime.datetime.fromisoformat(d).timetuple()) * 10**9 + int(f)
def rule(v, lo, hi, salt, bits):
    n = (hi - lo + 1) % 2**bits
    return wrap(lo + (v + salt) % 2**bits % n, bits, True)
rows = """)" + rows.str() + R"("""
for line in rows.split('\n'):
    if line.startswith('D '):
        _, v, lo, hi, got = line.split()
        want = E + datetime.timedelta(days=rule(days(v), days(lo), days(hi), S64, 64))
        if want.isoformat() != got: print(line, 'want', want)
    elif line.startswith('T '):
        v, lo, hi, got, off = line[2:].split('|')
        want = rule(ns(v), ns(lo), ns(hi), S128, 128)
        if want != int(got) or off != '3600': print(line, 'want', want)
print('ok')
)"));
  EXPECT_TRUE(bad.empty()) << ::testing::PrintToString(bad);
  // The other temporal types go through the same rule on their counts.
  const time t = anonymize(time("12:00:00"), time("08:00:00"), time("09:00:00"));
  EXPECT_GE(t, time("08:00:00"));
  EXPECT_LE(t, time("09:00:00"));
  // Both bounds are negative, and the longer interval is the smaller one. They span 10^9
  // nanosecond values, and the input lies above the range.
  const interval_ns i =
      anonymize(interval_ns("-1:00:00.500000000"), interval_ns("-2:00:00.000000000"),
                interval_ns("-1:59:59.000000001"));
  EXPECT_GE(i, interval_ns("-2:00:00.000000000"));
  EXPECT_LE(i, interval_ns("-1:59:59.000000001"));
}

TEST(AnonValues, ShiftFormsMatchTheReference) {
  std::ostringstream rows;
  // No day number here or in the timestamps exceeds 28, because Python's date and replace raise an
  // error when a month step lands in a month without that day.
  const char* dates[] = {"2001-05-17", "1999-12-28", "2024-01-01"};
  // Smallest unit first. Timestamps use all seven columns, from nanoseconds to years; dates read
  // the first three as days, months, years, and times and intervals read them as seconds, minutes,
  // hours. The row with 100 in the last column is therefore a zero shift for all but timestamps.
  const long deltas[][7] = {{0, 0, 0, 0, 0, 0, 0},   {3, 0, 0, 0, 0, 0, 0},
                            {0, 2, 0, 0, 0, 0, 0},   {0, 0, 1, 0, 0, 0, 0},
                            {10, 5, 2, 0, 0, 0, 0},  {999, 59, 59, 23, 30, 11, 5},
                            {0, 0, 0, 0, 0, 0, 100}, {1000000, 0, 0, 0, 0, 0, 0}};
  for (const char* d : dates)
    for (auto& k : deltas)
      rows << "date|" << d << '|' << k[0] << ',' << k[1] << ',' << k[2] << '|'
           << anonymize(date(d), k[0], k[1], k[2]).to_string() << '\n';
  // The fractions sit near both ends of a second, so nanosecond steps can borrow or carry: 500 -
  // 999 = -499 becomes one second less and 999999501 ns.
  const char* stamps[] = {"2001-05-17 10:20:30.000000500", "1999-12-28 23:59:59.999999999"};
  for (const char* s : stamps)
    for (auto& k : deltas)
      rows << "timestamp|" << s << '|' << k[0] << ',' << k[1] << ',' << k[2] << ',' << k[3] << ','
           << k[4] << ',' << k[5] << ',' << k[6] << '|'
           << anonymize(timestamp(s), k[0], k[1], k[2], k[3], k[4], k[5], k[6]).to_string() << '\n';
  // Both times are within ten seconds of midnight. A time wraps inside the day: 10 s - 59 s = -49
  // s gives 86351 s, which is 23:59:11.
  for (const char* s : {"00:00:10", "23:59:50"})
    for (auto& k : deltas)
      rows << "time|" << s << '|' << k[0] << ',' << k[1] << ',' << k[2] << '|'
           << anonymize(time(s), k[0], k[1], k[2]).to_string() << '\n';
  // Intervals do not wrap. The negative one is hashed by its unsigned fields, 1 + 2 + 3, while its
  // value is -3723 s.
  for (const char* s : {"5:10:20", "-1:02:03"})
    for (auto& k : deltas)
      rows << "interval|" << s << '|' << k[0] << ',' << k[1] << ',' << k[2] << '|'
           << anonymize(interval(s), k[0], k[1], k[2]).to_string() << '\n';
  // One hash, the salt plus the sum of the original fields, drives every unit's step. step maps it
  // into [-d, d]: with d = 3 and h = 12, 12 % 7 - 3 = 2. Years and months move before days, as the
  // length of a month depends on them. add_months counts months from zero: December 1999 plus 2 is
  // 24001, which is year 2000, month 2.
  const auto bad = Mismatches(AnonPython(R"(
import datetime
def step(h, d): return 0 if d == 0 else h % (2 * d + 1) - d
def add_months(y, m, n):
    m = y * 12 + m - 1 + n
    return m // 12, m % 12 + 1
rows = """)" + rows.str() + R"("""
for line in rows.split('\n'):
    if not line: continue
    kind, v, ds, got = line.split('|')
    d = list(map(int, ds.split(',')))
    if kind == 'date':
        y, m, day = map(int, v.split('-'))
        h = (S64 + y + m + day) % 2**64
        y += step(h, d[2]); y, m = add_months(y, m, step(h, d[1]))
        want = (datetime.date(y, m, day) + datetime.timedelta(days=step(h, d[0]))).isoformat()
    elif kind == 'timestamp':
        dt = datetime.datetime.fromisoformat(v[:19]); n = int(v[20:])
        h = (S64 + dt.year + dt.month + dt.day + dt.hour + dt.minute + dt.second + n) % 2**64
        y = dt.year + step(h, d[6]); y, m = add_months(y, dt.month, step(h, d[5]))
        t = dt.replace(year=y, month=m) + datetime.timedelta(days=step(h, d[4]), hours=step(h, d[3]),
            minutes=step(h, d[2]), seconds=step(h, d[1]))
        total = n + step(h, d[0])
        t += datetime.timedelta(seconds=total // 10**9)
        frac = ('%09d' % (total % 10**9)).rstrip('0')
        want = t.isoformat(' ') + ('.' + frac if frac else '')
    elif kind == 'time':
        hh, mm, ss = map(int, v.split(':'))
        h = (S64 + hh + mm + ss) % 2**64
        s = (hh * 3600 + mm * 60 + ss + 3600 * step(h, d[2]) + 60 * step(h, d[1]) + step(h, d[0])) % 86400
        want = '%02d:%02d:%02d' % (s // 3600, s // 60 % 60, s % 60)
    else:
        sign = -1 if v.startswith('-') else 1
        hh, mm, ss = map(int, v.lstrip('-').split(':'))
        h = (S64 + hh + mm + ss) % 2**64
        s = sign * (hh * 3600 + mm * 60 + ss) + 3600 * step(h, d[2]) + 60 * step(h, d[1]) + step(h, d[0])
        want = ('-' if s < 0 else '') + '%d:%02d:%02d' % (abs(s) // 3600, abs(s) // 60 % 60, abs(s) % 60)
    if want != got: print(line, 'want', want)
print('ok')
)"));
  EXPECT_TRUE(bad.empty()) << ::testing::PrintToString(bad);
}

template <typename T>
void UniqRows(std::ostringstream& rows, int k, int saltBits) {
  constexpr T lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  // The casts wrap for unsigned types, where T(-1) equals hi and lo / 7 equals 0; the repeated
  // rows do no harm. k and saltBits go only to the script, so they must match what anonymize_uniq
  // uses for T.
  for (T x : {T(0), T(1), T(-1), lo, hi, T(hi / 3), T(lo / 7), T(100)})
    rows << sizeof(T) * 8 << ' ' << std::is_signed_v<T> << ' ' << k << ' ' << saltBits << ' '
         << IntText(x) << ' ' << IntText(anonymize_uniq<T>(x)) << '\n';
}

TEST(AnonValues, UniqMatchesTheReference) {
  std::ostringstream rows;
  // Each multiplier is odd and so has an inverse modulo 2^bits, which is what makes the unsigned
  // forms one-to-one.
  UniqRows<signed char>(rows, 79, 8);
  UniqRows<unsigned char>(rows, 171, 8);
  UniqRows<short>(rows, 7757, 16);
  UniqRows<unsigned short>(rows, 7757, 16);
  UniqRows<int>(rows, 104021, 32);
  UniqRows<unsigned int>(rows, 104021, 32);
  UniqRows<long>(rows, 104021, 64);
  UniqRows<unsigned long>(rows, 104021, 64);
  UniqRows<__int128>(rows, 104021, 128);
  UniqRows<unsigned __int128>(rows, 104021, 128);
  // The salt word is the first saltBits / 8 salt bytes, low byte first. For signed types a result
  // of the opposite sign is negated, so two inputs can meet in one output.
  const auto bad = Mismatches(AnonPython(R"(
rows = """)" + rows.str() + R"("""
for line in rows.split('\n'):
    if not line: continue
    bits, sig, k, sb, x, got = map(int, line.split())
    r = wrap(x * k + int.from_bytes(SALT[:sb // 8], 'little'), bits, sig)
    if sig and ((x > 0 and r < 0) or (x < 0 and r > 0)): r = wrap(-r, bits, True)
    if r != got: print(line, 'want', r)
print('ok')
)"));
  EXPECT_TRUE(bad.empty()) << ::testing::PrintToString(bad);

  // 256 inputs reaching 256 different outputs prove the map one-to-one. The counter is an int,
  // since an unsigned char would never reach 256.
  bool seen[256] = {};
  for (int x = 0; x < 256; ++x)
    seen[anonymize_uniq<unsigned char>(static_cast<unsigned char>(x))] = true;
  EXPECT_EQ(std::count(std::begin(seen), std::end(seen), true), 256);
  for (int x = 1; x < 128; ++x) {
    const signed char r = anonymize_uniq<signed char>(static_cast<signed char>(x));
    // -128 is allowed because its negation, 128, wraps back to -128 in eight bits.
    EXPECT_TRUE(r >= 0 || r == -128) << x;
  }
}

TEST(AnonValues, FloatingRanges) {
  // The float inputs run from -300 to about 440 and cross zero; the doubles go up to about 2e10.
  // The upper bound is excluded, unlike in the integer forms.
  for (int i = 0; i < 2000; ++i) {
    const float f = anonymize<float>(i * 0.37f - 300, 0, 1);
    EXPECT_TRUE(f >= 0 && f < 1) << i;
    const double d = anonymize<double>(i * 1e7, -5, 5);
    EXPECT_TRUE(d >= -5 && d < 5) << i;
  }
  // isnan is needed because NaN compares unequal even to itself.
  EXPECT_TRUE(std::isnan(anonymize<double>(1, 5, 5)));
  const float s = internal::SaltFloat();
  // The range is so wide that the modulo leaves the sum as it is, which exposes the absolute value
  // and the salt being taken as a float before it is widened.
  EXPECT_EQ(anonymize<double>(2.5, 0, 1e30), std::fabs(2.5 + static_cast<double>(s)));
}

TEST(AnonValues, BadBoundsAndDeltasThrow) {
  const std::string bounds = "(anonymize) Minimum is greater than maximum.";
  const std::string delta = "(anonymize) Negative delta.";
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {bounds, [] { anonymize<int>(0, 2, 1); }},
      {bounds, [] { anonymize<unsigned __int128>(0, 2, 1); }},
      {bounds, [] { anonymize<double>(0, 2, 1); }},
      {bounds, [] { anonymize(decimal("1", 0), decimal("2.5", 1), decimal("2.4", 1)); }},
      {bounds, [] { anonymize(date("2000-01-02"), date("2000-01-02"), date("2000-01-01")); }},
      {bounds,
       [] {
         // The bounds differ only in the fraction, so a comparison of whole seconds would miss the
         // error.
         anonymize(timestamp("2000-01-02 00:00:00"), timestamp("2000-01-02 00:00:00.1"),
                   timestamp("2000-01-02 00:00:00"));
       }},
      {bounds, [] { anonymize(interval("1:00:00"), interval("0:00:00"), interval("-0:00:01")); }},
      {bounds, [] { anonymize(std::string("x"), 5, 4); }},
      {bounds, [] { anonymize(icu::UnicodeString(u"x"), 5, 4); }},
      {delta, [] { anonymize(date("2000-01-01"), 0, -1, 0); }},
      {delta, [] { anonymize(datetime("2000-01-01 00:00:00"), 0, 0, 0, 0, 0, -1); }},
      {delta, [] { anonymize(timestamp("2000-01-01 00:00:00"), -1, 0, 0, 0, 0, 0, 0); }},
      {delta, [] { anonymize(time("00:00:00"), 0, LONG_MIN, 0); }},
      {delta, [] { anonymize(time_ns("00:00:00"), -5, 0, 0, 0); }},
      {delta, [] { anonymize(interval("0:00:00"), 0, 0, -1); }},
      {delta, [] { anonymize(interval_ns("0:00:00"), 0, 0, 0, -1); }},
  };
  // LONG_MIN is among the deltas because it has no positive counterpart in a long, so a check by
  // negating it would overflow.
  for (const auto& [message, call] : cases) EXPECT_EQ(ErrorOf(call), message);
  // Full ranges are no error: the count stands for 2^w.
  EXPECT_EQ(anonymize<unsigned int>(7, 0, UINT_MAX), static_cast<unsigned>(7 + internal::Salt64()));
  // Twice LONG_MAX plus 1 is 2^64 - 1, which fits only an unsigned 64-bit word. The test asks that
  // the largest delta is accepted and gives a repeatable result.
  EXPECT_EQ(anonymize(time("10:00:00"), LONG_MAX, 0, 0),
            anonymize(time("10:00:00"), LONG_MAX, 0, 0));
}

}  // namespace
}  // namespace kiv
