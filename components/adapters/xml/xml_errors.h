// libxml2's messages routed to the logger: one FAIL line each (WARNING for
// warnings), with line and column when libxml2 gives them. Internal to the
// XML adapter library.
#pragma once

#include <libxml/xmlerror.h>

namespace kiv::internal {

// Logs one libxml2 message; true when it is an error (not a warning).
bool LogXmlError(const xmlError& error);

// Sends the messages raised outside a reader (the writer, the output) to the
// logger for the rest of the process.
void RouteXmlErrors();

}  // namespace kiv::internal
