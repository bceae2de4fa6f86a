// Test helpers for reference values that python3 (KIV_PYTHON) or a shell
// command prints (testing/shell.h runs them): split lines and 128-bit decimal
// texts. For tests only.
#pragma once

#include <string>
#include <vector>

#include "testing/shell.h"

namespace kiv::testing {

// Splits a line at every occurrence of sep.
inline std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    auto pos = line.find(sep, start);
    parts.push_back(line.substr(start, pos - start));
    if (pos == std::string::npos) break;
    start = pos + 1;
  }
  return parts;
}

// Decimal text to a signed 128-bit integer (the reference values).
inline __int128 ToInt128(const std::string& text) {
  bool neg = !text.empty() && text[0] == '-';
  unsigned __int128 v = 0;
  for (size_t i = neg ? 1 : 0; i < text.size(); ++i) v = v * 10 + static_cast<unsigned>(text[i] - '0');
  return neg ? static_cast<__int128>(0 - v) : static_cast<__int128>(v);
}

inline unsigned __int128 ToUInt128(const std::string& text) {
  unsigned __int128 v = 0;
  for (char c : text) v = v * 10 + static_cast<unsigned>(c - '0');
  return v;
}

inline std::string Int128Text(__int128 v) {
  if (v == 0) return "0";
  bool neg = v < 0;
  unsigned __int128 m = neg ? 0 - static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  std::string s;
  while (m) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  }
  return neg ? "-" + s : s;
}

}  // namespace kiv::testing
