#include "common/runtime/values/random_engine.h"

#include <gtest/gtest.h>

#include <thread>

namespace kiv {
namespace {

std::vector<uint32_t> Draw(int n) {
  __detail::seed_random_engine();
  std::vector<uint32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(g_RandomEngine());
  return v;
}

TEST(RandomEngine, SeededOncePerThread) {
  __detail::seed_random_engine();
  std::mt19937 copy = g_RandomEngine;
  __detail::seed_random_engine();  // no reseed: the state is unchanged
  EXPECT_TRUE(copy == g_RandomEngine);
  // An unseeded engine starts from the default seed; a seeded one does not
  // (a 1 in 2^32 chance aside).
  EXPECT_FALSE(std::mt19937() == g_RandomEngine);
}

TEST(RandomEngine, ThreadsHaveTheirOwnEngines) {
  std::vector<uint32_t> a, b;
  std::mt19937* pa = nullptr;
  std::mt19937* pb = nullptr;
  std::thread ta([&] { a = Draw(8); pa = &g_RandomEngine; });
  ta.join();
  std::thread tb([&] { b = Draw(8); pb = &g_RandomEngine; });
  tb.join();
  EXPECT_NE(a, b);
  EXPECT_NE(pa, &g_RandomEngine);
}

}  // namespace
}  // namespace kiv
