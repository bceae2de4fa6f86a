// Test helpers: run a reference script under the system python3 (KIV_PYTHON)
// or a shell command, and read its output lines. For tests only; a failure to
// start the program gives an empty result, which the tests then report.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace kiv::testing {

// Output lines of a shell command (without the line ends).
inline std::vector<std::string> CommandLines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* f = popen(command.c_str(), "r");
  if (!f) return lines;
  std::string line;
  int c;
  while ((c = fgetc(f)) != EOF) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  if (!line.empty()) lines.push_back(line);
  pclose(f);
  return lines;
}

// Output lines of a python3 script given as text.
inline std::vector<std::string> PythonLines(const std::string& script) {
  char path[] = "/tmp/kiv_reference_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  {
    std::ofstream out(path);
    out << script;
  }
  std::string command = KIV_PYTHON;
  command += ' ';
  command += path;
  auto lines = CommandLines(command);
  unlink(path);
  return lines;
}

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
