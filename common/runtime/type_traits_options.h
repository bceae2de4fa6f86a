// kiv::TypeTraitsOptions: the process-wide field-type defaults.
//
// The Default part holds the built-in values overridden by the variables
// beginning with KIV_DEFAULT_ (read once by its constructor, each unusable
// value logged as a WARNING); the four run-time flags after it are set by the
// components from their options. kiv::Boot creates the one instance in
// kiv::g_TypeTraitsOptions (deleted at exit, replaced by a later Boot).
// Written by the main thread at start-up and option handling, read-only
// afterwards; no lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/runtime/separator.h"

namespace kiv {
namespace internal {

// A strftime-like pattern and the fractional-second digits it asks for
// (from the first "%E<digit>S" or "%E<digit>f"; empty for none or %E*S).
struct TypeTraitsTimeFormat {
  std::string format;
  std::optional<std::uint8_t> precision;

  TypeTraitsTimeFormat() = default;
  explicit TypeTraitsTimeFormat(const std::string& pattern);
};

// The defaults part of kiv::TypeTraitsOptions.
struct TypeTraitsOptionsDefault {
  std::optional<Separator> fieldSeparator;   // KIV_DEFAULT_FIELD_SEPARATOR
  std::optional<Separator> recordSeparator;  // KIV_DEFAULT_RECORD_SEPARATOR
  char decimalSeparator = '.';               // KIV_DEFAULT_DECIMAL_SEPARATOR
  char thousandsSeparator = 0;               // KIV_DEFAULT_THOUSANDS_SEPARATOR, 0 = none
  std::uint8_t decimalPrecision = 18;        // KIV_DEFAULT_DECIMAL_PRECISION
  std::uint8_t decimalScale = 2;             // KIV_DEFAULT_DECIMAL_SCALE
  std::string datePattern = "%Y-%m-%d";                    // KIV_DEFAULT_DATE_PATTERN
  std::string dateTimePattern = "%Y-%m-%d %H:%M:%S";       // KIV_DEFAULT_DATETIME_PATTERN
  TypeTraitsTimeFormat timeStampFormat{"%Y-%m-%d %H:%M:%E*S"};  // KIV_DEFAULT_TIMESTAMP_PATTERN
  TypeTraitsTimeFormat timeFormat{"%H:%M:%S"};                  // KIV_DEFAULT_TIME_PATTERN
  TypeTraitsTimeFormat timeNanoFormat{"%H:%M:%E*S"};            // KIV_DEFAULT_TIME_NANO_PATTERN
  std::string xlsxDateFormat = "YYYY-MM-DD";
  std::string xlsxDateTimeFormat = "YYYY-MM-DD HH:MM:SS";
  std::string xlsxTimeFormat = "HH:MM:SS";
  std::string qvdDateFormat;
  std::string qvdTimeFormat;
  std::string qvdIntervalFormat;
  std::string qvdTimeStampFormat;

  // Built-in values, then the KIV_DEFAULT_ variables (needs kiv::g_Logger for
  // its warnings; without a logger they are not written).
  TypeTraitsOptionsDefault();
};

}  // namespace internal

class TypeTraitsOptions : public internal::TypeTraitsOptionsDefault {
 public:
  using TimeFormat = internal::TypeTraitsTimeFormat;
  using Default = internal::TypeTraitsOptionsDefault;

  bool randomNullToken = false;             // set by the data generator component
  std::int32_t textInputEol = 0;            // 0 LF, 1 CR LF, 2 CR
  std::int32_t textOutputEol = 0;           // 0 LF, 1 CR LF, 2 CR
  bool allowMissingSeparatorAtEof = false;  // option allow-missing-separator-at-eof
};

// The process-wide defaults, owned by kiv::Boot; null before it.
inline TypeTraitsOptions* g_TypeTraitsOptions = nullptr;

}  // namespace kiv
