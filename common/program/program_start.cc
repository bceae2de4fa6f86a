// Start-up code that every program carries (not the libraries): descriptors
// 0, 1 and 2 held open, SIGXFSZ ignored, the guarded at-exit registrations
// for the program's copies of the header globals, denormal inputs and results
// flushed to zero, and an exception that no code catches turned into one FAIL
// line and exit status 20.
#include <fcntl.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "common/runtime/boot.h"
#include "common/runtime/errors.h"
#include "common/runtime/process_objects.h"
#include "common/runtime/xml_base.h"

namespace {

// Runs before every ordinary static constructor of the program. A closed
// standard descriptor is opened on /dev/null, so that no file the program
// opens takes its number (and the log is not written into it). A write past
// RLIMIT_FSIZE fails with EFBIG, reported like a full disk, instead of
// killing the process. A closed standard output is remembered for Boot.
__attribute__((constructor(101))) void HoldStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    if (fd == 1) kiv::internal::g_standardOutputClosedAtStart = true;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd) _exit(kiv::kFailureStatus);  // nothing is open to report on
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

// No unwinding has taken place: standard streams are flushed, destructors do
// not run.
[[noreturn]] void FailOnTerminate() {
  kiv::internal::LogCurrentException();
  std::fflush(nullptr);
  std::_Exit(kiv::kFailureStatus);
}

struct ProgramStart {
  ProgramStart() {
    kiv::internal::RegisterProcessObjects();
    (void)kiv::XmlBase::_documentTag.size();
    (void)kiv::XmlBase::_recordTag.size();
    (void)kiv::XmlBase::_vectorElementTag.size();
    // FTZ (bit 15) and DAZ (bit 6) of MXCSR.
    _mm_setcsr(_mm_getcsr() | 0x8040);
    std::set_terminate(FailOnTerminate);
  }
} g_programStart;

}  // namespace
