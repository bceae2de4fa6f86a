// Test helpers of libkivanon: python3 reference scripts that know the
// built-in salt. For tests only.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "testing/reference_values.h"

namespace kiv::testing {

// Runs the script after a prelude defining SALT (the built-in salt's bytes),
// S64, S128 (its little-endian words) and wrap(x, bits, signed).
inline std::vector<std::string> AnonPython(const std::string& script) {
  std::string text = "SALT = bytes.fromhex('" KIV_ANON_DEFAULT_SALT
                     "')\n"
                     "S64 = int.from_bytes(SALT[:8], 'little')\n"
                     "S128 = int.from_bytes(SALT[:16], 'little')\n"
                     "def wrap(x, bits, signed):\n"
                     "    x %= 1 << bits\n"
                     "    return x - (1 << bits) if signed and x >> (bits - 1) else x\n";
  text += script;
  return PythonLines(text);
}

// Decimal text of any integer up to 128 bits, unsigned ones included.
template <typename T>
std::string IntText(T v) {
  if constexpr (std::is_same_v<T, unsigned __int128>) {
    std::string s;
    do {
      s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
      v /= 10;
    } while (v);
    return s;
  } else {
    return Int128Text(v);
  }
}

// The IBAN countries, each "<code><length>:<bank part>/<further segments>:"
// and what the keep modes fix ("<position>=<characters>" or "cd=<digits>").
// Segments are "<length><kind>" in position order from 4.
inline const char kIbanTable[] =
    "AD24:4n/4n,12c: AE23:3n/16n: AL28:3n/4n,1n,16c: AT20:5n/11n: AZ28:4a/20c: "
    "BA20:3n/3n,8n,2n: BE16:3n/7n,2n: BG22:4a/4n,2n,8c: BH22:4a/14c: BR29:8n/5n,10n,1a,1c: "
    "BY28:4c/4n,16c: CH21:5n/12c: CR22:4n/14n:4=0 CY28:3n/5n,16c: CZ24:4n/6n,10n: "
    "DE22:8n/10n: DK18:4n/9n,1n: DO28:4c/20n: EE20:2n/2n,11n,1n: EG29:4n/4n,17n: "
    "ES24:4n/4n,1n,1n,10n: FI18:3n/11n: FO18:4n/9n,1n: FR27:5n/5n,11c,2n: GB22:4a/6n,8n: "
    "GE22:2a/16n: GI23:4a/15c: GL18:4n/9n,1n: GR27:3n/4n,16c: GT28:4c/20c: HR21:7n/10n: "
    "HU28:3n/4n,1n,15n,1n: IE22:4a/6n,8n: IL23:3n/3n,13n: IQ23:4a/3n,12n: IS26:4n/2n,6n,10n: "
    "IT27:1a/5n,5n,12c: JO30:4a/4n,18c: KW30:4a/22c: KZ20:3n/13c: LB28:4n/20c: LC32:4a/24c: "
    "LI21:5n/12c: LT20:5n/11n: LU20:3n/13c: LV21:4a/13c: MC27:5n/5n,11c,2n: MD24:2c/18c: "
    "ME22:3n/13n,2n:cd=25 MK19:3n/10c,2n:cd=07 MR27:5n/5n,11n,2n:cd=13 MT31:4a/5n,18c: "
    "MU30:4a,2n/2n,12n,3n,3a:24=000 NL18:4a/10n: NO15:4n/6n,1n: PK24:4a/16c: "
    "PL28:3n/4n,1n,16n: PS29:4a/9c,12c: PT25:4n/4n,11n,2n:cd=50 QA29:4a/21c: RO24:4a/16c: "
    "RS22:3n/13n,2n:cd=35 SA24:2n/18c: SC31:4a,2n/2n,16n,3a: SE24:3n/16n,1n: "
    "SI19:5n/8n,2n:cd=56 SK24:4n/6n,10n: SM27:6n/5n,12c:4=A ST25:4n/4n,11n,2n: SV28:4a/20n: "
    "TL23:3n/14n,2n:cd=38 TN24:2n/3n,13n,2n:cd=59 TR26:5n/1n,16c:9=0 UA29:6n/19c: "
    "VA22:3n/15n: VG24:4a/16n: XK20:4n/10n,2n: ";

// Python: TABLE = {code: (length, bank segments, further segments, fixed)}
// with segments as (length, kind), and iban(code, rng) making a random valid
// IBAN of the country (check digits by integer mod 97).
inline const char kIbanPython[] = R"(
import random
TABLE = {}
for tok in TAB.split():
    head, segs, fixed = tok.split(':')
    bank, further = segs.split('/')
    seg = lambda t: [(int(s[:-1]), s[-1]) for s in t.split(',')]
    TABLE[head[:2]] = (int(head[2:]), seg(bank), seg(further), fixed)
CHARS = {'n': '0123456789', 'a': 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'c': '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ'}
def mod97(s):
    return int(''.join(str(int(c, 36)) for c in s[4:] + s[:4])) % 97
def with_check(s):
    return s[:2] + '%02d' % (98 - mod97(s[:2] + '00' + s[4:])) + s[4:]
def iban(code, rng):
    length, bank, further, fixed = TABLE[code]
    bban = ''.join(rng.choice(CHARS[k]) for n, k in bank + further for _ in range(n))
    return with_check(code + '00' + bban)
)";

// Lines reported by a checking script; it prints "ok" last when it got
// through, and one line per mismatch before that.
inline std::vector<std::string> Mismatches(const std::vector<std::string>& lines) {
  if (lines.empty() || lines.back() != "ok")
    return lines.empty() ? std::vector<std::string>{"(no output)"} : lines;
  return {lines.begin(), lines.end() - 1};
}

}  // namespace kiv::testing
