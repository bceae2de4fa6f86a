// One value read into a field type's held value, as object mode reads it
// before converting it: Parse (text) or Read (binary) with nothing counted.
#pragma once

#include "common/types/type_traits.h"

namespace kiv {

inline const int& ReadHeldValue(TypeTraits& field, IDataInput& input, bool text) {
  unsigned long size = 0;
  bool isNull = false;
  return text ? field.Parse(input, size, isNull) : field.Read(input, size, isNull);
}

}  // namespace kiv
