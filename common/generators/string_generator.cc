/*
 * Produces byte and ICU Unicode strings of fixed or variable length. Setup turns a spec into a
 * list of strings plus an integer range in the base class: with listed strings the range holds
 * their indices, otherwise the allowed lengths, or the full default range for the fixed kinds. It
 * must then call UpdateDistribution, since Pick draws from the result. Generate decides on null
 * first, then copies a listed string or fills the target with random characters.
 */
#include "common/generators/string_generator.h"

#include <climits>

#include <unicode/stringpiece.h>

#include "common/generators/spec.h"

namespace kiv {
namespace {

using internal::kStringAlphabet;
using internal::kStringAlphabetSize;

// The alphabet of a locale without exemplar characters: the ASCII letters
// and digits, in the order of the byte alphabet.
const std::vector<UChar32>& FallbackAlphabet() {
  // Built on the first call and kept for the rest of the program, so generators may hold its
  // address.
  static const std::vector<UChar32> alphabet(kStringAlphabet,
                                             kStringAlphabet + kStringAlphabetSize);
  return alphabet;
}

// Returns a reference, so characters must outlive the users of the result. The fallback also keeps
// the alphabet from being empty, where size() - 1 would wrap to a huge upper bound for the
// character draw.
const std::vector<UChar32>& AlphabetOf(const ulocale_resources& characters) {
  return characters.alphabet.empty() ? FallbackAlphabet() : characters.alphabet;
}

// The elements of a "values" array in order: JSON null sets nullListed,
// strings go to add(const char*, size_t), anything else is dropped.
template <typename Add>
void ReadValues(const rapidjson::Value& v, bool& nullListed, Add&& add) {
  // nullListed is set but not cleared here, so the caller resets it first and repeated "values"
  // members add up.
  if (!v.IsArray()) return;
  for (const auto& e : v.GetArray()) {
    if (e.IsNull())
      nullListed = true;
    else if (e.IsString())
      add(e.GetString(), static_cast<size_t>(e.GetStringLength()));
  }
}

// A length bound: a JSON integer within [lo, hi], else left as it is.
void ReadLength(const rapidjson::Value& v, unsigned long lo, unsigned long hi,
                unsigned long& out) {
  uint64_t x;
  if (internal::SpecUint64(v, x) && lo <= x && x <= hi) out = x;
}

// Number of characters of UTF-8 text (bytes that do not continue one).
uint64_t Utf8Length(const char* text, size_t size) {
  uint64_t n = 0;
  // Continuation bytes have the form 10xxxxxx, so masking them with 0xC0 yields 0x80. The two
  // bytes C3 A9 of an accented letter thus count as one.
  for (size_t i = 0; i < size; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
  return n;
}

void RandomBytes(std::string& target, unsigned long n, std::mt19937& engine,
                 std::uniform_int_distribution<unsigned long>& chars) {
  target.resize(n);
  for (char& c : target) c = kStringAlphabet[chars(engine)];
}

// n characters of the alphabet, one draw each, written as UTF-16.
void RandomUnicode(icu::UnicodeString& target, unsigned long n, const std::vector<UChar32>& alphabet,
                   std::mt19937& engine, std::uniform_int_distribution<unsigned long>& chars) {
  // A character takes up to two UTF-16 units, so capping n at 1073741823 keeps 2 * n within
  // int32_t; longer requests are shortened.
  if (n > INT32_MAX / 2) n = INT32_MAX / 2;  // the most a UnicodeString holds
  char16_t* buffer = target.getBuffer(static_cast<int32_t>(2 * n));
  // getBuffer returns null when memory runs out; the target then becomes empty instead of keeping
  // its old text.
  if (buffer == nullptr) {
    target.remove();
    return;
  }
  int32_t units = 0;
  for (unsigned long i = 0; i < n; ++i) {
    const UChar32 c = alphabet[chars(engine)];
    if (c < 0x10000) {
      buffer[units++] = static_cast<char16_t>(c);
    } else {
      // Writes a surrogate pair. 0xD7C0 is 0xD800 - (0x10000 >> 10), which folds the subtraction
      // of 0x10000 into the constant. U+1F600 gives D7C0 + 7D = D83D and DC00 + 200 = DE00.
      buffer[units++] = static_cast<char16_t>(0xD7C0 + (c >> 10));
      buffer[units++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
  }
  // Hands the buffer back with the length actually written; until this call the UnicodeString is
  // locked.
  target.releaseBuffer(units);
}

bool IsKey(const rapidjson::Value& name, const char* key) { return internal::SpecKeyIs(name, key); }

}  // namespace

// --- FixedStringGenerator

FixedStringGenerator::FixedStringGenerator(bool nullable, unsigned long length, bool countChars)
    : IntegralGenerator<unsigned long>(nullable, 0, ~0UL, 0, ~0UL),
      _length(length),
      _charDistribution(0, kStringAlphabetSize - 1),
      _countChars(countChars) {}

void FixedStringGenerator::Setup(const rapidjson::Value& spec) {
  if (!spec.IsObject()) return;
  _nullInValues = false;
  _values.clear();
  _ranges.clear();
  _strings.clear();
  for (auto it = spec.MemberBegin(); it != spec.MemberEnd(); ++it) {
    if (!IsKey(it->name, "values")) continue;
    ReadValues(it->value, _nullInValues, [this](const char* text, size_t size) {
      const uint64_t length = _countChars ? Utf8Length(text, size) : size;
      if (length == _length) _strings.emplace_back(text, size);
    });
  }
  SetupNullProbability(spec);
  if (_strings.empty())
    AddRange(_defaultMin, _defaultMax);
  else
    AddRange(0, _strings.size() - 1);
  // Indices stay distinct even when texts repeat, so "a", "a", "b" yields "a" with probability
  // 2/3, whereas repeated integers are merged.
  UpdateDistribution();
}

// When not null, out must point to a std::string. A null changes only the pointer and leaves the
// string as it was.
void FixedStringGenerator::Generate(void*& out) {
  if (DrawNull()) {
    out = nullptr;
    return;
  }
  std::string& target = *static_cast<std::string*>(out);
  if (_strings.empty())
    RandomBytes(target, _length, Engine(), _charDistribution);
  else
    target = _strings[Pick()];
}

// --- VariableStringGenerator

VariableStringGenerator::VariableStringGenerator(bool nullable, unsigned long minLimit,
                                                 unsigned long maxLimit, unsigned long defaultMin,
                                                 unsigned long defaultMax)
    : IntegralGenerator<unsigned long>(nullable, minLimit, maxLimit, defaultMin, defaultMax),
      _minLength(_defaultMin),
      _maxLength(_defaultMax),
      _charDistribution(0, kStringAlphabetSize - 1) {}

// "min-length" and "max-length" take effect only when no string is listed; listed strings are kept
// whatever their length.
void VariableStringGenerator::Setup(const rapidjson::Value& spec) {
  if (!spec.IsObject()) return;
  _nullInValues = false;
  _values.clear();
  _ranges.clear();
  _strings.clear();
  // Starting from the defaults leaves nothing of an earlier spec. Each bound is checked on its
  // own, so a minimum of 9 and a maximum of 4 may meet; AddRange then swaps them to 4..9.
  _minLength = _defaultMin;
  _maxLength = _defaultMax;
  for (auto it = spec.MemberBegin(); it != spec.MemberEnd(); ++it) {
    if (IsKey(it->name, "values"))
      ReadValues(it->value, _nullInValues,
                 [this](const char* text, size_t size) { _strings.emplace_back(text, size); });
    else if (IsKey(it->name, "min-length"))
      ReadLength(it->value, _min, _max, _minLength);
    else if (IsKey(it->name, "max-length"))
      ReadLength(it->value, _min, _max, _maxLength);
  }
  SetupNullProbability(spec);
  // AddRange does not check the domain, so indices can start at 0 even when the shortest allowed
  // length is larger.
  if (_strings.empty())
    AddRange(_minLength, _maxLength);
  else
    AddRange(0, _strings.size() - 1);
  UpdateDistribution();
}

void VariableStringGenerator::Generate(void*& out) {
  if (DrawNull()) {
    out = nullptr;
    return;
  }
  std::string& target = *static_cast<std::string*>(out);
  // k is a length or an index into _strings, depending on what Setup put into the range.
  const unsigned long k = Pick();
  if (_strings.empty())
    RandomBytes(target, k, Engine(), _charDistribution);
  else
    target = _strings[k];
}

// --- FixedUnicodeStringGenerator

FixedUnicodeStringGenerator::FixedUnicodeStringGenerator(bool nullable, unsigned long length,
                                                         const icu::Locale& locale)
    : IntegralGenerator<unsigned long>(nullable, 0, ~0UL, 0, ~0UL),
      _length(length),
      _locale(locale),
      _characters(_locale),
      _alphabet(&AlphabetOf(_characters)),
      _charDistribution(0, _alphabet->size() - 1) {}

void FixedUnicodeStringGenerator::Setup(const rapidjson::Value& spec) {
  if (!spec.IsObject()) return;
  _nullInValues = false;
  _values.clear();
  _ranges.clear();
  _ustrings.clear();
  for (auto it = spec.MemberBegin(); it != spec.MemberEnd(); ++it) {
    if (!IsKey(it->name, "values")) continue;
    ReadValues(it->value, _nullInValues, [this](const char* text, size_t size) {
      // Converted once here, so drawing only copies. fromUTF8 replaces malformed bytes with
      // U+FFFD.
      icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text, size));
      // countChar32 counts a surrogate pair as one character, just as RandomUnicode does with
      // _length.
      if (static_cast<uint64_t>(s.countChar32()) == _length) _ustrings.push_back(std::move(s));
    });
  }
  SetupNullProbability(spec);
  if (_ustrings.empty())
    AddRange(_defaultMin, _defaultMax);
  else
    AddRange(0, _ustrings.size() - 1);
  UpdateDistribution();
}

void FixedUnicodeStringGenerator::Generate(void*& out) {
  if (DrawNull()) {
    out = nullptr;
    return;
  }
  icu::UnicodeString& target = *static_cast<icu::UnicodeString*>(out);
  if (_ustrings.empty())
    RandomUnicode(target, _length, *_alphabet, Engine(), _charDistribution);
  else
    target = _ustrings[Pick()];
}

// --- VariableUnicodeStringGenerator

VariableUnicodeStringGenerator::VariableUnicodeStringGenerator(
    bool nullable, unsigned long minLimit, unsigned long maxLimit, unsigned long defaultMin,
    unsigned long defaultMax, const icu::Locale& locale)
    : IntegralGenerator<unsigned long>(nullable, minLimit, maxLimit, defaultMin, defaultMax),
      _minLength(_defaultMin),
      _maxLength(_defaultMax),
      _locale(locale),
      _characters(_locale),
      _alphabet(&AlphabetOf(_characters)),
      _charDistribution(0, _alphabet->size() - 1) {}

void VariableUnicodeStringGenerator::Setup(const rapidjson::Value& spec) {
  if (!spec.IsObject()) return;
  _nullInValues = false;
  _values.clear();
  _ranges.clear();
  _ustrings.clear();
  _minLength = _defaultMin;
  _maxLength = _defaultMax;
  for (auto it = spec.MemberBegin(); it != spec.MemberEnd(); ++it) {
    if (IsKey(it->name, "values"))
      ReadValues(it->value, _nullInValues, [this](const char* text, size_t size) {
        _ustrings.push_back(icu::UnicodeString::fromUTF8(icu::StringPiece(text, size)));
      });
    else if (IsKey(it->name, "min-length"))
      ReadLength(it->value, _min, _max, _minLength);
    else if (IsKey(it->name, "max-length"))
      ReadLength(it->value, _min, _max, _maxLength);
  }
  SetupNullProbability(spec);
  if (_ustrings.empty())
    AddRange(_minLength, _maxLength);
  else
    AddRange(0, _ustrings.size() - 1);
  // A listed null is weighed against the number of lengths here: in a nullable generator,
  // "values": [null] with lengths 3..5 and no "null" member gives null a share of 1/4.
  UpdateDistribution();
}

void VariableUnicodeStringGenerator::Generate(void*& out) {
  if (DrawNull()) {
    out = nullptr;
    return;
  }
  icu::UnicodeString& target = *static_cast<icu::UnicodeString*>(out);
  // As a length, k counts code points, so the text may take up to 2 * k UTF-16 units.
  const unsigned long k = Pick();
  if (_ustrings.empty())
    RandomUnicode(target, k, *_alphabet, Engine(), _charDistribution);
  else
    target = _ustrings[k];
}

}  // namespace kiv
