/*
 * Resolves backslash escapes in one pass over the text and, in the other direction, writes bytes
 * as escapes. UnEscape copies whatever it does not recognise, so odd input comes out unchanged
 * instead of failing. AppendEscapingControls copies runs of ordinary bytes whole and hands each
 * control byte to AppendControlEscape, which falls back on FormatByteEscape.
 */
#include "common/runtime/escape.h"

#include "common/runtime/logger.h"

namespace kiv {

namespace {

// The -1 for any other character is what ends the digit loop in UnEscape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string UnEscape(std::string_view text, bool unescapeQuote, bool allowHighBytes) {
  std::string result;
  result.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // A backslash in last place is copied like any character, so text[i + 1] below exists.
    if (c != '\\' || i + 1 == text.size()) {
      result.push_back(c);
      ++i;
      continue;
    }
    const char e = text[i + 1];
    // From here i is behind the escape letter, where the digits of \x begin.
    i += 2;
    switch (e) {
      case '\\':
        result.push_back('\\');
        break;
      case 'a':
        result.push_back('\a');
        break;
      case 'b':
        result.push_back('\b');
        break;
      case 'f':
        result.push_back('\f');
        break;
      case 'n':
        result.push_back('\n');
        break;
      case 'r':
        result.push_back('\r');
        break;
      case 't':
        result.push_back('\t');
        break;
      case 'v':
        result.push_back('\v');
        break;
      case '"':
        if (!unescapeQuote) result.push_back('\\');
        result.push_back('"');
        break;
      case 'x': {
        std::size_t digits = 0;
        int value = 0;
        // Takes two digits at most: "\x414" gives 'A' and leaves the '4' as plain text.
        while (digits < 2 && i + digits < text.size() && hexValue(text[i + digits]) >= 0) {
          value = value * 16 + hexValue(text[i + digits]);
          ++digits;
        }
        if (digits == 0) {
          result.append("\\x");
        } else if (value <= 0x7E || allowHighBytes) {
          result.push_back(static_cast<char>(value));
        } else {
          // Kept as written, so the case and number of the digits survive in the output.
          const std::string hex(text.substr(i, digits));
          if (g_Logger != nullptr)
            g_Logger->Log(WARNING, "Invalid character '\\x%s'.", hex.c_str());
          result.append("\\x").append(hex);
        }
        i += digits;
        break;
      }
      default:
        result.push_back('\\');
        result.push_back(e);
        break;
    }
  }
  return result;
}

std::string FormatByteEscape(char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // A negative char would give a negative index after the shift; 0xC3 as unsigned gives 12 and 3,
  // thus "\xC3".
  const auto value = static_cast<unsigned char>(byte);
  return std::string{'\\', 'x', kHex[value >> 4], kHex[value & 0x0F]};
}

void AppendControlEscape(std::string& out, char c) {
  switch (c) {
    case '\t':
      out.append("\\t");
      break;
    case '\n':
      out.append("\\n");
      break;
    case '\r':
      out.append("\\r");
      break;
    default:
      out.append(FormatByteEscape(c));
      break;
  }
}

void AppendEscapingControls(std::string& out, std::string_view text) {
  // Start of the run not yet copied; it never exceeds the text's size, so the last substr cannot
  // throw.
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsControlByte(text[i])) continue;
    out.append(text.substr(plain, i - plain));
    AppendControlEscape(out, text[i]);
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

}  // namespace kiv
