// kiv::Tool: base of small command-line programs built on libkivcommon.
//
// The constructor boots the library (kiv::Boot) under the tool's name and
// keeps argc/argv (not owned). Start runs preRun (a result of 20 ends it),
// then run inside a kiv::ScopedTimeProfiler named after the tool, and on
// success writes the SUCC line of the statistics started by initOutputStats.
// An exception that leaves preRun or run is one FAIL line with its message
// and status 20. The derived class counts its output records in
// _outputRecords. Single
// thread; one tool per process (Boot replaces the process-wide objects).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "common/runtime/io/file_input.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/io/non_copyable.h"
#include "common/runtime/logger.h"

namespace kiv {

class Tool : private NonCopyable {
 public:
  Tool(const std::string& name, int argc, char** argv);
  virtual ~Tool();

  // The exit status for main.
  int Start();

 protected:
  // Checks the arguments before the run; 20 stops Start with 20.
  virtual int preRun(int argc, char** argv);
  // The program's body; a non-zero result is returned by Start unchanged.
  virtual int run() = 0;

  // Inputs over standard input or the given FILE (no byte-order-mark skip).
  std::unique_ptr<IFileInput> createInput(bool unbuffered, bool debug) const;
  std::unique_ptr<IFileInput> createInput(FILE* file, bool unbuffered, bool debug) const;
  // Outputs over standard output or the given FILE.
  std::unique_ptr<IFileOutput> createOutput(bool unbuffered) const;
  std::unique_ptr<IFileOutput> createOutput(FILE* file, bool unbuffered) const;

  // Progress statistics over _outputRecords (writes the first STAT line),
  // replacing earlier ones; the tool keeps ownership.
  IntervalStats* initOutputStats();

  std::string _name;
  int _argc;
  char** _argv;
  unsigned long _outputRecords = 0;
  std::unique_ptr<IntervalStats> _stats;
};

}  // namespace kiv
