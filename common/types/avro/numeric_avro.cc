// Avro form of the numeric field types: char to int as Avro int, uint and
// long as Avro long, ulong, int128 and uint128 as a fixed of their bytes
// (least significant first), float and double as themselves, decimal as a
// fixed of 8 (precision up to 18) or 16 bytes holding the unscaled value in
// two's complement, most significant byte first (the order of Avro's decimal
// logical type). A value that the field cannot hold (an int 300 for a uchar,
// a long beyond 32 bits for a uint, a decimal of more digits than the
// precision) fails the read.
#include <cstdint>
#include <limits>
#include <vector>

#include "common/types/avro/avro_slots.h"
#include "common/types/classes/decimal_type_traits.h"
#include "common/types/classes/field_classes.h"
#include "common/types/classes/floating_type_traits.h"
#include "common/types/classes/integral_type_traits.h"

namespace kiv {
namespace {

// The Avro fixed of n bytes, read into a buffer kept per thread and size.
template <unsigned long N>
const uint8_t* ReadFixed(AvroDataFileReaderBase& reader) {
  thread_local std::vector<uint8_t> bytes(N);
  if (!reader.ReadFixed(N, bytes) || bytes.size() != N) return nullptr;
  return bytes.data();
}

template <typename T>
bool ReadIntegral(AvroDataFileReaderBase& reader, T& v) {
  using Limits = std::numeric_limits<T>;
  if constexpr (sizeof(T) <= 4 && !std::is_same_v<T, unsigned int>) {
    int32_t i;
    if (!reader.ReadInt(i) || i < Limits::min() || i > Limits::max()) return false;
    v = static_cast<T>(i);
  } else if constexpr (std::is_same_v<T, unsigned int>) {
    int64_t l;
    if (!reader.ReadLong(l) || l < 0 || l > Limits::max()) return false;
    v = static_cast<T>(l);
  } else if constexpr (std::is_same_v<T, long>) {
    return reader.ReadLong(v);
  } else {
    const uint8_t* bytes = ReadFixed<sizeof(T)>(reader);
    if (bytes == nullptr) return false;
    v = 0;
    for (unsigned i = sizeof(T); i-- > 0;) v = static_cast<T>(v << 8) | bytes[i];
  }
  return true;
}

template <typename T>
bool WriteIntegral(AvroDataFileWriterBase& writer, T v) {
  if constexpr (sizeof(T) <= 4 && !std::is_same_v<T, unsigned int>) {
    writer.WriteInt(v);
  } else if constexpr (std::is_same_v<T, unsigned int> || std::is_same_v<T, long>) {
    writer.WriteLong(v);
  } else {
    uint8_t bytes[sizeof(T)];
    for (unsigned i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
    writer.WriteFixed(bytes, sizeof(T));
  }
  return true;
}

// Width of a decimal's fixed: 8 bytes up to precision 18, else 16.
constexpr unsigned long DecimalFixedSize(int precision) { return precision < 19 ? 8 : 16; }

}  // namespace

template <typename T>
bool IntegralTypeTraits<T>::Read(AvroDataFileReaderBase& reader, unsigned long& size,
                                 bool& isNull) {
  return internal::ReadAvroValue(*this, reader, size, isNull,
                                 [&reader](T& v) { return ReadIntegral(reader, v); });
}

template <typename T>
void IntegralTypeTraits<T>::Write(AvroDataFileWriterBase& writer) const {
  internal::WriteAvroValue(*this, writer, this->current,
                           [&writer](T v) { return WriteIntegral(writer, v); });
}

template <typename T>
void IntegralTypeTraits<T>::Write(AvroDataFileWriterBase& writer, const void*& cursor,
                                  unsigned long, bool withNullFlag) const {
  internal::WriteAvroValue(*this, writer, this->getDataAndAdvance(cursor, sizeof(T), withNullFlag),
                           [&writer](T v) { return WriteIntegral(writer, v); });
}

template <typename T>
bool FloatingPointTypeTraits<T>::Read(AvroDataFileReaderBase& reader, unsigned long& size,
                                      bool& isNull) {
  return internal::ReadAvroValue(*this, reader, size, isNull, [&reader](T& v) {
    if constexpr (std::is_same_v<T, float>)
      return reader.ReadFloat(v);
    else
      return reader.ReadDouble(v);
  });
}

template <typename T>
static bool WriteFloating(AvroDataFileWriterBase& writer, T v) {
  if constexpr (std::is_same_v<T, float>)
    writer.WriteFloat(v);
  else
    writer.WriteDouble(v);
  return true;
}

template <typename T>
void FloatingPointTypeTraits<T>::Write(AvroDataFileWriterBase& writer) const {
  internal::WriteAvroValue(*this, writer, this->current,
                           [&writer](T v) { return WriteFloating(writer, v); });
}

template <typename T>
void FloatingPointTypeTraits<T>::Write(AvroDataFileWriterBase& writer, const void*& cursor,
                                       unsigned long, bool withNullFlag) const {
  internal::WriteAvroValue(*this, writer, this->getDataAndAdvance(cursor, sizeof(T), withNullFlag),
                           [&writer](T v) { return WriteFloating(writer, v); });
}

template <typename S, typename L, typename T>
bool DecimalTypeTraits<S, L, T>::Read(AvroDataFileReaderBase& reader, unsigned long& size,
                                      bool& isNull) {
  return internal::ReadAvroValue(*this, reader, size, isNull, [this, &reader](S& v) {
    const unsigned long n = DecimalFixedSize(precision);
    const uint8_t* bytes = n == 8 ? ReadFixed<8>(reader) : ReadFixed<16>(reader);
    if (bytes == nullptr) return false;
    // Big-endian two's complement, sign-extended from the first byte.
    unsigned __int128 u = bytes[0] >= 0x80 ? ~static_cast<unsigned __int128>(0) : 0;
    for (unsigned long i = 0; i < n; ++i) u = (u << 8) | bytes[i];
    v = static_cast<S>(u);
    const S limit = decimalPow10[precision];
    return v < limit && v > -limit;
  });
}

template <typename D>
static bool WriteDecimal(const D& field, AvroDataFileWriterBase& writer, typename D::Storage v) {
  const unsigned long n = DecimalFixedSize(field.precision);
  uint8_t bytes[16];
  const auto u = static_cast<unsigned __int128>(v);
  for (unsigned long i = 0; i < n; ++i) bytes[n - 1 - i] = static_cast<uint8_t>(u >> (8 * i));
  writer.WriteFixed(bytes, n);
  return true;
}

template <typename S, typename L, typename T>
void DecimalTypeTraits<S, L, T>::Write(AvroDataFileWriterBase& writer) const {
  internal::WriteAvroValue(*this, writer, this->current,
                           [this, &writer](S v) { return WriteDecimal(*this, writer, v); });
}

template <typename S, typename L, typename T>
void DecimalTypeTraits<S, L, T>::Write(AvroDataFileWriterBase& writer, const void*& cursor,
                                       unsigned long, bool withNullFlag) const {
  internal::WriteAvroValue(*this, writer, this->getDataAndAdvance(cursor, sizeof(S), withNullFlag),
                           [this, &writer](S v) { return WriteDecimal(*this, writer, v); });
}

KIV_NUMERIC_CLASSES(KIV_INSTANTIATE_AVRO_SLOTS)

}  // namespace kiv
