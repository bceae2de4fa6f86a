// kiv_gather: merges the records of several input files of one definition
// into standard output without looking at them. By default it takes one
// record from each input in turn (an input that ends leaves the turn); with
// --parallel every input is read on a thread of its own and records are
// written whole as they arrive. All inputs are opened at once, each fopen on
// its own thread, so slow files or FIFOs do not serialise the start.
//
// Threads (--parallel): a reader thread owns its input state (definition,
// record, input, FILE) and reads without a lock. One mutex covers standard
// output (the debug-mode check, the write of a whole record, the record
// counter, the progress tick), the failure lines and the debug dump. The
// definitions are parsed and prepared on the main thread before the readers
// start; the one cache that reading fills (loaded time zones) has its own
// lock. A failure ends the run at once, even while other readers wait on idle
// pipes: records written before it are whole and flushed.
#include <getopt.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/definitions/definitions.h"
#include "common/definitions/type_traits_parser.h"
#include "common/records/memory_record.h"
#include "common/records/output_error.h"
#include "common/runtime/boot.h"
#include "common/runtime/errors.h"
#include "common/runtime/io/debug_dump.h"
#include "common/runtime/io/file_input.h"
#include "common/runtime/string_helpers.h"
#include "common/types/text/text_drops.h"
#include "components/skeleton/component.h"
#include "components/skeleton/text_record_reader.h"
#include "components/skeleton/text_record_writer.h"

namespace {

using kiv::g_Logger;

enum : int { kParallel = kiv::Component::FIRST_OWN_CODE };

// One input with its own definition (field types hold per-read state, so no
// two inputs share them) and its current record. The FILE is owned by the
// component; in parallel mode the thread is joined before destruction.
struct InputState {
  unsigned long number = 0;  // from 0; messages show it plus one
  kiv::TypeTraitsCollection definition;
  kiv::MemoryRecord record;  // bound to `definition`
  std::unique_ptr<kiv::IFileInput> input;
  std::unique_ptr<kiv::TextRecordReader> reader;  // text input
  FILE* file = nullptr;
  bool ended = false;             // the input ended cleanly
  unsigned long count = 0;        // records read
  unsigned long failedField = 0;  // field of the last read failure
  bool readAsText = false;        // the last record came as text (not converted)
  std::thread thread;
};

class Gather : public kiv::Component {
 public:
  Gather()
      : Component(
            "kiv_gather", ":d:xyv",
            TEXT_INPUT | TEXT_OUTPUT | ALLOW_MISSING_SEPARATOR | VALIDATE | UNBUFFERED | DEBUG_FILE,
            {{"data-definition", required_argument, 'd'}, {"parallel", no_argument, kParallel}}) {}

  // Input states first (each input deleted, its record and field types
  // freed), in input order; then the files, newest first (stdio finds each
  // at the head of its list of open files).
  ~Gather() override {
    states_.clear();
    for (auto file = files_.rbegin(); file != files_.rend(); ++file)
      if (*file != nullptr) std::fclose(*file);
  }

  int Execute(int argc, char** argv) {
    if (!ParseOptions(argc, argv)) return kiv::kFailureStatus;
    const bool fromFile = fields.empty() && !positional.empty();
    if (fromFile) definitionFile_ = positional.front();
    if (!LoadDefinition()) return kiv::kFailureStatus;
    TakePositional();
    g_Logger->Info("fields", std::to_string(fields.size()));
    if (!CheckDefinition()) return kiv::kFailureStatus;
    g_Logger->Info("input files", std::to_string(inputPaths.size()));
    if (inputPaths.empty()) return FailText("Unspecified input file(s)."), kiv::kFailureStatus;
    if (!CheckMissingSeparatorOption()) return kiv::kFailureStatus;
    debugMode_ = std::get<kiv::DEBUG_MODE>(*kiv::g_Options);
    if (!OpenInputs() || !BuildStates()) return kiv::kFailureStatus;
    StartStats();
    StartProfiler();
    return parallel_ ? RunParallel() : RunSequential();
  }

 private:
  bool OnOption(int code, const char* arg) override {
    if (code == 'd') {
      definitionText_ = arg;
      fields.clear();
      if (auto error = kiv::TypeTraitsParser::ParseInlineFields(arg, fields))
        return FailText(*error);
      return true;
    }
    parallel_ = true;
    EchoOption("parallel", "");
    return true;
  }

  // Every input opened at once, one fopen per thread, awaited in input
  // order. False after the FAIL lines; the files that did open stay in
  // files_ and are closed with the component.
  bool OpenInputs() {
    // The file, or null and the errno value of its fopen.
    using Opened = std::pair<FILE*, int>;
    std::vector<std::future<Opened>> opening;
    opening.reserve(inputPaths.size());
    bool ok = true;
    for (const std::string& path : inputPaths) {
      try {
        opening.push_back(std::async(std::launch::async, [&path] {
          FILE* file = kiv::OpenInputFile(path.c_str());
          return Opened(file, file == nullptr ? errno : 0);
        }));
      } catch (const std::system_error& e) {
        ok = FailText(e.what());
        break;
      }
    }
    for (size_t i = 0; i < opening.size(); ++i) {
      const auto [file, error] = opening[i].get();
      files_.push_back(file);
      if (file == nullptr) {
        g_Logger->Log(kiv::FAIL, kiv::CantOpenInputFile(inputPaths[i], error));
        ok = false;
      }
    }
    return ok;
  }

  // The definition parsed again from its source, for one input. The source
  // was checked at the start; a file changed since then fails here.
  std::optional<std::string> ParseDefinition(kiv::TypeTraitsCollection& definition) const {
    auto error = definitionFile_.empty()
                     ? kiv::TypeTraitsParser::ParseInlineFields(definitionText_, definition)
                     : kiv::LoadAndParseFields(definitionFile_, definition);
    if (error) return error;
    return kiv::CheckPresenceAndUniqueness(definition);
  }

  bool BuildStates() {
    for (size_t i = 0; i < files_.size(); ++i) {
      auto state = std::make_unique<InputState>();
      state->number = i;
      if (auto error = ParseDefinition(state->definition)) return FailText(*error);
      for (auto& field : state->definition) field->Prepare();
      if (textInput && textOutput && !validate)
        kiv::ConvertUnusedTypeTraitsToString(state->definition, {}, {}, true);
      state->record.Init(state->definition);
      state->input = kiv::IFileInput::Create(nullptr, unbuffered, Debug(), false);
      if (textInput)
        state->reader =
            std::make_unique<kiv::TextRecordReader>(state->definition, debugMode_ || Debug());
      state->file = files_[i];
      states_.push_back(std::move(state));
    }
    // One writer for every input: their definitions are alike and only the
    // thread that holds standard output writes.
    if (textOutput && !states_.empty())
      text_ = std::make_unique<kiv::TextRecordWriter>(states_.front()->definition, debugMode_);
    return true;
  }

  // The next record of an input: 0 read, 1 the input ended cleanly (ended
  // set), 2 read failure (failedField set, not yet reported).
  int ReadOne(InputState& s) const {
    bool text = false;
    kiv::IDataInput& source = s.reader ? s.reader->Next(*s.input, text) : *s.input;
    s.readAsText = text;
    s.input->BeginRecordDebugDump();
    for (unsigned long i = 0; i < s.definition.size(); ++i) {
      const int status = s.record.ReadField(source, i, text);
      if (status == 0) {
        kiv::ReportDroppedTextOf(*s.definition[i], s.count + 1, s.number + 1);
        continue;
      }
      if (status == 1) {
        s.ended = true;
        return 1;
      }
      s.failedField = i;
      return 2;
    }
    ++s.count;
    return 0;
  }

  // The FAIL line of a read failure and, with `dump`, the debug dump.
  void ReportRead(const InputState& s, bool dump) const {
    kiv::ReportReadFailure(*s.definition[s.failedField], s.count + 1, s.readAsText, s.number + 1);
    if (dump) kiv::LogDebugDump(*s.input, debugFile);
  }

  // The input's current record to standard output, after the debug-mode
  // check, counted; text through the text writer. False after FAIL.
  bool WriteOne(const InputState& s) {
    if (text_) {
      if (!text_->Write(s.record, *output, records + 1)) return false;
      ++records;
      return true;
    }
    if (debugMode_) kiv::FindAndLogOutputErrors(s.record, kiv::OutputErrorContext{textOutput});
    for (unsigned long i = 0; i < s.definition.size(); ++i) {
      kiv::TypeTraits& field = *s.definition[i];
      if (!kiv::CheckWrite(s.record.writeField(*output, i, field, textOutput), field, *output,
                           records + 1))
        return false;
    }
    ++records;
    return true;
  }

  // Success end: standard output finished (a failed flush is a failure),
  // then the SUCC line.
  int Finish() {
    if (!output->Finish()) return kiv::ReportOutputFailure("standard output", records), Failure();
    return Succeed();
  }

  int RunSequential() {
    for (auto& s : states_) s->input->SetFile(s->file);
    std::vector<InputState*> turn;
    for (auto& s : states_) {
      if (ReadOne(*s) == 2) return ReportRead(*s, true), Failure();
      if (!s->ended) turn.push_back(s.get());
    }
    CreateOutput();
    size_t at = 0;
    while (turn.size() > 1) {
      InputState& s = *turn[at];
      if (!WriteOne(s)) return Failure();
      if (ReadOne(s) == 2) return ReportRead(s, true), Failure();
      if (s.ended) {
        turn.erase(turn.begin() + static_cast<long>(at));
      } else {
        ++at;
      }
      at %= turn.size();
      stats->Tick();
    }
    if (!turn.empty()) {
      InputState& s = *turn.front();
      do {
        if (!WriteOne(s)) return Failure();
        stats->Tick();
        if (ReadOne(s) == 2) return ReportRead(s, true), Failure();
      } while (!s.ended);
    }
    return Finish();
  }

  // Reader thread of one input (parallel mode).
  void ReadInput(InputState& s) {
    s.input->SetFile(s.file);
    while (!stop_) {
      const int status = ReadOne(s);
      if (status == 1) break;
      std::lock_guard<std::mutex> lock(mutex_);
      if (status == 2) {
        ReportRead(s, !dumped_);
        dumped_ = true;
        stop_ = true;
        break;
      }
      if (stop_) break;
      if (!WriteOne(s)) {
        stop_ = true;
        break;
      }
      stats->Tick();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    done_.notify_one();
  }

  int RunParallel() {
    CreateOutput();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      for (auto& s : states_) {
        try {
          s->thread = std::thread([this, state = s.get()] { ReadInput(*state); });
          ++running_;
        } catch (const std::system_error& e) {
          FailText(e.what());
          stop_ = true;
          break;
        }
      }
      done_.wait(lock, [this] { return running_ == 0 || stop_; });
      if (stop_) {
        // No reader writes after the stop: output and profiler end here.
        Failure();
        // Readers still waiting (an idle pipe may never deliver) must not
        // keep the process; their states are never destroyed.
        if (running_ != 0) std::_Exit(kiv::kFailureStatus);
      }
    }
    for (auto& s : states_)
      if (s->thread.joinable()) s->thread.join();
    return stop_ ? kiv::kFailureStatus : Finish();
  }

  std::string definitionText_;  // inline definition source
  std::string definitionFile_;  // definition file source (preferred when set)
  bool parallel_ = false;
  bool debugMode_ = false;
  std::vector<FILE*> files_;  // owned, input order; null for an input that failed to open
  std::vector<std::unique_ptr<InputState>> states_;
  std::unique_ptr<kiv::TextRecordWriter> text_;  // text output

  // Parallel mode; the stop flag is set under the mutex and read without it.
  std::mutex mutex_;
  std::condition_variable done_;
  std::atomic<bool> stop_{false};
  unsigned long running_ = 0;  // reader threads not yet ended
  bool dumped_ = false;        // the debug dump of the first failing input is written
};

}  // namespace

int main(int argc, char** argv) {
  Gather gather;
  return gather.Guard([&] { return gather.Execute(argc, argv); });
}
