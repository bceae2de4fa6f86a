// Compare functions of the scalar value types and the functor builders of the
// numeric and temporal field types. Every function takes
// (const CompareContext&, left, leftSize, right, rightSize) over record-memory
// pointers (unaligned reads; a null pointer is NULL in the Nullable forms);
// the scalar forms ignore the sizes and the context. Pure and reentrant.
//
// Order of T: the numeric order of integers; for float and double a NaN orders
// after every number and equals every other NaN (0.0 equals -0.0), so that the
// order stays a strict weak order for sorting; the temporal record structures
// by their own relations (common/runtime/temporal/temporal_records.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "common/types/order/compare_functor.h"

namespace kiv {

namespace internal {

template <typename T>
inline T LoadValue(const void* p) {
  T v;
  std::memcpy(static_cast<void*>(&v), p, sizeof(T));
  return v;
}

template <typename T>
inline bool KeyLess(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    return !std::isnan(a) && (std::isnan(b) || a < b);
  } else {
    return a < b;
  }
}

template <typename T>
inline bool KeyEqual(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    return a == b || (std::isnan(a) && std::isnan(b));
  } else {
    return a == b;
  }
}

}  // namespace internal

template <typename T>
bool Less(const CompareContext&, const void* left, unsigned long, const void* right,
          unsigned long) {
  return internal::KeyLess(internal::LoadValue<T>(left), internal::LoadValue<T>(right));
}

template <typename T>
bool Greater(const CompareContext&, const void* left, unsigned long, const void* right,
             unsigned long) {
  return internal::KeyLess(internal::LoadValue<T>(right), internal::LoadValue<T>(left));
}

template <typename T>
bool Equal(const CompareContext&, const void* left, unsigned long, const void* right,
           unsigned long) {
  return internal::KeyEqual(internal::LoadValue<T>(left), internal::LoadValue<T>(right));
}

template <typename T>
CompareResult CompareLess(const CompareContext&, const void* left, unsigned long,
                          const void* right, unsigned long) {
  const T a = internal::LoadValue<T>(left);
  const T b = internal::LoadValue<T>(right);
  if (internal::KeyLess(a, b)) return CompareResult::Less;
  if (internal::KeyEqual(a, b)) return CompareResult::Equal;
  return CompareResult::Greater;
}

template <typename T>
CompareResult CompareGreater(const CompareContext&, const void* left, unsigned long,
                             const void* right, unsigned long) {
  const T a = internal::LoadValue<T>(left);
  const T b = internal::LoadValue<T>(right);
  if (internal::KeyLess(b, a)) return CompareResult::Less;
  if (internal::KeyEqual(a, b)) return CompareResult::Equal;
  return CompareResult::Greater;
}

// NULL orders before every value.
template <typename T>
bool NullableLess(const CompareContext& ctx, const void* left, unsigned long leftSize,
                  const void* right, unsigned long rightSize) {
  if (right == nullptr) return false;
  if (left == nullptr) return true;
  return Less<T>(ctx, left, leftSize, right, rightSize);
}

// NULL orders after every value.
template <typename T>
bool NullableGreater(const CompareContext& ctx, const void* left, unsigned long leftSize,
                     const void* right, unsigned long rightSize) {
  if (left == nullptr) return false;
  if (right == nullptr) return true;
  return Greater<T>(ctx, left, leftSize, right, rightSize);
}

template <typename T>
bool NullableEqual(const CompareContext& ctx, const void* left, unsigned long leftSize,
                   const void* right, unsigned long rightSize) {
  if (left == nullptr || right == nullptr) return left == right;
  return Equal<T>(ctx, left, leftSize, right, rightSize);
}

// full = false: NULL first (results 0-2); full = true: NULLs reported as 3-5.
template <typename T, bool full>
CompareResult NullableCompareLess(const CompareContext& ctx, const void* left,
                                  unsigned long leftSize, const void* right,
                                  unsigned long rightSize) {
  if (left == nullptr || right == nullptr) {
    if (left == right) return full ? CompareResult::BothNull : CompareResult::Equal;
    if (left == nullptr) return full ? CompareResult::LeftNull : CompareResult::Less;
    return full ? CompareResult::RightNull : CompareResult::Greater;
  }
  return CompareLess<T>(ctx, left, leftSize, right, rightSize);
}

// full = false: NULL last (results 0-2); full = true: NULLs reported as 3-5.
template <typename T, bool full>
CompareResult NullableCompareGreater(const CompareContext& ctx, const void* left,
                                     unsigned long leftSize, const void* right,
                                     unsigned long rightSize) {
  if (left == nullptr || right == nullptr) {
    if (left == right) return full ? CompareResult::BothNull : CompareResult::Equal;
    if (left == nullptr) return full ? CompareResult::LeftNull : CompareResult::Greater;
    return full ? CompareResult::RightNull : CompareResult::Less;
  }
  return CompareGreater<T>(ctx, left, leftSize, right, rightSize);
}

// Functor builders of the scalar field types (slots 112-115): the function is
// chosen by nullability and order direction (1 = descending); ignoreCase is
// only stored.
template <typename T>
CompareFunctor MakeLessFunctor(bool nullable, uint32_t orderDirection, bool ignoreCase) {
  const bool desc = orderDirection == 1;
  CompareBoolFunction f = nullable ? (desc ? &NullableGreater<T> : &NullableLess<T>)
                                   : (desc ? &Greater<T> : &Less<T>);
  return CompareFunctor(f, CompareContext(ignoreCase, nullptr));
}

template <typename T>
CompareFunctor MakeEqualFunctor(bool nullable, uint32_t /*orderDirection*/, bool ignoreCase) {
  CompareBoolFunction f = nullable ? &NullableEqual<T> : &Equal<T>;
  return CompareFunctor(f, CompareContext(ignoreCase, nullptr));
}

template <typename T>
CompareFunctor MakeCompareFunctor(bool nullable, uint32_t orderDirection, bool ignoreCase) {
  const bool desc = orderDirection == 1;
  CompareResultFunction f =
      nullable ? (desc ? &NullableCompareGreater<T, false> : &NullableCompareLess<T, false>)
               : (desc ? &CompareGreater<T> : &CompareLess<T>);
  return CompareFunctor(f, CompareContext(ignoreCase, nullptr));
}

template <typename T>
CompareFunctor MakeFullCompareFunctor(bool nullable, uint32_t orderDirection, bool ignoreCase) {
  const bool desc = orderDirection == 1;
  CompareResultFunction f =
      nullable ? (desc ? &NullableCompareGreater<T, true> : &NullableCompareLess<T, true>)
               : (desc ? &CompareGreater<T> : &CompareLess<T>);
  return CompareFunctor(f, CompareContext(ignoreCase, nullptr));
}

}  // namespace kiv
