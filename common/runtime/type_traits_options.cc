/*
 * Fills the field-type defaults from environment variables on top of the built-in values. The
 * constructor of the defaults calls one small reader per variable, and each reader changes its
 * target only when it accepts the value. Unset variables are passed over silently, while unusable
 * ones are reported through the process-wide logger. Time patterns take one more step, in which
 * the number of fractional digits is drawn from the pattern text.
 */
#include "common/runtime/type_traits_options.h"

#include <cstdlib>
#include <regex>

#include "common/runtime/escape.h"
#include "common/runtime/logger.h"

namespace kiv::internal {

namespace {

template <typename... Args>
void warn(const char* format, Args... args) {
  if (g_Logger != nullptr) g_Logger->Log(WARNING, format, args...);
}

// The unescaped value of a one-character variable, or false when unset or
// empty after unescaping (then with the WARNING).
bool readCharacterVariable(const char* name, char& out) {
  const char* value = std::getenv(name);
  if (value == nullptr) return false;
  const std::string text = UnEscape(value, false);
  if (text.empty()) {
    warn("%s variable doesn't contain any character.", name);
    return false;
  }
  if (text.size() > 1) warn("%s variable contains %lu characters, using first character.", name, text.size());
  out = text[0];
  return true;
}

void readSeparatorVariable(const char* name, std::optional<Separator>& separator) {
  char c;
  if (readCharacterVariable(name, c)) separator = Separator{{c, 0}, 1};
}

// True and the value when the variable is set; an empty value warns.
bool readPatternVariable(const char* name, std::string& pattern) {
  const char* value = std::getenv(name);
  if (value == nullptr) return false;
  // An empty pattern is reported but still stored, so it replaces the built-in one; an empty
  // separator leaves its default in place.
  if (*value == '\0') warn("%s variable doesn't contain any character.", name);
  pattern = value;
  return true;
}

void readTimeFormatVariable(const char* name, TypeTraitsTimeFormat& format) {
  std::string pattern;
  if (readPatternVariable(name, pattern)) format = TypeTraitsTimeFormat(pattern);
}

// Leading decimal digits as an unsigned 8-bit number.
void readNumberVariable(const char* name, std::uint8_t& number) {
  const char* value = std::getenv(name);
  if (value == nullptr) return;
  unsigned parsed = 0;
  const char* p = value;
  for (; *p >= '0' && *p <= '9'; ++p) {
    parsed = parsed * 10 + static_cast<unsigned>(*p - '0');
    // Stopping at the first value above 255 keeps parsed at 2559 or less, so long digit strings
    // cannot overflow it.
    if (parsed > 255) break;
  }
  // No leading digit or too large a number keeps the default. Text after the digits is ignored:
  // "7x" gives 7, while " 5" and "+4" are refused.
  if (p == value || parsed > 255) {
    warn("%s variable doesn't contain valid number.", name);
    return;
  }
  number = static_cast<std::uint8_t>(parsed);
}

}  // namespace

TypeTraitsTimeFormat::TypeTraitsTimeFormat(const std::string& pattern) : format(pattern) {
  // Exactly one digit must stand between %E and S or f: "%E6f %E2S" gives 6 from the first match,
  // and "%E10S" gives none.
  static const std::regex kPrecision("%E([0-9])[Sf]", std::regex::ECMAScript);
  std::smatch match;
  if (std::regex_search(format, match, kPrecision)) precision = static_cast<std::uint8_t>(match.str(1)[0] - '0');
}

// The member initializers have already run, so a reader that refuses a value leaves the built-in
// one. The order of the calls is the order of the warnings in the log.
TypeTraitsOptionsDefault::TypeTraitsOptionsDefault() {
  readSeparatorVariable("KIV_DEFAULT_FIELD_SEPARATOR", fieldSeparator);
  readSeparatorVariable("KIV_DEFAULT_RECORD_SEPARATOR", recordSeparator);
  readCharacterVariable("KIV_DEFAULT_DECIMAL_SEPARATOR", decimalSeparator);
  readCharacterVariable("KIV_DEFAULT_THOUSANDS_SEPARATOR", thousandsSeparator);
  readPatternVariable("KIV_DEFAULT_DATE_PATTERN", datePattern);
  readPatternVariable("KIV_DEFAULT_DATETIME_PATTERN", dateTimePattern);
  readTimeFormatVariable("KIV_DEFAULT_TIMESTAMP_PATTERN", timeStampFormat);
  readTimeFormatVariable("KIV_DEFAULT_TIME_PATTERN", timeFormat);
  readTimeFormatVariable("KIV_DEFAULT_TIME_NANO_PATTERN", timeNanoFormat);
  readNumberVariable("KIV_DEFAULT_DECIMAL_PRECISION", decimalPrecision);
  readNumberVariable("KIV_DEFAULT_DECIMAL_SCALE", decimalScale);
}

}  // namespace kiv::internal
