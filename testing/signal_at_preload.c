// Preloaded into a program by a test (LD_PRELOAD), this library makes the
// program send itself a signal at one exact point of its run, named by
// KIV_TEST_SIGNAL_AT=<point>:<signal number>:
//   after-rename    right after a rename() that succeeded;
//   after-munmap    right after an munmap();
//   before-default  in a sigaction() that gives the signal its default
//                   action, before the action changes.
// The signal goes to the process (kill), once, at the first such point; a
// program with one thread takes it before the call returns unless it
// blocks it. Tests only.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

static char g_point[32];
static int g_signal;

__attribute__((constructor)) static void ReadPoint(void) {
  const char* at = getenv("KIV_TEST_SIGNAL_AT");
  const char* colon = at != NULL ? strchr(at, ':') : NULL;
  if (colon == NULL || (size_t)(colon - at) >= sizeof g_point) return;
  memcpy(g_point, at, (size_t)(colon - at));
  g_signal = atoi(colon + 1);
}

// Sends the signal when `point` is the one named and it was not sent yet.
static void SignalAt(const char* point) {
  if (g_signal == 0 || strcmp(g_point, point) != 0) return;
  const int signal = g_signal;
  g_signal = 0;
  kill(getpid(), signal);
}

static void* Next(const char* name) {
  void* next = dlsym(RTLD_NEXT, name);
  if (next == NULL) abort();
  return next;
}

int rename(const char* from, const char* to) {
  static int (*next)(const char*, const char*);
  if (next == NULL) next = (int (*)(const char*, const char*))Next("rename");
  const int result = next(from, to);
  if (result == 0) SignalAt("after-rename");
  return result;
}

int munmap(void* address, size_t length) {
  static int (*next)(void*, size_t);
  if (next == NULL) next = (int (*)(void*, size_t))Next("munmap");
  const int result = next(address, length);
  SignalAt("after-munmap");
  return result;
}

int sigaction(int signal, const struct sigaction* action, struct sigaction* previous) {
  static int (*next)(int, const struct sigaction*, struct sigaction*);
  if (next == NULL)
    next = (int (*)(int, const struct sigaction*, struct sigaction*))Next("sigaction");
  if (action != NULL && signal == g_signal && !(action->sa_flags & SA_SIGINFO) &&
      action->sa_handler == SIG_DFL)
    SignalAt("before-default");
  return next(signal, action, previous);
}
