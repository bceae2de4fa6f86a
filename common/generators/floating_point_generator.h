// kiv::FloatingPointGenerator<T> (T = float or double): random values of the
// float and double field types. Listed "values" are discrete points; "range"
// objects are closed real intervals. With at least one listed value left
// every value is a listed one (uniform over them); otherwise values are
// uniform over the union of the ranges (default -M .. M, M the largest finite
// T). A drawn value never lies outside the ranges, whatever the rounding.
// Ownership, lifetime and threading as kiv::Generator; instantiated for
// float and double in floating_point_generator.cc.
#pragma once

#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "common/generators/generator.h"
#include "common/generators/normalize.h"
#include "common/generators/spec.h"
#include "common/runtime/float_widening.h"

namespace kiv {

template <typename T>
class FloatingPointGenerator : public Generator {
 public:
  static constexpr T kMax = std::numeric_limits<T>::max();

  explicit FloatingPointGenerator(bool nullable)
      : Generator(nullable), _indexDistribution(0, ~0UL), _offsetDistribution(0, 1) {
    _ranges.emplace_back(-kMax, kMax);
    Finish();
  }

  void Setup(const rapidjson::Value& spec) override {
    if (!spec.IsObject()) return;
    _nullInValues = false;
    _values.clear();
    _ranges.clear();
    for (auto it = spec.MemberBegin(); it != spec.MemberEnd(); ++it) {
      const rapidjson::Value& v = it->value;
      if (internal::SpecKeyIs(it->name, "values")) {
        if (!v.IsArray()) continue;
        for (const auto& e : v.GetArray()) {
          double x;
          if (e.IsNull())
            _nullInValues = true;
          else if (internal::SpecDouble(e, x) && InDomain(x))
            _values.push_back(FromDouble<T>(x));
        }
      } else if (internal::SpecKeyIs(it->name, "range")) {
        if (!v.IsObject()) continue;
        double ends[2] = {0, 0};
        bool usable = true;
        const char* names[2] = {"min", "max"};
        for (int i = 0; i < 2 && usable; ++i) {
          const rapidjson::Value* end = internal::SpecMember(v, names[i]);
          usable = (end == nullptr || internal::SpecDouble(*end, ends[i])) && InDomain(ends[i]);
        }
        if (!usable) continue;
        T lo = FromDouble<T>(ends[0]), hi = FromDouble<T>(ends[1]);
        if (lo == hi) {
          _values.push_back(lo);
        } else {
          if (hi < lo) std::swap(lo, hi);
          _ranges.emplace_back(lo, hi);
        }
      }
    }
    SetupNullProbability(spec);
    if (_values.empty() && _ranges.empty()) _ranges.emplace_back(-kMax, kMax);
    Finish();
  }

  void Generate(void*& out) override {
    if (DrawNull()) {
      out = nullptr;
      return;
    }
    const T v = _values.empty() ? ValueAtOffset(_offsetDistribution(Engine()))
                                : _values[_indexDistribution(Engine())];
    std::memcpy(out, &v, sizeof v);
  }

  // The value at offset d (0 <= d < W) into the ranges, walked in ascending
  // order. The result is kept inside the range it falls into; an offset that
  // rounding carries past the last range gives that range's upper end.
  T ValueAtOffset(long double d) const {
    for (const auto& r : _ranges) {
      const long double width = static_cast<long double>(r.second) - r.first;
      if (d < width) {
        long double x = r.first + d;
        if (x < r.first) x = r.first;
        if (x > r.second) x = r.second;
        return static_cast<T>(x);
      }
      d -= width;
    }
    return _ranges.empty() ? T(0) : _ranges.back().second;
  }

  const std::vector<T>& Values() const { return _values; }
  const std::vector<std::pair<T, T>>& Ranges() const { return _ranges; }
  long double Width() const { return _width; }
  const std::optional<double>& NullProbability() const { return _nullProbability; }

 private:
  static bool InDomain(double x) { return -static_cast<double>(kMax) <= x && x <= kMax; }

  // Normalisation, the distributions and the null-in-values rule.
  void Finish() {
    NormalizeGeneratorValues(_values, _ranges);
    if (_values.empty()) {
      long double w = 0;
      for (const auto& r : _ranges) w += static_cast<long double>(r.second) - r.first;
      _width = w;
      _offsetDistribution.param(std::uniform_real_distribution<long double>::param_type(0, w));
    } else {
      _indexDistribution.param(
          std::uniform_int_distribution<unsigned long>::param_type(0, _values.size() - 1));
    }
    if (_nullInValues) ApplyNullInValues(static_cast<double>(_values.size()));
  }

  bool _nullInValues = false;
  std::vector<T> _values;
  std::vector<std::pair<T, T>> _ranges;
  std::uniform_int_distribution<unsigned long> _indexDistribution;
  std::uniform_real_distribution<long double> _offsetDistribution;
  long double _width = 0;
};

extern template class FloatingPointGenerator<float>;
extern template class FloatingPointGenerator<double>;

}  // namespace kiv
