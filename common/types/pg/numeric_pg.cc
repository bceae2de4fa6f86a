// PostgreSQL binary COPY form of the numeric field types: integers and
// floating-point values as their big-endian bit pattern (unsigned types as
// the bit pattern of the signed type of their width), decimal as a
// PostgreSQL numeric (base-10000 digit groups) or, with pg:money, as the
// 8-byte unscaled amount. int128 and uint128 have none.
#include <cstdint>
#include <cstring>

#include "common/types/classes/decimal_type_traits.h"
#include "common/types/classes/field_classes.h"
#include "common/types/classes/floating_type_traits.h"
#include "common/types/classes/integral_type_traits.h"
#include "common/types/pg/pg_slots.h"

namespace kiv {

namespace {

using internal::PgTake;

// The integer and floating-point bodies: sizeof(S) bytes, bit pattern.
template <typename F>
const int& ReadPgBits(F& f, IDataInput& input) {
  using S = typename F::Storage;
  using U = decltype(internal::BitsOf(S{}));
  // Every bit pattern is a value of the type, so the conversion cannot fail. The copy goes through
  // memcpy because U may differ from the storage type, as for float and double.
  return internal::ReadPgFixed<U>(f, input, [](U raw, S& v) {
    std::memcpy(&v, &raw, sizeof v);
    return true;
  });
}

template <typename F>
void WritePgBits(const F& f, BufferedFileOutput& out) {
  // The pointer tells WritePgFixed whether there is a value; the bits are computed in either case.
  internal::WritePgFixed(out, f.current, internal::BitsOf(f.value));
}

using U128 = unsigned __int128;

// The negation is done in unsigned arithmetic, where it wraps, so the most negative __int128 gives
// 2^127 without signed overflow.
U128 Magnitude(__int128 v) { return v < 0 ? U128(0) - static_cast<U128>(v) : static_cast<U128>(v); }

}  // namespace

template <typename T>
const int& IntegralTypeTraits<T>::ReadPostgre(IDataInput& input) {
  // The wide types fail with status 2 without touching the input; the other branch is not compiled
  // for them.
  if constexpr (kWide) {
    return this->status = 2;
  } else {
    return ReadPgBits(*this, input);
  }
}

template <typename T>
void IntegralTypeTraits<T>::WritePostgre(BufferedFileOutput& out) {
  if constexpr (!kWide) WritePgBits(*this, out);
}

template <typename T>
const int& FloatingPointTypeTraits<T>::ReadPostgre(IDataInput& input) {
  return ReadPgBits(*this, input);
}

template <typename T>
void FloatingPointTypeTraits<T>::WritePostgre(BufferedFileOutput& out) {
  WritePgBits(*this, out);
}

template <typename S, typename L, typename T>
const int& DecimalTypeTraits<S, L, T>::ReadPostgre(IDataInput& input) {
  // A reference to the member, so that each "return status = 2" both records the status and
  // returns the member itself.
  int& status = this->status;
  std::int32_t length;
  // For a failure or a NULL the status returned is the one ReadPgLength has left in the field.
  switch (internal::ReadPgLength(*this, input, length)) {
    case PgTake::Failed:
      return status;
    case PgTake::Null:
      this->current = nullptr;
      return status;
    case PgTake::Value:
      break;
  }
  // Set before the content is checked, so after status 2 current points at the previous value.
  // Callers must look at the status first.
  this->current = &this->value;
  if (pgMoney) {
    std::int64_t amount;
    // The amount is the unscaled value and must stay below 10^precision: with precision 10, an
    // amount of 10^10 is refused.
    if (length != 8 || internal::ReadBigEndian(input, amount) != 0 ||
        Magnitude(amount) >= static_cast<U128>(decimalPow10[precision]))
      return status = 2;
    this->value = amount;
    return status = 0;
  }
  std::int16_t ndigits, weight, dscale;
  std::uint16_t sign;
  // The operands run from left to right and stop at the first failure, which keeps the header
  // fields in wire order. The scale is read only to move past it; the field's own scale decides.
  if (length < 8 || internal::ReadBigEndian(input, ndigits) != 0 ||
      internal::ReadBigEndian(input, weight) != 0 || internal::ReadBigEndian(input, sign) != 0 ||
      internal::ReadBigEndian(input, dscale) != 0)
    return status = 2;
  // Only the two signs are values (NaN and the infinities are not).
  if ((sign != 0 && sign != 0x4000) || ndigits < 0 || length != 8 + 2 * ndigits) return status = 2;
  // Digits are placed by their power of ten: a value may use exponents from minExp up to intDigits
  // - 1.
  const int intDigits = precision - scale;
  const int minExp = -static_cast<int>(scale);
  U128 a = 0;
  bool any = false;
  int e = 0;
  for (int i = 0; i < ndigits; ++i) {
    std::uint16_t g;
    if (internal::ReadBigEndian(input, g) != 0 || g > 9999) return status = 2;
    // The exponent of the group's last digit. With weight 0 the first group has 0 and the second
    // -4.
    const int low = 4 * (weight - i);
    if (low + 4 > intDigits) {
      // The group reaches above the largest allowed digit, so only its lowest room digits may be
      // used. For decimal(5,2) room is 3: 999 passes and 1000 fails. Testing room first keeps the
      // table index positive.
      const int room = intDigits - low;
      if (room <= 0 || g >= decimalPow10[room]) return status = 2;
    }
    // Even the group's highest digit lies below the scale here.
    if (low + 3 < minExp) {
      // Below the scale: the rest is dropped, but must still be digits.
      for (++i; i < ndigits; ++i)
        if (internal::ReadBigEndian(input, g) != 0 || g > 9999) return status = 2;
      break;
    }
    if (low >= minExp) {
      a = a * 10000 + g;
      e = low;
    } else {
      // The scale ends inside this group, so its last cut digits are truncated. For 123.456 at
      // scale 2 the second group is 4560 and cut is 2: a = 123 * 100 + 45 = 12345.
      const int cut = minExp - low;
      a = a * static_cast<U128>(decimalPow10[4 - cut]) +
          g / static_cast<unsigned>(decimalPow10[cut]);
      e = minExp;
    }
    any = true;
  }
  // Trailing zero groups are not sent, so the missing powers are added here: one group 1 with
  // weight 3 at scale 0 becomes 10^12.
  if (any && e > minExp) a *= static_cast<U128>(decimalPow10[e - minExp]);
  const __int128 v = static_cast<__int128>(a);
  this->value = sign == 0x4000 ? -v : v;
  return status = 0;
}

template <typename S, typename L, typename T>
void DecimalTypeTraits<S, L, T>::WritePostgre(BufferedFileOutput& out) {
  using internal::PutBigEndian;
  if (this->current == nullptr) {
    PutBigEndian(out, internal::kPgNull);
    return;
  }
  const __int128 v = this->value;
  if (pgMoney) {
    PutBigEndian(out, std::int32_t{8});
    PutBigEndian(out, static_cast<std::int64_t>(v));
    return;
  }
  // Kept as a 16-bit value because the type passed to PutBigEndian sets how many bytes go out.
  const std::int16_t s = scale;
  // Zero has no digit groups, and the loop below that strips trailing zeros would never end for
  // it.
  if (v == 0) {
    PutBigEndian(out, std::int32_t{8});
    PutBigEndian(out, std::int16_t{0});
    PutBigEndian(out, std::int16_t{0});
    PutBigEndian(out, std::uint16_t{0});
    PutBigEndian(out, s);
    return;
  }
  U128 w = Magnitude(v);
  int n = 1;
  while (n < 39 && w >= static_cast<U128>(decimalPow10[n])) ++n;
  // The number of digits before the decimal point. It is negative when zeros follow the point:
  // 0.0050 at scale 4 is 50, so n = 2 and k = -2.
  const int k = n - s;
  // Rounds k up to a multiple of 4, since groups are aligned at the decimal point: 3 gives 4, -2
  // gives 0 and -5 gives -4.
  const int kUp = k > 0 ? (k + 3) / 4 * 4 : -((-k) / 4 * 4);
  int trailing = 0;
  while (w % 10 == 0) {
    w /= 10;
    ++trailing;
  }
  // Leading zeros of the first group plus the digits left after stripping. For 123.45 this is 1 +
  // 5 = 6, so 2 groups and pad 2. At most 3 + 39 digits arise, which fit the 11 groups of g.
  const int digits = (kUp - k) + (n - trailing);
  const int groups = (digits + 3) / 4;
  const int pad = 4 * groups - digits;
  // Groups from the last: the last one is filled on the right with zeros.
  std::uint16_t g[11];
  // The last group takes only 4 - pad real digits: for 12345 that is 45, stored as 4500, and 123
  // remains for the group before it.
  const U128 firstDiv = static_cast<U128>(decimalPow10[4 - pad]);
  g[groups - 1] =
      static_cast<std::uint16_t>(w % firstDiv) * static_cast<std::uint16_t>(decimalPow10[pad]);
  w /= firstDiv;
  for (int i = groups - 2; i >= 0; --i) {
    g[i] = static_cast<std::uint16_t>(w % 10000);
    w /= 10000;
  }
  PutBigEndian(out, static_cast<std::int32_t>(8 + 2 * groups));
  PutBigEndian(out, static_cast<std::int16_t>(groups));
  // The weight is the power of 10000 of the first group: 0 for 123.45, -1 for 0.0050 and 3 for
  // 10^12.
  PutBigEndian(out, static_cast<std::int16_t>(kUp / 4 - 1));
  PutBigEndian(out, static_cast<std::uint16_t>(v < 0 ? 0x4000 : 0));
  PutBigEndian(out, s);
  for (int i = 0; i < groups; ++i) PutBigEndian(out, g[i]);
}

template <typename S, typename L, typename T>
bool DecimalTypeTraits<S, L, T>::IsPostgreWritable() const {
  // NULL can be written whatever value is left in the field. Otherwise the magnitude may have at
  // most 38 digits.
  return pgMoney || this->current == nullptr ||
         Magnitude(this->value) < static_cast<U128>(decimalPow10[38]);
}

KIV_NUMERIC_CLASSES(KIV_INSTANTIATE_PG_SLOTS)
template bool DecimalTypeTraits<__int128, long, decimal>::IsPostgreWritable() const;

}  // namespace kiv
