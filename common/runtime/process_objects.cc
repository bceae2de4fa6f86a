// libkivcommon's share of process start: the guarded at-exit deleters of the
// process-wide objects and the XML element names.
#include "common/runtime/process_objects.h"

#include "common/runtime/xml_base.h"

namespace {

struct LibraryStart {
  LibraryStart() {
    kiv::internal::RegisterProcessObjects();
    // Odr-use the element names so that this library's initialiser constructs
    // them (once per process, under their shared guards).
    (void)kiv::XmlBase::_documentTag.size();
    (void)kiv::XmlBase::_recordTag.size();
    (void)kiv::XmlBase::_vectorElementTag.size();
  }
} g_libraryStart;

}  // namespace
