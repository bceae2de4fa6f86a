// A program started in a scratch directory with its standard input on a pipe
// that the test writes, so that a signal reaches it at a known point of its
// input: once a Write returns, the program has taken all but a pipe's worth
// (64 KiB) of it. SIGINT, SIGTERM and SIGHUP have their default action in the
// program unless named as ignored (as a shell starts a background job).
// Tests only; one thread.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <string>

#include "testing/scratch_dir.h"

namespace kiv::testing {

class PipedRun {
 public:
  // Runs `shell` (one command, "$BIN" being <build>/bin, with the variables
  // `env` exported) in `dir`; standard output and error go to files there.
  PipedRun(const ScratchDir& dir, const std::string& shell, const std::string& env = "",
           std::initializer_list<int> ignored = {})
      : dir_(dir) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string cmd = dir.ShellPrefix(env) + "exec " + shell + " > .out 2> .err";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[0], 0);
      ::close(fds[0]);
      ::close(fds[1]);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(s, SIG_DFL);
      for (const int s : ignored) ::signal(s, SIG_IGN);
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[0]);
    input_ = pid_ > 0 ? fds[1] : -1;
    if (input_ < 0) ::close(fds[1]);
  }
  ~PipedRun() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    CloseInput();
  }
  PipedRun(const PipedRun&) = delete;
  PipedRun& operator=(const PipedRun&) = delete;

  bool started() const { return pid_ > 0; }

  // Writes all of `bytes` to the program's input; false when it stopped
  // reading.
  bool Write(const std::string& bytes) {
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(input_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
    return done == bytes.size();
  }

  void CloseInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  void Signal(int signal) const { ::kill(pid_, signal); }

  // Closes the input and sends `signal` again and again until the program
  // ends, so that every stage of its run after the input receives it.
  RunResult SignalUntilEnd(int signal) {
    CloseInput();
    int raw = -1;
    for (;;) {
      ::kill(pid_, signal);
      const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
      if (done == pid_) break;
      if (done < 0 && errno != EINTR) return result(-1);
      ::sched_yield();
    }
    return result(raw);
  }

  // Closes the input and waits for the end. The status is the exit status,
  // or 128 + the signal that ended the program.
  RunResult Wait() {
    CloseInput();
    int raw = -1;
    pid_t done;
    while ((done = ::waitpid(pid_, &raw, 0)) < 0 && errno == EINTR) {
    }
    return result(done == pid_ ? raw : -1);
  }

 private:
  RunResult result(int raw) {
    ended_ = true;
    RunResult r;
    r.status = raw == -1          ? -1
               : WIFEXITED(raw)   ? WEXITSTATUS(raw)
               : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw)
                                  : -1;
    r.out = ReadFile(dir_ / ".out");
    r.err = ReadFile(dir_ / ".err");
    return r;
  }

  const ScratchDir& dir_;
  pid_t pid_ = -1;
  int input_ = -1;
  bool ended_ = false;
};

// The variables (for PipedRun's `env`) under which the program sends itself
// `signal` at `point` of its run: after-rename, after-munmap or
// before-default (testing/signal_at_preload.c).
inline std::string SignalAtEnv(const std::string& point, int signal) {
  return "LD_PRELOAD=" + Quote(KIV_BINARY_DIR "/lib/libkiv_signal_at.so") +
         " KIV_TEST_SIGNAL_AT=" + point + ":" + std::to_string(signal) +
         // A sanitizer build's runtime then comes second, which it accepts so.
         " ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\"";
}

}  // namespace kiv::testing
