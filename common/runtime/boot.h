// Process start: kiv::Boot and the runtime options read from the environment.
//
// kiv::Boot (the first call of every main) creates, in this order, the
// process-wide objects kiv::g_Logger, kiv::g_Options, kiv::g_TypeTraitsOptions
// and kiv::g_ObjectCache, each replacing and deleting the object an earlier
// call left. The globals own their objects alone; at-exit deleters registered
// once per process (process_objects.h) free them. No locks: Boot runs on the
// main thread before any other thread exists.
#pragma once

#include <string>
#include <tuple>

namespace kiv {

// Index into kiv::g_Options.
enum Option : unsigned {
  DEBUG_MODE = 0,                 // bool, KIV_DEBUG_MODE
  DEBUG_FAIL_RECORDS_NUMBER = 1,  // unsigned long, KIV_DEBUG_FAIL_RECORDS_NUMBER
  TEMPORARY_FILES_PATH = 2,       // std::string, KIV_TEMPORARY_FILES_PATH
  PARTITIONS = 3,                 // unsigned long, KIV_PARTITIONS
};

// The runtime options, read with std::get<kiv::DEBUG_MODE>(*kiv::g_Options) etc.
using Options = std::tuple<bool, unsigned long, std::string, unsigned long>;

// The process-wide options, owned by kiv::Boot.
inline Options* g_Options = nullptr;

// Reads one option's variable: unset gives the default, set but empty the
// default and a WARNING; debug mode is on when the first character is '1'
// (then logs INFO "debug mode"); the numbers give 1 for 0 or no digits.
template <Option O, typename T>
T LoadOption();

template <>
bool LoadOption<DEBUG_MODE, bool>();
template <>
unsigned long LoadOption<DEBUG_FAIL_RECORDS_NUMBER, unsigned long>();
template <>
std::string LoadOption<TEMPORARY_FILES_PATH, std::string>();
template <>
unsigned long LoadOption<PARTITIONS, unsigned long>();

namespace internal {
// Set by the start-up code of a program whose descriptor 1 was closed when it
// started (it now holds /dev/null).
inline bool g_standardOutputClosedAtStart = false;
}  // namespace internal

// Creates the four process-wide objects for the named program. A program that
// writes on standard output (`writesStandardOutput`) and found it closed at
// start logs FAIL "Output writing failed: 'standard output'." and exits with
// status 20 here, before it reads or changes anything.
void Boot(const std::string& programName, bool writesStandardOutput = true);

}  // namespace kiv
