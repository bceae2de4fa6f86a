// Errors that library functions meant for mapping code throw.
//
// kiv::__detail::user_space_error is a std::runtime_error (the message is
// what()) with one kind byte: 1 when raised by kiv::fail, 0 otherwise. Nothing
// in libkivcommon catches it. Thread-safe (no state).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kiv {

// The exit status of every program that fails (0 is success).
inline constexpr int kFailureStatus = 20;

namespace __detail {

class user_space_error : public std::runtime_error {
 public:
  explicit user_space_error(const std::string& message, std::uint8_t kind = 0)
      : std::runtime_error(message), _kind(kind) {}
  ~user_space_error() override;

  std::uint8_t kind() const noexcept { return _kind; }

 private:
  std::uint8_t _kind;
};

namespace getenv {

// The variable's value; throws user_space_error "Environment variable '%s' is
// not set." when it is not set. A variable set to "" gives "".
const char* getenv_or_throw(const char* name);

// Throws user_space_error "Error parsing environment variable '%s'.".
[[noreturn]] void throw_env_parse_error(const std::string& name);

}  // namespace getenv

}  // namespace __detail

namespace internal {

// One FAIL line (through kiv::g_Logger, or in its format under the program's
// name before Boot) with the message of the exception being handled: what()
// of a std::exception, "Unknown exception." for any other, "Program
// terminated." when none is. For catch blocks and the terminate handler of
// the programs.
void LogCurrentException();

}  // namespace internal

// Throws user_space_error with the message and kind 1.
[[noreturn]] void fail(const std::string& message);

}  // namespace kiv
