// Decimal seconds arithmetic of kiv::timestamp.
#include "common/runtime/temporal/timestamp.h"

#include <climits>

#include "common/runtime/values/decimal.h"

namespace kiv {

namespace {

constexpr __int128 kNano = 1000000000;
// 400 Gregorian years in seconds: whole cycles only move the year.
constexpr __int128 kCycle = 146097LL * 86400;

// Adds a 128-bit number of seconds; the year wraps as civil time does.
void AddSeconds(timestamp::civil_type& cs, __int128 s) {
  const __int128 cycles = s / kCycle;
  const long rest = static_cast<long>(s % kCycle);
  if (cycles != 0) {
    const unsigned long years = static_cast<unsigned long>(cycles * 400);
    cs = timestamp::civil_type(
        static_cast<long>(static_cast<unsigned long>(cs.year()) + years), cs.month(), cs.day(),
        cs.hour(), cs.minute(), cs.second());
  }
  cs += rest;
}

}  // namespace

timestamp& timestamp::operator+=(const decimal& d) {
  const __int128 whole = d.to_int();
  const decimal f = (d - whole) * kNano;
  AddSeconds(cs_, whole);
  return normalize128(nanoseconds_ + f.to_int());
}

timestamp& timestamp::operator-=(const decimal& d) {
  const __int128 whole = d.to_int();
  const decimal f = (d - whole) * kNano;
  AddSeconds(cs_, -whole);
  return normalize128(nanoseconds_ - f.to_int());
}

timestamp timestamp::operator+(const decimal& d) const { return timestamp(*this) += d; }
timestamp timestamp::operator-(const decimal& d) const { return timestamp(*this) -= d; }

decimal timestamp::operator-(const timestamp& other) const {
  const __int128 seconds = cs_ - other.cs_;
  return decimal(seconds * kNano + nanoseconds_ - static_cast<__int128>(other.nanoseconds_), 9,
                 kNano);
}

}  // namespace kiv
