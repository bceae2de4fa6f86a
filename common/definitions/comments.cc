// Comment removal for definition texts.
#include <cstring>
#include <string_view>

#include "common/definitions/type_traits_parser.h"

namespace kiv {

std::string TypeTraitsParser::RemoveComments(const std::string& text, const char* line,
                                             const char* blockStart, const char* blockEnd) {
  // A marker matches by its whole text, within one line; an empty one never.
  const std::string_view lineMarker(line), startMarker(blockStart), endMarker(blockEnd);
  const auto at = [&](std::string_view marker, size_t i, size_t eol) {
    return !marker.empty() && marker.size() <= eol - i &&
           std::memcmp(text.data() + i, marker.data(), marker.size()) == 0;
  };

  std::string out;
  out.reserve(text.size() + 1);
  bool inBlock = false;
  size_t pos = 0;
  const size_t size = text.size();
  while (pos < size) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = size;

    bool quoted = false;
    for (size_t i = pos; i < eol;) {
      if (inBlock) {
        const size_t end = endMarker.empty()
                               ? std::string_view::npos
                               : std::string_view(text.data() + i, eol - i).find(endMarker);
        if (end == std::string_view::npos) break;  // the block goes on past this line
        i += end + endMarker.size();
        inBlock = false;
        continue;
      }
      const char c = text[i];
      if (quoted) {
        // Ends at a double quote not directly preceded by a backslash.
        if (c == '"' && text[i - 1] != '\\') quoted = false;
      } else if (at(lineMarker, i, eol)) {
        break;  // drop the rest of the line
      } else if (at(startMarker, i, eol)) {
        i += startMarker.size();
        inBlock = true;
        continue;
      } else if (c == '"') {
        quoted = true;
      }
      out.push_back(c);
      ++i;
    }
    if (!inBlock) out.push_back('\n');
    pos = eol + 1;
  }
  return out;
}

}  // namespace kiv
