// libkivanon: salted, deterministic anonymisation of integers, floating-point
// numbers, decimals, temporal values, byte and Unicode strings and IBANs.
//
// Every function mixes the process-wide salt (kiv::Salt) into its result: the
// same input under the same salt gives the same output in every run and every
// process. The salt is the whole content of the file named by
// KIV_ANON_SALT_PATH (at least 16 bytes) or, with the variable unset, the
// 16 bytes built into the library. It is loaded on the first call that needs
// it and never changes afterwards.
//
// Errors: the range forms throw kiv::__detail::user_space_error
// "(anonymize) Minimum is greater than maximum." when min > max, the shift
// forms "(anonymize) Negative delta." for a negative delta; a salt file that is
// asked for but unusable throws from kiv::Salt::Instance() (see there). Nothing
// else is reported; results are returned by value and no function keeps state
// of its own.
//
// Threads: after the salt (and, for the Unicode forms, the locales) are built
// every function may run on any number of threads at once. The salt and the
// default locale are built under thread-safe one-time initialisation; a named
// locale goes through kiv::ulocale::cache, which takes no lock.
//
// A program that uses this library links libkivanon and libkivcommon.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/functions/calling_forms.h"
#include "common/runtime/temporal/temporal.h"
#include "common/runtime/values/decimal.h"
#include "common/runtime/values/locale.h"

namespace kiv {

// The process-wide salt. Instance() is inline: its static `salt` and that
// static's guard have default visibility, so the library and every program
// that inlines Instance() share one salt.
class Salt {
 public:
  // The salt, built on the first call. With KIV_ANON_SALT_PATH unset it is
  // the built-in salt. With the variable set, the whole file is the salt and
  // one INFO line "Anonymization salt file loaded: '%s' (%lu bytes)." goes
  // through kiv::g_Logger (skipped before kiv::Boot); an empty variable, a
  // file that cannot be opened or read, or one under 16 bytes throws
  // kiv::__detail::user_space_error instead, and the next call tries again.
  // The reference stays valid until process exit.
  static const std::string& Instance() {
    static const std::string salt = Load();
    return salt;
  }

 private:
  // Builds the salt as Instance() describes. For Instance() only.
  static std::string Load();
};

// ---- numbers, decimals, temporal values --------------------------------------

// Range forms: v mapped into [min, max] (floating point: [min, max), NaN when
// min == max). Integers: min + ((v + salt word) mod count); provided for
// signed/unsigned char, short, int, long and __int128.
template <std::integral T>
T anonymize(T value, T min, T max);
template <std::floating_point T>
T anonymize(T value, T min, T max);

decimal anonymize(const decimal& value, const decimal& min, const decimal& max);
date anonymize(const date& value, const date& min, const date& max);
datetime anonymize(const datetime& value, const datetime& min, const datetime& max);
// Keeps the UTC offset of value; only the instants take part.
timestamp anonymize(const timestamp& value, const timestamp& min, const timestamp& max);
time anonymize(const time& value, const time& min, const time& max);
time_ns anonymize(const time_ns& value, const time_ns& min, const time_ns& max);
interval anonymize(const interval& value, const interval& min, const interval& max);
interval_ns anonymize(const interval_ns& value, const interval_ns& min, const interval_ns& max);

// Shift forms: each unit moved by a salted step in [-delta, delta], largest
// unit first; deltas come smallest unit first. A delta of 0 leaves its unit.
date anonymize(const date& value, long days, long months, long years);
datetime anonymize(const datetime& value, long seconds, long minutes, long hours, long days,
                   long months, long years);
timestamp anonymize(const timestamp& value, long nanoseconds, long seconds, long minutes,
                    long hours, long days, long months, long years);
time anonymize(const time& value, long seconds, long minutes, long hours);
time_ns anonymize(const time_ns& value, long nanoseconds, long seconds, long minutes, long hours);
interval anonymize(const interval& value, long seconds, long minutes, long hours);
interval_ns anonymize(const interval_ns& value, long nanoseconds, long seconds, long minutes,
                      long hours);

// One-to-one scrambling over the whole type (unsigned types). Signed types
// keep the sign of a non-zero input where they can and are not one-to-one.
template <std::unsigned_integral T>
T anonymize_uniq(T value);
template <std::signed_integral T>
T anonymize_uniq(T value);

// ---- strings -------------------------------------------------------------------
// All derive from SHA-256 over the whole salt followed by the text (a Unicode
// text as UTF-16 code units, low byte first); salt and text each under 4 GiB.

// min..max characters of [a-zA-Z0-9].
std::string anonymize(const std::string& text, unsigned long min, unsigned long max);
// keepFormat: digits, ASCII letters of each case and ASCII punctuation stay in
// their class, other bytes become alphanumerics; else as the length form with
// the text's length. Bytes that occur in keep are copied through.
std::string anonymize(const std::string& text, std::string_view keep, bool keepFormat);

// Unicode forms: letters from the locale's exemplar lists (an empty list is
// replaced by the United States English list of the same kind). Lengths in
// code points. The locale entry must outlive the call.
icu::UnicodeString anonymize(const __detail::u16str& text, const ulocale::entry& locale,
                             unsigned long min, unsigned long max);
icu::UnicodeString anonymize(const __detail::u16str& text, const ulocale::entry& locale,
                             const __detail::u16str& keep, bool keepFormat);
icu::UnicodeString anonymize(const __detail::u16str& text, const char* localeName,
                             unsigned long min, unsigned long max);
icu::UnicodeString anonymize(const __detail::u16str& text, const char* localeName,
                             const __detail::u16str& keep, bool keepFormat);
icu::UnicodeString anonymize(const __detail::u16str& text, unsigned long min, unsigned long max);
icu::UnicodeString anonymize(const __detail::u16str& text, const __detail::u16str& keep,
                             bool keepFormat);

// ---- IBANs ---------------------------------------------------------------------

enum class iban_anon : int { all = 0, keep_country = 1, keep_bank = 2 };
enum class iban_form : int { as_input = 0, electronic = 1, print = 2 };

// One run of characters of one kind: 1 digits, 0 capital letters, 2 both.
struct IbanSegment {
  std::int32_t kind;
  std::uint8_t position;
  std::uint8_t length;
};

// The segments after the bank part of four countries.
struct CountryHU {
  static const IbanSegment form[4];
};
struct CountryBR {
  static const IbanSegment form[4];
};
struct CountryMU {
  static const IbanSegment form[4];
};
struct CountryES {
  static const IbanSegment form[4];
};

// The 77 country codes of the IBAN table, alphabetical.
extern const char* const iban_countries[77];

// Normalises iban (blanks dropped, small letters upper-cased) and, for a
// country of the table, replaces what mode says and writes new check digits;
// other text passes through normalised. form chooses the output layout
// (as_input: groups of four when the input had a blank). Texts beyond
// IBAN size (34 characters) are outside the contract. Throws only on memory
// exhaustion (and as kiv::Salt::Instance() does).
std::string anonymize_iban(std::string iban, iban_anon mode, iban_form form);

// Writes the ISO 13616 check digits into positions 2 and 3 of a compact IBAN;
// a byte other than a digit or capital letter counts as the digit 0. Texts
// under four characters stay unchanged. Does not read the salt.
void GenerateCheckDigits(std::string& iban);

}  // namespace kiv
