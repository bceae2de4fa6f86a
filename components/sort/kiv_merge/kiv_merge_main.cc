// kiv_merge: merges two or more input files, each sorted by the same keys,
// into one sorted stream on standard output. One current record per input is
// held; the least is found by a linear scan over the inputs not yet at their
// end, the input named first winning among equal records. With check-sort
// every input is verified to be sorted as it is read.
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "common/records/memory_record.h"
#include "common/runtime/boot.h"
#include "common/runtime/errors.h"
#include "components/sort/lib/keyed_component.h"
#include "components/sort/lib/record_keys.h"
#include "components/sort/lib/text_record_reader.h"
#include "components/sort/lib/text_record_writer.h"

namespace {

class Merge : public kiv::KeyedComponent {
 public:
  Merge() : KeyedComponent("kiv_merge", ":d:k:xyivc") {}

  ~Merge() override {
    for (Input& in : inputs_) {
      in.input.reset();
      if (in.file != nullptr) std::fclose(in.file);
    }
  }

  // Every positional argument after the definition file is an input file.
  void TakePositional() override { Component::TakePositional(); }

 protected:
  bool CheckKeys() override { return checkKeyList("key", keys, true, "", keyIndices); }

  int Run() override {
    kiv::g_Logger->Info("input files", std::to_string(inputPaths.size()));
    if (inputPaths.size() < 2) {
      FailText(inputPaths.empty() ? "Unspecified input files." : "Only one input file specified.");
      return kiv::kFailureStatus;
    }
    debug_ = std::get<kiv::DEBUG_MODE>(*kiv::g_Options);
    inputs_.resize(inputPaths.size());
    for (size_t i = 0; i < inputs_.size(); ++i) {
      Input& in = inputs_[i];
      in.number = i + 1;
      in.file = OpenInputFile(inputPaths[i]);
      if (in.file == nullptr) return kiv::kFailureStatus;
      in.input = CreateInput(in.file, false);
      if (textInput) in.reader = std::make_unique<kiv::TextRecordReader>(fields, debug_ || Debug());
      in.records[0].Init(fields);
      in.records[1].Init(fields);
    }
    StartStats();
    StartProfiler();
    for (Input& in : inputs_)
      if (!next(in)) return Failure();
    active_.reserve(inputs_.size());
    for (Input& in : inputs_)
      if (!in.atEnd) active_.push_back(&in);
    CreateOutput();
    if (textOutput) text_ = std::make_unique<kiv::TextRecordWriter>(fields, debug_);
    return merge() ? Succeed() : Failure();
  }

 private:
  struct Input {
    unsigned long number = 0;  // from 1
    FILE* file = nullptr;
    std::unique_ptr<kiv::IFileInput> input;
    std::unique_ptr<kiv::TextRecordReader> reader;  // text input
    kiv::MemoryRecord records[2];
    int current = 0;  // records[current]; the other is the previous record
    bool atEnd = false;
    unsigned long count = 0;  // records read

    const kiv::MemoryRecord& Current() const { return records[current]; }
  };

  // Reads the input's next record: true when read or at a clean end (atEnd
  // set), false after the FAIL line.
  bool next(Input& in) {
    if (checkSort) in.current = 1 - in.current;
    kiv::MemoryRecord& record = in.records[in.current];
    const int status =
        in.reader
            ? in.reader->Read(record, *in.input, in.count + 1, debugFile, in.number)
            : kiv::ReadMemoryRecord(record, *in.input, false, in.count + 1, debugFile, in.number);
    if (status == 1) {
      in.atEnd = true;
      return true;
    }
    if (status != 0) return false;
    uint64_t deciding = 0;
    if (checkSort && in.count > 0 &&
        kiv::CompareRecordKeys(fields, keyIndices, record, in.records[1 - in.current], ignoreCase,
                               deciding) == kiv::CompareResult::Less)
      return kiv::ReportUnsortedRecord(*fields[deciding], in.number, in.count + 1);
    ++in.count;
    return true;
  }

  bool write(const Input& in) {
    if (text_ ? !text_->Write(in.Current(), *output, records + 1)
              : !kiv::WriteMemoryRecord(in.Current(), *output, false, debug_, records + 1))
      return false;
    ++records;
    stats->Tick();
    return true;
  }

  bool merge() {
    while (active_.size() > 1) {
      size_t least = 0;
      uint64_t deciding = 0;
      for (size_t e = 1; e < active_.size(); ++e)
        if (kiv::CompareRecordKeys(fields, keyIndices, active_[e]->Current(),
                                   active_[least]->Current(), ignoreCase,
                                   deciding) == kiv::CompareResult::Less)
          least = e;
      Input& in = *active_[least];
      if (!write(in) || !next(in)) return false;
      if (in.atEnd) active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(least));
    }
    // The last input left needs no more comparing.
    if (active_.empty()) return true;
    Input& in = *active_.front();
    for (;;) {
      if (!write(in) || !next(in)) return false;
      if (in.atEnd) break;
    }
    active_.clear();
    return true;
  }

  std::vector<Input> inputs_;
  std::vector<Input*> active_;  // inputs not at their end, in input order
  bool debug_ = false;
  std::unique_ptr<kiv::TextRecordWriter> text_;  // text output
};

}  // namespace

int main(int argc, char** argv) {
  Merge component;
  return component.Main(argc, argv);
}
