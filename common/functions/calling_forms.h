// Calling forms of the mapping function library: the UTF-16 string type of
// the Unicode value forms and the object factories for mapping code.
//
// kiv::__detail::u16str is icu::UnicodeString itself, so a pointer form hands
// its subject (an alias of it) to a value form without a copy. Lengths and
// positions in u16str are UTF-16 code units except in the *_32 functions and
// the char32_t overloads, which count code points.
//
// The factories hand out objects of kiv::g_ObjectCache, reset to their type's
// default value; they belong to the cache, stay valid until its next Recycle
// and are used from one thread at a time.
#pragma once

#include <cstddef>
#include <vector>

#include <unicode/unistr.h>

namespace kiv::__detail {

using u16str = icu::UnicodeString;

// The next pooled T, reset: numbers 0, strings empty, a decimal 0 at scale 0,
// dates and instants 1970-01-01 00:00:00, times and intervals 0:00:00. Exists
// for the 21 numeric and temporal value types of object mode (kiv::decimal,
// kiv::date, kiv::datetime, kiv::timestamp, kiv::time, kiv::time_ns,
// kiv::interval, kiv::interval_ns and the integer and floating types),
// std::string and icu::UnicodeString.
template <typename T>
T* create_object();

// The next pooled array of n member pointers, all null.
void** create_struct(std::size_t n);

// The next pooled element-pointer vector, with no elements.
std::vector<void*>* create_vector();

}  // namespace kiv::__detail
