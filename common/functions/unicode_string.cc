/*
 * Trims, pads, masks, slices, splits, searches and converts ICU strings. The plain forms count
 * UTF-16 code units, while the forms with _32 in their names count code points. The value forms
 * come first and rest on a few helpers that bring counts and positions within the string before
 * ICU sees them. The pointer forms after them pass the string on to the value form of the same
 * name, except str_join, which builds its result itself.
 */
#include "common/functions/unicode_string.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>

#include "common/functions/pointer_form.h"

namespace kiv {

using __detail::u16str;

namespace {

using UString = icu::UnicodeString;

// Positions and lengths beyond the string stop at its end.
int32_t pin(unsigned long n, int32_t length) {
  // Compares in unsigned long before narrowing, so a huge count cannot turn into a small or
  // negative int32_t: pin(ULONG_MAX, 10) is 10. length must not be negative.
  return static_cast<int32_t>(std::min<unsigned long>(n, static_cast<unsigned long>(length)));
}

// 1 up to U+FFFF and 2 above it, where a surrogate pair is needed.
int32_t unitsOf(char32_t c) { return U16_LENGTH(static_cast<UChar32>(c)); }

// Takes the string by value so that a caller can move in a buffer with its room already reserved.
UString copies(UString out, unsigned long count, UChar32 c) {
  for (unsigned long i = 0; i < count; ++i) out.append(c);
  return out;
}

// Capacity for the result: the subject plus count copies of a character of
// the given units, pinned to what a string can hold.
int32_t capacityFor(const UString& u, unsigned long count, int32_t units) {
  // For 3 units and 4 copies of a two-unit character this is 11. It only reserves room; append can
  // still grow the string.
  const unsigned long total =
      static_cast<unsigned long>(u.length()) + count * static_cast<unsigned long>(units);
  return static_cast<int32_t>(std::min<unsigned long>(total, INT32_MAX));
}

UString pad(const UString& u, unsigned long have, unsigned long n, UChar32 c, int32_t units,
            bool left) {
  // have and n are both in the caller's measure, units or code points. This test also keeps n -
  // have from wrapping below zero.
  if (n <= have) return u;
  const unsigned long count = n - have;
  // A count of 0 makes an empty string with that capacity, so the appends need not reallocate.
  UString out(capacityFor(u, count, units), 0, 0);
  if (!left) out.append(u);
  out = copies(std::move(out), count, c);
  if (left) out.append(u);
  return out;
}

// False for spaces, controls and lone surrogates, which masking therefore leaves as they are. A
// character above U+FFFF is seen by maskUnits as two surrogates and stays, while appendMasked
// reads it whole.
bool isGraphic(UChar32 c) { return u_isgraph(c); }

// Code-unit masking of [from, to).
UString maskUnits(const UString& u, int32_t from, int32_t to, char16_t c) {
  // One unit out for each unit in, so the length stays the same: "ab cd" masked over [0, 4) with *
  // gives "** *d".
  UString out(u.length(), 0, 0);
  const char16_t* p = u.getBuffer();
  for (int32_t i = 0; i < u.length(); ++i)
    out.append(i >= from && i < to && isGraphic(p[i]) ? c : p[i]);
  return out;
}

// Appends the code points of u[from, to), each graphic one replaced by c.
void appendMasked(UString& out, const UString& u, int32_t from, int32_t to, UChar32 c) {
  const char16_t* p = u.getBuffer();
  for (int32_t i = from; i < to;) {
    UChar32 cp;
    // Moves i past a whole code point, hence no step in the loop header. A pair replaced by a
    // one-unit c makes the result shorter than the source.
    U16_NEXT(p, i, to, cp);
    if (isGraphic(cp)) {
      out.append(c);
    } else {
      out.append(cp);
    }
  }
}

// The index after moving n code points forward from start (stopping at the
// end), with n pinned so ICU never sees a negative count.
int32_t forward(const UString& u, int32_t start, unsigned long n) {
  // The length in units is a sufficient limit, as a string never has more code points than units.
  return u.moveIndex32(start, pin(n, u.length()));
}

template <typename Needle>
unsigned long countMatches(const UString& u, const Needle& needle, int32_t step) {
  // step is the needle's length in units, so matches do not overlap: "aa" occurs once in "aaa". It
  // must be above 0 for the search to move on.
  unsigned long count = 0;
  for (int32_t pos = u.indexOf(needle, 0); pos >= 0; pos = u.indexOf(needle, pos + step)) ++count;
  return count;
}

template <typename Separator>
std::vector<UString> splitAt(const UString& u, Separator c, int32_t step) {
  // Empty pieces are kept, so n separators give n + 1 pieces: "a,,b" gives "a", "" and "b". An
  // empty string gives no pieces at all.
  std::vector<UString> pieces;
  if (u.isEmpty()) return pieces;
  int32_t start = 0;
  for (;;) {
    const int32_t end = u.indexOf(c, start);
    if (end < 0) {
      pieces.emplace_back(u, start);
      return pieces;
    }
    pieces.emplace_back(u, start, end - start);
    // After a trailing separator start equals the length; the next search finds nothing and the
    // last piece is empty.
    start = end + step;
  }
}

// Expects a hex digit and tests the highest range first: 'a' is 97 - 87 = 10, 'F' is 70 - 55 = 15
// and '7' is 55 - 48 = 7.
int hexValue(char16_t x) {
  if (x >= 0x61) return x - 87;
  if (x >= 0x41) return x - 55;
  return x - 48;
}

}  // namespace

// A string made up only of c is emptied by the left pass, and the right pass then has nothing to
// do.
UString trim(const u16str& u, char16_t c) { return trim_right(trim_left(u, c), c); }

UString trim_left(const u16str& u, char16_t c) {
  int32_t i = 0;
  while (i < u.length() && u.charAt(i) == c) ++i;
  return UString(u, i);
}

UString trim_right(const u16str& u, char16_t c) {
  int32_t end = u.length();
  while (end > 0 && u.charAt(end - 1) == c) --end;
  return UString(u, 0, end);
}

namespace {

int32_t trimmedEnd(const UString& u, int32_t end, char32_t c) {
  const char16_t* p = u.getBuffer();
  while (end > 0) {
    // The step back is tried on a copy, so end moves only when the code point before it matches.
    // U16_PREV takes a surrogate pair as one, so half a character is never cut off.
    int32_t i = end;
    UChar32 cp;
    U16_PREV(p, 0, i, cp);
    if (cp != static_cast<UChar32>(c)) break;
    end = i;
  }
  return end;
}

// Stops at end, which lets trim_32 pass in the end it has already trimmed.
int32_t trimmedStart(const UString& u, int32_t end, char32_t c) {
  const char16_t* p = u.getBuffer();
  int32_t start = 0;
  while (start < end) {
    int32_t i = start;
    UChar32 cp;
    U16_NEXT(p, i, end, cp);
    if (cp != static_cast<UChar32>(c)) break;
    start = i;
  }
  return start;
}

}  // namespace

UString trim_32(const u16str& u, char32_t c) {
  // The end is trimmed first and bounds the start. For "xx" and x both become 0, which gives
  // length 0 and not a negative one.
  const int32_t end = trimmedEnd(u, u.length(), c);
  const int32_t start = trimmedStart(u, end, c);
  return UString(u, start, end - start);
}

UString trim_left_32(const u16str& u, char32_t c) {
  return UString(u, trimmedStart(u, u.length(), c));
}

UString trim_right_32(const u16str& u, char32_t c) {
  return UString(u, 0, trimmedEnd(u, u.length(), c));
}

UString str_pad_left(const u16str& u, unsigned long n, char16_t c) {
  return pad(u, u.length(), n, c, 1, true);
}
UString str_pad_right(const u16str& u, unsigned long n, char16_t c) {
  return pad(u, u.length(), n, c, 1, false);
}
UString str_pad_left_32(const u16str& u, unsigned long n, char32_t c) {
  // Counts the subject in code points: a string of one emoji padded to 3 gains two characters,
  // whatever its length in units.
  return pad(u, u.countChar32(), n, static_cast<UChar32>(c), unitsOf(c), true);
}
UString str_pad_right_32(const u16str& u, unsigned long n, char32_t c) {
  return pad(u, u.countChar32(), n, static_cast<UChar32>(c), unitsOf(c), false);
}

// n is how many units stay readable at the right end: "12345678" with 4 gives "****5678". With n
// at or above the length nothing is masked.
UString str_mask_left(const u16str& u, unsigned long n, char16_t c) {
  return maskUnits(u, 0, u.length() - pin(n, u.length()), c);
}

// The mirror image: the first n units stay readable.
UString str_mask_right(const u16str& u, unsigned long n, char16_t c) {
  return maskUnits(u, pin(n, u.length()), u.length(), c);
}

UString str_mask_left_32(const u16str& u, unsigned long n, char32_t c) {
  const int32_t count = u.countChar32();
  // Index of the first code point to keep. Pinning n to count keeps the move from going negative.
  const int32_t split = u.moveIndex32(0, count - pin(n, count));
  UString out(u.length(), 0, 0);
  appendMasked(out, u, 0, split, static_cast<UChar32>(c));
  out.append(u, split, u.length() - split);
  return out;
}

UString str_mask_right_32(const u16str& u, unsigned long n, char32_t c) {
  // With n past the end, split is the whole length and the text is copied unmasked.
  const int32_t split = forward(u, 0, n);
  UString out(u.length(), 0, 0);
  out.append(u, 0, split);
  appendMasked(out, u, split, u.length(), static_cast<UChar32>(c));
  return out;
}

UString substr(const u16str& u, unsigned long pos, long len) {
  const int32_t start = pin(pos, u.length());
  // LONG_MAX stands for the rest of the string; any negative length gives an empty one. A pos past
  // the end gives an empty string too.
  if (len == LONG_MAX) return UString(u, start);
  if (len < 0) return UString();
  // The constructor cuts the length to what is left after start: "hello" from 3 for 10 gives "lo".
  return UString(u, start, pin(static_cast<unsigned long>(len), u.length()));
}

// Unlike substr, a negative len leaves that many code points off the end: "hello" from 1 with -1
// has start 1 and end 4, which is "ell".
UString substr_32(const u16str& u, unsigned long pos, long len) {
  const int32_t start = forward(u, 0, pos);
  int32_t end;
  if (len == LONG_MAX) {
    end = u.length();
  } else if (len >= 0) {
    end = forward(u, start, static_cast<unsigned long>(len));
  } else {
    // Negating LONG_MIN directly would overflow, so 1 is added before the negation and given back
    // in unsigned arithmetic: -3 becomes 2, then 3.
    const unsigned long back = static_cast<unsigned long>(-(len + 1)) + 1;
    end = u.moveIndex32(u.length(), -pin(back, u.length()));
  }
  // A negative len can put end before start, as with "hello", 4 and -3, where end is 2; the result
  // is then empty.
  return start < end ? UString(u, start, end - start) : UString();
}

// toUpper changes its string in place, hence the copy. Without a locale ICU uses the process
// default, so results can vary with it, for example for the Turkish i. The length can change too:
// U+00DF becomes SS.
UString uppercase(const u16str& u) { return UString(u).toUpper(); }
UString lowercase(const u16str& u) { return UString(u).toLower(); }
UString uppercase(const u16str& u, const icu::Locale& locale) { return UString(u).toUpper(locale); }
UString lowercase(const u16str& u, const icu::Locale& locale) { return UString(u).toLower(locale); }

std::vector<UString> split(const u16str& u, char16_t c) { return splitAt(u, c, 1); }
std::vector<UString> split(const u16str& u, char32_t c) {
  return splitAt(u, static_cast<UChar32>(c), unitsOf(c));
}

UString str_join(const std::vector<UString>& v, const u16str& separator) {
  if (v.empty()) return UString();
  // Added up in 64 bits so that many long pieces cannot overflow before the limit is applied. The
  // size is at least 1 here, so size - 1 does not wrap.
  int64_t total = static_cast<int64_t>(separator.length()) * static_cast<int64_t>(v.size() - 1);
  for (const UString& e : v) total += e.length();
  UString out(static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)), 0, 0);
  out.append(v[0]);
  for (std::size_t i = 1; i < v.size(); ++i) out.append(separator).append(v[i]);
  return out;
}

UString str_replace(const u16str& u, const u16str& from, const u16str& to) {
  UString out(u);
  // An empty search text has nothing to replace, so the copy goes back unchanged.
  if (from.isEmpty()) return out;
  // The search goes on after the inserted text, so a replacement that contains the search text is
  // not replaced again: a to aa turns "aba" into "aabaa" and ends.
  for (int32_t pos = out.indexOf(from, 0); pos >= 0; pos = out.indexOf(from, pos + to.length()))
    out.replace(pos, from.length(), to);
  return out;
}

unsigned long str_count(const u16str& u, char16_t c) { return countMatches(u, c, 1); }
unsigned long str_count(const u16str& u, char32_t c) {
  return countMatches(u, static_cast<UChar32>(c), unitsOf(c));
}
unsigned long str_count(const u16str& u, const u16str& needle) {
  // An empty needle would give countMatches a step of 0.
  if (u.isEmpty() || needle.isEmpty()) return 0;
  return countMatches(u, needle, needle.length());
}

// An empty prefix matches every string, the empty one included.
bool starts_with(const u16str& u, const u16str& prefix) {
  return prefix.length() <= u.length() && u.compare(0, prefix.length(), prefix) == 0;
}

bool ends_with(const u16str& u, const u16str& suffix) {
  // The length test comes first because the start computed below would otherwise be negative.
  return suffix.length() <= u.length() &&
         u.compare(u.length() - suffix.length(), suffix.length(), suffix) == 0;
}

// Positions are in UTF-16 units even when a code point is searched for, and -1 means not found.
long str_index(const u16str& u, char16_t c) { return u.indexOf(c); }
long str_index(const u16str& u, char32_t c) { return u.indexOf(static_cast<UChar32>(c)); }
long str_index(const u16str& u, const u16str& needle) {
  // An empty needle counts as not found, in str_rindex as well.
  return needle.isEmpty() ? -1 : u.indexOf(needle);
}
long str_rindex(const u16str& u, char16_t c) { return u.lastIndexOf(c); }
long str_rindex(const u16str& u, char32_t c) { return u.lastIndexOf(static_cast<UChar32>(c)); }
long str_rindex(const u16str& u, const u16str& needle) {
  return needle.isEmpty() ? -1 : u.lastIndexOf(needle);
}

UString str_to_hex(const u16str& u) {
  static constexpr char16_t digits[] = u"0123456789abcdef";
  // Multiplied in 64 bits: from 2^29 units on, four times the length no longer fits an int32_t.
  UString out(static_cast<int32_t>(std::min<int64_t>(4LL * u.length(), INT32_MAX)), 0, 0);
  for (int32_t i = 0; i < u.length(); ++i) {
    const char16_t unit = u.charAt(i);
    // Four digits a unit, highest first and without separators: A gives 0041.
    for (int shift = 12; shift >= 0; shift -= 4) out.append(digits[(unit >> shift) & 0x0F]);
  }
  return out;
}

UString hex_to_str(const u16str& u) {
  // Each group of four digits makes one unit, and one to three digits left at the end are ignored:
  // six digits give one unit.
  const int32_t count = u.length() / 4;
  UString out(count, 0, 0);
  for (int32_t i = 0; i < count; ++i) {
    unsigned value = 0;
    for (int k = 0; k < 4; ++k)
      value = (value << 4) | static_cast<unsigned>(hexValue(u.charAt(4 * i + k)));
    out.append(static_cast<char16_t>(value & 0xFFFF));
  }
  return out;
}

unsigned long length_32(const u16str& u) { return static_cast<unsigned long>(u.countChar32()); }

// Pointer forms.

namespace {

// R stands first so that a caller can name the result type alone, or nothing for a string, while F
// is deduced from the lambda.
template <typename R = UString, typename F>
R* unicodeForm(const UString* u, F&& f) {
  return internal::unicode_pointer_form<R>(u, f);
}

}  // namespace

// Inside the lambda v is a u16str, so the call picks the value form and does not come back to the
// pointer form being defined.
#define KIV_UNICODE_FORM(R, name, Arg)                                     \
  R* name(const UString* u, Arg a) {                                       \
    return unicodeForm<R>(u, [&](const u16str& v) { return name(v, a); }); \
  }
#define KIV_UNICODE_FORM2(R, name, Arg1, Arg2)                                \
  R* name(const UString* u, Arg1 a, Arg2 b) {                                 \
    return unicodeForm<R>(u, [&](const u16str& v) { return name(v, a, b); }); \
  }

KIV_UNICODE_FORM(UString, trim, char16_t)
KIV_UNICODE_FORM(UString, trim_left, char16_t)
KIV_UNICODE_FORM(UString, trim_right, char16_t)
KIV_UNICODE_FORM(UString, trim_32, char32_t)
KIV_UNICODE_FORM(UString, trim_left_32, char32_t)
KIV_UNICODE_FORM(UString, trim_right_32, char32_t)
KIV_UNICODE_FORM2(UString, str_pad_left, unsigned long, char16_t)
KIV_UNICODE_FORM2(UString, str_pad_right, unsigned long, char16_t)
KIV_UNICODE_FORM2(UString, str_pad_left_32, unsigned long, char32_t)
KIV_UNICODE_FORM2(UString, str_pad_right_32, unsigned long, char32_t)
KIV_UNICODE_FORM2(UString, str_mask_left, unsigned long, char16_t)
KIV_UNICODE_FORM2(UString, str_mask_right, unsigned long, char16_t)
KIV_UNICODE_FORM2(UString, str_mask_left_32, unsigned long, char32_t)
KIV_UNICODE_FORM2(UString, str_mask_right_32, unsigned long, char32_t)
KIV_UNICODE_FORM2(UString, substr, unsigned long, long)
KIV_UNICODE_FORM2(UString, substr_32, unsigned long, long)
KIV_UNICODE_FORM(UString, uppercase, const icu::Locale&)
KIV_UNICODE_FORM(UString, lowercase, const icu::Locale&)
KIV_UNICODE_FORM2(UString, str_replace, const u16str&, const u16str&)
KIV_UNICODE_FORM(unsigned long, str_count, char16_t)
KIV_UNICODE_FORM(unsigned long, str_count, char32_t)
KIV_UNICODE_FORM(unsigned long, str_count, const u16str&)
KIV_UNICODE_FORM(long, str_index, char16_t)
KIV_UNICODE_FORM(long, str_index, char32_t)
KIV_UNICODE_FORM(long, str_index, const u16str&)
KIV_UNICODE_FORM(long, str_rindex, char16_t)
KIV_UNICODE_FORM(long, str_rindex, char32_t)
KIV_UNICODE_FORM(long, str_rindex, const u16str&)
#undef KIV_UNICODE_FORM
#undef KIV_UNICODE_FORM2

UString* uppercase(const UString* u) {
  // Written out because the macros need at least one argument besides the string.
  return unicodeForm(u, [](const u16str& v) { return uppercase(v); });
}
UString* lowercase(const UString* u) {
  return unicodeForm(u, [](const u16str& v) { return lowercase(v); });
}
UString* str_to_hex(const UString* u) {
  return unicodeForm(u, [](const u16str& v) { return str_to_hex(v); });
}
UString* hex_to_str(const UString* u) {
  return unicodeForm(u, [](const u16str& v) { return hex_to_str(v); });
}
unsigned long* length_32(const UString* u) {
  return unicodeForm<unsigned long>(u, [](const u16str& v) { return length_32(v); });
}

std::vector<UString*>* split(const UString* u, char16_t c) {
  // A null string gives a null vector, unlike an empty string, which is split into no pieces.
  if (!u) return nullptr;
  return internal::pooled_pieces(split(internal::alias_of(*u), c));
}
std::vector<UString*>* split(const UString* u, char32_t c) {
  if (!u) return nullptr;
  return internal::pooled_pieces(split(internal::alias_of(*u), c));
}

UString* str_join(const std::vector<UString*>* v, const u16str& separator) {
  if (!v) return nullptr;
  UString* out = g_ObjectCache->Get<UString, true>();
  // A flag and not the index decides about the separator, because the vector can begin with null
  // entries.
  bool first = true;
  for (const UString* e : *v) {
    // A null entry is left out together with its separator, while an empty string keeps its place:
    // "a", null and "b" joined with a comma give "a,b".
    if (!e) continue;
    if (!first) out->append(separator);
    out->append(internal::alias_of(*e));
    first = false;
  }
  return out;
}

// The result is a plain bool, so a null string gives false, even for an empty prefix; ends_with
// does the same.
bool starts_with(const UString* u, const u16str& prefix) {
  return u && starts_with(internal::alias_of(*u), prefix);
}
bool ends_with(const UString* u, const u16str& suffix) {
  return u && ends_with(internal::alias_of(*u), suffix);
}

}  // namespace kiv
