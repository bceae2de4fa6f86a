// Field types told apart by their exact class, for the record fast paths: a
// class derived from a known one is not taken for it. Pure; any thread.
#pragma once

#include <cstddef>
#include <typeinfo>

#include "common/types/classes/type_traits.h"

namespace kiv::internal {

template <typename C>
bool Is(const TypeTraits& field) {
  return typeid(field) == typeid(C);
}

// True with index set to the position of field's exact class among C...;
// false when it is none of them.
template <typename... C>
bool KindIndex(const TypeTraits& field, size_t& index) {
  size_t i = 0;
  return ((Is<C>(field) ? (index = i, true) : (++i, false)) || ...);
}

}  // namespace kiv::internal
