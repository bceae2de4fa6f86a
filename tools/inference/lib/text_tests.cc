#include "tools/inference/lib/text_tests.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/runtime/values/decimal.h"
#include "common/types/time_type_traits.h"
#include "common/types/timestamp_type_traits.h"

namespace kiv {

std::optional<DecimalDigits> SplitDecimalText(const std::string& text) {
  static const std::regex expr(R"(^-?(\d*)([\.,]?)(\d*)$)", kInferenceRegexFlags);
  std::smatch m;
  if (!std::regex_match(text, m, expr)) return std::nullopt;
  const std::string_view integer(text.data() + m.position(1), m.length(1));
  const std::string_view fraction(text.data() + m.position(3), m.length(3));
  if (integer.empty() && fraction.empty()) return std::nullopt;
  DecimalDigits d;
  if (m.length(2) > 0) d.separator = text[m.position(2)];
  const size_t lead = integer.find_first_not_of('0');
  d.integer = lead == std::string_view::npos ? 0 : integer.size() - lead;
  const size_t trail = fraction.find_last_not_of('0');
  d.fraction = trail == std::string_view::npos ? 0 : trail + 1;
  return d;
}

bool IsTimeStampValue(const std::string& text, const std::string& pattern) {
  TimeStampTypeTraits<false, timestamp>::Record value;
  return TimeStampTypeTraits<false, timestamp>::Parse(text, pattern, value);
}

bool IsTimeValue(const std::string& text, const std::string& pattern) {
  TimeTypeTraits<false, false, time>::Record value;
  return TimeTypeTraits<false, false, time>::Parse(text, pattern, value);
}

bool IsTimeNanoValue(const std::string& text, const std::string& pattern) {
  TimeTypeTraits<false, true, time_ns>::Record value;
  return TimeTypeTraits<false, true, time_ns>::Parse(text, pattern, value);
}

bool IsStrptimeValue(const std::string& text, const std::string& pattern) {
  std::tm tm;
  std::memset(&tm, 0, sizeof tm);
  return strptime(text.c_str(), pattern.c_str(), &tm) != nullptr;
}

bool IsIntervalValue(const std::string& text, bool nanoseconds) {
  int h = 0, m = 0, s = 0, ns = 0, end = -1;
  if (nanoseconds) {
    if (std::sscanf(text.c_str(), "%d:%2d:%2d.%9d%n", &h, &m, &s, &ns, &end) != 4) return false;
  } else {
    if (std::sscanf(text.c_str(), "%d:%2d:%2d%n", &h, &m, &s, &end) != 3) return false;
  }
  if (end < 0 || static_cast<size_t>(end) != text.size()) return false;
  return h >= -596522 && h <= 596522 && static_cast<unsigned>(m) <= 59 &&
         static_cast<unsigned>(s) <= 59 && ns >= 0 && ns <= 999999999;
}

bool IsIntegerText(const std::string& text) {
  static const std::regex expr(R"(^-?\d+$)", kInferenceRegexFlags);
  return std::regex_match(text, expr);
}

}  // namespace kiv
