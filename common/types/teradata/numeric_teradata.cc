// Teradata form of the numeric field types: the little-endian value of the
// storage type's width (floats as their IEEE 754 bytes), decimal as its
// unscaled value in 1, 2, 4, 8 or 16 bytes by precision; a decimal read
// with 10^precision or more in magnitude fails. A NULL takes its width in
// zero bytes.
#include <cstring>

#include "common/types/classes/decimal_type_traits.h"
#include "common/types/classes/field_classes.h"
#include "common/types/classes/floating_type_traits.h"
#include "common/types/classes/integral_type_traits.h"
#include "common/types/teradata/teradata_slots.h"

namespace kiv {

namespace {

// The integer and floating-point bodies: sizeof(S) bytes as they are.
template <typename F>
const int& ReadTeradataPlain(F& f, IDataInput& input, bool isNull) {
  using S = typename F::Storage;
  char buf[sizeof(S)];
  return internal::ReadTeradataValue(f, input, isNull, sizeof(S), buf, [](const char* p, S& v) {
    std::memcpy(static_cast<void*>(&v), p, sizeof v);
    return true;
  });
}

template <typename F>
void WriteTeradataPlain(const F& f, BufferedFileOutput& out) {
  if (f.current == nullptr)
    internal::WriteTeradataFill(out, sizeof(typename F::Storage), 0);
  else
    out.Put(f.value);
}

// Width of a decimal of this precision.
unsigned long DecimalTeradataWidth(unsigned precision) {
  return precision <= 2 ? 1 : precision <= 4 ? 2 : precision <= 9 ? 4 : precision <= 18 ? 8 : 16;
}

}  // namespace

template <typename T>
const int& IntegralTypeTraits<T>::ReadTeradata(IDataInput& input, bool isNull) {
  return ReadTeradataPlain(*this, input, isNull);
}

template <typename T>
unsigned long IntegralTypeTraits<T>::GetTeradataWriteSize(bool& isNull) const {
  isNull = this->current == nullptr;
  return sizeof(T);
}

template <typename T>
void IntegralTypeTraits<T>::WriteTeradata(BufferedFileOutput& out) const {
  WriteTeradataPlain(*this, out);
}

template <typename T>
const int& FloatingPointTypeTraits<T>::ReadTeradata(IDataInput& input, bool isNull) {
  return ReadTeradataPlain(*this, input, isNull);
}

template <typename T>
unsigned long FloatingPointTypeTraits<T>::GetTeradataWriteSize(bool& isNull) const {
  isNull = this->current == nullptr;
  return sizeof(T);
}

template <typename T>
void FloatingPointTypeTraits<T>::WriteTeradata(BufferedFileOutput& out) const {
  WriteTeradataPlain(*this, out);
}

template <typename S, typename L, typename T>
const int& DecimalTypeTraits<S, L, T>::ReadTeradata(IDataInput& input, bool isNull) {
  const unsigned long w = DecimalTeradataWidth(precision);
  char buf[16];
  const S limit = decimalPow10[precision];
  return internal::ReadTeradataValue(*this, input, isNull, w, buf, [w, limit](const char* p, S& v) {
    // Sign-extend the little-endian w bytes.
    unsigned char bytes[16];
    std::memcpy(bytes, p, w);
    std::memset(bytes + w, (bytes[w - 1] & 0x80) ? 0xFF : 0, 16 - w);
    std::memcpy(static_cast<void*>(&v), bytes, sizeof v);
    return v < limit && v > -limit;
  });
}

template <typename S, typename L, typename T>
unsigned long DecimalTypeTraits<S, L, T>::GetTeradataWriteSize(bool& isNull) const {
  isNull = this->current == nullptr;
  return DecimalTeradataWidth(precision);
}

template <typename S, typename L, typename T>
void DecimalTypeTraits<S, L, T>::WriteTeradata(BufferedFileOutput& out) const {
  const unsigned long w = DecimalTeradataWidth(precision);
  if (this->current == nullptr) {
    internal::WriteTeradataFill(out, w, 0);
    return;
  }
  unsigned char bytes[16];
  std::memcpy(bytes, static_cast<const void*>(&this->value), sizeof bytes);
  out.Write(bytes, w);
}

KIV_NUMERIC_CLASSES(KIV_INSTANTIATE_TERADATA_SLOTS)

}  // namespace kiv
