/*
 * Keeps one engine per thread and seeds it once; the flag is set last, so a throwing device allows
 * another try.
 */
#include "common/runtime/values/random_engine.h"

namespace kiv {

thread_local std::mt19937 g_RandomEngine;

namespace {
thread_local bool t_seeded = false;
}  // namespace

namespace __detail {

void seed_random_engine() {
  if (t_seeded) return;
  std::random_device device("default");
  g_RandomEngine.seed(device());
  t_seeded = true;
}

}  // namespace __detail
}  // namespace kiv
