// Parquet form of the numeric field types: the integers as the integer
// column of their width and sign, or as a boolean column with parquet:bool
// (any value other than 0 is true; a boolean reads as 1 or 0); int128 and
// uint128 only so. float and double as FLOAT and DOUBLE; decimal(p, s) as a
// decimal column of byte width 8 (the unscaled value as int64) when p < 19,
// else 16 (the unscaled value as 16 big-endian bytes).
#include <algorithm>
#include <cstdint>

#include "common/types/classes/decimal_type_traits.h"
#include "common/types/classes/field_classes.h"
#include "common/types/classes/floating_type_traits.h"
#include "common/types/classes/integral_type_traits.h"
#include "common/types/parquet/parquet_slots.h"

namespace kiv {

namespace {

// The column operations of each storage type.
template <typename T>
struct ParquetColumn;

// Pastes Name into the method names, so (int8_t, Int8) calls AddInt8Column, CheckInt8Column,
// ReadInt8 and WriteInt8. Read takes the pointer by reference because the reader reports a NULL by
// setting it to null.
#define KIV_PARQUET_COLUMN(T, Name)                                                   \
  template <>                                                                         \
  struct ParquetColumn<T> {                                                           \
    static void Add(ParquetWriterBase& w, const std::string& name, bool nullable) {   \
      w.Add##Name##Column(name, nullable);                                            \
    }                                                                                 \
    static bool Check(ParquetReaderBase& r, unsigned long column, bool nullable) {    \
      return r.Check##Name##Column(column, nullable);                                 \
    }                                                                                 \
    static bool Read(ParquetReaderBase& r, T*& value) { return r.Read##Name(value); } \
    static void Write(ParquetWriterBase& w, const T* value) { w.Write##Name(value); } \
  };
// The primary template is only declared, so using a storage type missing from this list is a
// compile error. The 128-bit integers are missing, which is why their callers branch with if
// constexpr.
KIV_PARQUET_COLUMN(int8_t, Int8)
KIV_PARQUET_COLUMN(uint8_t, UInt8)
KIV_PARQUET_COLUMN(int16_t, Int16)
KIV_PARQUET_COLUMN(uint16_t, UInt16)
KIV_PARQUET_COLUMN(int32_t, Int32)
KIV_PARQUET_COLUMN(uint32_t, UInt32)
KIV_PARQUET_COLUMN(int64_t, Int64)
KIV_PARQUET_COLUMN(uint64_t, UInt64)
KIV_PARQUET_COLUMN(float, Float)
KIV_PARQUET_COLUMN(double, Double)
#undef KIV_PARQUET_COLUMN

// Reads one value of a field F whose storage type has a column kind.
template <typename F>
bool ReadPlain(F& f, ParquetReaderBase& reader, unsigned long& size, bool& isNull) {
  using S = typename F::Storage;
  // The lambda keeps two outcomes apart: returning false means the reader delivered nothing, while
  // true with present = false means it delivered a NULL.
  return internal::ReadParquetValue(f, size, isNull, [&reader](S& v, bool& present) {
    S* p = &v;
    if (!ParquetColumn<S>::Read(reader, p)) return false;
    present = p != nullptr;
    return true;
  });
}

// The value is loaded into a local first, and the writer gets the address of that local, which is
// valid only during the call. A null data pointer is passed on as a null value.
template <typename F>
void WritePlain(ParquetWriterBase& writer, const void* data) {
  using S = typename F::Storage;
  if (data == nullptr) return ParquetColumn<S>::Write(writer, nullptr);
  const S v = internal::LoadParquetValue<F>(data);
  ParquetColumn<S>::Write(writer, &v);
}

}  // namespace

// --- integers

template <typename T>
void IntegralTypeTraits<T>::AddParquetColumn(ParquetWriterBase& writer) const {
  // The boolean form is tested first because it is the only column a 128-bit integer can have;
  // without it such a field adds no column. The constexpr branch also keeps ParquetColumn<T> from
  // being instantiated for these types.
  if (parquetBool)
    writer.AddBooleanColumn(this->name, this->nullable);
  else if constexpr (!kWide)
    ParquetColumn<T>::Add(writer, this->name, this->nullable);
}

template <typename T>
bool IntegralTypeTraits<T>::CheckParquetColumnType(ParquetReaderBase& reader,
                                                   unsigned long column) const {
  if (parquetBool) return reader.CheckBooleanColumn(column, this->nullable);
  // A 128-bit integer without the boolean form matches no column type, so the check fails whatever
  // the file holds.
  if constexpr (kWide)
    return false;
  else
    return ParquetColumn<T>::Check(reader, column, this->nullable);
}

template <typename T>
bool IntegralTypeTraits<T>::Read(ParquetReaderBase& reader, unsigned long& size, bool& isNull) {
  if (parquetBool) {
    return internal::ReadParquetValue(*this, size, isNull, [&reader](T& v, bool& present) {
      // Starts as false so that v becomes 0, not an indeterminate value, when the reader reports a
      // NULL.
      bool b = false;
      bool* p = &b;
      if (!reader.ReadBoolean(p)) return false;
      present = p != nullptr;
      v = b ? 1 : 0;
      return true;
    });
  }
  if constexpr (kWide)
    return false;
  else
    return ReadPlain(*this, reader, size, isNull);
}

template <typename T>
void IntegralTypeTraits<T>::Write(ParquetWriterBase& writer, const void* data,
                                  unsigned long) const {
  if (parquetBool) {
    // The null test comes first so that a value is loaded only when there is one. A stored 5 is
    // written as true and reads back as 1, so the original number does not survive.
    const bool b = data != nullptr && internal::LoadParquetValue<IntegralTypeTraits>(data) != 0;
    // NULL goes out as a null pointer, which keeps it distinct from false.
    writer.WriteBoolean(data != nullptr ? &b : nullptr);
  } else if constexpr (!kWide) {
    // A 128-bit integer without the boolean form writes nothing, in step with AddParquetColumn,
    // which added no column for it.
    WritePlain<IntegralTypeTraits>(writer, data);
  }
}

// --- float and double

template <typename T>
void FloatingPointTypeTraits<T>::AddParquetColumn(ParquetWriterBase& writer) const {
  // No branch is needed here: both floating types have a ParquetColumn and there is no boolean
  // form.
  ParquetColumn<T>::Add(writer, this->name, this->nullable);
}

template <typename T>
bool FloatingPointTypeTraits<T>::CheckParquetColumnType(ParquetReaderBase& reader,
                                                        unsigned long column) const {
  return ParquetColumn<T>::Check(reader, column, this->nullable);
}

template <typename T>
bool FloatingPointTypeTraits<T>::Read(ParquetReaderBase& reader, unsigned long& size,
                                      bool& isNull) {
  return ReadPlain(*this, reader, size, isNull);
}

template <typename T>
void FloatingPointTypeTraits<T>::Write(ParquetWriterBase& writer, const void* data,
                                       unsigned long) const {
  // The field type must be given explicitly, since the parameters of WritePlain do not mention it;
  // ReadPlain deduces it from *this.
  WritePlain<FloatingPointTypeTraits>(writer, data);
}

// --- decimal

template <typename S, typename L, typename T>
void DecimalTypeTraits<S, L, T>::AddParquetColumn(ParquetWriterBase& writer) const {
  // CheckParquetColumnType passes the same width, precision and scale, so a change to one of the
  // two calls belongs in the other as well.
  writer.AddDecimalColumn(this->name, this->nullable, StreamWidth(), precision, scale);
}

template <typename S, typename L, typename T>
bool DecimalTypeTraits<S, L, T>::CheckParquetColumnType(ParquetReaderBase& reader,
                                                        unsigned long column) const {
  return reader.CheckDecimalColumn(column, this->nullable, StreamWidth(), precision, scale);
}

template <typename S, typename L, typename T>
bool DecimalTypeTraits<S, L, T>::Read(ParquetReaderBase& reader, unsigned long& size,
                                      bool& isNull) {
  return internal::ReadParquetValue(*this, size, isNull, [this, &reader](S& v, bool& present) {
    // An unscaled value of 18 digits is at most 10^18 - 1 and fits int64, whose maximum is about
    // 9.22 * 10^18; 19 digits can exceed it. Write must use the same limit, or the two would
    // disagree on the column's form.
    if (precision < 19) {
      int64_t low = 0;
      int64_t* p = &low;
      if (!reader.ReadInt64(p)) return false;
      present = p != nullptr;
      v = low;
      return true;
    }
    // 16 bytes, most significant first: reversed into the record form.
    unsigned char bytes[16];
    char* p = reinterpret_cast<char*>(bytes);
    if (!reader.ReadFixedLengthBytes(p, 16)) return false;
    present = p != nullptr;
    // For the unscaled value 258 the column bytes end in 01 02; reversed, they begin with 02 01,
    // lowest byte first.
    std::reverse(bytes, bytes + 16);
    std::memcpy(static_cast<void*>(&v), bytes, 16);
    return true;
  });
}

template <typename S, typename L, typename T>
void DecimalTypeTraits<S, L, T>::Write(ParquetWriterBase& writer, const void* data,
                                       unsigned long) const {
  if (precision < 19) {
    const int64_t low =
        data != nullptr ? static_cast<int64_t>(internal::LoadParquetValue<DecimalTypeTraits>(data))
                        : 0;
    writer.WriteInt64(data != nullptr ? &low : nullptr);
    return;
  }
  // NULL has to leave before the memcpy below, which must not be given a null source.
  if (data == nullptr) return writer.WriteFixedLengthBytes(nullptr);
  unsigned char bytes[16];
  // The reversal works in place and the record memory is const, so it is done on a copy. The size
  // argument is not consulted: data must point to 16 readable bytes.
  std::memcpy(bytes, data, 16);
  std::reverse(bytes, bytes + 16);
  writer.WriteFixedLengthBytes(bytes);
}

// The member templates are defined only in this .cc, so other translation units depend on the
// instantiations made here to link.
KIV_NUMERIC_CLASSES(KIV_INSTANTIATE_PARQUET_SLOTS)

}  // namespace kiv
