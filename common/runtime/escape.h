// Backslash escapes of definition texts, environment variables and the
// texts of log lines.
//
// Stateless; UnEscape logs a WARNING through kiv::g_Logger (when it exists)
// for a \x escape above 0x7E.
#pragma once

#include <string>
#include <string_view>

namespace kiv {

// A copy with \\ \a \b \f \n \r \t \v resolved, \" only when unescapeQuote is
// set, and \x with one or two hexadecimal digits up to 0x7E turned into that
// byte (above 0x7E: WARNING "Invalid character '\x%s'." and the escape kept).
// Other escapes and a trailing backslash stay as they are. Never fails.
// With allowHighBytes every \x value up to 0xFF becomes its byte: definition
// texts use it so that what the definition writer escapes reads back unchanged.
std::string UnEscape(std::string_view text, bool unescapeQuote, bool allowHighBytes = false);

// The four characters backslash, 'x' and two upper-case hex digits of the byte.
std::string FormatByteEscape(char byte);

// A C0 control byte or DEL: the bytes that end or hide in a line of text.
constexpr bool IsControlByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

// Appends a control byte as \t, \n or \r, any other byte as FormatByteEscape.
void AppendControlEscape(std::string& out, char c);

// Appends text with every control byte escaped (AppendControlEscape); all
// other bytes, the backslash and non-ASCII bytes included, as they are.
void AppendEscapingControls(std::string& out, std::string_view text);

}  // namespace kiv
