// kiv::TimeGenerator<Field>: random values of the time, time_ns, interval and
// interval_ns fields, an integer generator over seconds (time, interval) or
// nanoseconds (time_ns, interval_ns). Domains: one day from 00:00:00 for the
// times, -23:59:59 .. 23:59:59 (and the nanoseconds) for the intervals; the
// default range is the whole domain. "values" and "range" ends are texts read
// as the field reads its text (times with the field's pattern, else the
// process default; intervals in their fixed syntax); unusable entries are
// dropped. Writes the field's record form. The field type must outlive its
// generator (it owns it); otherwise as kiv::Generator.
#pragma once

#include <string>
#include <type_traits>

#include "common/generators/integral_generator.h"
#include "common/types/classes/time_type_traits.h"

namespace kiv {
namespace internal {

template <typename Record>
struct TimeUnit {
  static constexpr bool kInterval =
      std::is_same_v<Record, Interval> || std::is_same_v<Record, IntervalNano>;
  static constexpr bool kNano =
      std::is_same_v<Record, TimeNano> || std::is_same_v<Record, IntervalNano>;
  using Storage = std::conditional_t<kNano, __int128, long>;
  static constexpr Storage kPerSecond = kNano ? 1000000000 : 1;
  // The largest value: 23:59:59 (.999999999).
  static constexpr Storage kMax = 86400 * kPerSecond - 1;
  static constexpr Storage kMin = kInterval ? -kMax : 0;
};

}  // namespace internal

template <typename Field>
class TimeGenerator
    : public IntegralGenerator<typename internal::TimeUnit<typename Field::Record>::Storage> {
 public:
  using Record = typename Field::Record;
  using Unit = internal::TimeUnit<Record>;
  using S = typename Unit::Storage;
  using Base = IntegralGenerator<S>;
  using Wide = typename Base::Wide;

  TimeGenerator(bool nullable, const Field& field)
      : Base(nullable, Unit::kMin, Unit::kMax, Unit::kMin, Unit::kMax), _field(&field) {}

  void Setup(const rapidjson::Value& spec) override {
    if (!spec.IsObject()) return;
    std::string text;
    const std::string& pattern = _field->Pattern();
    this->SetupLists(spec, false, [&](const rapidjson::Value& v, Wide& out) {
      Record r{};
      if (!internal::SpecText(v, text) || !Field::Parse(text, pattern, r)) return false;
      out = ToUnit(r);
      return true;
    });
  }

  void Generate(void*& out) override {
    if (this->DrawNull()) {
      out = nullptr;
      return;
    }
    const Record r = ToRecord(this->Pick());
    std::memcpy(out, &r, sizeof r);
  }

  static Wide ToUnit(const Record& r) {
    if constexpr (Unit::kNano)
      return static_cast<Wide>(r.seconds) * Unit::kPerSecond + r.nanoseconds;
    else
      return r.seconds;
  }

  // Seconds truncated toward zero; nanoseconds with the sign of the value.
  static Record ToRecord(S c) {
    Record r{};
    if constexpr (Unit::kNano) {
      r.seconds = static_cast<decltype(r.seconds)>(c / Unit::kPerSecond);
      r.nanoseconds = static_cast<decltype(r.nanoseconds)>(c % Unit::kPerSecond);
    } else {
      r.seconds = static_cast<decltype(r.seconds)>(c);
    }
    return r;
  }

 private:
  const Field* _field;
};

using TimeFieldGenerator = TimeGenerator<TimeTypeTraits<false, false, time>>;
using TimeNanoFieldGenerator = TimeGenerator<TimeTypeTraits<false, true, time_ns>>;
using IntervalFieldGenerator = TimeGenerator<TimeTypeTraits<true, false, interval>>;
using IntervalNanoFieldGenerator = TimeGenerator<TimeTypeTraits<true, true, interval_ns>>;

}  // namespace kiv
