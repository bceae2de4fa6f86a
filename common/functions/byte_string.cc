/*
 * Implements the byte-string functions of mapping code: trimming, padding, masking, slicing,
 * splitting, joining, replacing, searching, hex conversion and LIKE matching. The value forms and
 * a few private helpers hold the algorithms, and they work on bytes, not on characters of a
 * multi-byte encoding. The pointer forms further down handle a null argument and then mostly
 * delegate to the value form, placing results in objects drawn from the shared g_ObjectCache.
 * Joining and replacing instead build directly in the drawn string.
 */
#include "common/functions/byte_string.h"

#include <cstring>
#include <stdexcept>

#include "common/functions/pointer_form.h"
#include "common/runtime/errors.h"

namespace kiv {

namespace {

// Spaces, control characters and bytes from 0x80 up are not graphic, whether char is signed or
// not, so masking leaves them as they are.
bool isGraphic(char c) { return c >= 0x21 && c <= 0x7E; }

// s with the graphic bytes of [from, to) replaced by c.
std::string maskRange(const std::string& s, std::size_t from, std::size_t to, char c) {
  std::string out(s);
  for (std::size_t i = from; i < to; ++i)
    if (isGraphic(out[i])) out[i] = c;
  return out;
}

// Left to right; the search resumes behind the inserted text.
void replaceInPlace(std::string& s, std::string_view from, std::string_view to) {
  // An empty search text is found at every position, so with a nonempty replacement the loop would
  // insert forever.
  if (from.empty()) return;
  // Inserted text is not searched again: replacing "a" by "aa" in "aaa" gives six letters and
  // stops. Removing "ab" from "aabb" leaves "ab", since the search goes on behind the gap.
  for (std::size_t pos = 0; (pos = s.find(from.data(), pos, from.size())) != std::string::npos;
       pos += to.size())
    s.replace(pos, from.size(), to.data(), to.size());
}

std::string replaceAll(const std::string& s, std::string_view from, std::string_view to) {
  std::string out(s);
  replaceInPlace(out, from, to);
  return out;
}

unsigned long countOverlapping(const std::string& s, std::string_view needle) {
  // Without this an empty needle would count size() + 1 positions.
  if (needle.empty()) return 0;
  unsigned long count = 0;
  // Advancing by one byte, not by the needle's length, counts overlaps: "aa" occurs twice in
  // "aaa".
  for (std::size_t pos = s.find(needle.data(), 0, needle.size()); pos != std::string::npos;
       pos = s.find(needle.data(), pos + 1, needle.size()))
    ++count;
  return count;
}

long index(const std::string& s, std::string_view needle) {
  // An empty needle is found at 0 here, but at s.size() in rindex.
  const std::size_t pos = s.find(needle.data(), 0, needle.size());
  return pos == std::string::npos ? -1 : static_cast<long>(pos);
}

long rindex(const std::string& s, std::string_view needle) {
  const std::size_t pos = s.rfind(needle.data(), std::string::npos, needle.size());
  return pos == std::string::npos ? -1 : static_cast<long>(pos);
}

std::string joinViews(const std::vector<std::string_view>& v, std::string_view separator) {
  // Protects both the size() - 1 below, which would wrap around, and the access to v[0].
  if (v.empty()) return {};
  std::size_t total = separator.size() * (v.size() - 1);
  for (std::string_view e : v) total += e.size();
  std::string out;
  out.reserve(total);
  out.append(v[0]);
  for (std::size_t i = 1; i < v.size(); ++i) {
    out.append(separator);
    out.append(v[i]);
  }
  return out;
}

// Joins the present elements into out (emptied by the caller).
void joinPointers(const std::vector<std::string*>& v, std::string_view separator,
                  std::string& out) {
  // The first pass measures, the second appends. Null elements get neither text nor separator:
  // "a", null, "b" joined with "," gives "a,b".
  std::size_t total = 0, present = 0;
  for (const std::string* e : v)
    if (e) total += e->size(), ++present;
  if (present > 1) total += separator.size() * (present - 1);
  out.reserve(total);
  // A flag, not a test for empty output, because an empty string counts as present: "" and "b"
  // give ",b".
  bool first = true;
  for (const std::string* e : v) {
    if (!e) continue;
    if (!first) out.append(separator);
    out.append(*e);
    first = false;
  }
}

std::string* joinPointerForm(const std::vector<std::string*>* v, std::string_view separator) {
  if (!v) return nullptr;
  // joinPointers only appends, so this string has to start empty. A vector without present
  // elements yields an empty string, not null.
  std::string* out = g_ObjectCache->Get<std::string, true>();
  joinPointers(*v, separator, *out);
  return out;
}

// Maps 'a' (97 - 87) and 'A' (65 - 55) to 10 and '0' to 0. Nothing is validated: 'g' gives 16, and
// bytes from 0x80 up arrive negative and give negative values.
int hexValue(signed char ch) {
  if (ch > 0x60) return ch - 87;
  if (ch > 0x40) return ch - 55;
  return ch - 48;
}

// Thrown only when matching gets as far as the escape; a mismatch earlier in the text returns
// first.
[[noreturn]] void throwTrailingEscape() {
  throw __detail::user_space_error("(str_like) Pattern must not end with escape character.");
}

}  // namespace

std::string trim(const std::string& s, char c) {
  const std::size_t first = s.find_first_not_of(c);
  if (first == std::string::npos) return {};
  // A byte other than c exists at this point, so the second search cannot fail. For "xxabxx" first
  // is 2, last is 3, and the length is 2.
  return s.substr(first, s.find_last_not_of(c) - first + 1);
}

std::string trim_left(const std::string& s, char c) {
  const std::size_t first = s.find_first_not_of(c);
  return first == std::string::npos ? std::string() : s.substr(first);
}

std::string trim_right(const std::string& s, char c) {
  const std::size_t last = s.find_last_not_of(c);
  return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

std::string str_pad_left(const std::string& s, unsigned long n, char c) {
  // n is the total length, not the number of bytes added, and longer input is never cut. The test
  // also keeps the unsigned n - s.size() from wrapping. "7" padded to 3 with '0' gives "007".
  if (n <= s.size()) return s;
  std::string out;
  out.reserve(n);
  out.append(n - s.size(), c);
  out.append(s);
  return out;
}

std::string str_pad_right(const std::string& s, unsigned long n, char c) {
  if (n <= s.size()) return s;
  std::string out;
  out.reserve(n);
  out.append(s);
  out.append(n - s.size(), c);
  return out;
}

std::string str_mask_left(const std::string& s, unsigned long n, char c) {
  // The last n bytes stay readable: "12345678" with n = 4 and '*' gives "****5678". With n at or
  // above the length nothing is masked.
  return maskRange(s, 0, n >= s.size() ? 0 : s.size() - n, c);
}

std::string str_mask_right(const std::string& s, unsigned long n, char c) {
  // Mirror image: the first n bytes stay readable.
  return maskRange(s, n >= s.size() ? s.size() : n, s.size(), c);
}

std::string substr(const std::string& s, unsigned long pos, long len) {
  // A position equal to the length is allowed and gives an empty string.
  if (pos > s.size())
    throw std::out_of_range("kiv::substr: position " + std::to_string(pos) + " beyond the length " +
                            std::to_string(s.size()));
  const std::size_t rest = s.size() - pos;
  std::size_t count;
  if (len >= 0) {
    count = std::min<std::size_t>(static_cast<std::size_t>(len), rest);
  } else {
    // A negative len drops that many bytes from the end: "abcdef" with pos 1 and len -2 has rest
    // 5, drop 2, count 3 and gives "bcd". Adding 1 before negating avoids overflow for the
    // smallest long.
    const std::size_t drop = static_cast<std::size_t>(-(len + 1)) + 1;
    count = drop >= rest ? 0 : rest - drop;
  }
  return s.substr(pos, count);
}

std::vector<std::string> split(const std::string& s, char c) {
  std::vector<std::string> pieces;
  // Empty input has no pieces at all, whereas separators at the ends do produce empty ones: ",a,"
  // splits into "", "a" and "".
  if (s.empty()) return pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = s.find(c, start);
    if (end == std::string::npos) {
      // After a trailing separator start equals s.size(), which this constructor accepts and turns
      // into an empty last piece.
      pieces.emplace_back(s, start);
      return pieces;
    }
    pieces.emplace_back(s, start, end - start);
    start = end + 1;
  }
}

std::string str_join(const std::vector<std::string_view>& v, std::string_view separator) {
  return joinViews(v, separator);
}

std::string str_join(const std::vector<std::string>& v, std::string_view separator) {
  // The views point into v's strings, which outlive the call.
  return joinViews(std::vector<std::string_view>(v.begin(), v.end()), separator);
}

std::string str_join(const std::vector<std::string>& v, char separator) {
  return str_join(v, std::string_view(&separator, 1));
}

std::string str_replace(const std::string& s, char a, char b) {
  std::string out(s);
  for (char& ch : out)
    if (ch == a) ch = b;
  return out;
}

std::string str_replace(const std::string& s, const char* from, const char* to) {
  // The C strings end at their first zero byte; the std::string overload can also search for and
  // insert zero bytes.
  return replaceAll(s, from, to);
}

std::string str_replace(const std::string& s, const std::string& from, const std::string& to) {
  return replaceAll(s, from, to);
}

unsigned long str_count(const std::string& s, char c) {
  unsigned long count = 0;
  for (char ch : s) count += ch == c;
  return count;
}

unsigned long str_count(const std::string& s, const char* needle) {
  return countOverlapping(s, needle);
}
unsigned long str_count(const std::string& s, const std::string& needle) {
  return countOverlapping(s, needle);
}

bool starts_with(const std::string& s, const char* prefix) {
  return std::string_view(s).starts_with(prefix);
}
bool starts_with(const std::string& s, const std::string& prefix) {
  return std::string_view(s).starts_with(prefix);
}
bool ends_with(const std::string& s, const char* suffix) {
  return std::string_view(s).ends_with(suffix);
}
bool ends_with(const std::string& s, const std::string& suffix) {
  return std::string_view(s).ends_with(suffix);
}

long str_index(const std::string& s, const char* needle) { return index(s, needle); }
long str_index(const std::string& s, const std::string& needle) { return index(s, needle); }
long str_rindex(const std::string& s, const char* needle) { return rindex(s, needle); }
long str_rindex(const std::string& s, const std::string& needle) { return rindex(s, needle); }

std::string str_to_hex(const std::string& s) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(s.size() * 2, '\0');
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Unsigned, so that bytes from 0x80 up do not become negative indexes into digits.
    const auto byte = static_cast<unsigned char>(s[i]);
    out[2 * i] = digits[byte >> 4];
    out[2 * i + 1] = digits[byte & 0x0F];
  }
  return out;
}

std::string hex_to_str(const std::string& s) {
  // Halving drops the last digit of an odd-length input: "abc" gives the single byte 0xAB.
  std::string out(s.size() / 2, '\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int high = hexValue(static_cast<signed char>(s[2 * i]));
    const int low = hexValue(static_cast<signed char>(s[2 * i + 1]));
    // "4d" gives 4 * 16 | 13 = 77, the letter M. The mask keeps one byte whatever hexValue
    // returned for characters that are not hex digits.
    out[i] = static_cast<char>(((high * 16) | low) & 0xFF);
  }
  return out;
}

namespace __detail {

// Returns 1 for a match, 0 for a mismatch at this start, and -1 when no later start in the text
// can match either. i walks the pattern and j the text; a '%' recurses on the rest of both.
int str_like(const char* t, std::size_t tn, const char* p, std::size_t pn, char e) {
  if (pn == 1 && p[0] == '%') return 1;
  std::size_t i = 0, j = 0;
  if (tn == 0) {
    if (pn == 0) return 1;
  } else {
    if (pn == 0) return 0;
    for (;;) {
      // The escape is tested before the wildcards, so the byte after it is compared literally:
      // with a backslash as escape, 50\% matches only the text "50%".
      if (p[i] == e) {
        if (i + 1 == pn) throwTrailingEscape();
        if (p[i + 1] != t[j]) return 0;
        i += 2;
      } else if (p[i] == '%') {
        if (i + 1 == pn) return 1;
        std::size_t k = i + 1;
        // Folds a run of wildcards: further '%' add nothing, and each '_' uses up one text byte.
        // "%_%_" therefore needs at least two bytes.
        for (; k < pn; ++k) {
          if (p[k] == '%') continue;
          if (p[k] != '_') break;
          if (j == tn) return -1;
          ++j;
        }
        if (k == pn) return 1;
        // Peeks at the first literal byte after the run, so that the recursion starts only where
        // the text has that byte.
        char find = p[k];
        if (find == e) {
          if (k + 1 == pn) throwTrailingEscape();
          find = p[k + 1];
        }
        for (std::size_t q = j; q < tn; ++q) {
          if (t[q] != find) continue;
          // The pattern is passed from k, with the escape still in place, for the inner call to
          // interpret again.
          const int r = str_like(t + q, tn - q, p + k, pn - k, e);
          // Only 0 moves on to the next start. A -1 means the text ran out, and later starts leave
          // even less of it, so stopping here prunes useless backtracking.
          if (r != 0) return r;
        }
        return -1;
      } else if (p[i] == '_') {
        ++i;
      } else {
        if (p[i] != t[j]) return 0;
        ++i;
      }
      ++j;
      // The end of the text is tested first: if the pattern is not finished too, its tail may
      // still match as a run of '%'.
      if (j == tn) {
        if (i == pn) return 1;
        break;
      }
      // Text is left over. Returning 0 lets an enclosing '%' try further on: "%ab" on "abab" fails
      // at offset 0 and matches at offset 2.
      if (i == pn) return 0;
    }
  }
  // With the text used up only '%' can match the rest: "ab%" matches "ab", "ab_" does not.
  for (; i < pn; ++i)
    if (p[i] != '%') return -1;
  return 1;
}

}  // namespace __detail

bool str_like(const std::string& s, const char* pattern, char escape) {
  // Comparing with 1 turns both 0 and -1 into false.
  return __detail::str_like(s.data(), s.size(), pattern, std::strlen(pattern), escape) == 1;
}

bool str_like(const std::string& s, const std::string& pattern, char escape) {
  return __detail::str_like(s.data(), s.size(), pattern.data(), pattern.size(), escape) == 1;
}

// Pointer forms.

std::string* trim(const std::string* s, char c) {
  // The lambda takes a reference and so calls the value overload, not this function again.
  return internal::pointer_form<std::string>(s, [&](const std::string& v) { return trim(v, c); });
}
std::string* trim_left(const std::string* s, char c) {
  return internal::pointer_form<std::string>(s,
                                             [&](const std::string& v) { return trim_left(v, c); });
}
std::string* trim_right(const std::string* s, char c) {
  return internal::pointer_form<std::string>(
      s, [&](const std::string& v) { return trim_right(v, c); });
}
std::string* str_pad_left(const std::string* s, unsigned long n, char c) {
  return internal::pointer_form<std::string>(
      s, [&](const std::string& v) { return str_pad_left(v, n, c); });
}
std::string* str_pad_right(const std::string* s, unsigned long n, char c) {
  return internal::pointer_form<std::string>(
      s, [&](const std::string& v) { return str_pad_right(v, n, c); });
}
std::string* str_mask_left(const std::string* s, unsigned long n, char c) {
  return internal::pointer_form<std::string>(
      s, [&](const std::string& v) { return str_mask_left(v, n, c); });
}
std::string* str_mask_right(const std::string* s, unsigned long n, char c) {
  return internal::pointer_form<std::string>(
      s, [&](const std::string& v) { return str_mask_right(v, n, c); });
}
std::string* substr(const std::string* s, unsigned long pos, long len) {
  return internal::pointer_form<std::string>(
      s, [&](const std::string& v) { return substr(v, pos, len); });
}

std::vector<std::string*>* split(const std::string* s, char c) {
  if (!s) return nullptr;
  // The pieces are built as plain values first and then handed over for the pointer vector. An
  // empty string is not treated like null here.
  return internal::pooled_pieces(split(*s, c));
}

std::string* str_join(const std::vector<std::string*>* v, std::string_view separator) {
  return joinPointerForm(v, separator);
}
std::string* str_join(const std::vector<std::string*>* v, char separator) {
  return joinPointerForm(v, std::string_view(&separator, 1));
}

namespace {

// str_replace's pointer form works in the drawn string itself.
template <typename F>
std::string* replaceInPlace(const std::string* s, F&& replace) {
  if (!s) return nullptr;
  // The argument is copied once and then edited, without a temporary result string. The assignment
  // overwrites whatever the drawn string held.
  std::string* out = g_ObjectCache->Get<std::string, false>();
  *out = *s;
  replace(*out);
  return out;
}

}  // namespace

std::string* str_replace(const std::string* s, char a, char b) {
  return replaceInPlace(s, [&](std::string& out) {
    for (char& ch : out)
      if (ch == a) ch = b;
  });
}
std::string* str_replace(const std::string* s, const char* from, const char* to) {
  // The inner call has three arguments and so picks the string_view helper, not this template.
  return replaceInPlace(s, [&](std::string& out) { replaceInPlace(out, from, to); });
}
std::string* str_replace(const std::string* s, const std::string& from, const std::string& to) {
  return replaceInPlace(s, [&](std::string& out) { replaceInPlace(out, from, to); });
}

unsigned long* str_count(const std::string* s, char c) {
  // A pooled number lets the caller tell a null string (null) from a string without occurrences
  // (0).
  return internal::pointer_form<unsigned long>(
      s, [&](const std::string& v) { return str_count(v, c); });
}
unsigned long* str_count(const std::string* s, const char* needle) {
  return internal::pointer_form<unsigned long>(
      s, [&](const std::string& v) { return str_count(v, needle); });
}
unsigned long* str_count(const std::string* s, const std::string& needle) {
  return internal::pointer_form<unsigned long>(
      s, [&](const std::string& v) { return str_count(v, needle); });
}

// A null string is simply false here, unlike in str_like, which reports it as an empty optional.
bool starts_with(const std::string* s, const char* prefix) { return s && starts_with(*s, prefix); }
bool starts_with(const std::string* s, const std::string& prefix) {
  return s && starts_with(*s, prefix);
}
bool ends_with(const std::string* s, const char* suffix) { return s && ends_with(*s, suffix); }
bool ends_with(const std::string* s, const std::string& suffix) {
  return s && ends_with(*s, suffix);
}

long* str_index(const std::string* s, const char* needle) {
  // Not found is still -1 behind a valid pointer; null stands only for a null s.
  return internal::pointer_form<long>(s,
                                      [&](const std::string& v) { return str_index(v, needle); });
}
long* str_index(const std::string* s, const std::string& needle) {
  return internal::pointer_form<long>(s,
                                      [&](const std::string& v) { return str_index(v, needle); });
}
long* str_rindex(const std::string* s, const char* needle) {
  return internal::pointer_form<long>(s,
                                      [&](const std::string& v) { return str_rindex(v, needle); });
}
long* str_rindex(const std::string* s, const std::string& needle) {
  return internal::pointer_form<long>(s,
                                      [&](const std::string& v) { return str_rindex(v, needle); });
}

std::string* str_to_hex(const std::string* s) {
  return internal::pointer_form<std::string>(s, [](const std::string& v) { return str_to_hex(v); });
}
std::string* hex_to_str(const std::string* s) {
  return internal::pointer_form<std::string>(s, [](const std::string& v) { return hex_to_str(v); });
}

std::optional<bool> str_like(const std::string* s, const char* pattern, char escape) {
  // The pattern is not looked at for a null string, so a trailing escape does not throw in that
  // case.
  if (!s) return std::nullopt;
  return str_like(*s, pattern, escape);
}
std::optional<bool> str_like(const std::string* s, const std::string& pattern, char escape) {
  if (!s) return std::nullopt;
  return str_like(*s, pattern, escape);
}

}  // namespace kiv
