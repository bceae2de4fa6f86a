// kiv::NullGenerator: the generator of struct fields. It only decides whether
// the value is NULL (sets `out` to nullptr) and otherwise leaves `out` and the
// storage untouched; the struct's members generate their own values. Its spec
// knows only "null". Ownership, lifetime and threading as kiv::Generator.
#pragma once

#include "common/generators/generator.h"

namespace kiv {

class NullGenerator : public Generator {
 public:
  explicit NullGenerator(bool nullable) : Generator(nullable) {}

  void Setup(const rapidjson::Value& spec) override { SetupNullProbability(spec); }

  void Generate(void*& out) override {
    if (DrawNull()) out = nullptr;
  }

  const std::optional<double>& NullProbability() const { return _nullProbability; }
};

}  // namespace kiv
