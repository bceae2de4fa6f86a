/*
 * Tests the null handling of the generator base class. The default probability is read once per
 * process, so each setting of the environment variable is tried in a new process through a probe
 * program. The other tests use a minimal subclass that exposes the protected helpers and only
 * decides between null and not null.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "common/generators/generator.h"
#include "testing/shell.h"

namespace kiv {
namespace {

// The probe program prints the default null probability after the first and
// after a second generator of a fresh process.
std::string RunProbe(const char* value) {
  // Removing the inherited variable first makes a null argument mean truly unset.
  std::string cmd = "env -u KIV_GENERATE_NULL_PROBABILITY ";
  // The quotes keep an empty value and a leading blank intact through the shell.
  if (value != nullptr) cmd += std::string("KIV_GENERATE_NULL_PROBABILITY='") + value + "' ";
  cmd += KIV_BINARY_DIR "/tests/generator_env";
  int status = -1;
  std::string out = kiv::testing::CommandOutput(cmd, &status);
  EXPECT_EQ(status, 0);
  return out;
}

TEST(GeneratorDefaults, NullProbabilityVariable) {
  struct Case {
    const char* value;
    const char* expected;
  };
  // Text after a leading number is ignored, and hexadecimal is accepted. Empty text, a word and
  // the underflowing 1e-400 keep the default. Readable numbers are clamped, and NaN becomes 1.
  const std::vector<Case> cases = {
      {nullptr, "0.050000000000000003"}, {"0.3abc", "0.29999999999999999"},
      {"", "0.050000000000000003"},      {"abc", "0.050000000000000003"},
      {"1e-400", "0.050000000000000003"}, {"-2", "0"},
      {"7", "1"},                         {"nan", "1"},
      {" 0.5", "0.5"},                    {"0x1p-2", "0.25"},
  };
  for (const Case& c : cases) {
    // The second line shows that the variable is read only once.
    EXPECT_EQ(RunProbe(c.value), std::string(c.expected) + "\n" + c.expected + "\n")
        << (c.value ? c.value : "(unset)");
  }
}

class CountingGenerator : public Generator {
 public:
  explicit CountingGenerator(bool nullable) : Generator(nullable) {}
  void Setup(const rapidjson::Value& spec) override { SetupNullProbability(spec); }
  // Leaves the pointer alone for a non-null draw, which is all that the counting needs.
  void Generate(void*& out) override {
    if (DrawNull()) out = nullptr;
  }
  std::optional<double> probability() const { return _nullProbability; }
  void nullInValues(double n) { ApplyNullInValues(n); }
};

int CountNulls(Generator& g, int draws) {
  int nulls = 0;
  int storage = 0;
  for (int i = 0; i < draws; ++i) {
    // Reset for each draw, since a null sets the pointer to nullptr.
    void* out = &storage;
    g.Generate(out);
    nulls += out == nullptr;
  }
  return nulls;
}

TEST(GeneratorNulls, SpecKeyAndDecision) {
  rapidjson::Document spec;
  CountingGenerator g(true);
  spec.Parse(R"({"null": 0.25})");
  g.Setup(spec);
  const int nulls = CountNulls(g, 20000);
  EXPECT_GT(nulls, 4400);  // about 5000
  EXPECT_LT(nulls, 5600);

  spec.Parse(R"({"null": 2})");
  g.Setup(spec);
  EXPECT_EQ(CountNulls(g, 100), 100);
  spec.Parse(R"({"null": -0.5})");
  g.Setup(spec);
  EXPECT_EQ(CountNulls(g, 100), 0);
  // The probability stays at the 0 set by the preceding specification.
  spec.Parse(R"({"other": 1})");  // keys it does not read change nothing
  g.Setup(spec);
  EXPECT_EQ(g.probability(), 0.0);

  // A field that is not nullable yields no null even at probability 1.
  CountingGenerator notNullable(false);
  spec.Parse(R"({"null": 1})");
  notNullable.Setup(spec);
  EXPECT_EQ(CountNulls(notNullable, 100), 0);
}

TEST(GeneratorNulls, NullInValues) {
  rapidjson::Document spec;
  CountingGenerator listed(true);
  // One value plus the null makes 1 / (1 + 1).
  listed.nullInValues(1);
  EXPECT_EQ(listed.probability(), 0.5);

  CountingGenerator explicitNull(true);
  spec.Parse(R"({"null": 0.1})");
  explicitNull.Setup(spec);
  // The explicit 0.1 wins over the 0.5 this call would otherwise set.
  explicitNull.nullInValues(1);
  EXPECT_EQ(explicitNull.probability(), 0.1);
}

}  // namespace
}  // namespace kiv
