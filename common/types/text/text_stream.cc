// Text record stream of the field types: null tokens, the token readers and
// the print helpers.

#include <algorithm>
#include <cstring>

#include "common/runtime/io/data_input.h"
#include "common/runtime/io/file_output.h"
#include "common/types/classes/type_traits.h"
#include "common/runtime/type_traits_options.h"

namespace kiv {

namespace {

bool AllowMissingSeparatorAtEof() {
  return g_TypeTraitsOptions != nullptr && g_TypeTraitsOptions->allowMissingSeparatorAtEof;
}

}  // namespace

void TypeTraits::AddNullToken(const std::string& text) {
  for (const NullToken& t : nullTokens)
    if (t.text == text) return;
  nullTokens.push_back(NullToken{text, std::string()});
}

const TypeTraits::NullToken* TypeTraits::getOutputNullToken() {
  // A field without null tokens prints the empty text for NULL.
  static const NullToken empty;
  const size_t n = nullTokens.size();
  if (n == 0) return &empty;
  if (n < 2 || g_TypeTraitsOptions == nullptr || !g_TypeTraitsOptions->randomNullToken)
    return &nullTokens.front();
  // The range is that of Prepare; passing it here keeps the index in bounds
  // should a token be added after Prepare.
  if (!nullTokenRandom) nullTokenRandom = std::make_unique<NullTokenRandom>();
  const size_t i = nullTokenRandom->distribution(
      nullTokenRandom->engine, std::uniform_int_distribution<size_t>::param_type(0, n - 1));
  return &nullTokens[i];
}

bool TypeTraits::isParseTokenNull() const { return isNullToken(token); }

bool TypeTraits::isNullToken(std::string_view text) const {
  if (!nullable) return false;
  for (const NullToken& t : nullTokens)
    if (t.text.size() == text.size() && std::memcmp(t.text.data(), text.data(), text.size()) == 0)
      return true;
  return false;
}

int TypeTraits::readParseToken(IDataInput& input) { return readParseTokenSep(input, parseSeparator); }

int TypeTraits::readParseTokenChar(IDataInput& input, const std::optional<char>& sep) {
  const int r = readTokenChar(input, sep);
  if (r == 0) {
    lastToken = {&input, input.GetPosition()};
  }
  return r;
}

int TypeTraits::readTokenChar(IDataInput& input, const std::optional<char>& sep) {
  token.clear();
  char c;
  if (!sep) {
    // The token runs to the end of input.
    if (quoted) {
      const int s = input.ReadChar(c);
      if (s != 0) return s;
      if (c == quote) {
        for (;;) {
          if (input.ReadChar(c) != 0) return 2;
          if (c != quote) {
            token.push_back(c);
            continue;
          }
          char next;
          const int p = input.Peek(next);
          if (p == 1) return 0;
          if (p != 0) return 2;
          if (next != quote) return 0;
          input.ReadChar(next);
          token.push_back(quote);
        }
      }
      if (!optionalQuote) {
        token.push_back(c);
        return 2;
      }
      token.push_back(c);
      for (;;) {
        const int r = input.ReadChar(c);
        if (r == 1) return 0;
        if (r != 0) return 2;
        token.push_back(c);
      }
    }
    for (;;) {
      const int r = input.ReadChar(c);
      if (r == 0) {
        token.push_back(c);
        continue;
      }
      // A read error fails the token even after some characters.
      if (r != 1) return 2;
      return token.empty() ? 1 : 0;
    }
  }

  const char s = *sep;
  const bool lastAtEof = lastField && AllowMissingSeparatorAtEof();
  // 1. A previous read reached the end of input.
  if (input.GetStatus() == 1) return 1;
  // 2. First character.
  {
    const uint64_t start = input.GetPosition();
    const int r = input.ReadChar(c);
    if (r == 1) {
      // Nothing of a record read yet (this field ended the previous record
      // here, or nothing of the input was read): the clean end of input.
      const bool recordStart =
          start == 0 || (lastToken.input == &input && lastToken.end == start);
      return lastAtEof && !recordStart ? 0 : 1;
    }
    if (r != 0) return 2;
  }
  // 3. Empty token.
  if (c == s) return 0;
  // 4. Quoted token.
  if (quoted && c == quote) {
    for (;;) {
      if (input.ReadCharsUntil(quote, token) != 0) return 2;
      const int r = input.ReadChar(c);
      if (r == 1) return lastAtEof ? 0 : 2;
      if (r != 0) return 2;
      if (c == s) return 0;
      if (c != quote) {
        // A closing quote must be followed by the separator or a second quote.
        return 2;
      }
      token.push_back(quote);
    }
  }
  // 5. The quote is mandatory.
  if (quoted && !optionalQuote) {
    token.push_back(c);
    return 2;
  }
  // 6. Unquoted token.
  token.push_back(c);
  const int r = input.ReadCharsUntil(s, token);
  if (r == 1) return lastAtEof ? 0 : 2;
  return r == 0 ? 0 : 2;
}

int TypeTraits::readParseTokenSep(IDataInput& input, const std::optional<Separator>& sep) {
  if (!sep) return readParseTokenChar(input, std::nullopt);
  const int r = readParseTokenChar(input, sep->chars[0]);
  if (r != 0 || sep->length < 2) return r;
  if (input.GetStatus() == 1 && lastField && AllowMissingSeparatorAtEof()) return 0;
  char c;
  if (input.ReadChar(c) != 0 || c != sep->chars[1]) return 2;
  lastToken.end = input.GetPosition();
  return 0;
}

int TypeTraits::readParseToken(IDataInput& input, unsigned long n) {
  token.clear();
  if (n == 0) return input.GetStatus();
  char c;
  while (token.size() < n) {
    if (input.ReadChar(c) != 0) break;
    token.push_back(c);
  }
  const int s = input.GetStatus();
  if (s == 0) return 0;
  if (s == 1) return token.empty() ? 1 : 2;
  return 2;
}

namespace {

// Writes `text` with every `quote` doubled, between quote characters.
template <typename WriteFn>
bool WriteQuoted(std::string_view text, char quote, WriteFn write) {
  bool ok = write(&quote, 1);
  size_t start = 0;
  for (;;) {
    const size_t pos = text.find(quote, start);
    if (pos == std::string_view::npos) break;
    ok = write(text.data() + start, pos - start + 1) && ok;
    ok = write(&quote, 1) && ok;
    start = pos + 1;
  }
  ok = write(text.data() + start, text.size() - start) && ok;
  ok = write(&quote, 1) && ok;
  return ok;
}

}  // namespace

int TypeTraits::PrintParseToken(BufferedFileOutput& out) const {
  auto write = [&out](const char* p, size_t n) { return n == 0 || out.Write(p, n); };
  bool ok = quoted ? WriteQuoted(token, quote, write) : write(token.data(), token.size());
  if (printSeparator) ok = write(printSeparator->chars, printSeparator->length) && ok;
  return ok ? 1 : 0;
}

int TypeTraits::printSeparatorTo(FILE* out) const {
  if (!printSeparator) return 1;
  return std::fwrite(printSeparator->chars, 1, printSeparator->length, out) == printSeparator->length
             ? 1
             : 0;
}

int TypeTraits::printToken(FILE* out, std::string_view text) const {
  auto write = [out](const char* p, size_t n) { return n == 0 || std::fwrite(p, 1, n, out) == n; };
  bool ok = quoted ? WriteQuoted(text, quote, write) : write(text.data(), text.size());
  ok = printSeparatorTo(out) && ok;
  return ok ? 1 : 0;
}

int TypeTraits::printNullToken(FILE* out) {
  const NullToken* t = getOutputNullToken();
  auto write = [out](const char* p, size_t n) { return n == 0 || std::fwrite(p, 1, n, out) == n; };
  bool ok;
  if (quoted) {
    ok = write(&quote, 1);
    ok = write(t->printText.data(), t->printText.size()) && ok;
    ok = write(&quote, 1) && ok;
  } else {
    ok = write(t->text.data(), t->text.size());
  }
  ok = printSeparatorTo(out) && ok;
  return ok ? 1 : 0;
}

}  // namespace kiv
