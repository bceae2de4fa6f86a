// A scratch directory removed with its contents at the end, whole-file reads
// and writes, and a runner that starts programs of <build>/bin in the
// directory through /bin/sh with files for standard input, output, error and
// descriptor 3, returning what each held. Tests only; one thread.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "testing/shell.h"

namespace kiv::testing {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct RunResult {
  int status = -1;  // exit status
  std::string out;  // standard output
  std::string err;  // standard error (the log)
  std::string fd3;  // descriptor 3 (when captured)

  // Log lines without the program name and seconds: "LEVEL|key|value|text".
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
      const size_t a = line.find('|');
      const size_t b = a == std::string::npos ? a : line.find('|', a + 1);
      lines.push_back(b == std::string::npos ? line : line.substr(b + 1));
    }
    return lines;
  }
  // Log lines of the levels INFO, WARNING and FAIL (no statistics/profiler).
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const std::string& l : Lines())
      if (l.rfind("INFO|", 0) == 0 || l.rfind("WARNING|", 0) == 0 || l.rfind("FAIL|", 0) == 0)
        out.push_back(l);
    return out;
  }
  // The WARNING lines ("WARNING|key|value|text").
  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    for (const std::string& l : Lines())
      if (l.rfind("WARNING|", 0) == 0) out.push_back(l);
    return out;
  }
  // The FAIL lines' messages.
  std::vector<std::string> Failures() const {
    std::vector<std::string> out;
    for (const std::string& l : Lines())
      if (l.rfind("FAIL|||", 0) == 0) out.push_back(l.substr(7));
    return out;
  }
  // The same, one line each, for comparing two runs.
  std::string FailureText() const {
    std::string text;
    for (const std::string& line : Failures()) text += line + "\n";
    return text;
  }
  bool HasLine(const std::string& prefix) const {
    for (const std::string& l : Lines())
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kiv_test_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

  // Writes a file of the scratch directory; its path.
  std::string Put(const std::string& name, const std::string& bytes) const {
    WriteFile(*this / name, bytes);
    return *this / name;
  }

  // The start of a /bin/sh command line that goes to the scratch directory
  // and exports BIN (<build>/bin) and the variables `env` (e.g. "KIV_X=1").
  std::string ShellPrefix(const std::string& env) const {
    return "cd " + Quote(path_.string()) + " && BIN=" + Quote(KIV_BINARY_DIR "/bin") +
           "; export BIN; " + (env.empty() ? "" : "export " + env + "; ");
  }

  // Runs `shell` (a command line in which "$BIN" is <build>/bin) in the
  // scratch directory, with the variables `env` exported (e.g. "KIV_X=1"),
  // standard input from the file `in` (empty: /dev/null) and descriptor 3
  // captured when `captureFd3` is set.
  RunResult Run(const std::string& shell, const std::string& in = "", bool captureFd3 = false,
                const std::string& env = "") const {
    std::string cmd = ShellPrefix(env) + "(" + shell + ") < " +
                      (in.empty() ? std::string("/dev/null") : Quote(in)) + " > .out 2> .err";
    if (captureFd3) cmd += " 3> .fd3";
    const int raw = std::system(("/bin/sh -c " + Quote(cmd)).c_str());
    RunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(*this / ".out");
    r.err = ReadFile(*this / ".err");
    if (captureFd3) r.fd3 = ReadFile(*this / ".fd3");
    return r;
  }

 private:
  std::filesystem::path path_;
};

// Text record separators of the tests: fields by ",", records by a line feed.
inline const std::string kTextEnv =
    "KIV_DEFAULT_FIELD_SEPARATOR=, KIV_DEFAULT_RECORD_SEPARATOR='\n'";

}  // namespace kiv::testing
