// The frame of the Avro slots (66-68) of the numeric and temporal field
// types: the union ["null", value] of a nullable field around one value.
// Internal to the field-type files that implement them.
#pragma once

#include <cstring>

#include "common/types/classes/data_file_base.h"
#include "common/types/classes/type_traits.h"

namespace kiv::internal {

// What the union frame of a read gave.
enum class AvroTake { Value, Null, Failed };

// The union ["null", value] of a nullable field (the flag byte counted when
// countFlag); a field that is not nullable has no frame.
inline AvroTake ReadAvroUnion(const TypeTraits& f, AvroDataFileReaderBase& reader,
                              unsigned long& size, bool countFlag) {
  if (!f.nullable) return AvroTake::Value;
  if (countFlag) ++size;
  switch (reader.ReadUnionIndex()) {
    case 0:
      return reader.ReadNull() ? AvroTake::Null : AvroTake::Failed;
    case 1:
      return AvroTake::Value;
    default:
      return AvroTake::Failed;
  }
}

// The union frame of a write; true when the value is to follow. A NULL in a
// field that is not nullable cannot be written: it fails the writer.
inline bool WriteAvroUnion(const TypeTraits& f, AvroDataFileWriterBase& writer, bool present) {
  if (f.nullable) {
    writer.WriteUnionIndex(present ? 1 : 0);
    if (!present) writer.WriteNull();
  } else if (!present) {
    writer.ok = false;
  }
  return present;
}

// Slot 66 of a value field F: counts the flag byte when asked, reads the
// union branch of a nullable field, then one value with take(F::Storage&),
// which converts it and answers false for a value the field cannot hold.
template <typename F, typename Take>
bool ReadAvroValue(F& f, AvroDataFileReaderBase& reader, unsigned long& size, bool& isNull,
                   Take&& take) {
  switch (ReadAvroUnion(f, reader, size, isNull)) {
    case AvroTake::Failed:
      return false;
    case AvroTake::Null:
      f.current = nullptr;
      isNull = true;
      return true;
    case AvroTake::Value:
      break;
  }
  typename F::Storage v{};
  if (!take(v)) return false;
  f.value = v;
  f.current = &f.value;
  size += F::kWidth;
  isNull = false;
  return true;
}

// Slots 67 and 68 of a value field F: the union branch of a nullable field,
// then put(F::Storage) with the value found at data (any alignment), which
// answers false for a value the Avro type cannot carry. A NULL in a field
// that is not nullable, or a value put refused, fails the writer.
template <typename F, typename Put>
void WriteAvroValue(const F& f, AvroDataFileWriterBase& writer, const void* data, Put&& put) {
  if (!WriteAvroUnion(f, writer, data != nullptr)) return;
  typename F::Storage v;
  std::memcpy(static_cast<void*>(&v), data, sizeof v);
  if (!put(v)) writer.ok = false;
}

}  // namespace kiv::internal

// Explicit instantiation of the Avro slots of a concrete class whose other
// members are instantiated with the class in its own file.
#define KIV_INSTANTIATE_AVRO_SLOTS(Class, ...)                               \
  template bool Class::Read(AvroDataFileReaderBase&, unsigned long&, bool&); \
  template void Class::Write(AvroDataFileWriterBase&) const;                 \
  template void Class::Write(AvroDataFileWriterBase&, const void*&, unsigned long, bool) const;
