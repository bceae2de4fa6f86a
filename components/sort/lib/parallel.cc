#include "components/sort/lib/parallel.h"

#include <sched.h>

#include <thread>
#include <vector>

namespace kiv {

unsigned AvailableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

void RunParallel(unsigned threads, const std::function<void(unsigned)>& fn) {
  std::vector<std::thread> others;
  others.reserve(threads > 0 ? threads - 1 : 0);
  for (unsigned t = 1; t < threads; ++t) others.emplace_back(fn, t);
  fn(0);
  for (auto& thread : others) thread.join();
}

}  // namespace kiv
