/*
 * Builds locale values, exemplar alphabets and code-page conversions from the C++ library, POSIX
 * locales and ICU. A byte-string locale takes one of two ways: a UTF-8 encoding gets an ICU
 * locale, other names get a standard and a POSIX locale, and a failure on either way is left as
 * text in `problem`. Alphabets and converters sit in static maps that are filled on first request
 * without a lock. Both conversion directions share one converter per name, so each conversion
 * resets its direction before use.
 */
#include "common/runtime/values/locale.h"

#include <map>

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/uniset.h>
#include <unicode/ures.h>
#include <unicode/usetiter.h>

#include "common/runtime/string_case.h"
#include "common/runtime/logger.h"
#include "common/runtime/string_helpers.h"

namespace kiv {

namespace {

// Copies of a Locale share one handle, and the last copy frees it. The null check is needed
// because a shared_ptr built with a deleter calls it even for a null pointer.
Locale::PosixLocale MakePosixLocale(locale_t handle) {
  return Locale::PosixLocale(handle, [](locale_t l) {
    if (l) freelocale(l);
  });
}

Locale::PosixLocale CPosixLocale() { return MakePosixLocale(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))); }

// A bogus locale is still returned, with the reason in `problem`, so a caller must look at
// `problem` and not at whether a locale is present.
std::optional<icu::Locale> IcuLocale(const std::optional<std::string>& name, std::optional<std::string>& problem) {
  if (!name) return icu::Locale("en_US");
  icu::Locale l(name->c_str());
  if (l.isBogus()) problem = FormatString("Invalid Unicode locale: '%s'.", name->c_str());
  return l;
}

}  // namespace

Locale::Locale(const std::optional<std::string>& locale, const std::optional<std::string>& encoding)
    : localeName(locale), encoding(encoding), stdLocale(std::locale::classic()), posixLocale(CPosixLocale()) {
  if (!locale && !encoding) return;
  if (encoding) {
    // Only these two spellings, in any letter case, count as UTF-8. "utf_8" goes on to the system
    // locale lookup below.
    std::string lower = lowercase(*encoding);
    if (lower == "utf8" || lower == "utf-8") {
      encodingKind = ENCODING_UTF8;
      icuLocale = IcuLocale(locale, problem);
      return;
    }
  }
  std::string fullName = locale ? *locale : std::string();
  if (encoding) fullName += "." + *encoding;
  // The empty name would be the caller's LANG and LC_ALL.
  if (fullName.empty()) {
    problem = FormatString("Unknown locale '%s'.", fullName.c_str());
    return;
  }
  std::locale built;
  // std::locale reports an unknown name by throwing; it is turned into problem text here, so the
  // owning field can report it.
  try {
    built = std::locale(fullName);
  } catch (const std::exception&) {
    problem = FormatString("Unknown locale '%s'.", fullName.c_str());
    return;
  }
  stdLocale = built;
  // max_length is the largest number of bytes one character can take: 1 for a single-byte
  // encoding, more for "C.UTF-8", which gets here when it is passed as a locale name without an
  // encoding.
  if (std::use_facet<std::codecvt<wchar_t, char, std::mbstate_t>>(built).max_length() > 1) {
    problem = FormatString("Unsupported multi-byte encoding: '%s'.", fullName.c_str());
    return;
  }
  locale_t handle = newlocale(LC_ALL_MASK, fullName.c_str(), static_cast<locale_t>(0));
  if (!handle) {
    problem = FormatString("Unknown locale '%s'.", fullName.c_str());
    return;
  }
  // Replaced only once newlocale has succeeded, so posixLocale keeps its "C" handle after any
  // failure above.
  posixLocale = MakePosixLocale(handle);
}

Locale::Locale(const std::optional<std::string>& locale)
    : localeName(locale), stdLocale(std::locale::classic()), posixLocale(CPosixLocale()) {
  icuLocale = IcuLocale(locale, problem);
}

ulocale_resources::ulocale_resources(const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* bundle = ures_open(nullptr, locale.getName(), &status);
  if (U_FAILURE(status) || !bundle) {
    if (bundle) ures_close(bundle);
    return;
  }
  int32_t length = 0;
  const UChar* pattern = ures_getStringByKey(bundle, "ExemplarCharacters", &length, &status);
  if (U_FAILURE(status) || !pattern) {
    ures_close(bundle);
    return;
  }
  // The pattern belongs to the bundle. This constructor copies it, which is why the bundle can be
  // closed before the set is parsed.
  icu::UnicodeString text(pattern, length);
  ures_close(bundle);
  icu::UnicodeSet set(text, USET_IGNORE_SPACE, nullptr, status);
  if (U_FAILURE(status)) return;

  for (icu::UnicodeSetIterator it(set); it.next();) {
    if (it.isString()) {
      strings.push_back(it.getString());
      continue;
    }
    UChar32 c = it.getCodepoint();
    all.push_back(c);
    // A set may list just one case of a letter, so the counterpart is added to the other list. The
    // comparison leaves out letters that map to themselves. `all` gets only what the set holds.
    if (u_isupper(c)) {
      upper.push_back(c);
      UChar32 l = u_tolower(c);
      if (l != c) lower.push_back(l);
    } else if (u_islower(c)) {
      lower.push_back(c);
      UChar32 u = u_toupper(c);
      if (u != c) upper.push_back(u);
    } else {
      other.push_back(c);
    }
  }
  // The 10 is for the digits: English gives 26 + 26 + 0 + 10 = 62.
  alphabet.reserve(lower.size() + upper.size() + other.size() + 10);
  alphabet.insert(alphabet.end(), lower.begin(), lower.end());
  alphabet.insert(alphabet.end(), upper.begin(), upper.end());
  alphabet.insert(alphabet.end(), other.begin(), other.end());
  for (UChar32 d = '0'; d <= '9'; ++d) alphabet.push_back(d);
}

namespace ulocale {

// Null is looked up as the empty name. Inserting into a std::map leaves existing nodes in place,
// so references handed out earlier stay valid.
const entry& cache(const char* name) {
  static std::map<std::string, entry> entries;
  std::string key(name ? name : "");
  auto it = entries.find(key);
  if (it == entries.end()) {
    icu::Locale l(key.c_str());
    it = entries.emplace(key, entry{l, ulocale_resources(l)}).first;
  }
  return it->second;
}

}  // namespace ulocale

namespace __detail::convert {

namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

using ConverterCache = std::map<std::string, std::unique_ptr<UConverter, ConverterCloser>>;

ConverterCache& Converters() {
  static ConverterCache converters;
  return converters;
}

// Created when the library is loaded, so it outlives everything built later.
[[maybe_unused]] const bool kConvertersCreated = (Converters(), true);

// The cache owns the result; callers must not close it. A name that fails to open is stored as
// null, so later requests neither open nor log it again.
UConverter* Converter(const char* encoding) {
  ConverterCache& cache = Converters();
  std::string key(encoding ? encoding : "");
  auto it = cache.find(key);
  if (it != cache.end()) return it->second.get();
  UErrorCode status = U_ZERO_ERROR;
  UConverter* c = ucnv_open(key.c_str(), &status);
  if (U_FAILURE(status)) {
    if (c) ucnv_close(c);
    c = nullptr;
  }
  cache.emplace(key, std::unique_ptr<UConverter, ConverterCloser>(c));
  if (!c && g_Logger) g_Logger->Log(WARNING, FormatString("Failed to create '%s' ustring converter.", key.c_str()));
  return c;
}

}  // namespace

bool string_to_ustring(const std::string& bytes, icu::UnicodeString& out, const char* encoding) {
  UConverter* c = Converter(encoding);
  if (!c) return false;
  // An earlier call may have ended inside a character and left state in the shared converter.
  ucnv_resetToUnicode(c);
  // Keeps the doubled size within int32_t: 1073741823 * 2 = 2147483646.
  if (bytes.size() > static_cast<size_t>(INT32_MAX / 2)) return false;
  int32_t capacity = static_cast<int32_t>(bytes.size() * 2);
  UErrorCode status = U_ZERO_ERROR;
  UChar* buffer = out.getBuffer(capacity > 0 ? capacity : 1);
  if (!buffer) return false;
  int32_t n = ucnv_toUChars(c, buffer, capacity, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  // On overflow n is the length needed, which can exceed the buffer, so a failure must release
  // with 0.
  out.releaseBuffer(U_SUCCESS(status) ? n : 0);
  return U_SUCCESS(status);
}

bool ustring_to_string(const icu::UnicodeString& text, std::string& out, const char* encoding) {
  UConverter* c = Converter(encoding);
  if (!c) return false;
  ucnv_resetFromUnicode(c);
  int32_t units = text.length();
  if (units > INT32_MAX / 4) return false;
  // Room for four bytes per UTF-16 unit; the resize after the call trims the rest or empties `out`
  // on failure.
  out.resize(static_cast<size_t>(units) * 4);
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()), text.getBuffer(), units, &status);
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(n) : 0);
  return U_SUCCESS(status);
}

}  // namespace __detail::convert
}  // namespace kiv
