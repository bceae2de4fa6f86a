/*
 * Hands mapping code its pooled objects, arrays of member pointers and vectors, all taken from
 * g_ObjectCache, which must be set before a call since it is used without a check. The template's
 * body is visible only here, so a type can be created elsewhere only if it is instantiated below.
 */
#include "common/functions/calling_forms.h"

#include <string>

#include "common/runtime/object_cache.h"
#include "common/runtime/temporal/temporal.h"
#include "common/runtime/values/decimal.h"

namespace kiv::__detail {

template <typename T>
T* create_object() {
  // The true asks for a reset object, since callers may read it before writing; code that
  // overwrites the whole value at once can pass false.
  return g_ObjectCache->Get<T, true>();
}

// A type left out of this list compiles at its callers but fails at link time.
template char* create_object<char>();
template signed char* create_object<signed char>();
template unsigned char* create_object<unsigned char>();
template short* create_object<short>();
template unsigned short* create_object<unsigned short>();
template int* create_object<int>();
template unsigned int* create_object<unsigned int>();
template long* create_object<long>();
template unsigned long* create_object<unsigned long>();
template __int128* create_object<__int128>();
template unsigned __int128* create_object<unsigned __int128>();
template float* create_object<float>();
template double* create_object<double>();
template decimal* create_object<decimal>();
template date* create_object<date>();
template datetime* create_object<datetime>();
template timestamp* create_object<timestamp>();
template time* create_object<time>();
template time_ns* create_object<time_ns>();
template interval* create_object<interval>();
template interval_ns* create_object<interval_ns>();
template std::string* create_object<std::string>();
template icu::UnicodeString* create_object<icu::UnicodeString>();

// Here too true requests clearing, so no member pointer survives from an earlier record.
void** create_struct(std::size_t n) { return g_ObjectCache->GetStruct(n, true); }

std::vector<void*>* create_vector() { return g_ObjectCache->GetVector(0); }

}  // namespace kiv::__detail
