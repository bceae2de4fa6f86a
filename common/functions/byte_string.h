// Byte-string functions for mapping code: trimming, padding, masking,
// substrings, splitting and joining, replacing, counting, prefix and suffix
// tests, searching, hexadecimal text and the SQL LIKE test (case mapping is in
// string_case.h).
//
// Value forms take the subject by const reference, keep no state and run on
// any thread. Pointer forms take the subject as a const pointer, return null
// for a null subject (false for starts_with/ends_with, an empty optional for
// str_like) and otherwise a result object drawn from kiv::g_ObjectCache: it
// belongs to the cache, stays valid until the next Recycle and is used from
// one thread at a time. Positions and lengths are bytes; zero bytes inside a
// std::string are ordinary bytes, a const char* argument ends at its zero.
// "Graphic" bytes are 0x21..0x7E.
#pragma once

#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/runtime/string_case.h"

namespace kiv {

// s without its leading and/or trailing bytes equal to c.
std::string trim(const std::string& s, char c);
std::string trim_left(const std::string& s, char c);
std::string trim_right(const std::string& s, char c);
std::string* trim(const std::string* s, char c);
std::string* trim_left(const std::string* s, char c);
std::string* trim_right(const std::string* s, char c);

// Padded with c to n bytes in front (left) or behind (right); never shortened.
std::string str_pad_left(const std::string& s, unsigned long n, char c);
std::string str_pad_right(const std::string& s, unsigned long n, char c);
std::string* str_pad_left(const std::string* s, unsigned long n, char c);
std::string* str_pad_right(const std::string* s, unsigned long n, char c);

// Every graphic byte replaced by c, except in the last (left) or first (right)
// n bytes.
std::string str_mask_left(const std::string& s, unsigned long n, char c);
std::string str_mask_right(const std::string& s, unsigned long n, char c);
std::string* str_mask_left(const std::string* s, unsigned long n, char c);
std::string* str_mask_right(const std::string* s, unsigned long n, char c);

// len bytes from pos; LONG_MAX means to the end, a negative len drops that
// many bytes from the end. pos beyond the end throws std::out_of_range.
std::string substr(const std::string& s, unsigned long pos, long len = LONG_MAX);
std::string* substr(const std::string* s, unsigned long pos, long len = LONG_MAX);

// The stretches between the separators, empty ones included; k separators
// give k + 1 pieces, an empty s none. The pointer form's vector and pieces
// are pooled.
std::vector<std::string> split(const std::string& s, char c);
std::vector<std::string*>* split(const std::string* s, char c);

// The elements with the separator between neighbours. The pointer forms skip
// null elements and return null for a null vector.
std::string str_join(const std::vector<std::string>& v, std::string_view separator);
std::string str_join(const std::vector<std::string>& v, char separator);
std::string str_join(const std::vector<std::string_view>& v, std::string_view separator);
std::string* str_join(const std::vector<std::string*>* v, std::string_view separator);
std::string* str_join(const std::vector<std::string*>* v, char separator);

// Every byte a becomes b; or every occurrence of from becomes to, left to
// right, inserted text never searched again (an empty from changes nothing).
std::string str_replace(const std::string& s, char a, char b);
std::string str_replace(const std::string& s, const char* from, const char* to);
std::string str_replace(const std::string& s, const std::string& from, const std::string& to);
std::string* str_replace(const std::string* s, char a, char b);
std::string* str_replace(const std::string* s, const char* from, const char* to);
std::string* str_replace(const std::string* s, const std::string& from, const std::string& to);

// Occurrences, overlapping ones included ("aaaa" holds "aa" 3 times); an
// empty needle gives 0.
unsigned long str_count(const std::string& s, char c);
unsigned long str_count(const std::string& s, const char* needle);
unsigned long str_count(const std::string& s, const std::string& needle);
unsigned long* str_count(const std::string* s, char c);
unsigned long* str_count(const std::string* s, const char* needle);
unsigned long* str_count(const std::string* s, const std::string& needle);

bool starts_with(const std::string& s, const char* prefix);
bool starts_with(const std::string& s, const std::string& prefix);
bool starts_with(const std::string* s, const char* prefix);
bool starts_with(const std::string* s, const std::string& prefix);
bool ends_with(const std::string& s, const char* suffix);
bool ends_with(const std::string& s, const std::string& suffix);
bool ends_with(const std::string* s, const char* suffix);
bool ends_with(const std::string* s, const std::string& suffix);

// Position of the first (last) occurrence, -1 when absent; an empty needle
// gives 0 (str_index) or the length of s (str_rindex).
long str_index(const std::string& s, const char* needle);
long str_index(const std::string& s, const std::string& needle);
long* str_index(const std::string* s, const char* needle);
long* str_index(const std::string* s, const std::string& needle);
long str_rindex(const std::string& s, const char* needle);
long str_rindex(const std::string& s, const std::string& needle);
long* str_rindex(const std::string* s, const char* needle);
long* str_rindex(const std::string* s, const std::string& needle);

// Two lower-case hexadecimal digits per byte, high nibble first; and back,
// reading pairs (a last odd digit is ignored, digits are not validated).
std::string str_to_hex(const std::string& s);
std::string hex_to_str(const std::string& s);
std::string* str_to_hex(const std::string* s);
std::string* hex_to_str(const std::string* s);

// SQL LIKE: '%' any run of bytes, '_' one byte, the escape byte makes the next
// byte literal. A pattern ending in the escape byte throws
// kiv::__detail::user_space_error when the match reaches it.
bool str_like(const std::string& s, const char* pattern, char escape);
bool str_like(const std::string& s, const std::string& pattern, char escape);
std::optional<bool> str_like(const std::string* s, const char* pattern, char escape);
std::optional<bool> str_like(const std::string* s, const std::string& pattern, char escape);

namespace __detail {

// The LIKE matcher: 1 match, 0 no match, -1 no match and no later extension
// of an earlier '%' can give one.
int str_like(const char* text, std::size_t textLength, const char* pattern,
             std::size_t patternLength, char escape);

}  // namespace __detail
}  // namespace kiv
