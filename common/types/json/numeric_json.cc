// JSON form of the numeric field types: integers as JSON integers (booleans
// read as 1 and 0), float and double as JSON numbers, decimal as a JSON string
// of its text form. int128 and uint128 have none (the slots do nothing).
#include <cfloat>
#include <cmath>
#include <limits>

#include "common/runtime/float_widening.h"
#include "common/runtime/io/json_double.h"
#include "common/types/classes/decimal_type_traits.h"
#include "common/types/classes/field_classes.h"
#include "common/types/classes/floating_type_traits.h"
#include "common/types/classes/integral_type_traits.h"
#include "common/types/json/json_slots.h"

namespace kiv {

using internal::JsonTake;

// For wide types the body is empty: no token is taken, and size, isNull and ctx keep the caller's
// values.
template <typename T>
void IntegralTypeTraits<T>::Read(JsonReader& reader, unsigned long& size, bool& isNull,
                                 ReadContext& ctx) {
  if constexpr (!kWide) {
    internal::ReadJsonValue(*this, size, isNull, ctx, [&reader](T& v) {
      const __int128* p;
      if (!reader.ReadInt(p)) return JsonTake::Failed;
      if (p == nullptr) return JsonTake::Null;
      // The reader gives a 128-bit integer, so these bounds compare without wrapping: for an
      // unsigned char 255 passes, while 256 and -1 fail instead of becoming 0 and 255.
      if (*p < std::numeric_limits<T>::min() || *p > std::numeric_limits<T>::max())
        return JsonTake::Failed;
      v = static_cast<T>(*p);
      return JsonTake::Value;
    });
  }
}

// Shared by both Write methods, so a held value and one in record memory give the same text.
template <typename T>
static bool WriteIntegral(JsonWriter& writer, const void* data) {
  if constexpr (sizeof(T) == 16) {
    return false;
  } else {
    return internal::WriteJsonValue<IntegralTypeTraits<T>>(writer, data, [&writer](T v) {
      if constexpr (sizeof(T) == 8) {
        if constexpr (std::is_signed_v<T>)
          return writer.writer.Int64(v);
        else
          return writer.writer.Uint64(v);
      } else if constexpr (std::is_signed_v<T>) {
        // Narrower types widen to int, so a char holding 65 is written as 65, not as a letter.
        return writer.writer.Int(v);
      } else {
        return writer.writer.Uint(v);
      }
    });
  }
}

template <typename T>
bool IntegralTypeTraits<T>::Write(JsonWriter& writer) const {
  return WriteIntegral<T>(writer, this->current);
}

template <typename T>
bool IntegralTypeTraits<T>::Write(JsonWriter& writer, const void*& cursor, unsigned long,
                                  bool withNullFlag) const {
  if constexpr (kWide) {
    return false;
  } else {
    // The cursor has moved past the value before the write starts, so it advances even when the
    // write fails.
    return WriteIntegral<T>(writer, this->getDataAndAdvance(cursor, sizeof(T), withNullFlag));
  }
}

template <typename T>
void FloatingPointTypeTraits<T>::Read(JsonReader& reader, unsigned long& size, bool& isNull,
                                      ReadContext& ctx) {
  internal::ReadJsonValue(*this, size, isNull, ctx, [&reader](T& v) {
    const double* p;
    if (!reader.ReadDouble(p)) return JsonTake::Failed;
    if (p == nullptr) return JsonTake::Null;
    // Negating <= makes NaN fail too, as it compares false. The check must precede the narrowing:
    // 3.5e38 fits a double but exceeds the largest float, about 3.4e38.
    if (!(std::fabs(*p) <= static_cast<double>(std::numeric_limits<T>::max())))
      return JsonTake::Failed;
    // With denormals treated as zero, a plain cast to float would flush 1e-40 to 0; FromDouble
    // keeps the nearest subnormal.
    v = FromDouble<T>(*p);
    return JsonTake::Value;
  });
}

template <typename T>
static bool WriteFloating(JsonWriter& writer, const void* data) {
  return internal::WriteJsonValue<FloatingPointTypeTraits<T>>(writer, data, [&writer](T v) {
    if (WriteJsonDouble(writer.writer, ToDouble(v))) return true;
    // NaN is tested first because v < 0 is false for it, which would report it as inf. For a
    // finite value failReason is left as it was.
    if (!std::isfinite(v))
      writer.failReason = std::isnan(v) ? "nan has no JSON form"
                          : v < 0       ? "-inf has no JSON form"
                                        : "inf has no JSON form";
    return false;
  });
}

template <typename T>
bool FloatingPointTypeTraits<T>::Write(JsonWriter& writer) const {
  return WriteFloating<T>(writer, this->current);
}

template <typename T>
bool FloatingPointTypeTraits<T>::Write(JsonWriter& writer, const void*& cursor, unsigned long,
                                       bool withNullFlag) const {
  return WriteFloating<T>(writer, this->getDataAndAdvance(cursor, sizeof(T), withNullFlag));
}

template <typename S, typename L, typename T>
void DecimalTypeTraits<S, L, T>::Read(JsonReader& reader, unsigned long& size, bool& isNull,
                                      ReadContext& ctx) {
  internal::ReadJsonValue(*this, size, isNull, ctx, [this, &reader](S& v) {
    const std::string* text;
    // Null and Failed go straight back, so convert gets real text. In decimal(7,2), "123.456" is
    // held as 12345; "100000" fails, needing eight digits at scale 2.
    if (const JsonTake t = internal::ReadJsonText(reader, text); t != JsonTake::Value) return t;
    return convert(*text, v) ? JsonTake::Value : JsonTake::Failed;
  });
}

template <typename D>
static bool WriteDecimal(const D& field, JsonWriter& writer, const void* data) {
  return internal::WriteJsonValue<D>(writer, data, [&field, &writer](typename D::Storage v) {
    // Reused by later calls on this thread; String has sent the text to the output before
    // returning, so overwriting it then does no harm.
    thread_local char text[D::kTextMax];
    return writer.String(text, field.FormatText(v, text));
  });
}

template <typename S, typename L, typename T>
bool DecimalTypeTraits<S, L, T>::Write(JsonWriter& writer) const {
  return WriteDecimal(*this, writer, this->current);
}

template <typename S, typename L, typename T>
bool DecimalTypeTraits<S, L, T>::Write(JsonWriter& writer, const void*& cursor, unsigned long,
                                       bool withNullFlag) const {
  return WriteDecimal(*this, writer, this->getDataAndAdvance(cursor, sizeof(S), withNullFlag));
}

// The templates are defined in this source file, so other files link to the instantiations made
// here.
KIV_NUMERIC_CLASSES(KIV_INSTANTIATE_JSON_SLOTS)

}  // namespace kiv
