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
std::string UnEscape(std::string_view text, bool unescapeQuote);

// The four characters backslash, 'x' and two upper-case hex digits of the byte.
std::string FormatByteEscape(char byte);

}  // namespace kiv
