// Parquet form of the temporal field types: date as a Date column of day
// counts since 1970-01-01; datetime as a Timestamp column without, timestamp
// and timestamp_tz with nanoseconds (seconds since the epoch and
// nanoseconds; timestamp_tz reads with offset 0, its offset is not carried);
// time, time_ns, interval and interval_ns as Time columns (seconds and
// nanoseconds; the interval's signed words travel as their bits). A day
// count whose year the packed date cannot hold is a read failure.
#include <cstdint>

#include "common/types/classes/date_time_type_traits.h"
#include "common/types/classes/date_type_traits.h"
#include "common/types/parquet/parquet_slots.h"
#include "common/types/classes/field_classes.h"
#include "common/types/classes/time_type_traits.h"
#include "common/types/classes/timestamp_type_traits.h"
#include "timezone/civil_time.h"

namespace kiv {

namespace {

// Read and Write of date both count from this day, so a day count written by one is turned back
// into the same date by the other.
const cctz::civil_day kEpochDay(1970, 1, 1);

}  // namespace

// --- date

template <typename T>
void DateTypeTraits<T>::AddParquetColumn(ParquetWriterBase& writer) const {
  // The writer gets only the name and the nullability here; the Int32 values that Read and Write
  // exchange are day counts relative to kEpochDay.
  writer.AddDateColumn(this->name, this->nullable);
}

template <typename T>
bool DateTypeTraits<T>::CheckParquetColumnType(ParquetReaderBase& reader,
                                               unsigned long column) const {
  return reader.CheckDateColumn(column, this->nullable);
}

template <typename T>
bool DateTypeTraits<T>::Read(ParquetReaderBase& reader, unsigned long& size, bool& isNull) {
  // The lambda only fetches and converts one value. ReadParquetValue does the rest: it counts the
  // flag byte and the width, and it points current at the value or clears it for NULL.
  return internal::ReadParquetValue(*this, size, isNull, [&reader](Date& v, bool& present) {
    int32_t days = 0;
    // The reader takes the pointer itself and clears it to report NULL. That is why p is a
    // separate variable and is tested after the call instead of days.
    int32_t* p = &days;
    if (!reader.ReadInt32(p)) return false;
    present = p != nullptr;
    // A NULL ends here with success, before any conversion; v is then ignored by ReadParquetValue.
    if (!present) return true;
    // Day arithmetic in both directions: -1 gives 1969-12-31 and 19849 gives 2024-05-06.
    const cctz::civil_day d = kEpochDay + days;
    // An int32 day count spans millions of years, while the packed year goes from 0 to 65535. The
    // test must come before the casts below, since a negative year would turn into a large
    // unsigned one.
    if (d.year() < 0 || d.year() > 0xFFFF) return false;
    v = Pack(static_cast<unsigned>(d.year()), static_cast<unsigned>(d.month()),
             static_cast<unsigned>(d.day()));
    return true;
  });
}

template <typename T>
void DateTypeTraits<T>::Write(ParquetWriterBase& writer, const void* data, unsigned long) const {
  // A null data pointer stands for NULL and is passed on as a null value pointer, so it must be
  // handled before data is loaded.
  if (data == nullptr) return writer.WriteInt32(nullptr);
  const Date v = internal::LoadParquetValue<DateTypeTraits>(data);
  // The difference is signed, so dates before 1970 give negative counts, such as -1 for
  // 1969-12-31. Years up to 65535 stay near 23 million days, well inside int32.
  const int32_t days = static_cast<int32_t>(cctz::civil_day(Year(v), Month(v), Day(v)) - kEpochDay);
  writer.WriteInt32(&days);
}

// --- datetime

template <typename T>
void DateTimeTypeTraits<T>::AddParquetColumn(ParquetWriterBase& writer) const {
  // The false must be the same in all four datetime methods: the column is declared, checked, read
  // and written without nanoseconds.
  writer.AddTimestampColumn(this->name, this->nullable, false);
}

template <typename T>
bool DateTimeTypeTraits<T>::CheckParquetColumnType(ParquetReaderBase& reader,
                                                   unsigned long column) const {
  return reader.CheckTimestampColumn(column, this->nullable, false);
}

template <typename T>
bool DateTimeTypeTraits<T>::Read(ParquetReaderBase& reader, unsigned long& size, bool& isNull) {
  return internal::ReadParquetValue(*this, size, isNull, [&reader](long& v, bool& present) {
    int64_t seconds = 0;
    int64_t* p = &seconds;
    // Needed only as a target for the call. The held value is whole seconds, so whatever arrives
    // here is dropped.
    uint32_t nanoseconds;
    if (!reader.ReadTimestamp(false, p, &nanoseconds)) return false;
    present = p != nullptr;
    v = seconds;
    return true;
  });
}

template <typename T>
void DateTimeTypeTraits<T>::Write(ParquetWriterBase& writer, const void* data,
                                  unsigned long) const {
  // The nanoseconds argument has no meaning for a NULL; 0 just fills the place.
  if (data == nullptr) return writer.WriteTimestamp(false, nullptr, 0);
  const int64_t seconds = internal::LoadParquetValue<DateTimeTypeTraits>(data);
  writer.WriteTimestamp(false, &seconds, 0);
}

// --- timestamp and timestamp_tz

template <bool O, typename T>
void TimeStampTypeTraits<O, T>::AddParquetColumn(ParquetWriterBase& writer) const {
  // The true marks a column with nanoseconds and must match the check, the read and the write
  // below. O is not passed on, so types that differ only in O get the same column.
  writer.AddTimestampColumn(this->name, this->nullable, true);
}

template <bool O, typename T>
bool TimeStampTypeTraits<O, T>::CheckParquetColumnType(ParquetReaderBase& reader,
                                                       unsigned long column) const {
  return reader.CheckTimestampColumn(column, this->nullable, true);
}

template <bool O, typename T>
bool TimeStampTypeTraits<O, T>::Read(ParquetReaderBase& reader, unsigned long& size, bool& isNull) {
  // The record starts zeroed: timestamp_tz reads with offset 0.
  return internal::ReadParquetValue(*this, size, isNull, [&reader](Record& v, bool& present) {
    int64_t seconds = 0;
    int64_t* p = &seconds;
    uint32_t nanoseconds = 0;
    // On failure the held value stays as it was, because ReadParquetValue assigns it only after
    // the lambda has succeeded.
    if (!reader.ReadTimestamp(true, p, &nanoseconds)) return false;
    present = p != nullptr;
    v.seconds = seconds;
    v.nanoseconds = nanoseconds;
    return true;
  });
}

template <bool O, typename T>
void TimeStampTypeTraits<O, T>::Write(ParquetWriterBase& writer, const void* data,
                                      unsigned long) const {
  if (data == nullptr) return writer.WriteTimestamp(true, nullptr, 0);
  const Record v = internal::LoadParquetValue<TimeStampTypeTraits>(data);
  // The writer wants the address of an int64_t, so the seconds are copied out of the record first.
  const int64_t seconds = v.seconds;
  writer.WriteTimestamp(true, &seconds, v.nanoseconds);
}

// --- time, time_ns, interval, interval_ns

template <bool I, bool N, typename T>
void TimeTypeTraits<I, N, T>::AddParquetColumn(ParquetWriterBase& writer) const {
  writer.AddTimeColumn(this->name, this->nullable, N);
}

template <bool I, bool N, typename T>
bool TimeTypeTraits<I, N, T>::CheckParquetColumnType(ParquetReaderBase& reader,
                                                     unsigned long column) const {
  return reader.CheckTimeColumn(column, this->nullable, N);
}

template <bool I, bool N, typename T>
bool TimeTypeTraits<I, N, T>::Read(ParquetReaderBase& reader, unsigned long& size, bool& isNull) {
  return internal::ReadParquetValue(*this, size, isNull, [&reader](Record& v, bool& present) {
    uint32_t seconds = 0;
    uint32_t* p = &seconds;
    uint32_t nanoseconds = 0;
    if (!reader.ReadTime(N, p, &nanoseconds)) return false;
    present = p != nullptr;
    // The column carries unsigned words. The cast to the field's own type restores a negative
    // interval: -5 is written as 4294967291 and comes back as -5.
    v.seconds = static_cast<decltype(v.seconds)>(seconds);
    // With N false this statement is discarded at compile time, so the record needs no nanoseconds
    // member.
    if constexpr (N) v.nanoseconds = static_cast<decltype(v.nanoseconds)>(nanoseconds);
    return true;
  });
}

template <bool I, bool N, typename T>
void TimeTypeTraits<I, N, T>::Write(ParquetWriterBase& writer, const void* data,
                                    unsigned long) const {
  if (data == nullptr) return writer.WriteTime(N, nullptr, 0);
  const Record v = internal::LoadParquetValue<TimeTypeTraits>(data);
  const uint32_t seconds = static_cast<uint32_t>(v.seconds);
  // Stays 0 when N is false, as the call below takes the argument in either case.
  uint32_t nanoseconds = 0;
  if constexpr (N) nanoseconds = static_cast<uint32_t>(v.nanoseconds);
  writer.WriteTime(N, &seconds, nanoseconds);
}

// The method templates are defined only in this source file, so other files link against the
// instantiations made here. The line must stay below the definitions, and a temporal class left
// out of the list would lack these four methods when linking.
KIV_TEMPORAL_CLASSES(KIV_INSTANTIATE_PARQUET_SLOTS)

}  // namespace kiv
