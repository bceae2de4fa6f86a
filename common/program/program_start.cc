// Start-up code that every program carries (not the libraries): the guarded
// at-exit registrations for the program's copies of the header globals, and
// denormal inputs and results flushed to zero.
#include <xmmintrin.h>

#include "common/runtime/process_objects.h"
#include "common/runtime/xml_base.h"

namespace {

struct ProgramStart {
  ProgramStart() {
    kiv::__detail::RegisterProcessObjects();
    (void)kiv::XmlBase::_documentTag.size();
    (void)kiv::XmlBase::_recordTag.size();
    (void)kiv::XmlBase::_vectorElementTag.size();
    // FTZ (bit 15) and DAZ (bit 6) of MXCSR.
    _mm_setcsr(_mm_getcsr() | 0x8040);
  }
} g_programStart;

}  // namespace
