/*
 * Maps the case of byte strings by two routes: plain ASCII arithmetic, or the facets of a locale.
 * The locale route picks byte-wise mapping or a round trip through wide characters by the
 * codecvt's longest sequence. The pointer forms wrap the value forms and store the result in a
 * pooled string of g_ObjectCache, which must therefore exist before they get a non-null text.
 */
#include "common/runtime/string_case.h"

#include <cwchar>
#include <memory>

#include "common/runtime/object_cache.h"

namespace kiv {

namespace {

std::string AsciiCase(const std::string& text, bool upper) {
  std::string out(text);
  for (char& c : out) {
    if (upper) {
      // Bytes from 0x80 up fall outside this range whether char is signed or not, so UTF-8
      // sequences pass unchanged.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

std::string LocaleCase(const std::string& text, const std::locale& locale, bool upper) {
  if (text.empty()) return {};
  using Codecvt = std::codecvt<wchar_t, char, std::mbstate_t>;
  const Codecvt& cvt = std::use_facet<Codecvt>(locale);
  int maxLength = cvt.max_length();
  if (maxLength <= 1) {
    const auto& ctype = std::use_facet<std::ctype<char>>(locale);
    std::string out(text);
    char* b = out.data();
    if (upper) {
      ctype.toupper(b, b + out.size());
    } else {
      ctype.tolower(b, b + out.size());
    }
    return out;
  }
  const auto& wctype = std::use_facet<std::ctype<wchar_t>>(locale);
  // Decoding yields at most one wide character per byte, so the byte count is room enough.
  std::unique_ptr<wchar_t[]> wide(new wchar_t[text.size()]);
  std::mbstate_t inState{};
  const char* fromNext = nullptr;
  wchar_t* toNext = nullptr;
  cvt.in(inState, text.data(), text.data() + text.size(), fromNext, wide.get(), wide.get() + text.size(), toNext);
  // Decoding stops at the first bad or unfinished sequence, and the text up to there is kept:
  // "ab\xFF" "cd" in UTF-8 gives a count of 2.
  size_t count = static_cast<size_t>(toNext - wide.get());
  if (upper) {
    wctype.toupper(wide.get(), wide.get() + count);
  } else {
    wctype.tolower(wide.get(), wide.get() + count);
  }
  // A mapped character may need more or fewer bytes than before, so room is made for the longest
  // form and the excess cut off below.
  std::string out(count * static_cast<size_t>(maxLength), '\0');
  std::mbstate_t outState{};
  const wchar_t* wideNext = nullptr;
  char* outNext = nullptr;
  cvt.out(outState, wide.get(), wide.get() + count, wideNext, out.data(), out.data() + out.size(), outNext);
  out.resize(static_cast<size_t>(outNext - out.data()));
  return out;
}

}  // namespace

std::string lowercase(const std::string& text) { return AsciiCase(text, false); }
std::string uppercase(const std::string& text) { return AsciiCase(text, true); }

std::string lowercase(const std::string& text, const std::locale& locale) {
  return LocaleCase(text, locale, false);
}
std::string uppercase(const std::string& text, const std::locale& locale) {
  return LocaleCase(text, locale, true);
}

namespace {

template <typename F>
std::string* PointerForm(const std::string* text, F&& valueForm) {
  if (!text) return nullptr;
  // Its old content need not be reset, since the assignment below replaces it.
  std::string* result = g_ObjectCache->Get<std::string, false>();
  *result = valueForm(*text);
  return result;
}

}  // namespace

std::string* lowercase(const std::string* text) {
  return PointerForm(text, [](const std::string& s) { return lowercase(s); });
}
std::string* uppercase(const std::string* text) {
  return PointerForm(text, [](const std::string& s) { return uppercase(s); });
}
std::string* lowercase(const std::string* text, const std::locale& locale) {
  return PointerForm(text, [&locale](const std::string& s) { return lowercase(s, locale); });
}
std::string* uppercase(const std::string* text, const std::locale& locale) {
  return PointerForm(text, [&locale](const std::string& s) { return uppercase(s, locale); });
}

}  // namespace kiv
