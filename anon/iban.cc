// IBAN anonymisation: the country table, segment reading and writing, the
// three modes, check digits and the print layout.
#include <cstdint>
#include <string>

#include "anon/anonymize.h"
#include "anon/iban_rules.h"
#include "anon/range_rule.h"
#include "anon/salt_words.h"

namespace kiv {

// These four arrays repeat the countries' rows in ibanLayouts without the bank segments, so a
// change to one must be made in the other. Positions count from 0 in the compact text: the last
// segment here starts at 27 with length 1 and ends at the IBAN length of 28.
const IbanSegment CountryHU::form[4] = {{1, 7, 4}, {1, 11, 1}, {1, 12, 15}, {1, 27, 1}};
const IbanSegment CountryBR::form[4] = {{1, 12, 5}, {1, 17, 10}, {0, 27, 1}, {2, 28, 1}};
// Starts at position 10 because this country has two bank segments, at 4 and 8.
const IbanSegment CountryMU::form[4] = {{1, 10, 2}, {1, 12, 12}, {1, 24, 3}, {0, 27, 3}};
const IbanSegment CountryES::form[4] = {{1, 8, 4}, {1, 12, 1}, {1, 13, 1}, {1, 14, 10}};

namespace internal {

// {code, length, bank segments, segment count, {kind, position, length}...,
//  fixed position, fixed characters, fixed check digits}; kinds: 1 digits,
// 0 capital letters, 2 digits or capital letters.
const IbanLayout ibanLayouts[77] = {
    {"AD", 24, 1, 3, {{1, 4, 4}, {1, 8, 4}, {2, 12, 12}}, 0, "", ""},
    {"AE", 23, 1, 2, {{1, 4, 3}, {1, 7, 16}}, 0, "", ""},
    {"AL", 28, 1, 4, {{1, 4, 3}, {1, 7, 4}, {1, 11, 1}, {2, 12, 16}}, 0, "", ""},
    {"AT", 20, 1, 2, {{1, 4, 5}, {1, 9, 11}}, 0, "", ""},
    {"AZ", 28, 1, 2, {{0, 4, 4}, {2, 8, 20}}, 0, "", ""},
    {"BA", 20, 1, 4, {{1, 4, 3}, {1, 7, 3}, {1, 10, 8}, {1, 18, 2}}, 0, "", ""},
    {"BE", 16, 1, 3, {{1, 4, 3}, {1, 7, 7}, {1, 14, 2}}, 0, "", ""},
    {"BG", 22, 1, 4, {{0, 4, 4}, {1, 8, 4}, {1, 12, 2}, {2, 14, 8}}, 0, "", ""},
    {"BH", 22, 1, 2, {{0, 4, 4}, {2, 8, 14}}, 0, "", ""},
    {"BR", 29, 1, 5, {{1, 4, 8}, {1, 12, 5}, {1, 17, 10}, {0, 27, 1}, {2, 28, 1}}, 0, "", ""},
    {"BY", 28, 1, 3, {{2, 4, 4}, {1, 8, 4}, {2, 12, 16}}, 0, "", ""},
    {"CH", 21, 1, 2, {{1, 4, 5}, {2, 9, 12}}, 0, "", ""},
    {"CR", 22, 1, 2, {{1, 4, 4}, {1, 8, 14}}, 4, "0", ""},
    {"CY", 28, 1, 3, {{1, 4, 3}, {1, 7, 5}, {2, 12, 16}}, 0, "", ""},
    {"CZ", 24, 1, 3, {{1, 4, 4}, {1, 8, 6}, {1, 14, 10}}, 0, "", ""},
    {"DE", 22, 1, 2, {{1, 4, 8}, {1, 12, 10}}, 0, "", ""},
    {"DK", 18, 1, 3, {{1, 4, 4}, {1, 8, 9}, {1, 17, 1}}, 0, "", ""},
    {"DO", 28, 1, 2, {{2, 4, 4}, {1, 8, 20}}, 0, "", ""},
    {"EE", 20, 1, 4, {{1, 4, 2}, {1, 6, 2}, {1, 8, 11}, {1, 19, 1}}, 0, "", ""},
    {"EG", 29, 1, 3, {{1, 4, 4}, {1, 8, 4}, {1, 12, 17}}, 0, "", ""},
    {"ES", 24, 1, 5, {{1, 4, 4}, {1, 8, 4}, {1, 12, 1}, {1, 13, 1}, {1, 14, 10}}, 0, "", ""},
    {"FI", 18, 1, 2, {{1, 4, 3}, {1, 7, 11}}, 0, "", ""},
    {"FO", 18, 1, 3, {{1, 4, 4}, {1, 8, 9}, {1, 17, 1}}, 0, "", ""},
    {"FR", 27, 1, 4, {{1, 4, 5}, {1, 9, 5}, {2, 14, 11}, {1, 25, 2}}, 0, "", ""},
    {"GB", 22, 1, 3, {{0, 4, 4}, {1, 8, 6}, {1, 14, 8}}, 0, "", ""},
    {"GE", 22, 1, 2, {{0, 4, 2}, {1, 6, 16}}, 0, "", ""},
    {"GI", 23, 1, 2, {{0, 4, 4}, {2, 8, 15}}, 0, "", ""},
    {"GL", 18, 1, 3, {{1, 4, 4}, {1, 8, 9}, {1, 17, 1}}, 0, "", ""},
    {"GR", 27, 1, 3, {{1, 4, 3}, {1, 7, 4}, {2, 11, 16}}, 0, "", ""},
    {"GT", 28, 1, 2, {{2, 4, 4}, {2, 8, 20}}, 0, "", ""},
    {"HR", 21, 1, 2, {{1, 4, 7}, {1, 11, 10}}, 0, "", ""},
    {"HU", 28, 1, 5, {{1, 4, 3}, {1, 7, 4}, {1, 11, 1}, {1, 12, 15}, {1, 27, 1}}, 0, "", ""},
    {"IE", 22, 1, 3, {{0, 4, 4}, {1, 8, 6}, {1, 14, 8}}, 0, "", ""},
    {"IL", 23, 1, 3, {{1, 4, 3}, {1, 7, 3}, {1, 10, 13}}, 0, "", ""},
    {"IQ", 23, 1, 3, {{0, 4, 4}, {1, 8, 3}, {1, 11, 12}}, 0, "", ""},
    {"IS", 26, 1, 4, {{1, 4, 4}, {1, 8, 2}, {1, 10, 6}, {1, 16, 10}}, 0, "", ""},
    {"IT", 27, 1, 4, {{0, 4, 1}, {1, 5, 5}, {1, 10, 5}, {2, 15, 12}}, 0, "", ""},
    {"JO", 30, 1, 3, {{0, 4, 4}, {1, 8, 4}, {2, 12, 18}}, 0, "", ""},
    {"KW", 30, 1, 2, {{0, 4, 4}, {2, 8, 22}}, 0, "", ""},
    {"KZ", 20, 1, 2, {{1, 4, 3}, {2, 7, 13}}, 0, "", ""},
    {"LB", 28, 1, 2, {{1, 4, 4}, {2, 8, 20}}, 0, "", ""},
    {"LC", 32, 1, 2, {{0, 4, 4}, {2, 8, 24}}, 0, "", ""},
    {"LI", 21, 1, 2, {{1, 4, 5}, {2, 9, 12}}, 0, "", ""},
    {"LT", 20, 1, 2, {{1, 4, 5}, {1, 9, 11}}, 0, "", ""},
    {"LU", 20, 1, 2, {{1, 4, 3}, {2, 7, 13}}, 0, "", ""},
    {"LV", 21, 1, 2, {{0, 4, 4}, {2, 8, 13}}, 0, "", ""},
    {"MC", 27, 1, 4, {{1, 4, 5}, {1, 9, 5}, {2, 14, 11}, {1, 25, 2}}, 0, "", ""},
    {"MD", 24, 1, 2, {{2, 4, 2}, {2, 6, 18}}, 0, "", ""},
    {"ME", 22, 1, 3, {{1, 4, 3}, {1, 7, 13}, {1, 20, 2}}, 0, "", "25"},
    {"MK", 19, 1, 3, {{1, 4, 3}, {2, 7, 10}, {1, 17, 2}}, 0, "", "07"},
    {"MR", 27, 1, 4, {{1, 4, 5}, {1, 9, 5}, {1, 14, 11}, {1, 25, 2}}, 0, "", "13"},
    {"MT", 31, 1, 3, {{0, 4, 4}, {1, 8, 5}, {2, 13, 18}}, 0, "", ""},
    {"MU",
     30,
     2,
     6,
     {{0, 4, 4}, {1, 8, 2}, {1, 10, 2}, {1, 12, 12}, {1, 24, 3}, {0, 27, 3}},
     24,
     "000",
     ""},
    {"NL", 18, 1, 2, {{0, 4, 4}, {1, 8, 10}}, 0, "", ""},
    {"NO", 15, 1, 3, {{1, 4, 4}, {1, 8, 6}, {1, 14, 1}}, 0, "", ""},
    {"PK", 24, 1, 2, {{0, 4, 4}, {2, 8, 16}}, 0, "", ""},
    {"PL", 28, 1, 4, {{1, 4, 3}, {1, 7, 4}, {1, 11, 1}, {1, 12, 16}}, 0, "", ""},
    {"PS", 29, 1, 3, {{0, 4, 4}, {2, 8, 9}, {2, 17, 12}}, 0, "", ""},
    {"PT", 25, 1, 4, {{1, 4, 4}, {1, 8, 4}, {1, 12, 11}, {1, 23, 2}}, 0, "", "50"},
    {"QA", 29, 1, 2, {{0, 4, 4}, {2, 8, 21}}, 0, "", ""},
    {"RO", 24, 1, 2, {{0, 4, 4}, {2, 8, 16}}, 0, "", ""},
    {"RS", 22, 1, 3, {{1, 4, 3}, {1, 7, 13}, {1, 20, 2}}, 0, "", "35"},
    {"SA", 24, 1, 2, {{1, 4, 2}, {2, 6, 18}}, 0, "", ""},
    {"SC", 31, 2, 5, {{0, 4, 4}, {1, 8, 2}, {1, 10, 2}, {1, 12, 16}, {0, 28, 3}}, 0, "", ""},
    {"SE", 24, 1, 3, {{1, 4, 3}, {1, 7, 16}, {1, 23, 1}}, 0, "", ""},
    {"SI", 19, 1, 3, {{1, 4, 5}, {1, 9, 8}, {1, 17, 2}}, 0, "", "56"},
    {"SK", 24, 1, 3, {{1, 4, 4}, {1, 8, 6}, {1, 14, 10}}, 0, "", ""},
    {"SM", 27, 1, 3, {{1, 4, 6}, {1, 10, 5}, {2, 15, 12}}, 4, "A", ""},
    {"ST", 25, 1, 4, {{1, 4, 4}, {1, 8, 4}, {1, 12, 11}, {1, 23, 2}}, 0, "", ""},
    {"SV", 28, 1, 2, {{0, 4, 4}, {1, 8, 20}}, 0, "", ""},
    {"TL", 23, 1, 3, {{1, 4, 3}, {1, 7, 14}, {1, 21, 2}}, 0, "", "38"},
    {"TN", 24, 1, 4, {{1, 4, 2}, {1, 6, 3}, {1, 9, 13}, {1, 22, 2}}, 0, "", "59"},
    {"TR", 26, 1, 3, {{1, 4, 5}, {1, 9, 1}, {2, 10, 16}}, 9, "0", ""},
    {"UA", 29, 1, 2, {{1, 4, 6}, {2, 10, 19}}, 0, "", ""},
    {"VA", 22, 1, 2, {{1, 4, 3}, {1, 7, 15}}, 0, "", ""},
    {"VG", 24, 1, 2, {{0, 4, 4}, {1, 8, 16}}, 0, "", ""},
    {"XK", 20, 1, 3, {{1, 4, 4}, {1, 8, 10}, {1, 18, 2}}, 0, "", ""},
};

}  // namespace internal

// Same codes in the same order as ibanLayouts; nothing ties the two together at compile time. The
// order of that table also decides results, because RebuildForCountry picks its target by index.
const char* const iban_countries[77] = {
    "AD", "AE", "AL", "AT", "AZ", "BA", "BE", "BG", "BH", "BR", "BY", "CH", "CR", "CY", "CZ", "DE",
    "DK", "DO", "EE", "EG", "ES", "FI", "FO", "FR", "GB", "GE", "GI", "GL", "GR", "GT", "HR", "HU",
    "IE", "IL", "IQ", "IS", "IT", "JO", "KW", "KZ", "LB", "LC", "LI", "LT", "LU", "LV", "MC", "MD",
    "ME", "MK", "MR", "MT", "MU", "NL", "NO", "PK", "PL", "PS", "PT", "QA", "RO", "RS", "SA", "SC",
    "SE", "SI", "SK", "SM", "ST", "SV", "TL", "TN", "TR", "UA", "VA", "VG", "XK"};

namespace {

using u128 = unsigned __int128;
using internal::IbanLayout;

constexpr unsigned Base(std::int32_t kind) { return kind == 1 ? 10 : kind == 0 ? 26 : 36; }

// base^length for every kind and length up to 34.
struct Powers {
  // First index is the segment kind, second the length. Products past 2^128 wrap, from 36^25 on
  // for kind 2, but the longest run of that kind in the table is 24, and 36^24 still fits.
  u128 of[3][35];
  constexpr Powers() : of{} {
    for (int kind = 0; kind < 3; ++kind) {
      // An empty segment has exactly one value, so the count is 1 and not 0.
      of[kind][0] = 1;
      for (int n = 1; n < 35; ++n) of[kind][n] = of[kind][n - 1] * Base(kind);
    }
  }
};
constexpr Powers kPowers;

// Index of a code in the table by its country number, -1 if absent.
struct CountryIndex {
  // A signed char is enough for -1 to 76.
  signed char of[26 * 26];
  constexpr CountryIndex() : of{} {
    for (auto& i : of) i = -1;
    // The two letters form a base-26 number: "DE" is 3 * 26 + 4 = 82. Codes in the table must be
    // two capital letters, or the index leaves the array.
    for (int i = 0; i < 77; ++i)
      of[(internal::ibanLayouts[i].code[0] - 'A') * 26 + (internal::ibanLayouts[i].code[1] - 'A')] =
          static_cast<signed char>(i);
  }
};

// Expects text already passed through Normalise, since small letters are not matched. A result of
// 0 or more also promises at least two characters, which RebuildForCountry relies on; the full
// IBAN length is not checked.
int Recognise(const std::string& text) {
  static constexpr CountryIndex kIndex;
  if (text.size() < 2) return -1;
  const char c0 = text[0], c1 = text[1];
  // Must come before the lookup: a character outside A to Z would give an index outside the array
  // or belonging to another code.
  if (c0 < 'A' || c0 > 'Z' || c1 < 'A' || c1 > 'Z') return -1;
  return kIndex.of[(c0 - 'A') * 26 + (c1 - 'A')];
}

// Maps a character to its digit value without checking that it fits the kind. A letter in a digit
// segment counts 10 to 35 and carries into the next place: "1A" read in base 10 is 1 * 10 + 10 =
// 20. Draw brings such values back into range. Bytes that are neither digits nor capitals count as
// 0.
unsigned CharValue(char c, std::int32_t kind) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A') + (kind == 0 ? 0 : 10);
  return 0;
}

// The segment's value; positions past the text read as 0.
u128 ReadSegment(const std::string& text, const IbanSegment& s) {
  const unsigned base = Base(s.kind);
  u128 v = 0;
  for (unsigned p = s.position; p < s.position + s.length; ++p)
    v = v * base + (p < text.size() ? CharValue(text[p], s.kind) : 0);
  return v;
}

// Writes x in the segment's base, most significant first, as far as the text
// goes.
void WriteSegment(std::string& text, const IbanSegment& s, u128 x) {
  const unsigned base = Base(s.kind);
  // Goes from the last position to the first, because x % base yields the lowest digit. The test
  // compares p before decrementing it, so the loop also ends correctly for an unsigned p. A short
  // x gets leading zeros: 7 in a three-digit segment is "007".
  for (unsigned p = s.position + s.length; p-- > s.position;) {
    const unsigned d = static_cast<unsigned>(x % base);
    // Divides even when the position lies past the text, so the digits that do fit keep their
    // proper places.
    x /= base;
    if (p < text.size())
      text[p] = static_cast<char>(s.kind == 0 ? 'A' + d : d < 10 ? '0' + d : 'A' + d - 10);
  }
}

// anonymize<unsigned __int128>(v, 0, base^length - 1).
u128 Draw(u128 v, const IbanSegment& s, u128 salt) {
  // The result is below base^length, so WriteSegment can store it without losing a high digit,
  // even if v was larger.
  return internal::RangeRule<u128>(v, kPowers.of[s.kind][s.length], salt);
}

void WriteFixedCharacters(std::string& text, const IbanLayout& layout) {
  // An empty fixedText ends the loop at once. The fixed positions lie inside segments, so this has
  // to run after the segments are written and before check digits are computed.
  for (unsigned i = 0; layout.fixedText[i]; ++i)
    if (layout.fixedPosition + i < text.size())
      text[layout.fixedPosition + i] = layout.fixedText[i];
}

// The remainder mod 97 of the text rearranged for the check (positions 4 on,
// then 0 and 1, then two zeros), letters as two digits, other bytes as 0.
unsigned Remainder97(const std::string& text) {
  // r stays below 97 after each character, so the next step cannot overflow. Positions 2 and 3 are
  // skipped, so old check digits have no influence. The text must have at least two characters.
  // For "AD00", A gives 10, D gives 1013 % 97 = 43, and the two zeros give 4300 % 97 = 32.
  unsigned r = 0;
  auto add = [&r](char c) {
    if (c >= 'A' && c <= 'Z')
      r = (r * 100 + static_cast<unsigned>(c - 'A' + 10)) % 97;
    else
      r = (r * 10 + (c >= '0' && c <= '9' ? static_cast<unsigned>(c - '0') : 0)) % 97;
  };
  for (std::size_t i = 4; i < text.size(); ++i) add(text[i]);
  add(text[0]);
  add(text[1]);
  return r * 100 % 97;
}

// For the countries with fixed check digits: chooses the last two-digit
// segment so that the computed check digits are the fixed ones. The segment
// sits just before the rearranged code and check digits (six digits), so its
// value dd adds dd * 10^6 = dd * 27 (mod 97); 18 is 27's inverse mod 97.
void FitNationalCheckDigits(std::string& text, const IbanLayout& layout) {
  const IbanSegment& last = layout.segments[layout.segmentCount - 1];
  // The factor 27 is right only when the segment ends the text, so a text of another length is
  // left as it is.
  if (text.size() != layout.length) return;
  // Cleared first so that r0 below holds everything except the digits being sought.
  WriteSegment(text, last, 0);
  const unsigned fixed =
      static_cast<unsigned>((layout.checkDigits[0] - '0') * 10 + (layout.checkDigits[1] - '0'));
  // Want remainder(with fixed digits) == 1: r0 + fixed + dd * 27 == 1 (mod 97).
  const unsigned r0 = Remainder97(text);
  // Adding 2 * 97 keeps the unsigned difference positive, as both subtracted terms are at most 96.
  // With r0 = 40 and fixed digits 25, need is 130 % 97 = 33 and the segment becomes 33 * 18 % 97 =
  // 12; then 40 + 25 + 12 * 27 = 389, which is 1 mod 97.
  const unsigned need = (1 + 97 * 2 - r0 - fixed % 97) % 97;
  // The value is at most 96 and so fits two digits.
  WriteSegment(text, last, need * 18 % 97);
}

void Redraw(std::string& text, const IbanLayout& layout, bool keepBank) {
  const u128 salt = internal::Salt128();
  // Each segment is drawn from its own old value, so equal bank parts stay equal under one salt
  // whatever the account. With keepBank the leading bankSegments are skipped. The text keeps its
  // length, and positions 2 and 3 still hold the old check digits until the caller replaces them.
  for (unsigned i = keepBank ? layout.bankSegments : 0; i < layout.segmentCount; ++i) {
    const IbanSegment& s = layout.segments[i];
    WriteSegment(text, s, Draw(ReadSegment(text, s), s, salt));
  }
  WriteFixedCharacters(text, layout);
}

void RebuildForCountry(std::string& text, const IbanLayout& source) {
  u128 n = 0;
  // Adds up all segments before the text is resized or overwritten, so every part of the input
  // affects every target segment. The sum is unsigned and wraps if it passes 2^128.
  for (unsigned i = 0; i < source.segmentCount; ++i) n += ReadSegment(text, source.segments[i]);
  const u128 salt = internal::Salt128();
  // Also taken before the code is overwritten. The target depends only on this number and the
  // salt, so all inputs from one country move to the same target country.
  const unsigned countryNumber =
      static_cast<unsigned>(text[0] - 'A') * 26 + static_cast<unsigned>(text[1] - 'A');
  const IbanLayout& target = internal::ibanLayouts[static_cast<unsigned>(
      internal::RangeRule<u128>(countryNumber, 77, salt))];
  // Cuts or extends the text to the target's length, so that every target segment lies fully
  // inside it. Positions 2 and 3 are not set here; the caller fills them with GenerateCheckDigits.
  text.resize(target.length, '0');
  text[0] = target.code[0];
  text[1] = target.code[1];
  for (unsigned i = 0; i < target.segmentCount; ++i)
    WriteSegment(text, target.segments[i], Draw(n, target.segments[i], salt));
  WriteFixedCharacters(text, target);
}

// Blanks dropped and small letters upper-cased in place; whether there were
// blanks.
bool Normalise(std::string& text) {
  // out never runs ahead of the character being read, so writing in place is harmless. Only the
  // blank character is dropped; tabs and other separators stay in the text.
  std::size_t out = 0;
  bool blanks = false;
  for (char c : text) {
    if (c == ' ') {
      blanks = true;
      continue;
    }
    text[out++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  text.resize(out);
  return blanks;
}

// Groups of four characters separated by one blank, in place.
void Group(std::string& text) {
  const std::size_t n = text.size();
  // Besides needing no blank, this keeps out an empty text, for which n - 1 would wrap to a huge
  // number.
  if (n <= 4) return;
  // One blank before every fourth character except the first: 22 characters need 21 / 4 = 5
  // blanks, and 8 need one, so none trails at the end.
  text.resize(n + (n - 1) / 4);
  // Filled from the back, because the write position o is never before the read position i and no
  // unread character is overwritten.
  for (std::size_t i = n, o = text.size(); i-- > 0;) {
    text[--o] = text[i];
    if (i % 4 == 0 && i > 0) text[--o] = ' ';
  }
}

}  // namespace

void GenerateCheckDigits(std::string& iban) {
  if (iban.size() < 4) return;
  // The remainder is 0 to 96, so the check value is 2 to 98 and needs at most two digits; 5 is
  // written "05". For "AD00" the remainder 32 gives 66, and 101366 is 1 mod 97.
  const unsigned check = 98 - Remainder97(iban);
  iban[2] = static_cast<char>('0' + check / 10);
  iban[3] = static_cast<char>('0' + check % 10);
}

std::string anonymize_iban(std::string iban, iban_anon mode, iban_form form) {
  // Must come first: recognition and all segment positions assume compact text in capitals.
  // Whether blanks were seen is kept for the layout at the end.
  const bool blanks = Normalise(iban);
  const int country = Recognise(iban);
  if (country >= 0) {
    const IbanLayout& layout = internal::ibanLayouts[country];
    // Only this mode changes the country code; any other mode goes through Redraw with the code
    // kept.
    if (mode == iban_anon::all) {
      RebuildForCountry(iban, layout);
      GenerateCheckDigits(iban);
    } else {
      Redraw(iban, layout, mode == iban_anon::keep_bank);
      if (layout.checkDigits[0]) {
        // Runs after Redraw because it overwrites the last segment that Redraw filled, and needs
        // the other segments in their final state.
        FitNationalCheckDigits(iban, layout);
        // Recognise promises only two characters, so a bare country code must not be indexed at 2
        // and 3.
        if (iban.size() >= 4) {
          iban[2] = layout.checkDigits[0];
          iban[3] = layout.checkDigits[1];
        }
      } else {
        GenerateCheckDigits(iban);
      }
    }
  }
  // Grouping comes last because the steps above use positions in compact text. Text of an unknown
  // country is grouped as well, while the electronic form stays compact even if the input had
  // blanks.
  if (form == iban_form::print || (form == iban_form::as_input && blanks)) Group(iban);
  return iban;
}

}  // namespace kiv
