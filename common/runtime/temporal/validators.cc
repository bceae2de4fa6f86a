/*
 * Decides whether a text converts to a temporal value by running the parser and keeping only its
 * success flag. Helpers in the unnamed namespace supply throwaway outputs and, where needed, the
 * default pattern. Two macros then stamp out nine public overloads per type on top of them: one
 * passes C strings to the strptime reader, the other std::string to the remaining parsers. The
 * public overloads settle a null text before calling a helper, so the helpers may assume that a
 * text exists.
 */
#include "common/runtime/temporal/validators.h"

#include <cstdint>

#include "common/runtime/temporal/libc_text.h"
#include "common/runtime/temporal/temporal_text.h"

namespace kiv {

namespace {

// The reader takes C strings, so a std::string with an embedded NUL is judged only up to that
// byte. The fallback is bound by reference and outlives the call, which keeps its c_str() valid
// while the parser runs.
bool DateText(const char* text, const char* pattern, const std::string& fallback) {
  internal::LibcFields f;
  return internal::LibcParse(text, pattern ? pattern : fallback.c_str(), f);
}

bool TimeStampText(const std::string& text, const std::string& pattern) {
  // These outputs exist only because the parser needs somewhere to write. They start uninitialised
  // and must not be read here, least of all after a failed parse.
  std::int64_t seconds;
  std::uint32_t nanoseconds;
  return internal::ParseTimeStamp(text, pattern, seconds, nanoseconds, nullptr);
}

// The macro passes a bare nullptr for the default pattern. It selects this overload, because a
// pointer conversion ranks above constructing a std::string. The explicit std::string(pattern)
// matters too: passing the pointer on unchanged would call this same function again without end.
bool TimeStampText(const std::string& text, const char* pattern) {
  return pattern ? TimeStampText(text, std::string(pattern))
                 : TimeStampText(text, internal::DefaultTimeStampPattern());
}

// A null pattern goes on to ParseTime as it is, unlike in the timestamp helper, which puts in the
// default itself.
bool TimeText(const std::string& text, const char* pattern) {
  std::uint32_t seconds;
  return __detail::ParseTime(text, pattern, seconds);
}

// This twin lets the macro use one helper name for both kinds of pattern; overload resolution
// picks the right one from the argument's type.
bool TimeText(const std::string& text, const std::string& pattern) {
  std::uint32_t seconds;
  return __detail::ParseTime(text, pattern, seconds);
}

bool TimeNsText(const std::string& text, const char* pattern) {
  std::uint32_t seconds, nanoseconds;
  return __detail::ParseTimeNs(text, pattern, seconds, nanoseconds);
}

bool TimeNsText(const std::string& text, const std::string& pattern) {
  std::uint32_t seconds, nanoseconds;
  return __detail::ParseTimeNs(text, pattern, seconds, nanoseconds);
}

bool IntervalText(const std::string& text) {
  // The parser writes through a non-const reference, which binds only to the exact type, so this
  // must stay signed although the time helpers use unsigned outputs.
  std::int32_t seconds;
  return internal::ParseInterval(text, seconds);
}

bool IntervalNsText(const std::string& text) {
  std::int32_t seconds, nanoseconds;
  // The second argument is fixed at null because the interval validators offer no pattern
  // parameter.
  return __detail::ParseIntervalNs(text, nullptr, seconds, nanoseconds);
}

}  // namespace

// date and datetime: strptime on the text as it stands.
#define KIV_LIBC_VALIDATOR(name, fallback)                                                       \
  bool name(const char* text) { return !text || DateText(text, nullptr, fallback()); }          \
  bool name(const std::string& text) { return DateText(text.c_str(), nullptr, fallback()); }    \
  bool name(const std::string* text) { return !text || name(*text); }                           \
  bool name(const char* text, const char* pattern) {                                            \
    return !text || DateText(text, pattern, fallback());                                        \
  }                                                                                             \
  bool name(const char* text, const std::string& pattern) {                                     \
    return !text || DateText(text, pattern.c_str(), fallback());                                \
  }                                                                                             \
  bool name(const std::string& text, const char* pattern) {                                     \
    return DateText(text.c_str(), pattern, fallback());                                         \
  }                                                                                             \
  bool name(const std::string& text, const std::string& pattern) {                              \
    return DateText(text.c_str(), pattern.c_str(), fallback());                                 \
  }                                                                                             \
  bool name(const std::string* text, const char* pattern) { return !text || name(*text, pattern); } \
  bool name(const std::string* text, const std::string& pattern) {                              \
    return !text || name(*text, pattern);                                                       \
  }

// The fallback parameter is the name of a function, and each overload calls it as an argument of
// DateText. For a text that is not null the default pattern is therefore fetched even when the
// caller gave one. With a null text the || stops first, so is_valid_date(nullText, "%Y") is true
// without looking at the pattern.
KIV_LIBC_VALIDATOR(is_valid_date, internal::DefaultDatePattern)
KIV_LIBC_VALIDATOR(is_valid_datetime, internal::DefaultDateTimePattern)
#undef KIV_LIBC_VALIDATOR

// timestamp, time and time_ns: the strict parse of the time-zone library.
#define KIV_TZ_VALIDATOR(name, check)                                                        \
  bool name(const char* text) { return !text || check(std::string(text), nullptr); }        \
  bool name(const std::string& text) { return check(text, nullptr); }                       \
  bool name(const std::string* text) { return !text || check(*text, nullptr); }             \
  bool name(const char* text, const char* pattern) {                                        \
    return !text || check(std::string(text), pattern);                                      \
  }                                                                                         \
  bool name(const char* text, const std::string& pattern) {                                 \
    return !text || check(std::string(text), pattern);                                      \
  }                                                                                         \
  bool name(const std::string& text, const char* pattern) { return check(text, pattern); }  \
  bool name(const std::string& text, const std::string& pattern) {                          \
    return check(text, pattern);                                                            \
  }                                                                                         \
  bool name(const std::string* text, const char* pattern) {                                 \
    return !text || check(*text, pattern);                                                  \
  }                                                                                         \
  bool name(const std::string* text, const std::string& pattern) {                          \
    return !text || check(*text, pattern);                                                  \
  }

KIV_TZ_VALIDATOR(is_valid_timestamp, TimeStampText)
KIV_TZ_VALIDATOR(is_valid_time, TimeText)
KIV_TZ_VALIDATOR(is_valid_time_ns, TimeNsText)
#undef KIV_TZ_VALIDATOR

bool is_valid_interval(const char* text) { return !text || IntervalText(text); }
bool is_valid_interval(const std::string& text) { return IntervalText(text); }
bool is_valid_interval(const std::string* text) { return !text || IntervalText(*text); }
// The null test has to come first: IntervalNsText takes a std::string, and building one from a
// null pointer is undefined behaviour.
bool is_valid_interval_ns(const char* text) { return !text || IntervalNsText(text); }
bool is_valid_interval_ns(const std::string& text) { return IntervalNsText(text); }
// Dereferencing binds the caller's string to the helper's const reference, so no copy is made,
// whereas the const char* overload builds a temporary string.
bool is_valid_interval_ns(const std::string* text) { return !text || IntervalNsText(*text); }

}  // namespace kiv
