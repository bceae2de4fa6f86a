// Shared part of kiv_head and kiv_tail: the record count option "-n [sign]N",
// the skip-parse option, no positional input files, and the start of the run.
// One sign selects the component's second way of counting; the other sign is
// an invalid count.
#pragma once

#include <cstdint>
#include <memory>

#include "components/skeleton/component.h"

namespace kiv {

class RecordCountComponent : public Component {
 protected:
  // `marked`: the sign of the second way of counting ('-' or '+').
  RecordCountComponent(std::string programName, char marked);

  bool OnOption(int code, const char* arg) override;
  void TakePositional() override { IgnorePositional(); }
  void LogInputs() override {}
  // Skip-parse needs the record separator; then profiler, standard input,
  // output and statistics, RunRecords, and the end of the run.
  int Run() override;
  // 0 or 20, FAIL logged.
  virtual int RunRecords() = 0;

  uint64_t count_ = 10;
  bool marked_ = false;  // the count was written with the marked sign
  bool skipParse_ = false;
  std::unique_ptr<IFileInput> input_;

 private:
  char markedSign_;
};

}  // namespace kiv
