// Locales of string fields (kiv::Locale), per-locale exemplar alphabets
// (kiv::ulocale_resources, cached by kiv::ulocale::cache) and code-page
// converters between byte strings and ICU UTF-16 strings.
// A kiv::Locale is a copyable value; a problem found while building it is kept
// as text in `problem` for the owning field to report (nothing is thrown).
// The locale cache and the converter cache are process-wide, live until exit
// and take no lock: use them from one thread at a time.
#pragma once

#include <locale.h>

#include <cstdint>
#include <locale>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <unicode/locid.h>
#include <unicode/umachine.h>
#include <unicode/unistr.h>

namespace kiv {

class Locale {
 public:
  static constexpr uint8_t ENCODING_OTHER = 0;
  static constexpr uint8_t ENCODING_UTF8 = 1;

  using PosixLocale = std::shared_ptr<std::remove_pointer_t<locale_t>>;

  // Byte-string fields: locale and/or encoding names.
  Locale(const std::optional<std::string>& locale, const std::optional<std::string>& encoding);
  // Unicode-string fields: ICU locale only (en_US when no name is given).
  explicit Locale(const std::optional<std::string>& locale);

  bool IsUtf8() const { return encodingKind == ENCODING_UTF8; }
  bool HasProblem() const { return problem.has_value(); }

  std::optional<std::string> localeName;  // as passed
  std::optional<std::string> problem;     // absent when all went well
  std::optional<std::string> encoding;    // as passed
  uint8_t encodingKind = ENCODING_OTHER;
  std::locale stdLocale;                  // "C" unless a single-byte locale was built
  PosixLocale posixLocale;                // "C" unless a single-byte locale was built
  std::optional<icu::Locale> icuLocale;   // for UTF-8 and the name-only form
};

// Exemplar characters of one ICU locale, split by case. All lists are empty
// when the locale's exemplar data cannot be read.
class ulocale_resources {
 public:
  explicit ulocale_resources(const icu::Locale& locale);

  std::vector<UChar32> all;                 // every exemplar code point, set order
  std::vector<icu::UnicodeString> strings;  // multi-character elements
  std::vector<UChar32> upper;
  std::vector<UChar32> lower;
  std::vector<UChar32> other;               // neither upper nor lower case
  std::vector<UChar32> alphabet;            // lower, upper, other, then '0'..'9'
};

namespace ulocale {

struct entry {
  icu::Locale locale;
  ulocale_resources resources;
};

// The entry of a locale name, built on first request and kept until exit.
// Entries never move or change.
const entry& cache(const char* name);

}  // namespace ulocale

namespace __detail::convert {

// Bytes in `encoding` (an ICU converter name) to UTF-16. False when the
// converter cannot be opened (WARNING once per name) or conversion fails.
bool string_to_ustring(const std::string& bytes, icu::UnicodeString& out, const char* encoding);
// UTF-16 to bytes in `encoding`; same failure rules.
bool ustring_to_string(const icu::UnicodeString& text, std::string& out, const char* encoding);

}  // namespace __detail::convert
}  // namespace kiv
