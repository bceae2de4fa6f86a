// The frame of the Teradata FastLoad/FastExport slots of the field types: a
// field takes a fixed number of bytes (the NULL one too), little-endian.
// Internal to the field-type files that implement them.
#pragma once

#include <cstring>

#include "common/runtime/io/data_input.h"
#include "common/runtime/io/file_output.h"
#include "common/types/classes/held_value.h"

namespace kiv::internal {

// Slot 75 of a value field F of w bytes: with the indicator bit set the
// field becomes NULL and its w bytes are skipped; else they are read into
// buf and take(const char* buf, F::Storage&) converts them (false: status
// 2). The input's status passes on (1 at the field's first byte, 2 inside).
template <typename F, typename Take>
const int& ReadTeradataValue(F& f, IDataInput& input, bool isNull, unsigned long w, char* buf,
                             Take&& take) {
  if (isNull) {
    f.current = nullptr;
    f.status = input.Skip(w);
    return f.status;
  }
  if (const int r = input.Read(buf, w); r != 0) {
    f.status = r;
    return f.status;
  }
  typename F::Storage v{};
  const bool converted = take(static_cast<const char*>(buf), v);
  return StoreHeldValue(f, converted, v);
}

// w bytes of `fill` (the NULL form of a field).
inline void WriteTeradataFill(BufferedFileOutput& out, unsigned long w, char fill) {
  char buf[32];
  std::memset(buf, fill, sizeof buf);
  out.Write(buf, w);
}

}  // namespace kiv::internal

// Explicit instantiation of the three Teradata slots of a concrete class
// whose other members are instantiated with the class in its own file.
#define KIV_INSTANTIATE_TERADATA_SLOTS(Class, ...)                 \
  template const int& Class::ReadTeradata(IDataInput&, bool);      \
  template unsigned long Class::GetTeradataWriteSize(bool&) const; \
  template void Class::WriteTeradata(BufferedFileOutput&) const;
