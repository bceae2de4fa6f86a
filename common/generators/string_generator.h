// Generators of the byte-string and Unicode-string fields:
// kiv::FixedStringGenerator (string(n)), kiv::VariableStringGenerator
// (string), kiv::FixedUnicodeStringGenerator (ustring(n)) and
// kiv::VariableUnicodeStringGenerator (ustring). A value is one of the
// strings listed in "values" (uniformly), or, when none is listed, a random
// string: byte strings of the 62 ASCII letters and digits, Unicode strings of
// the field locale's exemplar alphabet (the ASCII letters and digits when the
// locale has none). Variable lengths default to 0 .. 10 and may be set with
// "min-length" and "max-length" (0 .. 1048576). Listed strings of the wrong
// length for a fixed field are dropped. `out` points at the field's
// std::string or icu::UnicodeString. Ownership, lifetime and threading as
// kiv::Generator; the bodies live in string_generator.cc.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "common/generators/integral_generator.h"
#include "common/runtime/values/locale.h"

namespace kiv {
namespace internal {

// The byte-string alphabet, in this order.
inline constexpr char kStringAlphabet[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
inline constexpr unsigned long kStringAlphabetSize = sizeof kStringAlphabet - 1;

// Length bounds of the variable string generators as the field types build
// them: limits 0 .. 1048576, default lengths 0 .. 10.
inline constexpr unsigned long kMaxStringLength = 1048576;
inline constexpr unsigned long kDefaultMaxStringLength = 10;

}  // namespace internal

class FixedStringGenerator : public IntegralGenerator<unsigned long> {
 public:
  // countChars: the field counts UTF-8 characters (string(n) under a UTF-8
  // locale), so listed strings must have n characters rather than n bytes.
  FixedStringGenerator(bool nullable, unsigned long length, bool countChars = false);

  void Setup(const rapidjson::Value& spec) override;
  void Generate(void*& out) override;

 private:
  unsigned long _length;
  std::vector<std::string> _strings;
  std::uniform_int_distribution<unsigned long> _charDistribution;
  bool _countChars;
};

class VariableStringGenerator : public IntegralGenerator<unsigned long> {
 public:
  VariableStringGenerator(bool nullable, unsigned long minLimit, unsigned long maxLimit,
                          unsigned long defaultMin, unsigned long defaultMax);

  void Setup(const rapidjson::Value& spec) override;
  void Generate(void*& out) override;

 private:
  unsigned long _minLength, _maxLength;
  std::vector<std::string> _strings;
  std::uniform_int_distribution<unsigned long> _charDistribution;
};

class FixedUnicodeStringGenerator : public IntegralGenerator<unsigned long> {
 public:
  FixedUnicodeStringGenerator(bool nullable, unsigned long length, const icu::Locale& locale);

  void Setup(const rapidjson::Value& spec) override;
  void Generate(void*& out) override;

  // The characters random strings are drawn from.
  const std::vector<UChar32>& Alphabet() const { return *_alphabet; }

 private:
  unsigned long _length;
  std::vector<icu::UnicodeString> _ustrings;
  icu::Locale _locale;
  ulocale_resources _characters;
  const std::vector<UChar32>* _alphabet;  // _characters.alphabet, or the fallback
  std::uniform_int_distribution<unsigned long> _charDistribution;
};

class VariableUnicodeStringGenerator : public IntegralGenerator<unsigned long> {
 public:
  VariableUnicodeStringGenerator(bool nullable, unsigned long minLimit, unsigned long maxLimit,
                                 unsigned long defaultMin, unsigned long defaultMax,
                                 const icu::Locale& locale);

  void Setup(const rapidjson::Value& spec) override;
  void Generate(void*& out) override;

  const std::vector<UChar32>& Alphabet() const { return *_alphabet; }

 private:
  unsigned long _minLength, _maxLength;
  std::vector<icu::UnicodeString> _ustrings;
  icu::Locale _locale;
  ulocale_resources _characters;
  const std::vector<UChar32>* _alphabet;
  std::uniform_int_distribution<unsigned long> _charDistribution;
};

}  // namespace kiv
