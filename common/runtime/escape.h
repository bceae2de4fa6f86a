// Backslash escapes of definition texts and environment variables.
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

}  // namespace kiv
