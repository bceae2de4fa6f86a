// kiv_write_json: reads records from standard input (binary record stream,
// or text with text-input) and writes each as one JSON object of its
// top-level fields, in definition order: objects one after the other, each
// followed by the record separator of the definition, or with array-output
// the elements of one JSON array. NULL fields are null, or left out with
// omit-null-fields. A value JSON cannot carry (a string that is not UTF-8)
// fails the run, and its record is not written. Every write to standard
// output is checked: a failed one ends the run with status 20, never with
// SUCC.
#include <getopt.h>

#include <cstdio>
#include <memory>
#include <string>

#include "common/runtime/errors.h"
#include "common/runtime/io/debug_dump.h"
#include "common/runtime/io/json_io.h"
#include "common/runtime/logger.h"
#include "common/types/json/json_writer.h"
#include "components/skeleton/component.h"
#include "components/skeleton/json_fields.h"
#include "components/skeleton/record_failures.h"

namespace {

using kiv::TypeTraits;

enum : int { kOmitNullFields = kiv::Component::FIRST_OWN_CODE, kArrayOutput };

class WriteJson : public kiv::Component {
 public:
  WriteJson()
      : Component("kiv_write_json", ":d:x",
                  DATA_DEFINITION | TEXT_INPUT | ALLOW_MISSING_SEPARATOR | UNBUFFERED | DEBUG_FILE,
                  {{"omit-null-fields", no_argument, kOmitNullFields},
                   {"array-output", no_argument, kArrayOutput}}) {}

  bool OnOption(int code, const char*) override {
    if (code == kOmitNullFields) {
      omitNullFields_ = true;
      EchoOption("omit-null-fields", "");
    } else if (code == kArrayOutput) {
      arrayOutput_ = true;
      EchoOption("array-output", "");
    }
    return true;
  }

  void TakePositional() override { IgnorePositional(); }
  void LogInputs() override {}

  bool CheckOptions() override {
    return Component::CheckOptions() && kiv::CheckJsonSupported(fields) &&
           CheckMissingSeparatorOption();
  }

  int Run() override {
    const TypeTraits& last = *fields.back();
    if (last.printSeparator) separator_ = *last.printSeparator;
    StartStats();
    StartProfiler();
    std::unique_ptr<kiv::IFileInput> input = CreateInput(stdin, false);
    json_ = kiv::JsonOutput::Create(unbuffered);
    writer_ = std::make_unique<kiv::JsonWriter>(*json_, omitNullFields_);
    if (arrayOutput_) writer_->writer.StartArray();
    for (;;) {
      input->BeginRecordDebugDump();
      const int status = writeRecord(*input);
      if (status == 1) break;
      if (status != 0) return failure();
      ++records;
      stats->Tick();
    }
    if (arrayOutput_) writer_->writer.EndArray();
    // The last bytes reach the system before success is told.
    json_->Flush();
    if (json_->Failed() || std::fflush(stdout) != 0 || std::ferror(stdout)) {
      reportWriteError(records);
      return failure();
    }
    stats->Success();
    writer_.reset();
    json_.reset();
    profiler.reset();
    return 0;
  }

 private:
  // One record, read whole and then written: 0 written, 1 the end of input,
  // 2 failed (FAIL logged). A record that fails to write is taken back.
  int writeRecord(kiv::IFileInput& input) {
    const unsigned long recordNo = records + 1;
    if (const int status = ReadRecordOrDump(input, recordNo); status != 0) return status;
    // Without an array each object is a top-level value of its own.
    if (!arrayOutput_) writer_->Reset();
    json_->BeginRecord();
    writer_->writer.StartObject();
    for (const auto& f : fields) {
      TypeTraits& field = *f;
      if (omitNullFields_ && field.IsNull()) continue;
      writer_->Key(field.name.data(), field.name.size());
      if (!field.Write(*writer_)) {
        json_->DropRecord();
        kiv::ReportFieldWriteError(field, recordNo, writer_->failReason);
        return 2;
      }
    }
    writer_->writer.EndObject();
    if (arrayOutput_) return 0;
    json_->Flush();
    if (json_->Failed() || (separator_ && std::fwrite(separator_->chars, 1, separator_->length,
                                                      stdout) != separator_->length)) {
      reportWriteError(recordNo);
      return 2;
    }
    return 0;
  }

  static void reportWriteError(unsigned long recordNo) {
    kiv::g_Logger->Log(kiv::FAIL, "Record write error (record no. %lu).", recordNo);
  }

  // Failure end: what was written stays written (the open array too).
  int failure() {
    writer_.reset();
    json_.reset();
    profiler.reset();
    return kiv::kFailureStatus;
  }

  bool omitNullFields_ = false;
  bool arrayOutput_ = false;
  std::optional<kiv::Separator> separator_;
  std::unique_ptr<kiv::JsonOutput> json_;
  std::unique_ptr<kiv::JsonWriter> writer_;
};

}  // namespace

int main(int argc, char** argv) {
  WriteJson component;
  return component.Main(argc, argv);
}
