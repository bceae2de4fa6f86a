// Case mapping of byte strings for mapping code: kiv::lowercase and
// kiv::uppercase. Value forms keep no state and run on any thread. Pointer
// forms return a string drawn from kiv::g_ObjectCache (valid until the next
// Recycle; null for a null subject) and are used from one thread at a time.
#pragma once

#include <locale>
#include <string>

namespace kiv {

// ASCII letters changed (classic "C" classification), other bytes unchanged.
std::string lowercase(const std::string& text);
std::string uppercase(const std::string& text);

// Case mapping in the given locale: single-byte locales map bytes with the
// ctype<char> facet, multi-byte ones decode through codecvt<wchar_t>, map and
// encode. A missing facet throws std::bad_cast.
std::string lowercase(const std::string& text, const std::locale& locale);
std::string uppercase(const std::string& text, const std::locale& locale);

std::string* lowercase(const std::string* text);
std::string* uppercase(const std::string* text);
std::string* lowercase(const std::string* text, const std::locale& locale);
std::string* uppercase(const std::string* text, const std::locale& locale);

}  // namespace kiv
