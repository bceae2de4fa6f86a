// Generators of the date, datetime, timestamp and timestamp_tz fields:
// kiv::DateGenerator (days since 0000-01-01), kiv::DateTimeGenerator
// (seconds since 1970-01-01 00:00:00 UTC) and kiv::TimeStampGenerator
// (nanoseconds since the epoch), integer generators over one calendar domain,
// by default 1970-01-01 .. 2199-12-31 (for datetime and timestamp up to that
// day's first instant). "values" and "range" ends are texts in the field's
// pattern (its own, else the process default); texts that do not read,
// results outside the domain and ranges with a missing end are dropped.
// Each generator writes the field's record form. The field type must outlive
// its generator (it owns it); otherwise as kiv::Generator.
#pragma once

#include <ctime>
#include <string>

#include "common/generators/integral_generator.h"
#include "common/runtime/temporal/date.h"
#include "common/types/classes/date_time_type_traits.h"
#include "common/types/classes/date_type_traits.h"
#include "common/types/classes/timestamp_type_traits.h"

namespace kiv {

template <typename S, typename Field>
class DateGenerator : public IntegralGenerator<S> {
 public:
  using Wide = typename IntegralGenerator<S>::Wide;

  DateGenerator(bool nullable, const Field& field, const date& first, const date& last)
      : IntegralGenerator<S>(nullable, static_cast<S>(first - Origin()),
                             static_cast<S>(last - Origin()), static_cast<S>(first - Origin()),
                             static_cast<S>(last - Origin())),
        _field(&field) {}

  void Setup(const rapidjson::Value& spec) override {
    if (!spec.IsObject()) return;
    std::string text;
    const std::string& pattern = _field->Pattern();
    this->SetupLists(spec, false, [&](const rapidjson::Value& v, Wide& out) {
      long days;
      if (!internal::SpecText(v, text) || !DaysOf(text, pattern, days)) return false;
      out = days;
      return true;
    });
  }

  void Generate(void*& out) override {
    if (this->DrawNull()) {
      out = nullptr;
      return;
    }
    const S v = Record(this->Pick());
    std::memcpy(out, &v, sizeof v);
  }

  // Days since 0000-01-01 of a text read by strptime (trailing text ignored,
  // an overflowing day or month normalised).
  static bool DaysOf(const std::string& text, const std::string& pattern, long& days) {
    std::tm tm{};
    if (strptime(text.c_str(), pattern.c_str(), &tm) == nullptr) return false;
    const long year = tm.tm_year + 1900L;
    if (year < 0 || year > 0xFFFF) return false;
    days = date(year, static_cast<unsigned char>(tm.tm_mon + 1),
                static_cast<unsigned char>(tm.tm_mday)) -
           Origin();
    return true;
  }

  // The record date (year << 16) + (month << 8) + day of a day count, by the
  // closed-form proleptic Gregorian conversion (March-based 400-year eras).
  static S Record(S days) {
    const long z = static_cast<long>(days) - 60;  // days since 0000-03-01
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;                                     // 0 .. 146096
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0 .. 399
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);              // 0 .. 365
    const long mp = (5 * doy + 2) / 153;                                   // 0 .. 11, March first
    const long day = doy - (153 * mp + 2) / 5 + 1;
    const long month = mp < 10 ? mp + 3 : mp - 9;
    const long year = yoe + era * 400 + (month <= 2);
    return static_cast<S>((year << 16) + (month << 8) + day);
  }

 private:
  static date Origin() { return date(0, 1, 1); }

  const Field* _field;
};

template <typename S, typename Field>
class DateTimeGenerator : public IntegralGenerator<S> {
 public:
  using Wide = typename IntegralGenerator<S>::Wide;

  DateTimeGenerator(bool nullable, const Field& field, const date& first, const date& last)
      : IntegralGenerator<S>(nullable, first.epoch_time(), last.epoch_time(), first.epoch_time(),
                             last.epoch_time()),
        _field(&field) {}

  void Setup(const rapidjson::Value& spec) override {
    if (!spec.IsObject()) return;
    std::string text;
    const std::string& pattern = _field->Pattern();
    this->SetupLists(spec, false, [&](const rapidjson::Value& v, Wide& out) {
      long seconds;
      if (!internal::SpecText(v, text) || !Field::ParseText(text, pattern, seconds)) return false;
      out = seconds;
      return true;
    });
  }

 private:
  const Field* _field;
};

template <typename Field>
class TimeStampGenerator : public IntegralGenerator<__int128> {
 public:
  using Record = typename Field::Record;
  static constexpr __int128 kNano = 1000000000;

  TimeStampGenerator(bool nullable, const Field& field, const date& min, const date& max)
      : IntegralGenerator<__int128>(nullable, min.epoch_time() * kNano, max.epoch_time() * kNano,
                                    std::min(min.epoch_time(), max.epoch_time()) * kNano,
                                    max.epoch_time() * kNano),
        _field(&field) {}

  void Setup(const rapidjson::Value& spec) override {
    if (!spec.IsObject()) return;
    std::string text;
    const std::string& pattern = _field->Pattern();
    SetupLists(spec, false, [&](const rapidjson::Value& v, Wide& out) {
      Record r;
      if (!internal::SpecText(v, text) || !Field::Parse(text, pattern, r)) return false;
      out = r.seconds * kNano + r.nanoseconds;
      return true;
    });
  }

  void Generate(void*& out) override {
    if (DrawNull()) {
      out = nullptr;
      return;
    }
    const __int128 v = Pick();
    Record r{};
    r.seconds = static_cast<int64_t>(v / kNano);
    r.nanoseconds = static_cast<uint32_t>(v % kNano);
    std::memcpy(out, &r, sizeof r);
  }

 private:
  const Field* _field;
};

using DateFieldGenerator = DateGenerator<unsigned int, DateTypeTraits<date>>;
using DateTimeFieldGenerator = DateTimeGenerator<long, DateTimeTypeTraits<datetime>>;
using TimeStampFieldGenerator = TimeStampGenerator<TimeStampTypeTraits<false, timestamp>>;
using TimeStampOffsetFieldGenerator = TimeStampGenerator<TimeStampTypeTraits<true, timestamp>>;

}  // namespace kiv
