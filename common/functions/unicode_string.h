// Unicode-string functions for mapping code: the UTF-16 twins of the
// byte-string functions, plus length_32.
//
// Code-unit forms count UTF-16 code units and take char16_t; the *_32 forms
// and the char32_t overloads count code points (a surrogate pair is one; an
// unpaired surrogate is one on its own, and nothing outside the string is
// read). Positions and lengths beyond the string are pinned to its ends;
// nothing here throws. Searching never matches half of a surrogate pair.
//
// Value forms take kiv::__detail::u16str, keep no state and run on any thread
// (the case functions without a locale read ICU's default locale). Pointer
// forms take const icu::UnicodeString* (a bogus string reads as empty), pass
// null through (false for starts_with/ends_with) and return a result object of
// kiv::g_ObjectCache (valid until the next Recycle, one thread at a time).
#pragma once

#include <climits>
#include <vector>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "common/functions/calling_forms.h"

namespace kiv {

icu::UnicodeString trim(const __detail::u16str& u, char16_t c);
icu::UnicodeString trim_left(const __detail::u16str& u, char16_t c);
icu::UnicodeString trim_right(const __detail::u16str& u, char16_t c);
icu::UnicodeString trim_32(const __detail::u16str& u, char32_t c);
icu::UnicodeString trim_left_32(const __detail::u16str& u, char32_t c);
icu::UnicodeString trim_right_32(const __detail::u16str& u, char32_t c);
icu::UnicodeString* trim(const icu::UnicodeString* u, char16_t c);
icu::UnicodeString* trim_left(const icu::UnicodeString* u, char16_t c);
icu::UnicodeString* trim_right(const icu::UnicodeString* u, char16_t c);
icu::UnicodeString* trim_32(const icu::UnicodeString* u, char32_t c);
icu::UnicodeString* trim_left_32(const icu::UnicodeString* u, char32_t c);
icu::UnicodeString* trim_right_32(const icu::UnicodeString* u, char32_t c);

// Padded to n code units (n code points for _32) with copies of c.
icu::UnicodeString str_pad_left(const __detail::u16str& u, unsigned long n, char16_t c);
icu::UnicodeString str_pad_right(const __detail::u16str& u, unsigned long n, char16_t c);
icu::UnicodeString str_pad_left_32(const __detail::u16str& u, unsigned long n, char32_t c);
icu::UnicodeString str_pad_right_32(const __detail::u16str& u, unsigned long n, char32_t c);
icu::UnicodeString* str_pad_left(const icu::UnicodeString* u, unsigned long n, char16_t c);
icu::UnicodeString* str_pad_right(const icu::UnicodeString* u, unsigned long n, char16_t c);
icu::UnicodeString* str_pad_left_32(const icu::UnicodeString* u, unsigned long n, char32_t c);
icu::UnicodeString* str_pad_right_32(const icu::UnicodeString* u, unsigned long n, char32_t c);

// Graphic characters (u_isgraph) replaced by c, except in the last (left) or
// first (right) n code units or code points.
icu::UnicodeString str_mask_left(const __detail::u16str& u, unsigned long n, char16_t c);
icu::UnicodeString str_mask_right(const __detail::u16str& u, unsigned long n, char16_t c);
icu::UnicodeString str_mask_left_32(const __detail::u16str& u, unsigned long n, char32_t c);
icu::UnicodeString str_mask_right_32(const __detail::u16str& u, unsigned long n, char32_t c);
icu::UnicodeString* str_mask_left(const icu::UnicodeString* u, unsigned long n, char16_t c);
icu::UnicodeString* str_mask_right(const icu::UnicodeString* u, unsigned long n, char16_t c);
icu::UnicodeString* str_mask_left_32(const icu::UnicodeString* u, unsigned long n, char32_t c);
icu::UnicodeString* str_mask_right_32(const icu::UnicodeString* u, unsigned long n, char32_t c);

// substr: len code units from pos (a negative len gives the empty string).
// substr_32: in code points, and a negative len drops that many from the end.
// LONG_MAX means to the end.
icu::UnicodeString substr(const __detail::u16str& u, unsigned long pos, long len = LONG_MAX);
icu::UnicodeString substr_32(const __detail::u16str& u, unsigned long pos, long len = LONG_MAX);
icu::UnicodeString* substr(const icu::UnicodeString* u, unsigned long pos, long len = LONG_MAX);
icu::UnicodeString* substr_32(const icu::UnicodeString* u, unsigned long pos, long len = LONG_MAX);

// Full case mapping under ICU's default locale or the given one.
icu::UnicodeString uppercase(const __detail::u16str& u);
icu::UnicodeString lowercase(const __detail::u16str& u);
icu::UnicodeString uppercase(const __detail::u16str& u, const icu::Locale& locale);
icu::UnicodeString lowercase(const __detail::u16str& u, const icu::Locale& locale);
icu::UnicodeString* uppercase(const icu::UnicodeString* u);
icu::UnicodeString* lowercase(const icu::UnicodeString* u);
icu::UnicodeString* uppercase(const icu::UnicodeString* u, const icu::Locale& locale);
icu::UnicodeString* lowercase(const icu::UnicodeString* u, const icu::Locale& locale);

// The stretches between separators, empty ones included; none for empty u.
std::vector<icu::UnicodeString> split(const __detail::u16str& u, char16_t c);
std::vector<icu::UnicodeString> split(const __detail::u16str& u, char32_t c);
std::vector<icu::UnicodeString*>* split(const icu::UnicodeString* u, char16_t c);
std::vector<icu::UnicodeString*>* split(const icu::UnicodeString* u, char32_t c);

// The pointer form skips null elements and returns null for a null vector.
icu::UnicodeString str_join(const std::vector<icu::UnicodeString>& v,
                            const __detail::u16str& separator);
icu::UnicodeString* str_join(const std::vector<icu::UnicodeString*>* v,
                             const __detail::u16str& separator);

// Left to right; inserted text is never searched again.
icu::UnicodeString str_replace(const __detail::u16str& u, const __detail::u16str& from,
                               const __detail::u16str& to);
icu::UnicodeString* str_replace(const icu::UnicodeString* u, const __detail::u16str& from,
                                const __detail::u16str& to);

// Non-overlapping occurrences ("aaaa" holds "aa" 2 times); an empty needle 0.
unsigned long str_count(const __detail::u16str& u, char16_t c);
unsigned long str_count(const __detail::u16str& u, char32_t c);
unsigned long str_count(const __detail::u16str& u, const __detail::u16str& needle);
unsigned long* str_count(const icu::UnicodeString* u, char16_t c);
unsigned long* str_count(const icu::UnicodeString* u, char32_t c);
unsigned long* str_count(const icu::UnicodeString* u, const __detail::u16str& needle);

bool starts_with(const __detail::u16str& u, const __detail::u16str& prefix);
bool ends_with(const __detail::u16str& u, const __detail::u16str& suffix);
bool starts_with(const icu::UnicodeString* u, const __detail::u16str& prefix);
bool ends_with(const icu::UnicodeString* u, const __detail::u16str& suffix);

// Code-unit position of the first (last) occurrence; -1 when absent or for
// an empty needle.
long str_index(const __detail::u16str& u, char16_t c);
long str_index(const __detail::u16str& u, char32_t c);
long str_index(const __detail::u16str& u, const __detail::u16str& needle);
long str_rindex(const __detail::u16str& u, char16_t c);
long str_rindex(const __detail::u16str& u, char32_t c);
long str_rindex(const __detail::u16str& u, const __detail::u16str& needle);
long* str_index(const icu::UnicodeString* u, char16_t c);
long* str_index(const icu::UnicodeString* u, char32_t c);
long* str_index(const icu::UnicodeString* u, const __detail::u16str& needle);
long* str_rindex(const icu::UnicodeString* u, char16_t c);
long* str_rindex(const icu::UnicodeString* u, char32_t c);
long* str_rindex(const icu::UnicodeString* u, const __detail::u16str& needle);

// Four lower-case hexadecimal digits per code unit; and back, reading groups
// of four (an unfinished last group is ignored, digits are not validated).
icu::UnicodeString str_to_hex(const __detail::u16str& u);
icu::UnicodeString hex_to_str(const __detail::u16str& u);
icu::UnicodeString* str_to_hex(const icu::UnicodeString* u);
icu::UnicodeString* hex_to_str(const icu::UnicodeString* u);

// The number of code points.
unsigned long length_32(const __detail::u16str& u);
unsigned long* length_32(const icu::UnicodeString* u);

}  // namespace kiv
