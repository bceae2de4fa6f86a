#include "common/runtime/tool.h"

#include "common/runtime/boot.h"
#include "common/runtime/errors.h"

namespace kiv {

Tool::Tool(const std::string& name, int argc, char** argv) : _name(name), _argc(argc), _argv(argv) { Boot(name); }

Tool::~Tool() = default;

// The default accepts any arguments; calling it is the same as not calling it.
int Tool::preRun(int, char**) { return 0; }

std::unique_ptr<IFileInput> Tool::createInput(bool unbuffered, bool debug) const {
  return createInput(stdin, unbuffered, debug);
}

std::unique_ptr<IFileInput> Tool::createInput(FILE* file, bool unbuffered, bool debug) const {
  return IFileInput::Create(file, unbuffered, debug, false);
}

std::unique_ptr<IFileOutput> Tool::createOutput(bool unbuffered) const { return createOutput(stdout, unbuffered); }

std::unique_ptr<IFileOutput> Tool::createOutput(FILE* file, bool unbuffered) const {
  return IFileOutput::Create(file, unbuffered);
}

IntervalStats* Tool::initOutputStats() {
  _stats.reset();
  _stats = std::make_unique<IntervalStats>(_outputRecords);
  return _stats.get();
}

namespace {

// The result of f, or 20 after the FAIL line of an exception that left it.
template <typename F>
int Guarded(F&& f) {
  try {
    return f();
  } catch (...) {
    internal::LogCurrentException();
    return kFailureStatus;
  }
}

}  // namespace

int Tool::Start() {
  if (Guarded([&] { return preRun(_argc, _argv); }) == kFailureStatus) return kFailureStatus;
  ScopedTimeProfiler profiler(_name);
  const int status = Guarded([&] { return run(); });
  if (status != 0) return status;
  if (_stats) {
    _stats->Success();
    _stats.reset();
  }
  return 0;
}

}  // namespace kiv
