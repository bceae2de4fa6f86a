// The text of a temporal value in its field's pattern, exactly as the text
// record stream prints it, for the outside forms that carry temporal values
// as text (JSON, XML). Internal to the temporal field-type files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kiv::internal {

// The text of v; valid until the next call for the same class on this
// thread. date and datetime format into a buffer, the others print into a
// kept string.
template <typename F>
std::string_view TemporalText(const F& field, const typename F::Storage& v) {
  if constexpr (requires(char* out, std::size_t n) { F::FormatText(v, field.Pattern(), out, n); }) {
    thread_local char text[512];
    return {text, F::FormatText(v, field.Pattern(), text, sizeof text)};
  } else {
    thread_local std::string text;
    F::Print(v, field.Pattern(), text);
    return text;
  }
}

}  // namespace kiv::internal
