/*
 * Builds quoted, shortened and escaped texts for messages and commands. Inputs are handled as
 * bytes, so a zero byte in a string_view is carried along, and a multi-byte character can be cut
 * by Shorten.
 */
#include "common/runtime/string_helpers.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "common/runtime/escape.h"

namespace kiv {

std::string FormatString(const char* format, ...) {
  constexpr int kSize = 4096;
  std::unique_ptr<char[]> buffer(new char[kSize]);
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer.get(), kSize, format, args);
  va_end(args);
  // vsnprintf returns the length the full text needs without its closing zero, so 4095 fits and
  // 4096 would be cut.
  if (length < 0 || length >= kSize) return std::string();
  return std::string(buffer.get(), static_cast<std::size_t>(length));
}

std::string_view DoubleQuotes(std::string_view text, char quote) {
  const std::size_t first = text.find(quote);
  if (first == std::string_view::npos) return text;
  thread_local std::string buffer;
  // The part before the first quote is copied whole; the loop then goes on at the quote itself.
  buffer.assign(text.data(), first);
  for (std::size_t i = first; i < text.size(); ++i) {
    buffer.push_back(text[i]);
    if (text[i] == quote) buffer.push_back(quote);
  }
  return buffer;
}

std::string ShellQuote(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('\'');
  for (char c : text) {
    if (c == '\'') {
      // Ends the quoted part, adds an escaped quote and opens a new part: it's becomes 'it'\''s'.
      quoted.append("'\\''");
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

std::string CantOpenInputFile(std::string_view path, int error) {
  std::string message = "Can't open input file: '";
  message.append(path);
  message.append("' (");
  message.append(std::strerror(error));
  message.append(").");
  return message;
}

std::string Shorten(const std::string& text) {
  std::string shortened(text, 0, 32);
  if (text.size() > 32) shortened += "...";
  return shortened;
}

std::string PtrToString(const void* p) {
  std::ostringstream out;
  out << p;
  return out.str();
}

std::string ToNumericEscapeSequences(std::string_view bytes) {
  std::string result;
  // Each byte becomes four characters, as 0x41 becomes \x41.
  result.reserve(bytes.size() * 4);
  for (char byte : bytes) result += FormatByteEscape(byte);
  return result;
}

}  // namespace kiv
