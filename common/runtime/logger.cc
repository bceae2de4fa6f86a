/*
 * Builds log lines of the form name|seconds|LEVEL|key|value|tail and sends each to stderr in a
 * single write. A line starts in begin, gains its fields with control characters escaped, and ends
 * in emit. The interval statistics and the scoped timer format their numbers as text and pass them
 * through the global g_Logger, staying silent while it is null.
 */
#include "common/runtime/logger.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "common/runtime/escape.h"

namespace kiv {

namespace {

// Indexed by LogLevel, so the order must match the enumerators from INFO to SUCC.
constexpr const char* kLevelTexts[] = {"INFO", "WARNING", "DEBUG", "FAIL", "STAT", "SUCC"};

// KIV_LOG_INTERVAL as whole seconds with std::stoull rules; false when it does
// not parse or is negative. Large values saturate the nanosecond interval.
bool readLogInterval(std::int64_t& nanoseconds) {
  const char* value = std::getenv("KIV_LOG_INTERVAL");
  if (value == nullptr) return false;
  const char* p = value;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  // strtoull accepts a minus sign and wraps the value, turning "-5" into a huge number, so the
  // sign is noted here. "-0" still passes as 0.
  const bool negative = *p == '-';
  char* end = nullptr;
  errno = 0;
  const unsigned long long seconds = std::strtoull(value, &end, 10);
  // Only a missing number or an overflow is refused; text after the digits is ignored, so "10s"
  // gives 10.
  if (end == value || errno == ERANGE) return false;
  if (negative && seconds != 0) return false;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // kMax / 1000000000 is 9223372036 seconds; anything larger would overflow the multiplication.
  nanoseconds = seconds > static_cast<unsigned long long>(kMax / 1000000000) ? kMax
                                                                             : static_cast<std::int64_t>(seconds) * 1000000000;
  return true;
}

// The rest of a line (message or tail): one trailing line feed, which
// library texts often carry, is dropped; control characters are escaped.
void appendRest(std::string& line, std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  AppendEscapingControls(line, text);
}

}  // namespace

const char* LogLevelText(LogLevel level) {
  return level >= INFO && level <= SUCC ? kLevelTexts[level] : "";
}

Logger::Logger(const std::string& name) : _name(name), _start(std::chrono::steady_clock::now()) {}

void Logger::printTime() const {
  const auto elapsed = std::chrono::steady_clock::now() - _start;
  const long seconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000000;
  std::fprintf(stderr, "%ld", seconds);
}

// Gives the common start of a line, such as "name|12|INFO" after 12.9 seconds, as the division
// drops the fraction. Callers append the separators and the rest.
std::string Logger::begin(LogLevel level) const {
  const auto elapsed = std::chrono::steady_clock::now() - _start;
  const long seconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000000;
  std::string line;
  line.reserve(128);
  line.append(_name).push_back('|');
  line.append(std::to_string(seconds)).push_back('|');
  line.append(LogLevelText(level));
  return line;
}

// One write per line: stderr is unbuffered and the lines of programs sharing
// it (a pipeline) must not interleave.
void Logger::emit(std::string& line) {
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void Logger::Log(LogLevel level, const char* format, ...) const {
  std::string line = begin(level);
  // Leaves key and value empty, so the message falls into the tail field of the layout Line uses.
  line.append("|||");
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf uses up args, so a second pass over the same arguments needs its own copy.
  va_copy(copy, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  // n excludes the terminating zero, so 511 characters still fit and 512 take the second pass. A
  // negative n, a formatting error, leaves the message empty.
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    appendRest(line, std::string_view(small, static_cast<size_t>(n)));
  } else if (n > 0) {
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, copy);
    appendRest(line, std::string_view(big.data(), static_cast<size_t>(n)));
  }
  va_end(copy);
  emit(line);
}

// The message is never used as a format, so percent signs in it are printed as they are.
void Logger::Log(LogLevel level, const std::string& message) const {
  std::string line = begin(level);
  line.append("|||");
  appendRest(line, message);
  emit(line);
}

void Logger::Info(std::string_view key, std::string_view value, std::string_view tail) const {
  Line(INFO, key, value, tail);
}

void Logger::Line(LogLevel level, std::string_view key, std::string_view value,
                  std::string_view tail) const {
  std::string line = begin(level);
  line.push_back('|');
  AppendEscapingControls(line, key);
  line.push_back('|');
  AppendEscapingControls(line, value);
  line.push_back('|');
  appendRest(line, tail);
  emit(line);
}

// Keeps the address of counter, which must outlive this object, and writes a first STAT line at
// once. An unusable KIV_LOG_INTERVAL leaves _interval as it was.
IntervalStats::IntervalStats(const unsigned long& counter)
    : _start(std::chrono::steady_clock::now()), _last(_start), _counter(&counter) {
  if (_intervalUnread) {
    _intervalUnread = false;
    std::int64_t interval;
    if (readLogInterval(interval)) _interval = interval;
  }
  updateStrings();
  writeLine(STAT);
}

void IntervalStats::tickSlow() {
  const auto now = std::chrono::steady_clock::now();
  if (std::chrono::duration_cast<std::chrono::nanoseconds>(now - _last).count() >= _interval) {
    // The next interval counts from this line, so a late tick does not cause a burst of catch-up
    // lines.
    _last = now;
    updateStrings();
    writeLine(STAT);
  }
}

void IntervalStats::Success() {
  updateStrings();
  writeLine(SUCC);
}

void IntervalStats::updateStrings() {
  std::snprintf(_records, sizeof _records, "%lu", *_counter);
  rusage usage;
  // On failure the CPU and memory texts keep their earlier contents; the record count is already
  // updated.
  if (getrusage(RUSAGE_SELF, &usage) != 0) return;
  const double cpu = (usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 0.000001) +
                     (usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 0.000001);
  std::snprintf(_cpu, sizeof _cpu, "%.3f", cpu);
  // Linux gives the peak resident size in KiB, so 204800 is shown as 200 (MiB).
  std::snprintf(_memory, sizeof _memory, "%ld", usage.ru_maxrss / 1024);
}

void IntervalStats::writeLine(LogLevel level) const {
  if (g_Logger != nullptr) g_Logger->Line(level, _records, _cpu, _memory);
}

ScopedTimeProfiler::ScopedTimeProfiler(const std::string& name)
    : _name(name), _start(std::chrono::system_clock::now()) {}

ScopedTimeProfiler::~ScopedTimeProfiler() {
  const auto elapsed = std::chrono::system_clock::now() - _start;
  // Whole milliseconds, rounded down: 1234567890 ns becomes 1234 and is printed as "1.234".
  const long milliseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", milliseconds * 0.001);
  if (g_Logger != nullptr) g_Logger->Line(DEBUG, "profiler", _name, seconds);
}

}  // namespace kiv
