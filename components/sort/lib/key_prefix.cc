/*
 * Turns sort key values into 64-bit numbers whose unsigned order follows the key order.
 * KeyPrefixOf recognises the field's less functor by its address and, through NumberOf or BytesOf,
 * picks the matching instance of NumberPrefix or BytesPrefix, with direction, NULL placement and
 * case folding fixed at compile time. Where an image may lose information the prefix is marked
 * inexact, and the values themselves have to decide between equal prefixes.
 */
#include "components/sort/lib/key_prefix.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "common/types/order/collation.h"
#include "common/types/order/compare.h"

namespace kiv {
namespace {

constexpr uint64_t kTop = uint64_t(1) << 63;

// Unsigned image of a number in ascending order.
template <typename T>
uint64_t Ascending(const void* p) {
  const T v = internal::LoadValue<T>(p);
  if constexpr (std::is_floating_point_v<T>) {
    double d = static_cast<double>(v);
    if (std::isnan(d)) return ~uint64_t(0);  // after every number, NaNs alike
    if (d == 0) d = 0;                        // -0 equals 0
    const uint64_t bits = std::bit_cast<uint64_t>(d);
    // Negative numbers are inverted, as their bits grow with the magnitude, and the others get the
    // top bit to lie above them: -1.5 (BFF8... in hex) becomes 4007FFFF..., below 1.5 at BFF8....
    return (bits & kTop) != 0 ? ~bits : bits | kTop;
  } else if constexpr (std::is_signed_v<T>) {
    long long w;
    if constexpr (sizeof(T) > 8) {
      // Values outside 64 bits collapse onto the nearest limit: 2^63 and 2^63 - 1 share one image.
      // The order holds but equality does not, so NumberOf marks these types inexact.
      w = v < T(INT64_MIN) ? INT64_MIN : (v > T(INT64_MAX) ? INT64_MAX : static_cast<long long>(v));
    } else {
      w = v;
    }
    // Flipping the sign bit puts negatives first in unsigned order: -1 becomes 2^63 - 1 and 0
    // becomes 2^63.
    return static_cast<uint64_t>(w) ^ kTop;
  } else {
    if constexpr (sizeof(T) > 8) return v > T(UINT64_MAX) ? UINT64_MAX : static_cast<uint64_t>(v);
    return static_cast<uint64_t>(v);
  }
}

// Prefixes of numbers: exact when the image loses nothing (up to 64 bits,
// below 64 bits when a NULL needs a place of its own).
template <typename T>
constexpr bool kNarrow = sizeof(T) < 8 && !std::is_floating_point_v<T>;

template <typename T, bool Desc, bool Nullable>
uint64_t NumberPrefix(const void* p, uint64_t) {
  uint64_t u;
  if constexpr (Nullable) {
    // NULL first ascending, last descending.
    if (p == nullptr) return Desc ? ~uint64_t(0) : 0;
    const uint64_t a = Ascending<T>(p);
    // Image 0 is taken by NULL. Narrow images move up by one with room to spare; the others drop
    // their lowest bit and set the top one, so 2^64 - 1 and 2^64 - 2 both become 2^64 - 1.
    u = kNarrow<T> ? a + 1 : (a >> 1) | kTop;
  } else {
    u = Ascending<T>(p);
  }
  return Desc ? ~u : u;
}

template <bool Desc, bool Nullable, bool Fold>
uint64_t BytesPrefix(const void* p, uint64_t size) {
  if (Nullable && p == nullptr) return Desc ? ~uint64_t(0) : 0;
  // Zeros pad a short string: "abc" gives 6162630000000000 in hex. The same string followed by a
  // zero byte gives that too, one reason why byte prefixes are inexact.
  unsigned char bytes[8] = {};
  std::memcpy(bytes, p, size < 8 ? size : 8);
  uint64_t u = 0;
  for (unsigned char c : bytes) {
    if (Fold && c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + ('a' - 'A'));
    u = (u << 8) | c;
  }
  return Desc ? ~u : u;
}

template <typename T>
bool NumberOf(CompareBoolFunction f, KeyPrefix& prefix) {
  const bool exact = std::is_floating_point_v<T> || sizeof(T) <= 8;
  if (f == &Less<T>) prefix = {&NumberPrefix<T, false, false>, exact};
  else if (f == &Greater<T>) prefix = {&NumberPrefix<T, true, false>, exact};
  else if (f == &NullableLess<T>) prefix = {&NumberPrefix<T, false, true>, kNarrow<T>};
  else if (f == &NullableGreater<T>) prefix = {&NumberPrefix<T, true, true>, kNarrow<T>};
  else return false;
  return true;
}

template <bool Fold>
bool BytesOf(CompareBoolFunction f, KeyPrefix& prefix) {
  if (f == &FixedStringLess || f == &VariableStringLess)
    prefix = {&BytesPrefix<false, false, Fold>, false};
  else if (f == &FixedStringGreater || f == &VariableStringGreater)
    prefix = {&BytesPrefix<true, false, Fold>, false};
  else if (f == &NullableFixedStringLess || f == &NullableVariableStringLess)
    prefix = {&BytesPrefix<false, true, Fold>, false};
  else if (f == &NullableFixedStringGreater || f == &NullableVariableStringGreater)
    prefix = {&BytesPrefix<true, true, Fold>, false};
  else return false;
  return true;
}

}  // namespace

KeyPrefix KeyPrefixOf(const TypeTraits& field, bool ignoreCase) {
  const CompareFunctor& less = field.cachedFunctors[ignoreCase ? 1 : 0];
  KeyPrefix prefix;
  if (less.empty()) return prefix;
  const CompareBoolFunction f = less.function.test;
  if (NumberOf<signed char>(f, prefix) || NumberOf<unsigned char>(f, prefix) ||
      NumberOf<short>(f, prefix) || NumberOf<unsigned short>(f, prefix) ||
      NumberOf<int>(f, prefix) || NumberOf<unsigned int>(f, prefix) ||
      NumberOf<long>(f, prefix) || NumberOf<unsigned long>(f, prefix) ||
      NumberOf<__int128>(f, prefix) || NumberOf<unsigned __int128>(f, prefix) ||
      NumberOf<float>(f, prefix) || NumberOf<double>(f, prefix))
    return prefix;
  // Byte strings only where they compare by bytes (no collator or facet).
  const CompareContext& ctx = less.context;
  if (ctx.collator != nullptr || ctx.collate != nullptr) return prefix;
  if (ctx.ignoreCase ? BytesOf<true>(f, prefix) : BytesOf<false>(f, prefix)) return prefix;
  return KeyPrefix();
}

}  // namespace kiv
