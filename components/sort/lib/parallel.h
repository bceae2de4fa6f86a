// The threads of kiv_sort: how many CPUs the process may run on, and a
// fork-join run of one function on that many threads.
//
// RunParallel blocks until every call has returned; the calls share nothing
// but what the caller hands them. Stateless; callable from one thread at a
// time per data it hands out.
#pragma once

#include <functional>

namespace kiv {

// The number of CPUs in the process's affinity mask (at least 1).
unsigned AvailableCpus();

// Calls fn(0) .. fn(threads - 1), fn(0) on the calling thread and the
// others on threads of their own, and waits for all of them. Calls whose
// thread cannot be started run on the calling thread after fn(0).
void RunParallel(unsigned threads, const std::function<void(unsigned)>& fn);

}  // namespace kiv
