// kiv::TimeTypeTraits<IsInterval, WithNanoseconds, T>: the field types time
// (kiv::Time, 4 bytes), time_ns (kiv::TimeNano, 8), interval (kiv::Interval,
// 4) and interval_ns (kiv::IntervalNano, 8); record forms in
// common/runtime/temporal/temporal_records.h.
//
// Text form: time and time_ns parse and print with the time-zone library in
// UTC after the field's pattern (else the process default time or time_ns
// pattern), keeping the time of day (and nanoseconds) of the instant read.
// interval and interval_ns have one fixed syntax, hours:minutes:seconds (and
// .nanoseconds as a count of nine digits at most), read as sscanf reads
// "%d:%2d:%2d" with hours -596522..596522, minutes and seconds 0..59 and the
// sign written before the hours; printed "%d:%02d:%02d" (".%09d") with a
// leading '-' for a negative value (-0:30:00 is -1800 seconds).
//
// Contract: as kiv::ClassTypeTraits; patterns are looked up at each use. The
// four instantiations live in time_type_traits.cc.
#pragma once

#include <optional>
#include <string>
#include <type_traits>

#include "common/runtime/temporal/interval.h"
#include "common/runtime/temporal/time_of_day.h"
#include "common/types/classes/temporal_class_type_traits.h"
#include "common/runtime/type_traits_options.h"

namespace kiv {
namespace internal {

template <bool IsInterval, bool WithNanoseconds>
using TimeRecord = std::conditional_t<IsInterval, std::conditional_t<WithNanoseconds, IntervalNano, Interval>,
                                      std::conditional_t<WithNanoseconds, TimeNano, Time>>;

}  // namespace internal

template <bool IsInterval, bool WithNanoseconds, typename T>
class TimeTypeTraits
    : public ClassTypeTraits<internal::TimeRecord<IsInterval, WithNanoseconds>, T> {
 public:
  using Record = internal::TimeRecord<IsInterval, WithNanoseconds>;
  static constexpr const char* kTypeWord =
      IsInterval ? (WithNanoseconds ? "interval_ns" : "interval")
                 : (WithNanoseconds ? "time_ns" : "time");

  explicit TimeTypeTraits(const std::string& name);

  std::string GetTypeDesc() const override;
  TimeType* AsTime() override;
  const TimeType* AsTime() const override;
  TimeNanoType* AsTimeNano() override;
  const TimeNanoType* AsTimeNano() const override;
  IntervalType* AsInterval() override;
  const IntervalType* AsInterval() const override;
  IntervalNanoType* AsIntervalNano() override;
  const IntervalNanoType* AsIntervalNano() const override;

  void Prepare() override;
  bool MemoryEqual(const TypeTraits& other) const override;

  bool IsJsonSupported() const override { return true; }
  using ClassTypeTraits<Record, T>::Read;
  using ClassTypeTraits<Record, T>::Write;
  // JSON form (slots 57-59).
  void Read(JsonReader& reader, unsigned long& size, bool& isNull, ReadContext& ctx) override;
  bool Write(JsonWriter& writer) const override;
  bool Write(JsonWriter& writer, const void*& cursor, unsigned long size,
             bool withNullFlag) const override;
  bool IsXmlSupported() const override { return true; }
  // XML form (slots 61-63).
  bool Read(XmlReaderBase& reader, unsigned long& size, bool& isNull) override;
  bool Write(XmlWriterBase& writer) override;
  bool Write(XmlWriterBase& writer, const void*& cursor, unsigned long size,
             bool withNullFlag) override;
  bool IsAvroSupported() const override { return !IsInterval; }
  std::string GetAvroScheme() const override;
  // Avro form (slots 66-68).
  bool Read(AvroDataFileReaderBase& reader, unsigned long& size, bool& isNull) override;
  void Write(AvroDataFileWriterBase& writer) const override;
  void Write(AvroDataFileWriterBase& writer, const void*& cursor, unsigned long size,
             bool withNullFlag) const override;
  bool IsParquetSupported() const override { return !IsInterval; }
  // Parquet form (slots 70-73).
  void AddParquetColumn(ParquetWriterBase& writer) const override;
  bool CheckParquetColumnType(ParquetReaderBase& reader, unsigned long column) const override;
  bool Read(ParquetReaderBase& reader, unsigned long& size, bool& isNull) override;
  void Write(ParquetWriterBase& writer, const void* data, unsigned long size) const override;
  bool IsXlsxSupported() const override { return !IsInterval && !WithNanoseconds; }
  // XLSX form (slots 90-92).
  std::optional<std::string> GetXlsxFormat() const override;
  bool Read(XlsxReaderBase& reader) override;
  bool Write(XlsxWriterBase& writer) override;

  const int& Parse(IDataInput& input, unsigned long& size, bool& isNull) override;
  const int& ParseFixedSize(IDataInput& input, void*& dst) override;
  int Print(FILE* out) override;
  int Print(FILE* out, const void*& cursor, unsigned long size, bool withNullFlag) override;

  // Text of one value at `value` (any alignment; null = NULL) with quoting
  // and the print separator.
  int print(FILE* out, const void* value);

  // The effective pattern: the field's own, else the process default (the
  // empty text for the interval types, whose syntax is fixed).
  const std::string& Pattern() const;

  // Text conversions of the record form; the interval types ignore the
  // pattern. Parse stores nothing and returns false when the text does not
  // read.
  static bool Parse(const std::string& text, const std::string& pattern, Record& value);
  // The same, and how many characters of the text were read: the interval
  // syntax ignores what follows its numbers, the time patterns only white
  // space at the end. The text's size when nothing was left.
  static bool Parse(const std::string& text, const std::string& pattern, Record& value,
                    std::size_t& used);
  static std::string Print(const Record& value, const std::string& pattern);
  // The same into out (content replaced), for the per-record print path.
  static void Print(const Record& value, const std::string& pattern, std::string& out);

  // Object mode: seconds (and nanoseconds) to the value class and back; a
  // time of day wraps modulo one day, an interval keeps its hours unbounded.
  void toObject(const Record& r, T& object) const override {
    if constexpr (WithNanoseconds) {
      if constexpr (IsInterval)
        object = T::from_seconds(r.seconds, r.nanoseconds);
      else
        object = T::from_unsigned_seconds(r.seconds, r.nanoseconds);
    } else if constexpr (IsInterval) {
      object = T::from_seconds(r.seconds);
    } else {
      object = T::from_unsigned_seconds(r.seconds);
    }
  }
  bool fromObject(const T& object, Record& r) const override {
    r.seconds = static_cast<decltype(r.seconds)>(object.to_seconds());
    if constexpr (WithNanoseconds) r.nanoseconds = static_cast<decltype(r.nanoseconds)>(object.nanosecond());
    return true;
  }

  // time("...") or time_ns("..."); empty: the process default.
  std::optional<TypeTraitsOptions::TimeFormat> format;
};

extern template class internal::ValueTypeTraits<Time, time>;
extern template class internal::ValueTypeTraits<TimeNano, time_ns>;
extern template class internal::ValueTypeTraits<Interval, interval>;
extern template class internal::ValueTypeTraits<IntervalNano, interval_ns>;
extern template class TimeTypeTraits<false, false, time>;
extern template class TimeTypeTraits<false, true, time_ns>;
extern template class TimeTypeTraits<true, false, interval>;
extern template class TimeTypeTraits<true, true, interval_ns>;

}  // namespace kiv
