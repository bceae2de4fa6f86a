/*
 * Formats a libxml2 error as one log line, tells the caller whether it counts as a failure, and
 * installs the same routine as the library's structured error handler.
 */
#include "components/adapters/xml/xml_errors.h"

#include <string>

#include "common/runtime/logger.h"

namespace kiv::internal {

bool LogXmlError(const xmlError& error) {
  // libxml2 usually ends its messages with a newline, which would split the line before the
  // closing period.
  std::string message = error.message != nullptr ? error.message : "unknown error";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  const bool isError = error.level != XML_ERR_WARNING;
  const LogLevel level = isError ? FAIL : WARNING;
  if (error.line > 0) {
    g_Logger->Log(level, "XML error: %s (line %d, column %d).", message.c_str(), error.line,
                  error.int2);
  } else {
    g_Logger->Log(level, "XML error: %s.", message.c_str());
  }
  return isError;
}

void RouteXmlErrors() {
  xmlSetStructuredErrorFunc(nullptr, [](void*, xmlErrorPtr error) {
    if (error != nullptr) LogXmlError(*error);
  });
}

}  // namespace kiv::internal
