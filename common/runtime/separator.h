// Internal: in the mapping kit only because a public header of the kit includes it.
// kiv::Separator: a field or record separator of one or two characters.
//
// A plain value: chars[1] counts only when length is 2. Fields hold it in
// std::optional<kiv::Separator>; an empty optional means no separator.
#pragma once

#include <cstdint>

namespace kiv {

struct Separator {
  char chars[2];
  std::uint8_t length;  // 1 or 2

  friend bool operator==(const Separator& a, const Separator& b) {
    return a.length == b.length && a.chars[0] == b.chars[0] && (a.length < 2 || a.chars[1] == b.chars[1]);
  }
};

}  // namespace kiv
