// Small text helpers for messages, quoted output and generated code.
//
// All functions are stateless except DoubleQuotes, whose result may view a
// per-thread buffer that stays valid until the next call on the same thread.
#pragma once

#include <string>
#include <string_view>

namespace kiv {

// printf-style formatting through a 4096-byte heap buffer; the empty text when
// the result would need 4096 bytes or more, or when formatting fails.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text with every quote character doubled. Without a quote character in
// the text the result is the input view itself; otherwise it views a
// per-thread buffer valid until the next call on this thread.
std::string_view DoubleQuotes(std::string_view text, char quote);

// The message of an input file that cannot be opened, with the system's
// reason for the errno value: "Can't open input file: '<path>' (<reason>).".
std::string CantOpenInputFile(std::string_view path, int error);

// The text as one shell word: single-quoted, each ' written as '\''.
std::string ShellQuote(std::string_view text);

// Texts longer than 32 bytes become their first 32 bytes and "...".
std::string Shorten(const std::string& text);

// The pointer as an output string stream prints it ("0x..." or "0").
std::string PtrToString(const void* p);

// Every byte as backslash, 'x' and two upper-case hexadecimal digits.
std::string ToNumericEscapeSequences(std::string_view bytes);

}  // namespace kiv
