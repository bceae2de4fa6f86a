// Comment removal for definition texts.
#include "common/definitions/type_traits_parser.h"

namespace kiv {

std::string TypeTraitsParser::RemoveComments(const std::string& text, const char* line,
                                             const char* blockStart, const char* blockEnd) {
  // Only the first two characters of a marker count; a one-character marker has
  // the terminating NUL as its second character and never matches text.
  const char l0 = line[0], l1 = l0 ? line[1] : '\0';
  const char b0 = blockStart[0], b1 = b0 ? blockStart[1] : '\0';
  const char e0 = blockEnd[0], e1 = e0 ? blockEnd[1] : '\0';

  enum class State { Normal, MarkerStart, Quoted, Block };

  std::string out;
  out.reserve(text.size() + 1);
  bool inBlock = false;
  size_t pos = 0;
  const size_t size = text.size();
  while (pos < size) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = size;

    State state = inBlock ? State::Block : State::Normal;
    bool endFlag = false;
    char prev = '\0';
    for (size_t i = pos; i < eol; ++i) {
      const char c = text[i];
      switch (state) {
        case State::Normal:
          out.push_back(c);
          if (c == l0 || c == b0)
            state = State::MarkerStart;
          else if (c == '"')
            state = State::Quoted;
          break;
        case State::MarkerStart:
          if (prev == l0 && c == l1) {
            out.pop_back();
            i = eol;  // drop the rest of the line
            continue;
          }
          if (prev == b0 && c == b1) {
            out.pop_back();
            state = State::Block;
            endFlag = false;
            break;
          }
          out.push_back(c);
          if (c == l0 || c == b0)
            state = State::MarkerStart;
          else if (c == '"')
            state = State::Quoted;
          else
            state = State::Normal;
          break;
        case State::Quoted:
          out.push_back(c);
          if (c == '"' && prev != '\\') state = State::Normal;
          break;
        case State::Block:
          if (endFlag && c == e1)
            state = State::Normal;
          else
            endFlag = (c == e0);
          break;
      }
      prev = c;
    }
    inBlock = (state == State::Block);
    if (!inBlock) out.push_back('\n');
    pos = eol + 1;
  }
  return out;
}

}  // namespace kiv
