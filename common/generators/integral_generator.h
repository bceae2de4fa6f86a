// kiv::IntegralGenerator<T>: uniform random integers of storage type T over
// the union of listed values and inclusive ranges inside the domain
// [_min, _max]; the generator of the integer field types and the base of the
// decimal, temporal, string and vector generators. A spec lists "values"
// (JSON null lists the null) and "range" objects {"min", "max"}; entries
// outside the domain or of the wrong JSON type are dropped, and with nothing
// usable left the default range applies. Counting and drawing are done in
// unsigned 128-bit integers, so whole 64- and 128-bit domains work.
// Ownership, lifetime and threading as kiv::Generator. The ten instances are
// compiled once, in integral_generator.cc.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/generators/generator.h"
#include "common/generators/normalize.h"
#include "common/generators/spec.h"

namespace kiv {

template <typename T>
class IntegralGenerator : public Generator {
 public:
  // A width that holds every T and every 64-bit number read from a spec.
  using Wide = std::conditional_t<std::is_same_v<T, unsigned __int128>, unsigned __int128, __int128>;
  using Count = unsigned __int128;

  IntegralGenerator(bool nullable, T min, T max, T defaultMin, T defaultMax)
      : Generator(nullable),
        _min(min),
        _max(max),
        _defaultMin(std::min(max, std::max(min, defaultMin))),
        _defaultMax(std::min(max, std::max(min, defaultMax))),
        _distribution(0, ~Count(0)) {
    _ranges.emplace_back(_defaultMin, _defaultMax);
    UpdateDistribution();
  }

  // Plain integers: "values" and "range" ends are JSON integers of T's
  // signedness in 64 bits; a missing "min" or "max" reads 0.
  void Setup(const rapidjson::Value& spec) override {
    if (!spec.IsObject()) return;
    SetupLists(spec, true, [](const rapidjson::Value& v, Wide& out) { return ReadInteger(v, out); });
  }

  void Generate(void*& out) override {
    if (DrawNull()) {
      out = nullptr;
      return;
    }
    const T v = Pick();
    std::memcpy(out, &v, sizeof v);
  }

  // The value of draw k (0 <= k < N): the listed values first, then the
  // ranges, each ascending.
  T ValueAt(Count k) const {
    if (k < _values.size()) return _values[static_cast<size_t>(k)];
    k -= _values.size();
    for (const auto& r : _ranges) {
      const Count span = Span(r);
      if (k <= span) return static_cast<T>(static_cast<Count>(static_cast<Wide>(r.first)) + k);
      k -= span + 1;
    }
    return _ranges.empty() ? _values.back() : _ranges.back().second;
  }

  // N, the number of distinct values (0 stands for 2^128).
  Count Size() const { return _count; }

  const std::vector<T>& Values() const { return _values; }
  const std::vector<std::pair<T, T>>& Ranges() const { return _ranges; }
  const std::optional<double>& NullProbability() const { return _nullProbability; }

 protected:
  static Count Span(const std::pair<T, T>& r) {
    return static_cast<Count>(static_cast<Wide>(r.second)) -
           static_cast<Count>(static_cast<Wide>(r.first));
  }

  bool InDomain(Wide v) const { return static_cast<Wide>(_min) <= v && v <= static_cast<Wide>(_max); }

  // One 64-bit integer of T's signedness.
  static bool ReadInteger(const rapidjson::Value& v, Wide& out) {
    if constexpr (std::is_signed_v<T> || std::is_same_v<T, __int128>) {
      int64_t x;
      if (!internal::SpecInt64(v, x)) return false;
      out = x;
    } else {
      uint64_t x;
      if (!internal::SpecUint64(v, x)) return false;
      out = x;
    }
    return true;
  }

  // Adds one value, or the range lo..hi (ends in either order), to the lists.
  void AddRange(Wide lo, Wide hi) {
    if (lo == hi) {
      _values.push_back(static_cast<T>(lo));
      return;
    }
    if (hi < lo) std::swap(lo, hi);
    _ranges.emplace_back(static_cast<T>(lo), static_cast<T>(hi));
  }

  // The common Setup of the integer family: reset, "values" and "range" in
  // document order through convert(const rapidjson::Value&, Wide&) -> bool,
  // "null", the default range when nothing is left, UpdateDistribution.
  // missingEndIsZero: a missing range end reads 0 (plain integers) instead
  // of dropping the range.
  template <typename Convert>
  void SetupLists(const rapidjson::Value& spec, bool missingEndIsZero, Convert&& convert) {
    _nullInValues = false;
    _values.clear();
    _ranges.clear();
    for (auto it = spec.MemberBegin(); it != spec.MemberEnd(); ++it) {
      const rapidjson::Value& v = it->value;
      if (internal::SpecKeyIs(it->name, "values")) {
        if (!v.IsArray()) continue;
        for (const auto& e : v.GetArray()) {
          if (e.IsNull()) {
            _nullInValues = true;
            continue;
          }
          Wide x;
          if (convert(e, x) && InDomain(x)) _values.push_back(static_cast<T>(x));
        }
      } else if (internal::SpecKeyIs(it->name, "range")) {
        if (!v.IsObject()) continue;
        Wide ends[2] = {0, 0};
        bool usable = true;
        const char* names[2] = {"min", "max"};
        for (int i = 0; i < 2 && usable; ++i) {
          const rapidjson::Value* end = internal::SpecMember(v, names[i]);
          if (end == nullptr)
            usable = missingEndIsZero;
          else
            usable = convert(*end, ends[i]);
          usable = usable && InDomain(ends[i]);
        }
        if (usable) AddRange(ends[0], ends[1]);
      }
    }
    SetupNullProbability(spec);
    if (_values.empty() && _ranges.empty()) _ranges.emplace_back(_defaultMin, _defaultMax);
    UpdateDistribution();
  }

  // Normalises the lists, recounts N, sets the distribution over [0, N - 1]
  // and applies the null-in-values rule.
  void UpdateDistribution() {
    NormalizeGeneratorValues(_values, _ranges);
    Count n = _values.size();
    for (const auto& r : _ranges) n += Span(r) + 1;
    _count = n;
    if (!_values.empty() || !_ranges.empty())
      _distribution.param(typename std::uniform_int_distribution<Count>::param_type(0, n - 1));
    if (_nullInValues) {
      const bool wrapped = n == 0 && !(_values.empty() && _ranges.empty());
      ApplyNullInValues(wrapped ? std::ldexp(1.0, 128) : static_cast<double>(n));
    }
  }

  // One uniform value (after the null decision).
  T Pick() { return ValueAt(_distribution(Engine())); }

  bool _nullInValues = false;
  std::vector<T> _values;
  std::vector<std::pair<T, T>> _ranges;
  T _min, _max;
  T _defaultMin, _defaultMax;
  std::uniform_int_distribution<Count> _distribution;
  Count _count = 0;
};

extern template class IntegralGenerator<signed char>;
extern template class IntegralGenerator<unsigned char>;
extern template class IntegralGenerator<short>;
extern template class IntegralGenerator<unsigned short>;
extern template class IntegralGenerator<int>;
extern template class IntegralGenerator<unsigned int>;
extern template class IntegralGenerator<long>;
extern template class IntegralGenerator<unsigned long>;
extern template class IntegralGenerator<__int128>;
extern template class IntegralGenerator<unsigned __int128>;

}  // namespace kiv
