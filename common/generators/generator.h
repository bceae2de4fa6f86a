// Internal: in the mapping kit only because a public header of the kit includes it.
// kiv::Generator: base class of the random test-value generators. A field type
// owns its generator (created with new in its Prepare, deleted through the
// virtual destructor); every generator owns its own random device and engine.
// Setup takes a JSON specification and never reports errors; Generate writes
// one value in record-memory form through `out` or sets `out` to nullptr for
// NULL. Not thread-safe: one thread builds, sets up and runs a generator.
// The default null probability is an inline static read once per process
// from KIV_GENERATE_NULL_PROBABILITY, shared by the library and the program.
#pragma once

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <rapidjson/document.h>

namespace kiv {

class Generator {
 public:
  explicit Generator(bool nullable)
      : _nullable(nullable),
        _unitDistribution(0.0, 1.0) {
    static bool init = true;
    if (init) {
      init = false;
      ApplyNullProbabilityVariable();
    }
  }

  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;

  virtual ~Generator() = default;

  // Configures the generator from its specification (a JSON object).
  virtual void Setup(const rapidjson::Value& spec) = 0;

  // Writes one value at `out`, or sets `out` to nullptr for NULL.
  virtual void Generate(void*& out) = 0;

  // Probability clamp shared by the variable, the "null" key and the
  // null-in-values rule: (0, 1) unchanged, <= 0 -> 0, >= 1 or NaN -> 1.
  static double ClampProbability(double x) {
    if (std::isnan(x)) return 1.0;
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    return x;
  }

  inline static double _defaultNullProbability = 0.05;

 protected:
  // The null decision that opens every Generate: true means NULL.
  bool DrawNull() {
    if (!_nullable) return false;
    const double p = _nullProbability ? *_nullProbability : _defaultNullProbability;
    if (p == 1.0) return true;
    if (p > 0.0) return p > _unitDistribution(Engine());
    return false;
  }

  // Reads every "null" member of the specification in document order (the
  // last one wins). Members that are not numbers, and specifications that are
  // not objects, are ignored.
  void SetupNullProbability(const rapidjson::Value& spec) {
    if (!spec.IsObject()) return;
    for (auto it = spec.MemberBegin(); it != spec.MemberEnd(); ++it) {
      const rapidjson::Value& key = it->name;
      if (key.GetStringLength() != 4 || std::string(key.GetString(), 4) != "null") continue;
      const rapidjson::Value& v = it->value;
      if (!v.IsNumber()) continue;
      double x;
      if (v.IsUint64() && !v.IsInt64())
        x = static_cast<double>(v.GetUint64());
      else if (v.IsInt64())
        x = static_cast<double>(v.GetInt64());
      else
        x = v.GetDouble();
      _nullProbability = ClampProbability(x);
    }
  }

  // A JSON null listed among the values counts as one more choice among n
  // distinct non-null ones, unless an explicit "null" was given.
  void ApplyNullInValues(double n) {
    if (!_nullProbability) _nullProbability = ClampProbability(1.0 / (n + 1.0));
  }

  // The engine, seeded on first use: a field that generates nothing carries
  // no engine state.
  std::mt19937& Engine() {
    if (!_engine) _engine = std::make_unique<std::mt19937>(std::random_device("default")());
    return *_engine;
  }

  std::unique_ptr<std::mt19937> _engine;
  bool _nullable;
  std::uniform_real_distribution<double> _unitDistribution;
  std::optional<double> _nullProbability;

 private:
  static void ApplyNullProbabilityVariable() {
    const char* text = std::getenv("KIV_GENERATE_NULL_PROBABILITY");
    if (text == nullptr) return;
    try {
      _defaultNullProbability = ClampProbability(std::stod(std::string(text)));
    } catch (...) {
      // No number, or out of the range of double: the default stays.
    }
  }
};

}  // namespace kiv
