#include "components/sort/lib/parallel.h"

#include <sched.h>

#include <system_error>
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
  unsigned started = 1;
  try {
    for (; started < threads; ++started) others.push_back(StartThread(fn, started));
  } catch (const std::system_error&) {
    // No thread to spare (a process or memory limit): the calls left run here.
  }
  fn(0);
  for (unsigned t = started; t < threads; ++t) fn(t);
  for (auto& thread : others) thread.join();
}

}  // namespace kiv
