/*
 * Turns environment variables into the runtime options and installs the process-wide objects. Each
 * LoadOption reads its variable through nonEmptyVariable, which treats an empty value as unset,
 * and the two numeric ones share countVariable, so they differ just in their defaults. Boot
 * installs the logger first because reading the options may log.
 */
#include "common/runtime/boot.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "common/runtime/errors.h"
#include "common/runtime/object_cache.h"
#include "common/runtime/logger.h"
#include "common/runtime/type_traits_options.h"

namespace kiv {

namespace {

// The variable's value, or null when unset; an empty value logs the WARNING
// and also gives null.
const char* nonEmptyVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value != nullptr && *value == '\0') {
    if (g_Logger != nullptr)
      g_Logger->Log(WARNING, "%s variable doesn't contain any characters.", name);
    return nullptr;
  }
  return value;
}

// strtoull base 10; 0, no digits, a negative number and out of range give 1.
unsigned long countVariable(const char* name, unsigned long unset) {
  const char* value = nonEmptyVariable(name);
  if (value == nullptr) return unset;
  const char* p = value;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  // strtoul sets errno on overflow but does not clear it, so a stale ERANGE would turn a good
  // number into 1.
  errno = 0;
  const unsigned long parsed = std::strtoul(value, nullptr, 10);
  // strtoul accepts a minus sign and wraps: "-3" would come back as 2^64 - 3 with no error. p has
  // skipped the same white space, so it points at the sign.
  if (errno == ERANGE || (*p == '-' && parsed != 0)) return 1;
  return parsed == 0 ? 1 : parsed;
}

}  // namespace

template <>
bool LoadOption<DEBUG_MODE, bool>() {
  const char* value = nonEmptyVariable("KIV_DEBUG_MODE");
  if (value == nullptr || value[0] != '1') return false;
  if (g_Logger != nullptr) g_Logger->Info("debug mode", "");
  return true;
}

template <>
unsigned long LoadOption<DEBUG_FAIL_RECORDS_NUMBER, unsigned long>() {
  return countVariable("KIV_DEBUG_FAIL_RECORDS_NUMBER", 2);
}

template <>
std::string LoadOption<TEMPORARY_FILES_PATH, std::string>() {
  const char* value = nonEmptyVariable("KIV_TEMPORARY_FILES_PATH");
  return value == nullptr ? std::string() : std::string(value);
}

template <>
unsigned long LoadOption<PARTITIONS, unsigned long>() {
  return countVariable("KIV_PARTITIONS", 1);
}

void Boot(const std::string& programName, bool writesStandardOutput) {
  // std::exchange installs the new object before the old one is deleted, so the global never
  // points at a deleted logger.
  delete std::exchange(g_Logger, new Logger(programName));

  const unsigned long partitions = LoadOption<PARTITIONS, unsigned long>();
  std::string temporaryFilesPath = LoadOption<TEMPORARY_FILES_PATH, std::string>();
  const unsigned long failRecords = LoadOption<DEBUG_FAIL_RECORDS_NUMBER, unsigned long>();
  const bool debugMode = LoadOption<DEBUG_MODE, bool>();
  // The arguments must follow the order of the Option enum; swapping the two unsigned long values
  // would still compile.
  delete std::exchange(
      g_Options, new Options(debugMode, failRecords, std::move(temporaryFilesPath), partitions));

  auto* defaults = new TypeTraitsOptions();
  defaults->randomNullToken = false;
  defaults->textInputEol = 0;
  defaults->textOutputEol = 0;
  defaults->allowMissingSeparatorAtEof = false;
  delete std::exchange(g_TypeTraitsOptions, defaults);

  delete std::exchange(g_ObjectCache, new ObjectCache());

  if (writesStandardOutput && internal::g_standardOutputClosedAtStart) {
    g_Logger->Log(FAIL, "Output writing failed: 'standard output'.");
    std::exit(kFailureStatus);
  }
}

}  // namespace kiv
