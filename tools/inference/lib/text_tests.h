// Value tests shared by the JSON and the CSV inference: decimal digits, the
// temporal parses and the integer form.
//
// Contract: pure functions over one text. The number forms are scanned by
// hand (the same texts as the regular expressions named below accept, at a
// fraction of their cost and without recursion).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// The parts of a text of the form "^-?(\d*)([\.,]?)(\d*)$" (with
// commaSeparator) or "^-?(\d*)(\.?)(\d*)$" (without): integer digits, the
// separator written, fraction digits (views into the text). None when the
// text has another form or its integer digits start with a 0 followed by
// another digit (a code such as "007" that no number type keeps); the digit
// groups may both be empty.
struct NumberParts {
  std::string_view integer;
  std::optional<char> separator;
  std::string_view fraction;
};
std::optional<NumberParts> ScanNumberText(std::string_view text, bool commaSeparator);

// The significant digits of a text matching "^-?(\d*)([\.,]?)(\d*)$" with at
// least one digit: integer digits without leading zeros, fraction digits
// without trailing zeros, and the separator written.
struct DecimalDigits {
  uint64_t integer = 0;
  uint64_t fraction = 0;
  std::optional<char> separator;
};
std::optional<DecimalDigits> SplitDecimalText(std::string_view text);

// An ISO date and time without a UTC offset, fraction optional: the
// timestamp pattern that reads such texts back unchanged.
inline constexpr const char* kLocalTimeStampPattern = "%Y-%m-%dT%H:%M:%E*S";

// Whether the literal characters of a strptime or time-zone library pattern
// (those outside conversions, white space aside) occur in the text in their
// order; a text without them cannot match, so the parse need not be tried.
bool PatternLiteralsOccur(std::string_view text, const std::string& pattern);

// Each of the four tests below first checks PatternLiteralsOccur.
// The time-zone library's parse of the whole text (white space around it
// aside) by the pattern in UTC, as a timestamp or as a time of day.
bool IsTimeStampValue(const std::string& text, const std::string& pattern);
bool IsTimeValue(const std::string& text, const std::string& pattern);
bool IsTimeNanoValue(const std::string& text, const std::string& pattern);
// Where the UTC offset other than 0 that IsTimeStampValue's parse reads from
// the text begins: the last '+' or '-' that only digits and ':' follow (white
// space at the end aside), else the end of the text. None when the text does
// not parse or its offset is 0.
std::optional<size_t> NonZeroOffsetStart(const std::string& text, const std::string& pattern);
// strptime into a zeroed struct tm succeeds; text after the match is allowed.
bool IsStrptimeValue(const std::string& text, const std::string& pattern);
// The characters that strptime into a zeroed struct tm reads of the text, as
// the text read of a date or datetime field does (which drops the rest);
// none when it fails.
std::optional<size_t> StrptimeLength(const std::string& text, const std::string& pattern);
// Whether what follows the first `kept` characters is more than white space.
bool DropsText(std::string_view text, size_t kept);
// Time-zone library patterns that go on where a date (date true) or datetime
// strptime pattern stops: a time of day after a date, a fraction of a second
// instead of "%S" at the end, then a UTC offset ("%Ez", for timestamp_tz),
// the patterns without an offset first.
std::vector<std::string> WholeValuePatterns(const std::string& pattern, bool date);
// hours:minutes:seconds (with nanoseconds: ".digits"), hours -596522..596522
// (starting with a digit or '-'), minutes and seconds 0..59, nanoseconds
// 0..999999999, nothing after.
bool IsIntervalValue(const std::string& text, bool nanoseconds);
// "^-?\d+$".
bool IsIntegerText(const std::string& text);

}  // namespace kiv
