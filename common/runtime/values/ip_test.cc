/*
 * Compares the address types with Python's ipaddress module, then with fixed literals for memory
 * layout, lenient reading and strict refusal. Each reference script prints one line per address,
 * the number and its text forms joined by '|'. The loop splits the line, builds an address from
 * the number, compares the texts and reads them back with both parsers. The scripts use fixed
 * seeds, so a failing line comes up again on the next run.
 */
#include "common/runtime/values/ip.h"

#include <gtest/gtest.h>

#include "testing/reference_values.h"

namespace kiv {
namespace {

using testing::PythonLines;
using testing::Split;
using testing::ToUInt128;

// Addresses with zero runs of every length, and python's text forms.
const char* kIpv6Script = R"PY(
import random, ipaddress
rng = random.Random(5)
for _ in range(3000):
    groups = [rng.choice([0, 0, 0, 1, 0xffff, rng.randrange(65536), rng.randrange(16)]) for _ in range(8)]
    if rng.random() < 0.3:
        start = rng.randrange(8); length = rng.randrange(1, 9 - start)
        groups[start:start + length] = [0] * length
    n = 0
    for g in groups: n = (n << 16) | g
    a = ipaddress.IPv6Address(n)
    print(f"{n}|{a.exploded}|{a.compressed}")
)PY";

TEST(Ipv6Reference, TextFormsMatchPython) {
  // The script prints 3000 lines. A failed start gives an empty result, and without the size check
  // the loop would then pass having compared nothing.
  auto lines = PythonLines(kIpv6Script);
  ASSERT_GT(lines.size(), 1000u) << "python3 reference did not run";
  for (const auto& line : lines) {
    auto f = Split(line, '|');
    ASSERT_EQ(f.size(), 3u);
    unsigned __int128 n = ToUInt128(f[0]);
    ipv6addr a(n);
    ASSERT_EQ(a.to_uint128(), n) << line;
    ASSERT_EQ(a.to_string_normalized(), f[1]) << line;
    ASSERT_EQ(a.to_string(ipv6addr::normalized), f[1]) << line;
    ASSERT_EQ(a.to_string_compressed(), f[2]) << line;
    ASSERT_EQ(a.to_string(ipv6addr::compressed), f[2]) << line;
    // 7 is no named format. The enum has a fixed underlying type, so the cast is well defined, and
    // the value must select the normalized form.
    ASSERT_EQ(a.to_string(static_cast<ipv6addr::format>(7)), f[1]) << line;
    // Both texts read back, strictly and leniently (python never writes
    // "::" for a single zero group, which the strict parser refuses).
    for (const std::string& text : {f[1], f[2]}) {
      EXPECT_EQ(ipv6addr(text).to_uint128(), n) << text;
      auto parsed = ipv6addr::from_string(text);
      ASSERT_TRUE(parsed.has_value()) << text;
      EXPECT_EQ(parsed->to_uint128(), n) << text;
    }
  }
}

const char* kIpv4Script = R"PY(
import random, ipaddress
rng = random.Random(6)
for _ in range(2000):
    n = rng.choice([0, 0xffffffff, rng.randrange(2**32), rng.randrange(256) << 24])
    print(f"{n}|{ipaddress.IPv4Address(n)}")
)PY";

TEST(Ipv4Reference, TextFormsMatchPython) {
  auto lines = PythonLines(kIpv4Script);
  ASSERT_GT(lines.size(), 1000u) << "python3 reference did not run";
  for (const auto& line : lines) {
    auto f = Split(line, '|');
    ASSERT_EQ(f.size(), 2u);
    uint32_t n = static_cast<uint32_t>(std::stoul(f[0]));
    ipv4addr a(n);
    ASSERT_EQ(a.to_string(), f[1]);
    ASSERT_EQ(a.to_uint32(), n);
    ASSERT_EQ(ipv4addr(f[1]).to_uint32(), n);
    auto parsed = ipv4addr::from_string(f[1]);
    ASSERT_TRUE(parsed.has_value()) << f[1];
    EXPECT_EQ(parsed->to_uint32(), n);
  }
}

TEST(Ipv4, LayoutAndLenientText) {
  // 192 * 2^24 + 168 * 2^16 + 1 * 2^8 + 1 = 3232235777.
  ipv4addr a(3232235777u);
  EXPECT_EQ(a.to_string(), "192.168.1.1");
  EXPECT_EQ(a.to_uint32(), 3232235777u);
  EXPECT_EQ(a.octets[0], 192);  // first octet first in memory
  EXPECT_EQ(ipv4addr(10, 0, 0, 1).to_string(), "10.0.0.1");
  EXPECT_EQ(ipv4addr().to_string(), "0.0.0.0");
  // Missing octets read as 0 and a fifth is dropped. 300 becomes 0 instead of wrapping to 44, and
  // "7x" keeps the digits before the first unreadable character.
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"10.0.0", "10.0.0.0"}, {"300.1.2.3", "0.1.2.3"}, {"1.2.3.4.5", "1.2.3.4"}, {"1..3.4", "1.0.3.4"},
      {"7x.8.9.10", "7.8.9.10"}, {"", "0.0.0.0"},     {"abc", "0.0.0.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ipv4addr(c.text).to_string(), c.want) << c.text;
    EXPECT_EQ(ipv4addr(std::string(c.text)).to_string(), c.want) << c.text;
  }
}

TEST(Ipv4, StrictParser) {
  // A leading zero passes in "01", but the four digits of "0001" in the list below are refused
  // although the value is also 1.
  for (const char* ok : {"1.2.3.4", "01.2.3.4", "255.255.255.255", "0.0.0.0"})
    EXPECT_TRUE(ipv4addr::from_string(ok).has_value()) << ok;
  for (const char* bad :
       {"1.2.3", "1.2.3.4.5", "0001.2.3.4", "1..2.3", "256.1.1.1", "1.2.3.4x", "", "1.2.3.4.", "-1.2.3.4", " 1.2.3.4"})
    EXPECT_FALSE(ipv4addr::from_string(std::string(bad)).has_value()) << bad;
}

TEST(Ipv6, LayoutAndForms) {
  ipv6addr a("2001:db8::1");
  EXPECT_EQ(a.groups[0], 0x2001);  // group 0 first in memory
  EXPECT_EQ(a.to_string_normalized(), "2001:0db8:0000:0000:0000:0000:0000:0001");
  EXPECT_EQ(a.to_string_compressed(), "2001:db8::1");
  // The zero runs are groups 1-2 and groups 4-6; only the longer one becomes "::", the other stays
  // written out.
  EXPECT_EQ(ipv6addr("1:0:0:2:0:0:0:3").to_string_compressed(), "1:0:0:2::3");
  EXPECT_EQ(ipv6addr("1:0:2:3:4:5:6:7").to_string_compressed(), "1:0:2:3:4:5:6:7");
  EXPECT_EQ(ipv6addr().to_string_compressed(), "::");
  EXPECT_EQ(ipv6addr(1, 0, 0, 0, 0, 0, 0, 0).to_string_compressed(), "1::");
  // A shift by 112 bits, seven groups of 16, moves the value into group 0.
  unsigned __int128 top = static_cast<unsigned __int128>(0x2001) << 112;
  EXPECT_EQ(ipv6addr(top).to_string_compressed(), "2001::");
}

TEST(Ipv6, LenientText) {
  EXPECT_EQ(ipv6addr("1::").to_string_compressed(), "1::");
  EXPECT_EQ(ipv6addr("::ffff").to_string_compressed(), "::ffff");
  // The unreadable group becomes 0 but keeps its place, so 3 lands in group 2 and not in group 1.
  EXPECT_EQ(ipv6addr("1:zz:3").to_string_normalized(), "0001:0000:0003:0000:0000:0000:0000:0000");
  EXPECT_EQ(ipv6addr("1:2:3:4:5:6:7:8:9").to_string_compressed(), "1:2:3:4:5:6:7:8");
}

TEST(Ipv6, StrictParser) {
  // In "1::2:3:4:5:6" six groups are written, so "::" stands for two, the fewest the parser
  // accepts.
  for (const char* ok : {"::", "::1", "1::", "2001:db8::1", "1:2:3:4:5:6:7:8", "ABCD:ef01::", "1::2:3:4:5:6"})
    EXPECT_TRUE(ipv6addr::from_string(ok).has_value()) << ok;
  // Seven groups followed by "::" would leave it a single group. Anything after eight full groups
  // is refused too, where the lenient constructor drops it.
  for (const char* bad : {"1::2::3", "1:2:3:4:5:6:7", "1:2:3:4:5:6:7::", "12345::", "1:2:3:4:5:6:7:8::", "g::",
                          "1:2:3:4:5:6:7:8:9::1", "1:2:3:4:5:6:7:8:zzzz", ""})
    EXPECT_FALSE(ipv6addr::from_string(std::string(bad)).has_value()) << bad;
}

TEST(Ipv6, NumberRoundTrip) {
  unsigned __int128 values[] = {0, 1, ~static_cast<unsigned __int128>(0),
                                static_cast<unsigned __int128>(0x0123456789abcdefULL) << 64 | 0xfedcba9876543210ULL};
  for (auto u : values) EXPECT_TRUE(ipv6addr(u).to_uint128() == u);
}

TEST(IpText, PaddedHex) {
  // The buffer has no room for a terminator, so the text must be taken as the range from buf to
  // r.ptr.
  char buf[4];
  auto r = to_chars_padded(buf, buf + 4, 0xab);
  EXPECT_EQ(r.ec, std::errc());
  EXPECT_EQ(std::string(buf, r.ptr), "00ab");
  // Even the value 1 needs four characters because of the padding.
  EXPECT_EQ(to_chars_padded(buf, buf + 3, 1).ec, std::errc::value_too_large);
}

}  // namespace
}  // namespace kiv
