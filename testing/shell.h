// Running shell commands and python3 scripts from tests: their standard
// output as text or lines, and single-quoted shell words. A program that does
// not start gives an empty output (and status -1), which the tests then
// report. Tests only; one thread.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace kiv::testing {

// Single-quoted shell word.
inline std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Standard output of a shell command; *status its exit status (-1 when it
// did not start or did not exit).
inline std::string CommandOutput(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) {
    if (status != nullptr) *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int raw = ::pclose(p);
  if (status != nullptr) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

// The lines of a text, without their line ends (a last unterminated line too).
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Output lines of a shell command.
inline std::vector<std::string> CommandLines(const std::string& command) {
  return Lines(CommandOutput(command));
}

// Standard output of a python3 script (KIV_PYTHON) given as text.
inline std::string PythonOutput(const std::string& script, int* status = nullptr) {
  char path[] = "/tmp/kiv_script_XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) {
    if (status != nullptr) *status = -1;
    return std::string();
  }
  ::close(fd);
  std::ofstream(path, std::ios::binary) << script;
  std::string command = KIV_PYTHON " ";
  command += path;
  std::string out = CommandOutput(command, status);
  ::unlink(path);
  return out;
}

// Output lines of a python3 script given as text.
inline std::vector<std::string> PythonLines(const std::string& script) {
  return Lines(PythonOutput(script));
}

}  // namespace kiv::testing
