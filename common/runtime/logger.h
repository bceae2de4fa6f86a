// Log lines on standard error and the process-wide logger kiv::g_Logger.
//
// Every line is "<program>|<whole seconds since Boot>|<LEVEL>|<key>|<value>|<rest>"
// written piece by piece through stdio, with no lock of the logger's own:
// lines written from two threads at once may interleave. kiv::g_Logger is
// owned by kiv::Boot (boot.h) and deleted at process exit; it is null before
// Boot and nothing may log then or after exit.
//
// kiv::IntervalStats writes the STAT progress lines and the SUCC line of a
// run over a record counter owned by the caller; kiv::ScopedTimeProfiler
// writes one "DEBUG|profiler|<name>|<seconds>" line when it is destroyed.
//
// Each line stays one line: in the key, the value and the rest, control
// characters (C0 and DEL) are written as \t, \n, \r or \xHH, and one line feed
// that ends the rest (as library texts do) is dropped. Backslashes and
// non-ASCII bytes are written as they are.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

// Level of a log line; the level words are the enumerator names.
enum LogLevel : int { INFO = 0, WARNING = 1, DEBUG = 2, FAIL = 3, STAT = 4, SUCC = 5 };

// The level word of a level ("INFO" ... "SUCC"); "" for a value out of range.
const char* LogLevelText(LogLevel level);

class Logger {
 public:
  // Copies the program name; the clock of the seconds field starts now.
  explicit Logger(const std::string& name);

  const std::string& GetName() const { return _name; }

  // Writes the whole seconds since construction ("%ld") to standard error.
  // The lines below are each written with a single write.
  void printTime() const;

  // Message line "<name>|<s>|<LEVEL>|||<printf-formatted message>".
  void Log(LogLevel level, const char* format, ...) const __attribute__((format(printf, 3, 4)));
  // Message line with a finished text, written unchanged (never a format).
  void Log(LogLevel level, const std::string& message) const;

  // Key/value line "<name>|<s>|INFO|<key>|<value>|<tail>".
  void Info(std::string_view key, std::string_view value, std::string_view tail = {}) const;

  // Any line "<name>|<s>|<LEVEL>|<key>|<value>|<tail>" (STAT, SUCC and profiler lines).
  void Line(LogLevel level, std::string_view key, std::string_view value, std::string_view tail) const;

 private:
  // "<name>|<s>|<LEVEL>", the start of every line.
  std::string begin(LogLevel level) const;
  static void emit(std::string& line);

  std::string _name;
  std::chrono::steady_clock::time_point _start;
};

// The process-wide logger, owned by kiv::Boot.
inline Logger* g_Logger = nullptr;

// Progress statistics of a run: a STAT line with the counter when constructed,
// at most every KIV_LOG_INTERVAL seconds (default 1) from Tick, and the SUCC
// line from Success. The counter stays owned by the caller and must outlive
// this object. Not thread-safe.
class IntervalStats {
 public:
  explicit IntervalStats(const unsigned long& counter);

  // Called after each count: reads the clock only when the counter is a
  // multiple of 1000, and writes a STAT line when the interval has passed.
  void Tick() {
    if (*_counter % 1000 == 0) tickSlow();
  }

  // Writes the SUCC line with the current figures.
  void Success();

  // Refreshes the record, CPU-seconds and peak-memory texts.
  void updateStrings();

  // Minimum time between two STAT lines in nanoseconds (from KIV_LOG_INTERVAL).
  static inline std::int64_t _interval = 1000000000;
  // Set until the first IntervalStats has read KIV_LOG_INTERVAL.
  static inline bool _intervalUnread = true;

 private:
  void tickSlow();
  void writeLine(LogLevel level) const;

  std::chrono::steady_clock::time_point _start;
  std::chrono::steady_clock::time_point _last;
  const unsigned long* _counter;
  char _records[32] = {};
  char _cpu[32] = {};
  char _memory[32] = {};
};

// Writes "<name>|<s>|DEBUG|profiler|<scope>|<wall seconds, %.3f>" when destroyed.
class ScopedTimeProfiler {
 public:
  explicit ScopedTimeProfiler(const std::string& name);
  ~ScopedTimeProfiler();
  ScopedTimeProfiler(const ScopedTimeProfiler&) = delete;
  ScopedTimeProfiler& operator=(const ScopedTimeProfiler&) = delete;

 private:
  std::string _name;
  std::chrono::system_clock::time_point _start;
};

}  // namespace kiv
