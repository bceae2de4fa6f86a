// Prints the default null probability that the first generator of a process
// takes from KIV_GENERATE_NULL_PROBABILITY, then the value after a second
// generator (which must not read the variable again).
#include <cstdio>
#include <cstdlib>

#include "common/generators/generator.h"

namespace {

class Probe : public kiv::Generator {
 public:
  Probe() : Generator(true) {}
  void Setup(const rapidjson::Value&) override {}
  void Generate(void*& out) override { out = nullptr; }
};

}  // namespace

int main() {
  { Probe first; }
  std::printf("%.17g\n", kiv::Generator::_defaultNullProbability);
  setenv("KIV_GENERATE_NULL_PROBABILITY", "0.75", 1);
  { Probe second; }
  std::printf("%.17g\n", kiv::Generator::_defaultNullProbability);
  return 0;
}
