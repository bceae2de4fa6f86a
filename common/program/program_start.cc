// Start-up code that every program carries (not the libraries): the guarded
// at-exit registrations for the program's copies of the header globals,
// denormal inputs and results flushed to zero, and an exception that no code
// catches turned into one FAIL line and exit status 20.
#include <xmmintrin.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "common/runtime/errors.h"
#include "common/runtime/process_objects.h"
#include "common/runtime/xml_base.h"

namespace {

// No unwinding has taken place: standard streams are flushed, destructors do
// not run.
[[noreturn]] void FailOnTerminate() {
  kiv::__detail::LogCurrentException();
  std::fflush(nullptr);
  std::_Exit(20);
}

struct ProgramStart {
  ProgramStart() {
    kiv::__detail::RegisterProcessObjects();
    (void)kiv::XmlBase::_documentTag.size();
    (void)kiv::XmlBase::_recordTag.size();
    (void)kiv::XmlBase::_vectorElementTag.size();
    // FTZ (bit 15) and DAZ (bit 6) of MXCSR.
    _mm_setcsr(_mm_getcsr() | 0x8040);
    std::set_terminate(FailOnTerminate);
  }
} g_programStart;

}  // namespace
