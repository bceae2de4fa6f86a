/*
 * Converts between a UTC offset and the text name of its fixed zone, and derives a short
 * abbreviation from that name. FixedZoneName writes the layout that ParseFixedZoneName reads, with
 * plain "UTC" for a zero offset. FixedZoneAbbreviation cuts its characters out of that name by
 * position, so a change to the layout touches all three functions.
 */
#include "timezone/fixed_zone.h"

namespace cctz {
namespace {

constexpr char kFixedPrefix[] = "Fixed/UTC";
constexpr std::size_t kPrefixLen = sizeof(kFixedPrefix) - 1;
constexpr std::size_t kFixedLen = kPrefixLen + 9;  // sign hh:mm:ss

// Returns 0 to 99, or -1 for a non-digit, so that bad text stays distinct from "00".
int TwoDigits(const char* p) {
  if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return -1;
  return (p[0] - '0') * 10 + (p[1] - '0');
}

}  // namespace

bool ParseFixedZoneName(const std::string& name, seconds* offset) {
  if (name == "UTC") {
    *offset = seconds(0);
    return true;
  }
  // The exact length is settled first because the positions up to p[8] are read below without
  // further bounds checks.
  if (name.size() != kFixedLen || name.compare(0, kPrefixLen, kFixedPrefix) != 0) return false;
  const char* p = name.data() + kPrefixLen;
  const char sign = p[0];
  if (sign != '+' && sign != '-') return false;
  if (p[3] != ':' || p[6] != ':') return false;
  const int h = TwoDigits(p + 1);
  const int m = TwoDigits(p + 4);
  const int s = TwoDigits(p + 7);
  if (h < 0 || m < 0 || s < 0) return false;
  long v = h * 3600L + m * 60L + s;
  if (v > 86400) return false;
  *offset = seconds(sign == '-' ? -v : v);
  return true;
}

std::string FixedZoneName(seconds offset) {
  long v = offset.count();
  if (v == 0 || v < -86400 || v > 86400) return "UTC";
  std::string name = kFixedPrefix;
  name += v < 0 ? '-' : '+';
  if (v < 0) v = -v;
  const long parts[3] = {v / 3600, v / 60 % 60, v % 60};
  for (int i = 0; i < 3; ++i) {
    if (i) name += ':';
    name += static_cast<char>('0' + parts[i] / 10);
    name += static_cast<char>('0' + parts[i] % 10);
  }
  return name;
}

std::string FixedZoneAbbreviation(seconds offset) {
  const std::string name = FixedZoneName(offset);
  if (name.size() != kFixedLen) return name;
  std::string abbr = name.substr(kPrefixLen, 3);  // sign hh
  abbr.append(name, kPrefixLen + 4, 2);
  abbr.append(name, kPrefixLen + 7, 2);
  // Minutes may go only after the seconds have gone: +010000 shrinks to +01, but -000045 keeps its
  // zero minutes.
  if (abbr.compare(5, 2, "00") == 0) {
    abbr.resize(5);
    if (abbr.compare(3, 2, "00") == 0) abbr.resize(3);
  }
  return abbr;
}

}  // namespace cctz
