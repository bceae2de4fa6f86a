// UTF-16 to UTF-8 conversion for mapping code. The returned text lives in a
// buffer of the calling thread: it stays valid until the next to_utf8 call on
// that thread (which overwrites it) and is freed when the thread ends.
#pragma once

#include <cstddef>
#include <string>

#include <unicode/unistr.h>

namespace kiv::__detail {

// Unpaired surrogates become U+FFFD.
const std::string& to_utf8(const icu::UnicodeString& text);
const std::string& to_utf8(const char16_t* units, std::size_t count);

}  // namespace kiv::__detail
