// kiv::ClassTypeTraits<R, T>: abstract base of the time, interval and
// timestamp field types, whose record form is a small packed structure R
// (common/runtime/temporal/temporal_records.h) and whose object-mode value is T. It holds
// the value and the pointer `current` exactly as kiv::PrimitiveTypeTraits does
// and shares its record-memory, binary-stream and comparison bodies.
//
// Contract: as kiv::PrimitiveTypeTraits (common/types/classes/numeric_primitive_type_traits.h).
#pragma once

#include "common/types/classes/numeric_primitive_type_traits.h"
#include "common/runtime/temporal/temporal_records.h"

namespace kiv {

template <typename R, typename T>
class ClassTypeTraits : public internal::ValueTypeTraits<R, T> {
 public:
  using internal::ValueTypeTraits<R, T>::ValueTypeTraits;
};

}  // namespace kiv
