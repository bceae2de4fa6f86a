/*
 * Converts UTF-16 text to UTF-8 in one string per thread. The raw-unit overload wraps its input
 * and calls the other, so both hand out the same buffer.
 */
#include "common/runtime/utf8.h"

#include <unicode/bytestream.h>

namespace kiv::internal {

namespace {
thread_local std::string t_utf8;
}  // namespace

}  // namespace kiv::internal

namespace kiv::__detail {

const std::string& to_utf8(const icu::UnicodeString& text) {
  internal::t_utf8.clear();
  // Only a starting size: non-ASCII text can need more bytes.
  internal::t_utf8.reserve(static_cast<size_t>(text.length()));
  icu::StringByteSink<std::string> sink(&internal::t_utf8);
  text.toUTF8(sink);
  return internal::t_utf8;
}

const std::string& to_utf8(const char16_t* units, std::size_t count) {
  // Read-only alias: no copy of the units.
  const icu::UnicodeString alias(false, icu::ConstChar16Ptr(units), static_cast<int32_t>(count));
  return to_utf8(alias);
}

}  // namespace kiv::__detail
