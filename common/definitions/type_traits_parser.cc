// Parser of the multi-line and the inline definition language, with the
// option parsers of every field type.
#include "common/definitions/type_traits_parser.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <regex>

#include "common/runtime/escape.h"
#include "common/runtime/logger.h"
#include "common/runtime/string_helpers.h"
#include "common/runtime/values/locale.h"
#include "common/types/classes/field_visitor.h"

namespace kiv {

// The expressions run on the non-recursive matcher of the standard library:
// the recursive one uses stack for every character and overflows on long
// lines of a definition.
constexpr auto kRegexFlags = std::regex::ECMAScript | std::regex_constants::__polynomial;

using Position = TypeTraitsParser::Position;

namespace {

// Makes a match begin exactly at the current position, so text in front of a later option is never
// skipped.
constexpr auto kContinuous = std::regex_constants::match_continuous;

// Option state of one field: the first error (an unconvertible number) wins.
struct OptionScan {
  // A reference to the caller's position: each option found moves the caller forward as well,
  // which is how createType reports where the options ended.
  Position& pos;
  const Position& end;
  std::optional<std::string> error;

  // Moves the position only on a match. Callers rely on this when they try a second expression
  // after the first has failed.
  bool search(const std::regex& expr, std::smatch& m) {
    if (pos == end || !std::regex_search(pos, end, m, expr, kContinuous)) return false;
    pos = m[0].second;
    return true;
  }
};

// The whole text must be a decimal number that fits 64 bits: 18446744073709551615 passes, one more
// fails, and so does an empty text. On overflow std::from_chars leaves value as it was.
bool toUnsigned(const std::string& digits, uint64_t& value) {
  if (digits.empty()) return false;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return ec == std::errc() && ptr == digits.data() + digits.size();
}

std::optional<std::string> numberError(const std::string& digits) {
  return FormatString("Number out of range in field definition: '%s'.", digits.c_str());
}

// One separator or quote character as written in an option value.
bool decodeCharacter(const std::string& v, char& out) {
  if (v.size() == 1) {
    // A bare quote would be mistaken for the end of the value, so it has to be written with a
    // backslash.
    if (v[0] == '"') return false;
    out = v[0];
    return true;
  }
  if (v.size() == 2 && v[0] == '\\') {
    switch (v[1]) {
      case 'n':
        out = '\n';
        return true;
      case 'r':
        out = '\r';
        return true;
      case 't':
        out = '\t';
        return true;
      case 'v':
        out = '\v';
        return true;
      case 'b':
        out = '\b';
        return true;
      case 'f':
        out = '\f';
        return true;
      case 'a':
        out = '\a';
        return true;
      case '"':
        out = '"';
        return true;
      case '\\':
        out = '\\';
        return true;
      default:
        return false;
    }
  }
  // One or two hex digits after \x. The digits are added up from the left: \x1B gives 1 * 16 + 11
  // = 27.
  if ((v.size() == 3 || v.size() == 4) && v[0] == '\\' && v[1] == 'x') {
    unsigned value = 0;
    for (size_t i = 2; i < v.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(v[i]);
      if (!std::isxdigit(c)) return false;
      value = value * 16 + (std::isdigit(c) ? c - '0' : (std::tolower(c) - 'a' + 10));
    }
    // The tilde, 0x7E, is the highest code taken; \x7F and the bytes above it are refused, and the
    // caller warns.
    if (value > 0x7E) return false;
    out = static_cast<char>(value);
    return true;
  }
  return false;
}

}  // namespace

// Generic options ---------------------------------------------------------------

namespace {
static bool searchSeparator(TypeTraits& field, OptionScan& scan) {
  // One character, one escape or nothing between the quotes is tried first, so
  // that a quote that closes the value is never taken as part of it (the next
  // field of an inline definition may start with a quoted name); other values
  // of up to four characters are then taken whole and warned about.
  static const std::regex exact(
      R"re(^\s*sep\s*=\s*"(\\x[[:xdigit:]]{1,2}|\\[[:print:]]|(?!["\\])[[:print:]]|)")re",
      kRegexFlags);
  static const std::regex expr(R"re(^\s*sep\s*=\s*"([[:print:]]{0,4})")re", kRegexFlags);
  std::smatch m;
  if (!scan.search(exact, m) && !scan.search(expr, m)) return false;
  const std::string v = m[1].str();
  // sep="" is a setting and not the absence of one, so it is passed on as an explicit empty value.
  if (v.empty()) {
    field.SetSeparator(std::nullopt);
    return true;
  }
  char c;
  // A value that can't be decoded is still consumed: the warning is the only effect and the field
  // keeps its separator. A value longer than four characters matches neither expression, and the
  // text stays behind for the caller to refuse.
  if (decodeCharacter(v, c))
    field.SetSeparator(c);
  else
    g_Logger->Log(WARNING, "Invalid separator character '%s'.", v.c_str());
  return true;
}

static bool searchQuote(TypeTraits& field, OptionScan& scan) {
  static const std::regex exact(
      R"re(^\s*(optional_)?quote\s*=\s*"(\\x[[:xdigit:]]{1,2}|\\[[:print:]]|(?!["\\])[[:print:]])")re",
      kRegexFlags);
  // Both expressions number their groups alike, with the prefix in 1 and the value in 2, so the
  // code below needn't know which one matched. Neither takes an empty value, unlike the
  // separator's.
  static const std::regex expr(R"re(^\s*(optional_)?quote\s*=\s*"([[:print:]]{1,4})")re",
                               kRegexFlags);
  std::smatch m;
  if (!scan.search(exact, m) && !scan.search(expr, m)) return false;
  const std::string v = m[2].str();
  char c;
  if (decodeCharacter(v, c)) {
    field.quote = c;
    field.quoted = true;
    // Set on every valid match and not only for the prefix, so a later quote= turns off an earlier
    // optional_quote=.
    field.optionalQuote = m[1].matched;
  } else {
    g_Logger->Log(WARNING, "Invalid quote character '%s'.", v.c_str());
  }
  return true;
}

// Tries the longest forms first. The bare word would also match the start of null="x" and leave
// ="x" behind as an error, so it has to come last.
static bool searchNull(TypeTraits& field, OptionScan& scan) {
  static const std::regex one(R"re(^\s*null\s*=\s*"(((?!")((\\["\\])|[[:print:]]))*)")re",
                              kRegexFlags);
  // The + after the second token demands two or more. With null=["x"] this fails, the bare word
  // matches and the bracket is left over, which makes the line a parse error.
  static const std::regex list(
      R"re(^\s*null\s*=\s*\[\s*("(?:(?!")((\\["\\])|[[:print:]]))*"(?:\s*,\s*"(?:(?!")((\\["\\])|[[:print:]]))*")+)\s*\])re",
      kRegexFlags);
  static const std::regex token(R"re("((?:(?!")((\\["\\])|[[:print:]]))*)")re", kRegexFlags);
  static const std::regex bare(R"re(^\s*null)re", kRegexFlags);
  std::smatch m;
  if (scan.search(one, m)) {
    field.nullable = true;
    field.AddNullToken(UnEscape(m[1].str(), true, true));
    return true;
  }
  if (scan.search(list, m)) {
    field.nullable = true;
    // Kept in a named string because the iterator below points into it; a temporary would be gone
    // after the loop's first statement.
    const std::string tokens = m[1].str();
    for (std::sregex_iterator it(tokens.begin(), tokens.end(), token), last; it != last; ++it)
      field.AddNullToken(UnEscape((*it)[1].str(), true, true));
    return true;
  }
  if (scan.search(bare, m)) {
    field.nullable = true;
    return true;
  }
  return false;
}

static bool searchXlsxFormat(TypeTraits& field, OptionScan& scan) {
  // The value ends at the next quote and has no escapes, so it can't contain one; it is stored as
  // written.
  static const std::regex expr(R"re(^\s*xlsx:format\s*=\s*"(((?!")[[:print:]])*)")re", kRegexFlags);
  std::smatch m;
  if (!scan.search(expr, m)) return false;
  field.xlsxFormat = m[1].str();
  return true;
}

static bool searchAsn1Tag(TypeTraits& field, OptionScan& scan) {
  // The digits may be missing, so that asn1:tag="" is reported as a number out of range and not as
  // a general parse error. Leading zeros are accepted: "007" is stored as 7.
  static const std::regex expr(R"re(^\s*asn1:tag\s*=\s*"(((?!")\d)*)")re", kRegexFlags);
  std::smatch m;
  if (!scan.search(expr, m)) return false;
  uint64_t tag = 0;
  if (!toUnsigned(m[1].str(), tag)) {
    // The option counts as found even when its number is bad. The scan goes on behind it, and
    // createType returns the error once the options are done; an earlier error is kept.
    if (!scan.error) scan.error = numberError(m[1].str());
    return true;
  }
  field.asn1Tag = tag;
  return true;
}

// Returns true and the value when the option was found; 0 means no limit.
static bool searchUnsignedOption(const char* name, OptionScan& scan, uint64_t& value) {
  static const std::regex maxBytes(R"re(^\s*max_bytes\s*=\s*"(\d+)")re", kRegexFlags);
  static const std::regex maxChars(R"re(^\s*max_chars\s*=\s*"(\d+)")re", kRegexFlags);
  std::smatch m;
  if (!scan.search(std::string_view(name) == "max_bytes" ? maxBytes : maxChars, m)) return false;
  // A number that doesn't fit leaves this 0 in place, so the caller sets no limit from it while
  // the error is on its way.
  value = 0;
  if (!toUnsigned(m[1].str(), value) && !scan.error) scan.error = numberError(m[1].str());
  return true;
}

// Takes at most one option per call, as the first match ends the chain; optionLoop calls again
// until nothing matches.
static bool searchGeneric(TypeTraits& field, OptionScan& scan) {
  return searchSeparator(field, scan) || searchQuote(field, scan) || searchNull(field, scan) ||
         searchXlsxFormat(field, scan) || searchAsn1Tag(field, scan);
}

static bool searchFlag(const std::regex& expr, OptionScan& scan) {
  std::smatch m;
  return scan.search(expr, m);
}

// Hands out the text between the quotes as written; value is untouched when the option is not
// there.
static bool searchQuotedValue(const std::regex& expr, OptionScan& scan, std::string& value) {
  std::smatch m;
  if (!scan.search(expr, m)) return false;
  value = m[1].str();
  return true;
}

// Locale and encoding options of string and ustring fields.
static bool searchLocaleOrEncoding(TypeTraits& field, OptionScan& scan) {
  static const std::regex locale(R"re(^\s*locale\s*=\s*"(((?!")[[:print:]])*)")re", kRegexFlags);
  static const std::regex enc(R"re(^\s*enc\s*=\s*"(((?!")[[:print:]])*)")re", kRegexFlags);
  std::string value;
  if (searchQuotedValue(locale, scan, value)) {
    // A repeated option replaces the earlier value. The name is only stored here and is checked
    // when the string field is completed.
    field.localeName = value;
    return true;
  }
  if (searchQuotedValue(enc, scan, value)) {
    field.encoding = value;
    return true;
  }
  return false;
}

// When the locale or the encoding name is present and empty, both become
// present (an absent one as ""), so the full name kiv::Locale builds keeps
// its dot ("." for two empty names) and names no locale whatever the
// caller's LANG and LC_ALL say; true then.
static bool presentIfOneIsEmpty(std::optional<std::string>& locale,
                                std::optional<std::string>& encoding) {
  // With locale "C" and no encoding nothing changes and the result is false. With locale "C" and
  // an empty encoding both are present and the full name becomes "C.", which is then refused.
  if (!(locale && locale->empty()) && !(encoding && encoding->empty())) return false;
  if (!locale) locale.emplace();
  if (!encoding) encoding.emplace();
  return true;
}

// The value of a KIV_DEFAULT_ variable for the locale or the encoding.
static std::optional<std::string> defaultFromEnvironment(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value) return std::nullopt;
  // An empty variable is warned about but still returned as an empty name, which is different from
  // an unset one: the caller goes on to refuse it instead of falling back.
  if (!*value) g_Logger->Log(WARNING, "%s variable doesn't contain any characters.", variable);
  return std::string(value);
}

}  // namespace

// The end of the stretch that one inline field may use: 512 characters from pos, or the end of the
// text if that is nearer. Name, type word and options all have to fit in it.
Position TypeTraitsParser::getChunkEnd(const Position& pos, const Position& end) {
  return pos + std::min<std::ptrdiff_t>(512, end - pos);
}

// Type construction and per-type options -----------------------------------------------

namespace {

// Runs the generic options and then `own`, starting over after every success.
template <typename Own>
void optionLoop(TypeTraits& field, OptionScan& scan, Own own) {
  // Options may come in any order and may repeat. The loop ends because every option expression
  // contains literal text, so each success uses up at least one character.
  for (;;) {
    if (searchGeneric(field, scan)) continue;
    if (own()) continue;
    break;
  }
}

void genericOptions(TypeTraits& field, OptionScan& scan) {
  optionLoop(field, scan, [] { return false; });
}

// The pattern argument of the temporal types: ("pattern").
std::optional<std::string> patternArgument(OptionScan& scan) {
  // The bracket must follow the type word directly, since no white space is allowed in front. An
  // empty pattern ("") comes back as an empty string, which is not the same as no argument.
  static const std::regex expr(R"re(^\("(((?!")[[:print:]])*)"\))re", kRegexFlags);
  std::smatch m;
  if (!scan.search(expr, m)) return std::nullopt;
  return m[1].str();
}

// A size argument "(n)"; the digits are returned for conversion by the caller.
std::optional<std::string> sizeArgument(OptionScan& scan) {
  // Returned as text so that a number too large for 64 bits can be quoted in the caller's message.
  static const std::regex expr(R"re(^\((\d+)\))re", kRegexFlags);
  std::smatch m;
  if (!scan.search(expr, m)) return std::nullopt;
  return m[1].str();
}

template <typename T>
void integralOptions(IntegralTypeTraits<T>& field, OptionScan& scan) {
  static const std::regex parquetBool(R"re(^\s*parquet:bool)re", kRegexFlags);
  optionLoop(field, scan, [&] {
    if (!searchFlag(parquetBool, scan)) return false;
    field.parquetBool = true;
    return true;
  });
}

// The field of a numeric or temporal class, with its argument and options.
template <typename T>
std::unique_ptr<TypeTraits> makeField(std::type_identity<IntegralTypeTraits<T>>,
                                      const std::string& name, OptionScan& scan) {
  auto field = std::make_unique<IntegralTypeTraits<T>>(name);
  integralOptions(*field, scan);
  return field;
}

// std::type_identity carries the class without an object of it, so overload resolution on that tag
// picks the makeField for a type word.
template <typename T>
std::unique_ptr<TypeTraits> makeField(std::type_identity<FloatingPointTypeTraits<T>>,
                                      const std::string& name, OptionScan& scan) {
  auto field = std::make_unique<FloatingPointTypeTraits<T>>(name);
  genericOptions(*field, scan);
  return field;
}

std::unique_ptr<TypeTraits> makeField(std::type_identity<DecimalType>, const std::string& name,
                                      OptionScan& scan) {
  // No blanks are allowed inside the brackets: (10,2) matches, while (10, 2) is left over and
  // refused later. Group 3 is the scale and is unmatched for (10).
  static const std::regex argument(R"re(^\((\d+)(\,(\d+))?\))re", kRegexFlags);
  static const std::regex decimalSep(R"re(^\s*decimal_sep\s*=\s*"([[:print:]])")re", kRegexFlags);
  static const std::regex thousandsSep(R"re(^\s*thousands_sep\s*=\s*"([[:print:]]?)")re",
                                       kRegexFlags);
  static const std::regex pgMoney(R"re(^\s*pg:money)re", kRegexFlags);
  auto field = std::make_unique<DecimalType>(name);
  std::smatch m;
  if (scan.search(argument, m)) {
    uint64_t precision = 0, scale = 0;
    if (!toUnsigned(m[1].str(), precision))
      scan.error = numberError(m[1].str());
    else if (m[3].matched && !toUnsigned(m[3].str(), scale))
      scan.error = numberError(m[3].str());
    // The precision is clamped before the scale is compared with it: (50,45) first becomes 38 and
    // then 38, and (0) becomes 1. Both values fit the 8-bit members afterwards. After a conversion
    // error the field is filled all the same, but createType discards it.
    if (precision == 0) precision = 1;
    if (precision > 38) precision = 38;
    if (scale > precision) scale = precision;
    field->precision = static_cast<uint8_t>(precision);
    field->scale = static_cast<uint8_t>(scale);
  }
  optionLoop(*field, scan, [&] {
    if (scan.search(decimalSep, m)) {
      field->decimalSeparator = m[1].str()[0];
      return true;
    }
    if (scan.search(thousandsSep, m)) {
      // thousands_sep="" removes the separator, which is different from leaving the option out and
      // keeping the default of the class.
      if (m[1].length() == 0)
        field->thousandsSeparator = std::nullopt;
      else
        field->thousandsSeparator = m[1].str()[0];
      return true;
    }
    if (searchFlag(pgMoney, scan)) {
      field->pgMoney = true;
      return true;
    }
    return false;
  });
  return field;
}

std::unique_ptr<TypeTraits> makeField(std::type_identity<DateType>, const std::string& name,
                                      OptionScan& scan) {
  static const std::regex qvdFormat(R"re(^\s*qvd:format\s*=\s*"(((?!")[[:print:]])*)")re",
                                    kRegexFlags);
  auto field = std::make_unique<DateType>(name);
  // Without an argument the member keeps what the constructor gave it. The argument is read before
  // the options, since it stands directly behind the type word.
  if (auto pattern = patternArgument(scan)) field->format = *pattern;
  optionLoop(*field, scan, [&] {
    std::string value;
    if (!searchQuotedValue(qvdFormat, scan, value)) return false;
    field->qvdFormat = value;
    return true;
  });
  return field;
}

std::unique_ptr<TypeTraits> makeField(std::type_identity<DateTimeType>, const std::string& name,
                                      OptionScan& scan) {
  static const std::regex qvdFormat(R"re(^\s*qvd:format\s*=\s*"(((?!")[[:print:]])*)")re",
                                    kRegexFlags);
  static const std::regex qvdTime(R"re(^\s*qvd:time)re", kRegexFlags);
  static const std::regex qvdInterval(R"re(^\s*qvd:interval)re", kRegexFlags);
  auto field = std::make_unique<DateTimeType>(name);
  if (auto pattern = patternArgument(scan)) field->format = *pattern;
  // The two flags exclude each other and the later one wins: after "qvd:time qvd:interval" only
  // the interval flag is set.
  optionLoop(*field, scan, [&] {
    std::string value;
    if (searchQuotedValue(qvdFormat, scan, value)) {
      field->qvdFormat = value;
      return true;
    }
    // "qvd:interval" is tried first: "qvd:time" is not a prefix of it, but keep
    // the longer word safe from a shorter match all the same.
    if (searchFlag(qvdInterval, scan)) {
      field->qvdInterval = true;
      field->qvdTime = false;
      return true;
    }
    if (searchFlag(qvdTime, scan)) {
      field->qvdTime = true;
      field->qvdInterval = false;
      return true;
    }
    return false;
  });
  return field;
}

// Timestamps, times of day and intervals; only the first two take a pattern.
template <typename Class, bool Patterned>
std::unique_ptr<TypeTraits> makeTimed(const std::string& name, OptionScan& scan) {
  auto field = std::make_unique<Class>(name);
  // Decided at compile time, so a class without a pattern needs no format member. For an interval
  // a bracketed pattern is not consumed and ends up as a parse error.
  if constexpr (Patterned)
    if (auto pattern = patternArgument(scan))
      field->format = TypeTraitsOptions::TimeFormat(*pattern);
  genericOptions(*field, scan);
  return field;
}

template <bool WithOffset, typename T>
std::unique_ptr<TypeTraits> makeField(std::type_identity<TimeStampTypeTraits<WithOffset, T>>,
                                      const std::string& name, OptionScan& scan) {
  return makeTimed<TimeStampTypeTraits<WithOffset, T>, true>(name, scan);
}

// Times of day and intervals share this template; negating IsInterval is what withholds the
// pattern from intervals.
template <bool IsInterval, bool WithNanoseconds, typename T>
std::unique_ptr<TypeTraits> makeField(
    std::type_identity<TimeTypeTraits<IsInterval, WithNanoseconds, T>>, const std::string& name,
    OptionScan& scan) {
  return makeTimed<TimeTypeTraits<IsInterval, WithNanoseconds, T>, !IsInterval>(name, scan);
}

// Locale and encoding options plus, for variable strings and ustrings, the limits.
template <typename Limits>
void stringOptions(TypeTraits& field, OptionScan& scan, Limits* limits) {
  optionLoop(field, scan, [&] {
    if (searchLocaleOrEncoding(field, scan)) return true;
    // Fixed strings pass no limits, so max_bytes and max_chars are not recognized for them and
    // stay in the text, where the caller refuses them.
    if (!limits) return false;
    uint64_t value = 0;
    if (searchUnsignedOption("max_bytes", scan, value)) {
      // A zero leaves the member as it is, so max_bytes="0" sets no limit but doesn't remove one
      // given earlier in the same definition.
      if (value) limits->maxBytes = value;
      return true;
    }
    if (searchUnsignedOption("max_chars", scan, value)) {
      if (value) limits->maxChars = value;
      return true;
    }
    return false;
  });
}

// Chooses the class by the size: string(12) is fixed, while string and string(0) are variable. out
// is filled only at the end, after the number check and the locale have succeeded, so an error
// hands out no field.
std::optional<std::string> makeString(const std::string& name, const std::string& word,
                                      OptionScan& scan, std::unique_ptr<TypeTraits>& out) {
  uint64_t size = 0;
  if (auto digits = sizeArgument(scan))
    if (!toUnsigned(*digits, size)) return numberError(*digits);

  std::unique_ptr<TypeTraits> field;
  if (size > 0) {
    auto fixed = std::make_unique<FixedStringTypeTraits>(name, word, size);
    // The template argument is spelled out because it can't be deduced from nullptr.
    stringOptions<VariableStringTypeTraits>(*fixed, scan, nullptr);
    field = std::move(fixed);
  } else {
    auto variable = std::make_unique<VariableStringTypeTraits>(name, word);
    stringOptions(*variable, scan, variable.get());
    field = std::move(variable);
  }
  if (scan.error) return scan.error;

  // The field's own option comes before the environment variable, separately for the locale and
  // the encoding. If neither source gives a name, no locale is set on the field.
  std::optional<std::string> localeName = field->localeName;
  if (!localeName) localeName = defaultFromEnvironment("KIV_DEFAULT_LOCALE");
  std::optional<std::string> encoding = field->encoding;
  if (!encoding) encoding = defaultFromEnvironment("KIV_DEFAULT_ENCODING");
  if (localeName || encoding) {
    // Has to run before the Locale is built: with enc="" alone, both names become empty and the
    // full name is ".", which is refused.
    presentIfOneIsEmpty(localeName, encoding);
    Locale locale(localeName, encoding);
    if (locale.problem) return locale.problem;
    field->AsString()->SetLocale(locale);
  }
  out = std::move(field);
  return std::nullopt;
}

std::optional<std::string> makeUnicodeString(const std::string& name, const std::string& word,
                                             OptionScan& scan, std::unique_ptr<TypeTraits>& out) {
  std::optional<uint64_t> length;
  if (auto digits = sizeArgument(scan)) {
    uint64_t n = 0;
    if (!toUnsigned(*digits, n)) return numberError(*digits);
    // ustring(0) is the same as ustring: the length stays absent. One class serves both cases,
    // unlike string, where the size picks the class.
    if (n > 0) length = n;
  }
  auto field = std::make_unique<UnicodeStringTypeTraits>(name, word, length);
  stringOptions(*field, scan, field.get());
  if (scan.error) return scan.error;

  std::optional<std::string> localeName = field->localeName;
  if (!localeName) localeName = defaultFromEnvironment("KIV_DEFAULT_LOCALE");
  if (!field->encoding) {
    // Only the warning: the field type's Prepare opens the default encoding.
    const char* value = std::getenv("KIV_DEFAULT_ENCODING");
    if (value && !*value)
      g_Logger->Log(WARNING, "%s variable doesn't contain any characters.", "KIV_DEFAULT_ENCODING");
  }
  // An empty name is refused as a byte string's is.
  std::optional<std::string> encoding = field->encoding;
  // This Locale is built only to obtain the error message. Only names from the options or the
  // default locale are looked at, so an empty KIV_DEFAULT_ENCODING gets its warning above and no
  // error here.
  if (presentIfOneIsEmpty(localeName, encoding))
    if (Locale named(localeName, encoding); named.problem) return named.problem;
  if (localeName) {
    // Built from the locale name alone; the encoding stays with the field as its own setting.
    Locale locale(localeName);
    if (locale.problem) return locale.problem;
    field->locale = locale;
  }
  out = std::move(field);
  return std::nullopt;
}

}  // namespace

// Creates the field of `typeWord` and runs its argument and option parsers from
// `pos`. Struct and vector are known only when `allowNesting` is set; their
// members or element are parsed by the caller.
std::optional<std::string> TypeTraitsParser::createType(const std::string& name,
                                                        const std::string& typeWord,
                                                        bool allowNesting, Position& pos,
                                                        const Position& end,
                                                        std::unique_ptr<TypeTraits>& field) {
  // Shares pos with the caller, so on return pos stands behind the last option that was
  // understood.
  OptionScan scan{pos, end, std::nullopt};
  field.reset();
  // The lambda runs with the tag of the class when the word is a numeric or temporal type. A word
  // that no branch knows leaves field null without an error; both callers turn that into their own
  // parse error.
  if (WithValueClass(typeWord, [&](auto type) { field = makeField(type, name, scan); })) {
    // A numeric or temporal field, made above.
  } else if (typeWord == "string") {
    if (auto error = makeString(name, typeWord, scan, field)) return error;
  } else if (typeWord == "ustring") {
    if (auto error = makeUnicodeString(name, typeWord, scan, field)) return error;
  } else if (allowNesting && typeWord == "struct") {
    static const std::regex asn1Choice(R"re(^\s*asn1:choice)re", kRegexFlags);
    auto structField = std::make_unique<StructTypeTraits>(name, typeWord);
    optionLoop(*structField, scan, [&] {
      if (!searchFlag(asn1Choice, scan)) return false;
      structField->asn1Choice = true;
      return true;
    });
    field = std::move(structField);
  } else if (allowNesting && typeWord == "vector") {
    field = std::make_unique<VectorTypeTraits>(name, typeWord);
    genericOptions(*field, scan);
  }
  // Numbers that failed during the option scan surface here. The field is dropped first, so an
  // error never comes with a half-configured field.
  if (scan.error) {
    field.reset();
    return scan.error;
  }
  return std::nullopt;
}

namespace {

// Takes pos by value, so the caller's position doesn't move.
bool onlyWhiteSpace(Position pos, const Position& end) {
  for (; pos != end; ++pos)
    if (!std::isspace(static_cast<unsigned char>(*pos))) return false;
  return true;
}

std::optional<std::string> lineError(const char* format, const std::string& text) {
  return FormatString(format, text.c_str());
}

}  // namespace

// Reads one field from its line and, by calling itself, all lines nested below it. On success line
// stands on the first line that doesn't belong to the field, and exactly one field has been
// appended; on an error nothing is appended. named is false for a vector element, which has only a
// type.
std::optional<std::string> TypeTraitsParser::parseType(Lines::const_iterator& line,
                                                       const Lines::const_iterator& end, bool named,
                                                       uint64_t indentation, uint64_t depth,
                                                       TypeTraitsCollection& fields) {
  // Tried before the plain form, which would read "a b" int as a name of two characters, quote and
  // a, with the type b. The inner groups take the numbers 2 to 4, so the type word is group 5.
  static const std::regex quotedName(R"re(^"(((?!")((\\["\\])|[[:print:]]))*)"\s+(\w+))re",
                                     kRegexFlags);
  static const std::regex plainName(R"re(^([[:graph:]]+)\s+(\w+))re", kRegexFlags);
  static const std::regex unnamed(R"re(^(\w+))re", kRegexFlags);

  // Refers to the stored line and not to the iterator, so text remains usable in the messages
  // below after line has moved on.
  const DefinitionLine& current = line->second;
  const std::string& text = current.text;
  if (current.indentation != indentation)
    return lineError("Field definition wrong indentation: '%s'.", text);
  // Checked before the call goes deeper, which bounds the recursion for structs and vectors alike.
  if (depth > kMaxNestingDepth)
    return FormatString("Field definition nested deeper than %lu levels: '%s'.",
                        static_cast<unsigned long>(kMaxNestingDepth), text.c_str());

  std::smatch m;
  std::string name, typeWord;
  if (named && std::regex_search(text, m, quotedName)) {
    name = UnEscape(m[1].str(), true, true);
    typeWord = m[5].str();
  } else if (named && std::regex_search(text, m, plainName)) {
    name = UnEscape(m[1].str(), true, true);
    typeWord = m[2].str();
  } else if (!named && std::regex_search(text, m, unnamed)) {
    typeWord = m[1].str();
  } else {
    return lineError("Field definition parse error: '%s'.", text);
  }
  // A named field needs a name: "" would be written back as an unnamed one.
  if (named && name.empty()) return lineError("Field definition parse error: '%s'.", text);

  Position pos = m[0].second;
  const Position lineEnd = text.cend();
  std::unique_ptr<TypeTraits> field;
  if (auto error = createType(name, typeWord, true, pos, lineEnd, field)) return error;
  // Here the field must fill its line: anything but white space behind the last option is an
  // error, which is also how a misspelled option is found. A trailing carriage return passes as
  // white space.
  if (!field || !onlyWhiteSpace(pos, lineEnd))
    return lineError("Field definition parse error: '%s'.", text);

  const uint64_t ownIndentation = current.indentation;
  ++line;
  if (StructTypeTraits* structField = field->AsStruct()) {
    if (line == end) return lineError("Missing struct field definition(s): '%s'.", text);
    if (line->second.indentation <= ownIndentation)
      return lineError("Struct field definition wrong indentation: '%s'.", line->second.text);
    // The first member sets the indentation for the whole struct. A line with a different one ends
    // the loop and is judged by the caller: it may be the next field of an outer struct, or is
    // refused there.
    const uint64_t memberIndentation = line->second.indentation;
    TypeTraitsCollection members;
    while (line != end && line->second.indentation == memberIndentation)
      if (auto error = parseType(line, end, true, memberIndentation, depth + 1, members))
        return error;
    for (auto& member : members) structField->AddMember(std::move(member));
  } else if (VectorTypeTraits* vectorField = field->AsVector()) {
    if (line == end) return lineError("Missing vector element definition: '%s'.", text);
    if (line->second.indentation <= ownIndentation)
      return lineError("Vector element definition wrong indentation: '%s'.", line->second.text);
    TypeTraitsCollection element;
    // The element is checked against its own indentation, so only the test above, that it is
    // deeper than the vector, constrains it. One element is read; a second line at that depth
    // falls to the caller and is refused.
    if (auto error = parseType(line, end, false, line->second.indentation, depth + 1, element))
      return error;
    // A successful parseType has appended one field, so front exists.
    vectorField->SetElement(std::move(element.front()));
  }
  fields.push_back(std::move(field));
  return std::nullopt;
}

std::optional<std::string> TypeTraitsParser::ParseFields(std::string text,
                                                         TypeTraitsCollection& fields) {
  text = RemoveComments(text, "//", "/*", "*/");

  // Keyed by line number, so walking it gives the lines in their order in the text. Blank lines
  // are counted but get no entry and thus can't end a struct.
  Lines lines;
  uint64_t number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t eol = text.find('\n', start);
    // The last line may lack its newline.
    if (eol == std::string::npos) eol = text.size();
    size_t first = start;
    while (first < eol && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    // The indentation is the number of white space characters, so a tab counts 1 like a blank:
    // "\ta int" and " b int" are at the same level.
    if (first < eol)
      lines.emplace(number, DefinitionLine{first - start, text.substr(first, eol - first)});
    ++number;
    start = eol + 1;
  }

  // The loop has no step of its own because parseType moves line past everything it has read.
  // Top-level fields start at indentation 0 and depth 1.
  for (auto line = lines.cbegin(); line != lines.cend();)
    if (auto error = parseType(line, lines.cend(), true, 0, 1, fields)) return error;
  if (fields.empty()) return std::string("No fields defined.");
  fields.back()->lastField = true;
  return std::nullopt;
}

// Reads one field from pos and moves pos only after it has been appended. Until then pos marks the
// start of the field, which fail uses to quote the text from there to the end of the window.
std::optional<std::string> TypeTraitsParser::parseInlineType(Position& pos,
                                                             const Position& windowEnd,
                                                             TypeTraitsCollection& fields) {
  static const std::regex quotedName(R"re(^"(((?!")((\\["\\])|[[:print:]]))*)"\s+(\w+))re",
                                     kRegexFlags);
  static const std::regex plainName(R"re(^([[:graph:]]+)\s+(\w+))re", kRegexFlags);
  std::smatch m;
  std::string name, typeWord;
  const auto fail = [&] {
    return FormatString("Field definition parse error: '%s'.", std::string(pos, windowEnd).c_str());
  };
  if (std::regex_search(pos, windowEnd, m, quotedName, kContinuous)) {
    // The first argument differs from the multi-line form, and as a result the inline name "a\"b"
    // keeps its backslash.
    name = UnEscape(m[1].str(), false, true);
    typeWord = m[5].str();
  } else if (std::regex_search(pos, windowEnd, m, plainName, kContinuous)) {
    name = UnEscape(m[1].str(), false, true);
    typeWord = m[2].str();
  } else {
    return fail();
  }
  if (name.empty()) return fail();
  Position at = m[0].second;
  std::unique_ptr<TypeTraits> field;
  // Nesting is off, so struct and vector are unknown words here and end in the parse error below.
  // The copy of the position takes the progress through the options.
  if (auto error = createType(name, typeWord, false, at, windowEnd, field)) return error;
  if (!field) return fail();
  fields.push_back(std::move(field));
  pos = at;
  return std::nullopt;
}

// Unlike a line of the multi-line form, a field needn't be followed by a separator that is
// checked: what its options leave over is read as the next field. In "a int bogus" the error
// therefore names only 'bogus'.
std::optional<std::string> TypeTraitsParser::ParseInlineFields(std::string text,
                                                               TypeTraitsCollection& fields) {
  Position pos = text.cbegin();
  const Position end = text.cend();
  while (pos != end) {
    const unsigned char c = static_cast<unsigned char>(*pos);
    if (c == ',' || std::isspace(c)) {
      ++pos;
      continue;
    }
    // The window is measured anew from the start of each field, so the whole text may be longer
    // than 512 characters.
    const Position windowEnd = getChunkEnd(pos, end);
    if (auto error = parseInlineType(pos, windowEnd, fields)) return error;
  }
  if (fields.empty()) return std::string("No fields defined.");
  fields.back()->lastField = true;
  return std::nullopt;
}

}  // namespace kiv
