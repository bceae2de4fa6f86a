/*
 * Installs and restores handlers, ends the process by a signal and blocks the stop signals. The
 * actions set here belong to the whole process, whereas pthread_sigmask changes the calling
 * thread's mask, so a blocked signal may still reach another thread that leaves it open.
 */
#include "common/runtime/signals.h"

#include <pthread.h>
#include <unistd.h>

namespace kiv {

void InstallSignalHandler(std::span<const int> signals, void (*handler)(int),
                          struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (const int s : signals) sigaddset(&action.sa_mask, s);
  for (size_t i = 0; i < signals.size(); ++i) {
    struct sigaction current {};
    if (sigaction(signals[i], nullptr, &current) != 0) continue;
    if (previous != nullptr) previous[i] = current;
    // The old action is saved before this test, so that RestoreSignalActions finds a filled entry
    // for an ignored signal too.
    if (current.sa_handler == SIG_IGN) continue;
    sigaction(signals[i], &action, nullptr);
  }
}

void RestoreSignalActions(std::span<const int> signals, const struct sigaction* previous) {
  for (size_t i = 0; i < signals.size(); ++i) sigaction(signals[i], &previous[i], nullptr);
}

void EndBySignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  // Delivered as soon as it is unblocked (in a handler it is blocked).
  ::raise(signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  // Only a signal whose default is not to end the process gets here.
  _exit(128 + signal);
}

namespace {

sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kStopSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

void BlockStopSignalsUntilExit() {
  const sigset_t set = StopSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopSignalBlock::StopSignalBlock() {
  const sigset_t set = StopSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

// Putting back the saved mask, rather than unblocking, keeps signals blocked that were so before,
// as in nested blocks.
StopSignalBlock::~StopSignalBlock() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace kiv
