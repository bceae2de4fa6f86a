/*
 * Writes one text value or its null token to a stdio stream, then the separator. In the quoted
 * forms and in PrintTextValue a failed write does not stop the later ones; the failure is carried
 * in ok to the result.
 */
#include "common/types/text/string_print.h"

#include <cstring>

#include "common/types/classes/type_traits.h"

namespace kiv::internal {

bool PrintText(const TypeTraits& field, FILE* out, const char* data, uint64_t length) {
  if (!field.quoted) return length == 0 || fwrite(data, 1, length, out) == length;
  const char q = field.quote;
  bool ok = putc(q, out) != EOF;
  const char* p = data;
  const char* end = data + length;
  while (p < end) {
    // Each run ends with the quote it found, which is then written once more: with q = '"', a"b
    // prints as "a""b". The search goes by length, so zero bytes pass through.
    const char* hit = static_cast<const char*>(std::memchr(p, q, end - p));
    const char* stop = hit ? hit + 1 : end;
    // The write stands left of && so that an earlier failure cannot skip it.
    ok = fwrite(p, 1, stop - p, out) == static_cast<size_t>(stop - p) && ok;
    if (hit) ok = putc(q, out) != EOF && ok;
    p = stop;
  }
  return putc(q, out) != EOF && ok;
}

bool PrintNull(TypeTraits& field, FILE* out) {
  const TypeTraits::NullToken* t = field.getOutputNullToken();
  if (!field.quoted) return t == nullptr || t->text.empty() ||
                            fwrite(t->text.data(), 1, t->text.size(), out) == t->text.size();
  // Without a token the quotes still appear, so NULL then prints the same bytes as an empty
  // string.
  const char q = field.quote;
  bool ok = putc(q, out) != EOF;
  if (t != nullptr && !t->printText.empty())
    ok = fwrite(t->printText.data(), 1, t->printText.size(), out) == t->printText.size() && ok;
  return putc(q, out) != EOF && ok;
}

bool PrintSeparator(const TypeTraits& field, FILE* out) {
  if (!field.printSeparator) return true;
  const Separator& s = *field.printSeparator;
  return fwrite(s.chars, 1, s.length, out) == s.length;
}

int PrintTextValue(TypeTraits& field, FILE* out, const char* data, uint64_t length) {
  const bool ok = data != nullptr ? PrintText(field, out, data, length) : PrintNull(field, out);
  return PrintSeparator(field, out) && ok ? 1 : 0;
}

}  // namespace kiv::internal
