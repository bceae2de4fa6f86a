// Avro form of the temporal field types, each an Avro int or long under a
// logical type: date as days since 1970-01-01, datetime as timestamp-millis,
// timestamp and timestamp_tz as timestamp-micros (the offset is not carried;
// it reads as 0), time as time-millis, time_ns as time-micros, and the
// intervals as signed time-millis and time-micros. Reads floor to the field's
// unit (toward minus infinity for the instants, toward zero for times and
// intervals); a value the field cannot hold (a year outside the packed date,
// a time of day outside 0..24h, a count beyond the record form) fails the
// read, and a value the Avro type cannot carry fails the writer.
#include <cstdint>

#include "common/types/avro/avro_slots.h"
#include "common/types/classes/date_time_type_traits.h"
#include "common/types/classes/date_type_traits.h"
#include "common/types/classes/field_classes.h"
#include "common/types/classes/time_type_traits.h"
#include "common/types/classes/timestamp_type_traits.h"
#include "timezone/civil_time.h"

namespace kiv {
namespace {

const cctz::civil_day kEpochDay(1970, 1, 1);

// q and r of n / d with the quotient rounded toward minus infinity.
void FloorDivide(int64_t n, int64_t d, int64_t& q, int64_t& r) {
  q = n / d;
  r = n % d;
  if (r < 0) {
    --q;
    r += d;
  }
}

// seconds * per + fraction; false when it does not fit int64.
bool Scale(int64_t seconds, int64_t per, int64_t fraction, int64_t& out) {
  return !__builtin_mul_overflow(seconds, per, &out) &&
         !__builtin_add_overflow(out, fraction, &out);
}

}  // namespace

// ---- date

template <typename T>
bool DateTypeTraits<T>::Read(AvroDataFileReaderBase& reader, unsigned long& size, bool& isNull) {
  return internal::ReadAvroValue(*this, reader, size, isNull, [&reader](Date& v) {
    int32_t days;
    if (!reader.ReadInt(days)) return false;
    const cctz::civil_day d = kEpochDay + days;
    if (d.year() < 0 || d.year() > 0xFFFF) return false;
    v = Pack(static_cast<unsigned>(d.year()), static_cast<unsigned>(d.month()),
             static_cast<unsigned>(d.day()));
    return true;
  });
}

template <typename T>
static bool WriteDate(AvroDataFileWriterBase& writer, unsigned int v) {
  using D = DateTypeTraits<T>;
  const cctz::civil_day d(D::Year(v), D::Month(v), D::Day(v));
  writer.WriteInt(static_cast<int32_t>(d - kEpochDay));
  return true;
}

template <typename T>
void DateTypeTraits<T>::Write(AvroDataFileWriterBase& writer) const {
  internal::WriteAvroValue(*this, writer, this->current,
                           [&writer](Date v) { return WriteDate<T>(writer, v); });
}

template <typename T>
void DateTypeTraits<T>::Write(AvroDataFileWriterBase& writer, const void*& cursor, unsigned long,
                              bool withNullFlag) const {
  internal::WriteAvroValue(*this, writer,
                           this->getDataAndAdvance(cursor, sizeof(Date), withNullFlag),
                           [&writer](Date v) { return WriteDate<T>(writer, v); });
}

// ---- datetime

template <typename T>
bool DateTimeTypeTraits<T>::Read(AvroDataFileReaderBase& reader, unsigned long& size,
                                 bool& isNull) {
  return internal::ReadAvroValue(*this, reader, size, isNull, [&reader](long& v) {
    int64_t millis, seconds, rest;
    if (!reader.ReadLong(millis)) return false;
    FloorDivide(millis, 1000, seconds, rest);
    v = seconds;
    return true;
  });
}

static bool WriteMillis(AvroDataFileWriterBase& writer, long seconds) {
  int64_t millis;
  if (!Scale(seconds, 1000, 0, millis)) return false;
  writer.WriteLong(millis);
  return true;
}

template <typename T>
void DateTimeTypeTraits<T>::Write(AvroDataFileWriterBase& writer) const {
  internal::WriteAvroValue(*this, writer, this->current,
                           [&writer](long v) { return WriteMillis(writer, v); });
}

template <typename T>
void DateTimeTypeTraits<T>::Write(AvroDataFileWriterBase& writer, const void*& cursor,
                                  unsigned long, bool withNullFlag) const {
  internal::WriteAvroValue(*this, writer,
                           this->getDataAndAdvance(cursor, sizeof(long), withNullFlag),
                           [&writer](long v) { return WriteMillis(writer, v); });
}

// ---- timestamp, timestamp_tz

template <bool O, typename T>
bool TimeStampTypeTraits<O, T>::Read(AvroDataFileReaderBase& reader, unsigned long& size,
                                     bool& isNull) {
  return internal::ReadAvroValue(*this, reader, size, isNull, [&reader](Record& v) {
    int64_t micros, seconds, rest;
    if (!reader.ReadLong(micros)) return false;
    FloorDivide(micros, 1000000, seconds, rest);
    v = Record{};  // timestamp_tz: offset 0
    v.seconds = seconds;
    v.nanoseconds = static_cast<uint32_t>(rest * 1000);
    return true;
  });
}

template <typename Record>
static bool WriteMicros(AvroDataFileWriterBase& writer, const Record& v) {
  int64_t micros;
  if (!Scale(v.seconds, 1000000, v.nanoseconds / 1000, micros)) return false;
  writer.WriteLong(micros);
  return true;
}

template <bool O, typename T>
void TimeStampTypeTraits<O, T>::Write(AvroDataFileWriterBase& writer) const {
  internal::WriteAvroValue(*this, writer, this->current,
                           [&writer](const Record& v) { return WriteMicros(writer, v); });
}

template <bool O, typename T>
void TimeStampTypeTraits<O, T>::Write(AvroDataFileWriterBase& writer, const void*& cursor,
                                      unsigned long, bool withNullFlag) const {
  internal::WriteAvroValue(*this, writer,
                           this->getDataAndAdvance(cursor, sizeof(Record), withNullFlag),
                           [&writer](const Record& v) { return WriteMicros(writer, v); });
}

// ---- time, time_ns, interval, interval_ns

template <bool I, bool N, typename T>
bool TimeTypeTraits<I, N, T>::Read(AvroDataFileReaderBase& reader, unsigned long& size,
                                   bool& isNull) {
  return internal::ReadAvroValue(*this, reader, size, isNull, [&reader](Record& v) {
    if constexpr (!N) {
      int32_t millis;
      if (!reader.ReadInt(millis)) return false;
      if (!I && (millis < 0 || millis >= 86400000)) return false;
      v.seconds = millis / 1000;
    } else {
      int64_t micros;
      if (!reader.ReadLong(micros)) return false;
      const int64_t seconds = micros / 1000000;
      if (I ? seconds < INT32_MIN || seconds > INT32_MAX : micros < 0 || micros >= 86400000000)
        return false;
      v.seconds = static_cast<decltype(v.seconds)>(seconds);
      v.nanoseconds = static_cast<decltype(v.nanoseconds)>(micros % 1000000 * 1000);
    }
    return true;
  });
}

template <typename Record>
static bool WriteTime(AvroDataFileWriterBase& writer, const Record& v) {
  if constexpr (sizeof(Record) == 4) {
    int32_t millis;
    if (__builtin_mul_overflow(static_cast<int64_t>(v.seconds), 1000, &millis)) return false;
    writer.WriteInt(millis);
  } else {
    // Both parts carry the sign of an interval_ns; a time_ns has none.
    writer.WriteLong(static_cast<int64_t>(v.seconds) * 1000000 + v.nanoseconds / 1000);
  }
  return true;
}

template <bool I, bool N, typename T>
void TimeTypeTraits<I, N, T>::Write(AvroDataFileWriterBase& writer) const {
  internal::WriteAvroValue(*this, writer, this->current,
                           [&writer](const Record& v) { return WriteTime(writer, v); });
}

template <bool I, bool N, typename T>
void TimeTypeTraits<I, N, T>::Write(AvroDataFileWriterBase& writer, const void*& cursor,
                                    unsigned long, bool withNullFlag) const {
  internal::WriteAvroValue(*this, writer,
                           this->getDataAndAdvance(cursor, sizeof(Record), withNullFlag),
                           [&writer](const Record& v) { return WriteTime(writer, v); });
}

KIV_TEMPORAL_CLASSES(KIV_INSTANTIATE_AVRO_SLOTS)

}  // namespace kiv
