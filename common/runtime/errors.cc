/*
 * Raises user_space_error with formatted messages and kind 0, or through fail with the caller's
 * text and kind 1, and turns whatever exception is being handled into one log line.
 */
#include "common/runtime/errors.h"

#include <cerrno>
#include <cstdlib>
#include <exception>

#include "common/runtime/logger.h"
#include "common/runtime/string_helpers.h"

namespace kiv {
namespace __detail {

// Defined here, out of line, so that the class's vtable is emitted in this object file alone.
user_space_error::~user_space_error() = default;

namespace getenv {

const char* getenv_or_throw(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) throw user_space_error(FormatString("Environment variable '%s' is not set.", name), 0);
  return value;
}

void throw_env_parse_error(const std::string& name) {
  throw user_space_error(FormatString("Error parsing environment variable '%s'.", name.c_str()), 0);
}

}  // namespace getenv

}  // namespace __detail

namespace internal {

void LogCurrentException() {
  std::string message = "Program terminated.";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      // Rethrowing inside a local try is how the type of an exception_ptr's exception is found;
      // neither handler lets it escape.
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
      message = "Unknown exception.";
    }
  }
  if (g_Logger != nullptr)
    g_Logger->Log(FAIL, message);
  else
    Logger(program_invocation_short_name).Log(FAIL, message);
}

}  // namespace internal

void fail(const std::string& message) { throw __detail::user_space_error(message, 1); }

}  // namespace kiv
