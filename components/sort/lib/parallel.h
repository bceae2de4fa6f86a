// The threads of kiv_sort: how many CPUs the process may run on, a thread
// start that leaves stop signals to the starting thread, and a fork-join run
// of one function on that many threads.
//
// RunParallel blocks until every call has returned; the calls share nothing
// but what the caller hands them. Stateless; callable from one thread at a
// time per data it hands out.
#pragma once

#include <functional>
#include <thread>
#include <utility>

#include "common/runtime/signals.h"

namespace kiv {

// std::thread(f, args...) with the stop signals blocked in the new thread
// (it takes the mask of the thread that starts it): a stop signal is then
// taken by the main thread alone, which blocks them while it changes what
// their handler reads (the temporary-file registry).
template <typename F, typename... Args>
std::thread StartThread(F&& f, Args&&... args) {
  StopSignalBlock block;
  return std::thread(std::forward<F>(f), std::forward<Args>(args)...);
}

// The number of CPUs in the process's affinity mask (at least 1).
unsigned AvailableCpus();

// Calls fn(0) .. fn(threads - 1), fn(0) on the calling thread and the
// others on threads of their own (StartThread), and waits for all of them.
// Calls whose thread cannot be started run on the calling thread after
// fn(0).
void RunParallel(unsigned threads, const std::function<void(unsigned)>& fn);

}  // namespace kiv
