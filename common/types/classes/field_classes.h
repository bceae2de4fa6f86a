// The field classes, each once, grouped in families. Every list takes a macro
// X(Class, Name, keyword) and expands it once per class, in the order of the
// type keywords: char … uint128, float, double, decimal, date, datetime,
// timestamp, timestamp_tz, time, time_ns, interval, interval_ns, string
// (fixed, then variable size), ustring, struct, vector. Class is a name
// without commas, Name the class's kiv::FieldClass, keyword its type keyword.
//
// A template instantiated for every class of a family takes one expansion:
//   KIV_NUMERIC_CLASSES(KIV_INSTANTIATE_JSON_SLOTS)
// The classes are declared by common/types/classes/type_traits.h and defined
// by their own headers; kiv::VisitFieldClass (field_visitor.h) dispatches on
// them.
#pragma once

#include <cstdint>

#define KIV_INTEGRAL_CLASSES(X)                           \
  X(IntegralTypeTraits<signed char>, Int8, "char")        \
  X(IntegralTypeTraits<unsigned char>, UInt8, "uchar")    \
  X(IntegralTypeTraits<short>, Int16, "short")            \
  X(IntegralTypeTraits<unsigned short>, UInt16, "ushort") \
  X(IntegralTypeTraits<int>, Int32, "int")                \
  X(IntegralTypeTraits<unsigned int>, UInt32, "uint")     \
  X(IntegralTypeTraits<long>, Int64, "long")              \
  X(IntegralTypeTraits<unsigned long>, UInt64, "ulong")   \
  X(IntegralTypeTraits<__int128>, Int128, "int128")       \
  X(IntegralTypeTraits<unsigned __int128>, UInt128, "uint128")

#define KIV_FLOATING_CLASSES(X)                     \
  X(FloatingPointTypeTraits<float>, Float, "float") \
  X(FloatingPointTypeTraits<double>, Double, "double")

// Integral, floating point and decimal.
#define KIV_NUMERIC_CLASSES(X) \
  KIV_INTEGRAL_CLASSES(X)      \
  KIV_FLOATING_CLASSES(X)      \
  X(DecimalType, Decimal, "decimal")

#define KIV_CALENDAR_CLASSES(X) \
  X(DateType, Date, "date")     \
  X(DateTimeType, DateTime, "datetime")

#define KIV_TIMESTAMP_CLASSES(X)           \
  X(TimeStampType, TimeStamp, "timestamp") \
  X(TimeStampOffsetType, TimeStampOffset, "timestamp_tz")

// Times of day and intervals.
#define KIV_TIME_CLASSES(X)             \
  X(TimeType, Time, "time")             \
  X(TimeNanoType, TimeNano, "time_ns")  \
  X(IntervalType, Interval, "interval") \
  X(IntervalNanoType, IntervalNano, "interval_ns")

#define KIV_TEMPORAL_CLASSES(X) \
  KIV_CALENDAR_CLASSES(X)       \
  KIV_TIMESTAMP_CLASSES(X)      \
  KIV_TIME_CLASSES(X)

// The classes of a fixed-size value: numeric and temporal.
#define KIV_VALUE_CLASSES(X) \
  KIV_NUMERIC_CLASSES(X)     \
  KIV_TEMPORAL_CLASSES(X)

// Byte strings: string(n) and string.
#define KIV_STRING_CLASSES(X)                     \
  X(FixedStringTypeTraits, FixedString, "string") \
  X(VariableStringTypeTraits, VariableString, "string")

#define KIV_FIELD_CLASSES(X)                           \
  KIV_VALUE_CLASSES(X)                                 \
  KIV_STRING_CLASSES(X)                                \
  X(UnicodeStringTypeTraits, UnicodeString, "ustring") \
  X(StructTypeTraits, Struct, "struct")                \
  X(VectorTypeTraits, Vector, "vector")

namespace kiv {

// A field class, in the order of the list.
enum class FieldClass : uint8_t {
#define KIV_FIELD_CLASS_NAME(Class, Name, keyword) Name,
  KIV_FIELD_CLASSES(KIV_FIELD_CLASS_NAME)
#undef KIV_FIELD_CLASS_NAME
};

}  // namespace kiv
