// The frame of the Parquet slots of the numeric and temporal field types (one
// value per call; the column order belongs to the caller). Internal to the
// field-type files that implement them.
#pragma once

#include <cstring>

#include "common/types/classes/data_file_base.h"

namespace kiv::internal {

// Slot 72 of a value field F: counts the flag byte of a nullable field when
// asked; take(F::Storage& v, bool& present) reads one value through the
// reader into v (which starts zeroed) and answers false on failure. A
// present value becomes the held value.
template <typename F, typename Take>
bool ReadParquetValue(F& f, unsigned long& size, bool& isNull, Take&& take) {
  if (isNull && f.nullable) ++size;
  typename F::Storage v{};
  bool present = false;
  if (!take(v, present)) return false;
  if (!present) {
    f.current = nullptr;
    isNull = true;
    return true;
  }
  f.value = v;
  f.current = &f.value;
  size += F::kWidth;
  isNull = false;
  return true;
}

// The value of a field F at data (any alignment).
template <typename F>
typename F::Storage LoadParquetValue(const void* data) {
  typename F::Storage v;
  std::memcpy(static_cast<void*>(&v), data, sizeof v);
  return v;
}

}  // namespace kiv::internal

// Explicit instantiation of the four Parquet slots of a concrete class whose
// other members are instantiated with the class in its own file.
#define KIV_INSTANTIATE_PARQUET_SLOTS(Class, ...)                                       \
  template void Class::AddParquetColumn(ParquetWriterBase&) const;                      \
  template bool Class::CheckParquetColumnType(ParquetReaderBase&, unsigned long) const; \
  template bool Class::Read(ParquetReaderBase&, unsigned long&, bool&);                 \
  template void Class::Write(ParquetWriterBase&, const void*, unsigned long) const;
