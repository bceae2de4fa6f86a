/*
 * Decides whether a text has the form of a number, a date and time, a time of day or an interval,
 * as type inference needs to pick a field type. Numbers go through one hand-written scan, whose
 * parts the decimal and integer tests then interpret. Parses by a pattern first pass a cheap
 * search for the pattern's literal characters and only then reach strptime or the time-zone
 * library. Nothing is kept between calls except a per-thread cache of those literals.
 */
#include "tools/inference/lib/text_tests.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "common/runtime/values/decimal.h"
#include "common/types/classes/time_type_traits.h"
#include "common/types/classes/timestamp_type_traits.h"

namespace kiv {

// One position moves forward over sign, integer digits, separator and fraction digits: "-12,5"
// gives "12", ',' and "5" when commas are allowed. The views point into the caller's text, which
// must outlive them.
std::optional<NumberParts> ScanNumberText(std::string_view text, bool commaSeparator) {
  const auto digits = [&](size_t& p) {
    const size_t start = p;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') ++p;
    return text.substr(start, p - start);
  };
  size_t p = 0;
  if (p < text.size() && text[p] == '-') ++p;
  NumberParts parts;
  parts.integer = digits(p);
  // A zero-padded number ("007", "00.5") reads back without its zeros.
  if (parts.integer.size() > 1 && parts.integer[0] == '0') return std::nullopt;
  if (p < text.size() && (text[p] == '.' || (commaSeparator && text[p] == ','))) {
    parts.separator = text[p];
    ++p;
  }
  parts.fraction = digits(p);
  // Leftover characters, such as the second point of "1.2.3" or a trailing blank, reject the text.
  if (p != text.size()) return std::nullopt;
  return parts;
}

std::optional<DecimalDigits> SplitDecimalText(std::string_view text) {
  const std::optional<NumberParts> parts = ScanNumberText(text, true);
  if (!parts || (parts->integer.empty() && parts->fraction.empty())) return std::nullopt;
  DecimalDigits d;
  d.separator = parts->separator;
  // The scan lets a leading 0 through only as the sole integer digit, so "0.50" counts 0 integer
  // digits and 1 fraction digit (its last non-zero one is at index 0).
  const size_t lead = parts->integer.find_first_not_of('0');
  d.integer = lead == std::string_view::npos ? 0 : parts->integer.size() - lead;
  const size_t trail = parts->fraction.find_last_not_of('0');
  d.fraction = trail == std::string_view::npos ? 0 : trail + 1;
  return d;
}

namespace {

// The literal characters of a pattern, outside conversions and white space.
std::string patternLiterals(const std::string& pattern) {
  // "%Y-%m-%dT%H:%M:%E*S" yields "--T::". A "%%" is skipped like a conversion, which only makes
  // the check more lenient.
  std::string out;
  for (const char* p = pattern.c_str(); *p != '\0'; ++p) {
    if (*p == '%') {
      // Skip the flags, widths and modifiers, then the conversion itself.
      ++p;
      while (*p != '\0' && std::strchr(":E*O#-_^+0123456789", *p) != nullptr) ++p;
      if (*p == '\0') break;
      continue;
    }
    // Blanks are left out because strptime lets a blank in the pattern match no characters at all.
    if (!std::isspace(static_cast<unsigned char>(*p))) out += *p;
  }
  return out;
}

// The literals of the patterns seen on this thread (a handful of settings).
const std::string& literalsOf(const std::string& pattern) {
  // Being per thread, the cache needs no lock. A returned reference holds only until the next
  // call, which may clear or reallocate the vector.
  thread_local std::vector<std::pair<std::string, std::string>> known;
  for (const auto& [p, literals] : known)
    if (p == pattern) return literals;
  if (known.size() == 64) known.clear();
  return known.emplace_back(pattern, patternLiterals(pattern)).second;
}

}  // namespace

bool PatternLiteralsOccur(std::string_view text, const std::string& pattern) {
  const char* at = text.data();
  const char* const end = at + text.size();
  for (const char c : literalsOf(pattern)) {
    const void* found = std::memchr(at, c, static_cast<size_t>(end - at));
    if (found == nullptr) return false;
    // Going on after the match keeps one character from serving two literals: "10:00" has no
    // second ':' for "%H:%M:%S".
    at = static_cast<const char*>(found) + 1;
  }
  return true;
}

bool IsTimeStampValue(const std::string& text, const std::string& pattern) {
  if (!PatternLiteralsOccur(text, pattern)) return false;
  TimeStampTypeTraits<false, timestamp>::Record value;
  return TimeStampTypeTraits<false, timestamp>::Parse(text, pattern, value);
}

std::optional<size_t> NonZeroOffsetStart(const std::string& text, const std::string& pattern) {
  if (!PatternLiteralsOccur(text, pattern)) return std::nullopt;
  TimeStampTypeTraits<true, timestamp>::Record value;
  if (!TimeStampTypeTraits<true, timestamp>::Parse(text, pattern, value) || value.offset == 0)
    return std::nullopt;
  size_t end = text.size();
  while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  // In "2024-05-01T10:30:00+02:00" this finds the '+' at 19. If a letter or blank follows the last
  // sign, that sign belongs to the date, and the end of the text is returned instead.
  const size_t sign = text.find_last_of("+-", end == 0 ? 0 : end - 1);
  if (sign == std::string::npos || sign + 1 == end ||
      text.find_first_not_of("0123456789:", sign + 1) < end)
    return text.size();
  return sign;
}

bool IsTimeValue(const std::string& text, const std::string& pattern) {
  if (!PatternLiteralsOccur(text, pattern)) return false;
  TimeTypeTraits<false, false, time>::Record value;
  return TimeTypeTraits<false, false, time>::Parse(text, pattern, value);
}

bool IsTimeNanoValue(const std::string& text, const std::string& pattern) {
  if (!PatternLiteralsOccur(text, pattern)) return false;
  TimeTypeTraits<false, true, time_ns>::Record value;
  return TimeTypeTraits<false, true, time_ns>::Parse(text, pattern, value);
}

bool IsStrptimeValue(const std::string& text, const std::string& pattern) {
  if (!PatternLiteralsOccur(text, pattern)) return false;
  std::tm tm;
  // strptime sets only the fields its pattern names; the others would otherwise stay
  // indeterminate.
  std::memset(&tm, 0, sizeof tm);
  return strptime(text.c_str(), pattern.c_str(), &tm) != nullptr;
}

std::optional<size_t> StrptimeLength(const std::string& text, const std::string& pattern) {
  if (!PatternLiteralsOccur(text, pattern)) return std::nullopt;
  std::tm tm;
  std::memset(&tm, 0, sizeof tm);
  const char* end = strptime(text.c_str(), pattern.c_str(), &tm);
  if (end == nullptr) return std::nullopt;
  return static_cast<size_t>(end - text.c_str());
}

bool DropsText(std::string_view text, size_t kept) {
  for (size_t i = kept; i < text.size(); ++i)
    if (!std::isspace(static_cast<unsigned char>(text[i]))) return true;
  return false;
}

std::vector<std::string> WholeValuePatterns(const std::string& pattern, bool date) {
  std::vector<std::string> bases;
  if (date) {
    for (const char* time : {"T%H:%M:%E*S", " %H:%M:%E*S", "T%H:%M", " %H:%M"})
      bases.push_back(pattern + time);
  } else if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, "%S") == 0) {
    // "%H:%M:%S" becomes "%H:%M:%E*S", which reads seconds with or without a fraction.
    bases.push_back(pattern.substr(0, pattern.size() - 2) + "%E*S");
  } else {
    bases.push_back(pattern);
  }
  std::vector<std::string> out;
  // Offsets form the outer loop, so the patterns without one come first: 12 patterns for a date, 3
  // otherwise.
  for (const char* offset : {"", "%Ez", " %Ez"})
    for (const std::string& base : bases) out.push_back(base + offset);
  return out;
}

bool IsIntervalValue(const std::string& text, bool nanoseconds) {
  // Hours start with a digit or '-' (sscanf would also take blanks and a
  // '+' that no interval prints back), and a ':' follows somewhere.
  const char first = text.empty() ? '\0' : text[0];
  if (!((first >= '0' && first <= '9') || first == '-') || text.find(':') == std::string::npos)
    return false;
  int h = 0, m = 0, s = 0, ns = 0, end = -1;
  if (nanoseconds) {
    if (std::sscanf(text.c_str(), "%d:%2d:%2d.%9d%n", &h, &m, &s, &ns, &end) != 4) return false;
  } else {
    if (std::sscanf(text.c_str(), "%d:%2d:%2d%n", &h, &m, &s, &end) != 3) return false;
  }
  // sscanf ignores what follows its last conversion, so the position from %n must equal the size;
  // "1:02:03x" fails here.
  if (end < 0 || static_cast<size_t>(end) != text.size()) return false;
  // As unsigned, a negative minute or second becomes huge, so one comparison checks both bounds.
  return h >= -596522 && h <= 596522 && static_cast<unsigned>(m) <= 59 &&
         static_cast<unsigned>(s) <= 59 && ns >= 0 && ns <= 999999999;
}

// The scan also turns down zero-padded texts, so "007" is no integer here, nor are "5." and "-".
bool IsIntegerText(const std::string& text) {
  const std::optional<NumberParts> parts = ScanNumberText(text, false);
  return parts && !parts->integer.empty() && !parts->separator;
}

}  // namespace kiv
