// kiv::TimeStampTypeTraits<WithOffset, kiv::timestamp>: the field types
// timestamp (record form kiv::TimeStamp, 12 bytes) and timestamp_tz
// (kiv::TimeStampOffset, 16 bytes: the instant plus the UTC offset it was
// written with); record forms in common/runtime/temporal/temporal_records.h.
//
// Text form: the time-zone library's parse in UTC after the field's pattern
// (else the process default timestamp pattern): leading and trailing white
// space allowed, other unmatched text fails; an offset read by the pattern
// (%z, %Ez) shifts the instant to UTC and timestamp_tz keeps it. Printing
// formats the instant in UTC (timestamp) or in the fixed zone of the stored
// offset (timestamp_tz).
//
// Contract: as kiv::ClassTypeTraits; patterns are looked up at each use. The
// two instantiations live in timestamp_type_traits.cc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "common/runtime/temporal/timestamp.h"
#include "common/types/classes/temporal_class_type_traits.h"
#include "common/runtime/type_traits_options.h"

namespace kiv {

template <bool WithOffset, typename T>
class TimeStampTypeTraits
    : public ClassTypeTraits<std::conditional_t<WithOffset, TimeStampOffset, TimeStamp>, T> {
 public:
  using Record = std::conditional_t<WithOffset, TimeStampOffset, TimeStamp>;
  static constexpr const char* kTypeWord = WithOffset ? "timestamp_tz" : "timestamp";

  explicit TimeStampTypeTraits(const std::string& name);

  std::string GetTypeDesc() const override;
  TimeStampType* AsTimeStamp() override;
  const TimeStampType* AsTimeStamp() const override;
  TimeStampOffsetType* AsTimeStampOffset() override;
  const TimeStampOffsetType* AsTimeStampOffset() const override;

  // Base part, sizes, and teradataPrecision from the effective format.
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
  bool IsAvroSupported() const override { return true; }
  std::string GetAvroScheme() const override;
  // Avro form (slots 66-68).
  bool Read(AvroDataFileReaderBase& reader, unsigned long& size, bool& isNull) override;
  void Write(AvroDataFileWriterBase& writer) const override;
  void Write(AvroDataFileWriterBase& writer, const void*& cursor, unsigned long size,
             bool withNullFlag) const override;
  bool IsParquetSupported() const override { return true; }
  // Parquet form (slots 70-73).
  void AddParquetColumn(ParquetWriterBase& writer) const override;
  bool CheckParquetColumnType(ParquetReaderBase& reader, unsigned long column) const override;
  bool Read(ParquetReaderBase& reader, unsigned long& size, bool& isNull) override;
  void Write(ParquetWriterBase& writer, const void* data, unsigned long size) const override;
  bool IsTeradataSupported() const override { return true; }
  bool IsPostgreSupported() const override { return true; }

  const int& Parse(IDataInput& input, unsigned long& size, bool& isNull) override;
  const int& ParseFixedSize(IDataInput& input, void*& dst) override;
  int Print(FILE* out) override;
  int Print(FILE* out, const void*& cursor, unsigned long size, bool withNullFlag) override;
  // Teradata form (slots 75-77) and PostgreSQL binary COPY form (slots
  // 79-80).
  const int& ReadTeradata(IDataInput& input, bool isNull) override;
  unsigned long GetTeradataWriteSize(bool& isNull) const override;
  void WriteTeradata(BufferedFileOutput& out) const override;
  const int& ReadPostgre(IDataInput& input) override;
  void WritePostgre(BufferedFileOutput& out) override;
  // As for datetime.
  bool IsTeradataWritable() const override;
  bool IsPostgreWritable() const override;

  // Text of one value at `value` (any alignment; null = NULL) with quoting
  // and the print separator.
  int print(FILE* out, const void* value);

  // The effective pattern: the field's own, else the process default.
  const std::string& Pattern() const;

  // Text conversions of the record form. Parse stores nothing and returns
  // false when the text does not read; the offset form also stores the UTC
  // offset read (0 when the text has none). Print shows the instant in UTC,
  // or for the offset form in the fixed zone of its offset.
  static bool Parse(const std::string& text, const std::string& pattern, Record& value);
  // The same, and how many characters of the text were read: the pattern
  // ignores only white space at the end. The text's size when nothing was
  // left.
  static bool Parse(const std::string& text, const std::string& pattern, Record& value,
                    std::size_t& used);
  static std::string Print(const Record& value, const std::string& pattern);
  // The same into out (content replaced), for the per-record print path.
  static void Print(const Record& value, const std::string& pattern, std::string& out);

  // Object mode: the instant as UTC civil time with its nanoseconds (and the
  // stored offset for timestamp_tz, else offset 0) and back; the civil fields
  // are taken as UTC, the offset is not applied.
  void toObject(const Record& r, T& object) const override {
    object.set_epoch_time(r.seconds, r.nanoseconds);
    if constexpr (WithOffset)
      object._set_utc_offset(r.offset);
    else
      object._set_utc_offset(0);
  }
  bool fromObject(const T& object, Record& r) const override {
    r.seconds = object.epoch_time();
    r.nanoseconds = object.nanosecond();
    if constexpr (WithOffset) r.offset = object._utc_offset();
    return true;
  }

  // timestamp("...") or timestamp_tz("..."); empty: the process default.
  std::optional<TypeTraitsOptions::TimeFormat> format;
  // Fraction digits (0..6) of the Teradata TIMESTAMP text; set by Prepare.
  std::uint8_t teradataPrecision = 6;
};

extern template class internal::ValueTypeTraits<TimeStamp, timestamp>;
extern template class internal::ValueTypeTraits<TimeStampOffset, timestamp>;
extern template class TimeStampTypeTraits<false, timestamp>;
extern template class TimeStampTypeTraits<true, timestamp>;

}  // namespace kiv
