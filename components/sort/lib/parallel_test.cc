#include "components/sort/lib/parallel.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>

#include "components/sort/lib/output_blocks.h"

namespace kiv {
namespace {

std::atomic<pid_t> g_takenBy{0};

extern "C" void OnTaken(int) { g_takenBy = ::gettid(); }

// A SIGTERM sent to the process while the sort's threads run and the
// calling thread blocks it, as it does while it changes the temporary-file
// registry. Each other thread calls Other; the calling thread calls Caller,
// which answers the thread that took the signal.
class StopWhileBlocked {
 public:
  explicit StopWhileBlocked(unsigned others) : others_(others) {
    struct sigaction action {};
    action.sa_handler = OnTaken;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, &previous_);
    g_takenBy = 0;
  }
  ~StopWhileBlocked() { ::sigaction(SIGTERM, &previous_, nullptr); }

  void Other() {
    ready_.fetch_add(1);
    ready_.notify_all();
    go_.wait(false);
    // A signal this thread took is handled on the way back from a system
    // call, before it counts itself.
    ::sched_yield();
    after_.fetch_add(1);
    after_.notify_all();
  }

  pid_t Caller() {
    for (unsigned n = ready_.load(); n < others_; n = ready_.load()) ready_.wait(n);
    sigset_t set, previous;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, &previous);
    ::kill(::getpid(), SIGTERM);
    go_ = true;
    go_.notify_all();
    for (unsigned n = after_.load(); n < others_; n = after_.load()) after_.wait(n);
    const pid_t taken = g_takenBy;
    // Left pending, the signal comes here now.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return taken != 0 ? taken : g_takenBy.load();
  }

 private:
  const unsigned others_;
  std::atomic<unsigned> ready_{0}, after_{0};
  std::atomic<bool> go_{false};
  struct sigaction previous_ {};
};

// The threads of RunParallel and of OutputBlocks never take a stop signal:
// sent while the calling thread blocks it, it waits for that thread.
TEST(SortThreadsTest, StopSignalsReachOnlyTheCallingThread) {
  struct Case {
    const char* name;
    std::function<void(StopWhileBlocked&)> run;
  } cases[] = {
      {"RunParallel",
       [](StopWhileBlocked& stop) {
         RunParallel(3, [&](unsigned t) {
           if (t == 0) {
             EXPECT_EQ(stop.Caller(), ::gettid());
           } else {
             stop.Other();
           }
         });
       }},
      // Blocks 1 and 2 wait in the workers while the caller takes block 0.
      {"OutputBlocks",
       [](StopWhileBlocked& stop) {
         auto format = [&](OutputBlocks::Block& block) {
           if (block.first != 0) stop.Other();
         };
         auto consume = [&](OutputBlocks::Block& block) {
           if (block.first == 0) {
             EXPECT_EQ(stop.Caller(), ::gettid());
           }
           return true;
         };
         EXPECT_TRUE(OutputBlocks::Run(2, 3, 1, format, consume));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StopWhileBlocked stop(2);
    c.run(stop);
  }
}

}  // namespace
}  // namespace kiv
