// kiv::KeyPrefix: a 64-bit image of a sort key value that keeps the key's
// order (a < b gives prefix(a) <= prefix(b), equal values give equal
// prefixes), so that the sort compares cached prefixes and reads the values
// only when two prefixes are equal. Built from the field's less functor for
// the integral, decimal, temporal (single number), floating-point and byte
// string forms (byte order, no collation); other keys get no prefix (every
// value 0).
//
// Pure and reentrant; the functor's field must outlive nothing (the prefix
// keeps no reference to it).
#pragma once

#include <cstdint>

#include "common/types/classes/type_traits.h"

namespace kiv {

struct KeyPrefix {
  using Function = uint64_t (*)(const void* value, uint64_t size);

  // The prefix of a value in record memory (null: NULL).
  uint64_t operator()(const void* value, uint64_t size) const {
    return get != nullptr ? get(value, size) : 0;
  }

  Function get = nullptr;  // null: no prefix
  bool exact = false;      // equal prefixes mean equal values
};

// The prefix of the field's order (ignoring case or not, as the sort does).
KeyPrefix KeyPrefixOf(const TypeTraits& field, bool ignoreCase);

}  // namespace kiv
