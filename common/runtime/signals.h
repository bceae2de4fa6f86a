// Handlers for the signals that stop a run (SIGINT, SIGTERM, SIGHUP), which
// programs catch to remove what they were making. A signal ignored when the
// handler is installed stays ignored: a program started with SIGINT ignored
// (a background job of a non-interactive shell) is not stopped by it.
#pragma once

#include <signal.h>

#include <span>

namespace kiv {

// SIGINT, SIGTERM and SIGHUP.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Installs `handler` for each of `signals` that is not ignored, blocking
// all of `signals` while it runs. When `previous` is given it receives the
// action each signal had (one entry per signal, in order), for
// RestoreSignalActions.
void InstallSignalHandler(std::span<const int> signals, void (*handler)(int),
                          struct sigaction* previous = nullptr);

// Gives each of `signals` back the action InstallSignalHandler saved.
void RestoreSignalActions(std::span<const int> signals, const struct sigaction* previous);

// Ends the process by `signal` with its default action, so that the parent
// sees the signal (a shell stops a script on an interrupted job). Usable in
// a handler.
[[noreturn]] void EndBySignal(int signal);

// Blocks the stop signals in the calling thread for good, just before the
// step that makes a run's result final (a rename over the target, a table
// kept), so that no stop signal ends the run once the result is in place: a
// later one stays pending and is dropped when the process exits. Never
// lifted, since any later lift would let a pending or new signal take its
// action (the default one: the end by the signal) with the result in place.
// A signal handled before the call still stops the run with the old state.
void BlockStopSignalsUntilExit();

// Blocks the stop signals for its lifetime, so that a handler never sees
// what it reads half changed.
class StopSignalBlock {
 public:
  StopSignalBlock();
  ~StopSignalBlock();
  StopSignalBlock(const StopSignalBlock&) = delete;
  StopSignalBlock& operator=(const StopSignalBlock&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace kiv
