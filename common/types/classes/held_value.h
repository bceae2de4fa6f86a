// One value read into a field type's held value, as object mode reads it
// before converting it: Parse (text) or Read (binary) with nothing counted.
#pragma once

#include "common/types/classes/type_traits.h"

namespace kiv {

inline const int& ReadHeldValue(TypeTraits& field, IDataInput& input, bool text) {
  unsigned long size = 0;
  bool isNull = false;
  return text ? field.Parse(input, size, isNull) : field.Read(input, size, isNull);
}

// After an outside-format read of a value field F (numeric or temporal):
// the converted value becomes the held value (status 0), or, when the
// conversion failed, the status is 2 and the held value stays.
template <typename F>
const int& StoreHeldValue(F& f, bool converted, const typename F::Storage& v) {
  if (!converted) return f.status = 2;
  f.value = v;
  f.current = &f.value;
  return f.status = 0;
}

}  // namespace kiv
