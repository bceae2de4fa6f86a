// Internal: in the mapping kit only because a public header of the kit includes it.
// The per-thread random engine of the mapping library and of
// kiv::decimal::random. Each thread has its own engine, seeded once on that
// thread from std::random_device("default"); no lock is needed.
#pragma once

#include <random>

namespace kiv {

extern thread_local std::mt19937 g_RandomEngine;

namespace __detail {

// Seeds the calling thread's g_RandomEngine on its first call on that
// thread; later calls do nothing. Errors of the random device propagate.
void seed_random_engine();

}  // namespace __detail
}  // namespace kiv
