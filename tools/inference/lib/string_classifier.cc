#include "tools/inference/lib/string_classifier.h"

#include <cstdint>
#include <cstring>
#include <optional>

namespace kiv {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of the two digits at p, or 100 when either is not a digit.
unsigned twoDigits(const char* p) {
  return isDigit(p[0]) && isDigit(p[1]) ? static_cast<unsigned>(p[0] - '0') * 10 + (p[1] - '0')
                                        : 100;
}

unsigned daysInMonth(unsigned year, unsigned month) {
  static constexpr unsigned char kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// "YYYY-MM-DD" at p with a month 01..12 and a day 01..31: two-digit fields
// that strptime's %m and %d read whole and accept, as the time-zone library's
// parse does (which also wants the day in the month, checked by the caller).
bool isDate(const char* p, unsigned& year, unsigned& month, unsigned& day) {
  if (p[4] != '-' || p[7] != '-') return false;
  const unsigned century = twoDigits(p), rest = twoDigits(p + 2);
  month = twoDigits(p + 5);
  day = twoDigits(p + 8);
  year = century * 100 + rest;
  return century < 100 && rest < 100 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// "hh:mm:ss" at p with hours 00..23 and minutes and seconds 00..59.
bool isTime(const char* p) {
  return p[2] == ':' && p[5] == ':' && twoDigits(p) <= 23 && twoDigits(p + 3) <= 59 &&
         twoDigits(p + 6) <= 59;
}

// Where a fraction of 1 to 9 digits after a '.' at p ends; p when none is there
// (nothing or another character at p), nullptr for a '.' not followed so.
const char* afterFraction(const char* p, const char* end) {
  if (p == end || *p != '.') return p;
  const char* q = p + 1;
  while (q < end && isDigit(*q)) ++q;
  const ptrdiff_t digits = q - p - 1;
  return digits >= 1 && digits <= 9 ? q : nullptr;
}

// SplitDecimalText in one pass: "-?(\d*)([.,]?)(\d*)" with a digit, the
// integer digits not zero-padded; significant digits counted into out.
bool isDecimal(const char* s, size_t n, InferredDecimal& out) {
  size_t i = n > 0 && s[0] == '-' ? 1 : 0;
  const size_t integer = i;
  while (i < n && isDigit(s[i])) ++i;
  const size_t integerDigits = i - integer;
  if (integerDigits > 1 && s[integer] == '0') return false;
  std::optional<char> separator;
  if (i < n && (s[i] == '.' || s[i] == ',')) separator = s[i++];
  const size_t fraction = i;
  size_t significant = 0;  // fraction digits up to the last one not 0
  for (; i < n && isDigit(s[i]); ++i)
    if (s[i] != '0') significant = i + 1 - fraction;
  if (i != n || (integerDigits == 0 && i == fraction)) return false;
  const uint64_t whole = integerDigits == 1 && s[integer] == '0' ? 0 : integerDigits;
  out.precision = whole + significant;
  out.scale = significant;
  out.separator = separator;
  return true;
}

bool isDefault(const InferenceSettings& s) {
  const InferenceSettings d;
  return s.datePattern == d.datePattern && s.dateTimePattern == d.dateTimePattern &&
         s.timeStampPattern == d.timeStampPattern && s.timePattern == d.timePattern &&
         s.timeNanoPattern == d.timeNanoPattern;
}

}  // namespace

StringClassifier::StringClassifier()
    : defaultPatterns_(isDefault(g_InferenceSettings)), slots_(kSlots) {}

// Under the default patterns the chain runs: decimal, timestamp
// (%Y-%m-%dT%H:%M:%E*S%Ez), datetime (strptime %Y-%m-%d %H:%M:%S), local
// timestamp (%Y-%m-%dT%H:%M:%E*S), date (strptime %Y-%m-%d), time (%H:%M:%S),
// time_ns (%H:%M:%E*S). A '-' or ':' inside rules out a decimal; the literal
// check turns down the timestamps without a 'T', the datetime without a ':'
// and the date without a '-'; strptime stops after its last field (a datetime
// with a fraction drops it, the text kept as the chain keeps it); the
// time-zone parse wants the whole text and an offset for %Ez.
const InferredType* StringClassifier::byForm(const char* s, size_t n) {
  if (!defaultPatterns_ || n < 8) return nullptr;
  const char* const end = s + n;
  if (s[2] == ':') {  // hh:mm:ss[.f]: time, or time_ns with a fraction
    if (!isTime(s)) return nullptr;
    const char* p = afterFraction(s + 8, end);
    if (p != end) return nullptr;
    return n == 8 ? &time_ : &timeNano_;
  }
  unsigned year, month, day;
  if (n < 10 || !isDate(s, year, month, day)) return nullptr;
  if (n == 10) return &date_;
  if (n < 19 || !isTime(s + 11)) return nullptr;
  const char* p = afterFraction(s + 19, end);
  if (p == nullptr) return nullptr;
  if (s[10] == ' ') {
    if (p != end) return nullptr;
    if (p == s + 19) return &dateTime_;
    // The datetime's read stops after the seconds and drops the fraction.
    std::get<DateTimeKind>(fraction_.value).dropped = DroppedText::Of({s, n}, 19);
    return &fraction_;
  }
  if (s[10] != 'T' || day > daysInMonth(year, month)) return nullptr;
  if (p == end) return &localTimeStamp_;
  if (end - p == 1 && *p == 'Z') return &timeStamp_;
  if (end - p == 6 && (*p == '+' || *p == '-') && p[3] == ':' && twoDigits(p + 1) <= 23 &&
      twoDigits(p + 4) <= 59) {
    if (twoDigits(p + 1) == 0 && twoDigits(p + 4) == 0) return &timeStamp_;
    // The timestamp's read keeps the instant and loses the offset.
    std::get<TimeStampKind>(offset_.value).offset = DroppedText::Keep({s, n}, p - s);
    return &offset_;
  }
  return nullptr;
}

StringClassifier::Slot& StringClassifier::slotOf(const char* s, size_t length) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < length; ++i) h = (h ^ static_cast<unsigned char>(s[i])) * 1099511628211ull;
  return slots_[(h ^ (h >> 29)) & (kSlots - 1)];
}

const InferredType& StringClassifier::Classify(const char* text, size_t length) {
  if (const InferredType* t = byForm(text, length)) return *t;
  // A decimal takes every byte, so a NUL among them rules it out as the chain's does.
  if (isDecimal(text, length, std::get<InferredDecimal>(decimal_.value))) return decimal_;
  if (length > kText) return other_ = ClassifyString(text, false);
  Slot& slot = slotOf(text, length);
  if (slot.length != length || std::memcmp(slot.text, text, length) != 0) {
    slot.type = ClassifyString(text, false);
    std::memcpy(slot.text, text, length);
    slot.length = length;
  }
  return slot.type;
}

}  // namespace kiv
