// kiv_increment_run_id: hands out the next run number. The last number given
// out lives in the run-id file named by KIV_RUN_ID_FILE. A run takes an
// exclusive flock of that file (polling every 0.3 s for up to
// KIV_RUN_ID_FILE_LOCK_WAIT seconds), reads the number and rewrites the file
// itself, so that every other holder of flock on it is respected: the new
// digits and newline at offset 0, then ftruncate to their length, then fsync,
// all before it prints the new number. At every moment the file begins with
// the old text or with the new digits and a newline, so a run killed at any
// moment leaves the old number or the new one. Single-threaded.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "common/runtime/errors.h"
#include "common/runtime/logger.h"
#include "components/skeleton/component.h"
#include "components/skeleton/record_failures.h"

namespace {

using kiv::FAIL;
using kiv::g_Logger;

constexpr const char* kFileVariable = "KIV_RUN_ID_FILE";
constexpr const char* kWaitVariable = "KIV_RUN_ID_FILE_LOCK_WAIT";
constexpr unsigned long long kDefaultWaitSeconds = 30;
constexpr long kPollNanoseconds = 300000000;
constexpr long long kNanosecondsPerSecond = 1000000000;

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The lock wait in seconds as strtoull reads it (white space, a sign, digits
// up to the first other character); none when the text holds no number or
// the wait in nanoseconds would not fit the clock.
std::optional<unsigned long long> ParseWait(const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long seconds = std::strtoull(text, &end, 10);
  if (end == text || errno == ERANGE) return std::nullopt;
  if (seconds > static_cast<unsigned long long>(INT64_MAX / kNanosecondsPerSecond))
    return std::nullopt;
  return seconds;
}

// The last number given out: optional white space, then decimal digits;
// whatever follows them is ignored. None when no digit comes first (a sign
// is no digit) or the number is the largest 64-bit value or larger, which
// has no successor.
std::optional<uint64_t> ParseRunId(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  if (i == text.size() || !IsDigit(text[i])) return std::nullopt;
  uint64_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (value == UINT64_MAX) return std::nullopt;
  return value;
}

// Every byte of the open file, read from its start until the end.
bool ReadAll(int fd, std::string& out) {
  out.clear();
  char block[4096];
  for (off_t offset = 0;;) {
    const ssize_t got = ::pread(fd, block, sizeof block, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    out.append(block, static_cast<size_t>(got));
    offset += got;
  }
}

bool WriteAllAtStart(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t put =
        ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

void SleepNanoseconds(long nanoseconds) {
  timespec rest{0, nanoseconds};
  while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

// Opens the run-id file for reading and writing, creating it empty (0600)
// when missing. -1 after FAIL "Can't open '%s'.".
int OpenRunIdFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) g_Logger->Log(FAIL, "Can't open '%s'.", path.c_str());
  return fd;
}

// Takes the exclusive lock of the file, trying every 0.3 s until `wait` has
// passed.
bool Lock(int fd, std::chrono::nanoseconds wait) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (std::chrono::steady_clock::now() - start >= wait) return false;
    SleepNanoseconds(kPollNanoseconds);
  }
}

// Under the lock: reads the last number and stores its successor (1 for an
// empty file). The new number, or none after FAIL.
std::optional<uint64_t> Increment(int fd, const std::string& path) {
  struct stat st {};
  std::string text;
  // Only a regular file holds what was written to it.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ReadAll(fd, text)) {
    kiv::Component::FailText("File operations failed.");
    return std::nullopt;
  }
  uint64_t next = 1;
  if (!text.empty()) {
    const std::optional<uint64_t> last = ParseRunId(text);
    if (!last) {
      g_Logger->Log(FAIL, "Run id file doesn't contain a valid number: '%s'.", path.c_str());
      return std::nullopt;
    }
    next = *last + 1;
  }
  const std::string digits = std::to_string(next) + "\n";
  if (!WriteAllAtStart(fd, digits) || ::ftruncate(fd, static_cast<off_t>(digits.size())) != 0 ||
      ::fsync(fd) != 0) {
    kiv::Component::FailText("File operations failed.");
    return std::nullopt;
  }
  return next;
}

int Run(int argc, char** argv) {
  kiv::Component command("kiv_increment_run_id", ":", 0);
  if (!command.ParseOptions(argc, argv)) return kiv::kFailureStatus;

  const char* path = std::getenv(kFileVariable);
  if (path == nullptr)
    return g_Logger->Log(FAIL, "%s variable is not defined.", kFileVariable), kiv::kFailureStatus;
  if (*path == '\0')
    return g_Logger->Log(FAIL, "%s variable doesn't contain any characters.", kFileVariable),
           kiv::kFailureStatus;
  g_Logger->Info("file", path);

  unsigned long long seconds = kDefaultWaitSeconds;
  if (const char* wait = std::getenv(kWaitVariable); wait != nullptr && *wait == '\0') {
    g_Logger->Log(kiv::WARNING, "%s variable doesn't contain any characters.", kWaitVariable);
  } else if (wait != nullptr) {
    const std::optional<unsigned long long> parsed = ParseWait(wait);
    if (!parsed)
      return g_Logger->Log(FAIL, "%s variable doesn't contain a valid number.", kWaitVariable),
             kiv::kFailureStatus;
    seconds = *parsed;
  }
  g_Logger->Info("timeout", std::to_string(seconds));

  const int fd = OpenRunIdFile(path);
  if (fd < 0) return kiv::kFailureStatus;
  if (!Lock(fd, std::chrono::seconds(seconds))) {
    kiv::Component::FailText("Can't acquire file lock.");
    ::close(fd);
    return kiv::kFailureStatus;
  }

  const std::optional<uint64_t> next = Increment(fd, path);
  bool ok = next.has_value();
  if (ok && (std::printf("%llu\n", static_cast<unsigned long long>(*next)) < 0 ||
             std::fflush(stdout) != 0))
    ok = kiv::ReportOutputFailure("standard output");
  if (::flock(fd, LOCK_UN | LOCK_NB) != 0)
    ok = kiv::Component::FailText("Can't release file lock.");
  if (::close(fd) != 0) ok = kiv::Component::FailText("Can't close file.");
  if (!ok) return kiv::kFailureStatus;
  g_Logger->Log(kiv::SUCC, std::to_string(*next));
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
