// kiv_merge: merges two or more input files, each sorted by the same keys,
// into one sorted stream on standard output. One current record per input is
// held; the least is kept by a tournament tree over the inputs, an input at
// its end losing every match and the input named first winning among equal
// records. With check-sort every input is verified to be sorted as it is
// read. Text inputs that are regular files may be converted ahead on a
// thread of their own while this one merges.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "common/runtime/boot.h"
#include "common/runtime/errors.h"
#include "components/skeleton/text_record_writer.h"
#include "components/sort/lib/keyed_component.h"
#include "components/sort/lib/keyed_record.h"
#include "components/sort/lib/keyed_record_io.h"
#include "components/sort/lib/merge_tree.h"
#include "components/sort/lib/parallel.h"
#include "components/sort/lib/read_ahead.h"

namespace {

class Merge : public kiv::KeyedComponent {
 public:
  Merge() : KeyedComponent("kiv_merge", ":d:k:xyivc") {}

  ~Merge() override {
    ahead_.reset();
    // Newest first: stdio finds each at the head of its list of open files.
    for (auto in = inputs_.rbegin(); in != inputs_.rend(); ++in) {
      in->input.reset();
      if (in->file != nullptr) std::fclose(in->file);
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
    order_.emplace(fields, keyIndices, ignoreCase);
    inputs_.resize(inputPaths.size());
    for (size_t i = 0; i < inputs_.size(); ++i) {
      Input& in = inputs_[i];
      in.number = i + 1;
      in.file = OpenInputFile(inputPaths[i]);
      if (in.file == nullptr) return kiv::kFailureStatus;
      in.input = CreateInput(in.file, false);
      in.reader =
          std::make_unique<kiv::KeyedRecordReader>(fields, *order_, textInput, !debug_ && !Debug());
      in.records[0].record.Init(fields);
      in.records[1].record.Init(fields);
    }
    readAhead();
    StartStats();
    StartProfiler();
    for (Input& in : inputs_)
      if (!next(in)) return Failure();
    CreateOutput();
    writer_.emplace(fields, *output, textOutput, debug_, "standard output");
    const bool merged = merge() && writer_->Flush();
    ahead_.reset();
    return merged ? Succeed() : Failure();
  }

 private:
  struct Input {
    unsigned long number = 0;  // from 1
    FILE* file = nullptr;
    std::unique_ptr<kiv::IFileInput> input;
    std::unique_ptr<kiv::KeyedRecordReader> reader;
    kiv::KeyedRecord records[2];
    int current = 0;  // records[current]; the other is the previous record
    bool atEnd = false;
    unsigned long count = 0;  // records read

    const kiv::KeyedRecord& Current() const { return records[current]; }
  };

  // With two CPUs or more, text inputs that are regular files (a read of
  // which cannot wait for ever) are converted ahead on a thread.
  void readAhead() {
    if (!textInput || debug_ || Debug() || unbuffered ||
        inputs_.size() > kiv::ReadAhead::kMostInputs || kiv::AvailableCpus() < 2)
      return;
    std::vector<kiv::IFileInput*> regular(inputs_.size(), nullptr);
    bool any = false;
    for (size_t i = 0; i < inputs_.size(); ++i) {
      struct stat st {};
      if (inputs_[i].reader->CanReadAhead() && fstat(fileno(inputs_[i].file), &st) == 0 &&
          S_ISREG(st.st_mode)) {
        regular[i] = inputs_[i].input.get();
        any = true;
      }
    }
    if (!any) return;
    ahead_ = std::make_unique<kiv::ReadAhead>(fields, regular);
    if (!ahead_->Start()) {
      ahead_.reset();
      return;
    }
    for (size_t i = 0; i < inputs_.size(); ++i)
      if (regular[i] != nullptr) inputs_[i].reader->ReadAheadBy(ahead_.get(), i);
  }

  // Reads the input's next record: true when read or at a clean end (atEnd
  // set), false after the FAIL line.
  bool next(Input& in) {
    if (checkSort) in.current = 1 - in.current;
    kiv::KeyedRecord& record = in.records[in.current];
    kiv::KeyedRecord* previous = checkSort ? &in.records[1 - in.current] : nullptr;
    // Records held back are written before a read that may fail.
    const int status = in.reader->Read(record, *in.input, previous, in.count + 1, debugFile,
                                       in.number, [this] { return !writer_ || writer_->Flush(); });
    if (status == 1) {
      in.atEnd = true;
      return true;
    }
    if (status != 0) return false;
    uint64_t deciding = 0;
    if (checkSort && in.count > 0 &&
        order_->Compare(record, *previous, deciding) == kiv::CompareResult::Less)
      return (!writer_ || writer_->Flush()) &&
             kiv::ReportUnsortedRecord(*fields[deciding], in.number, in.count + 1);
    ++in.count;
    return true;
  }

  bool write(const Input& in) {
    if (!writer_->Write(in.Current(), records + 1)) return false;
    ++records;
    stats->Tick();
    return true;
  }

  // Input i orders before input j: by the keys of their current records, an
  // input at its end after every other, the lower number first among equals.
  bool less(size_t i, size_t j) const {
    const Input& a = inputs_[i];
    const Input& b = inputs_[j];
    if (a.atEnd || b.atEnd) return !a.atEnd || (b.atEnd && i < j);
    uint64_t deciding = 0;
    const kiv::CompareResult result = order_->Compare(a.Current(), b.Current(), deciding);
    return result == kiv::CompareResult::Less || (result == kiv::CompareResult::Equal && i < j);
  }

  bool merge() {
    size_t active = 0;
    for (const Input& in : inputs_) active += in.atEnd ? 0 : 1;
    if (active == 0) return true;
    auto byKeys = [this](size_t i, size_t j) { return less(i, j); };
    kiv::MergeTree<decltype(byKeys)> tree(inputs_.size(), byKeys);
    while (active > 1) {
      Input& in = inputs_[tree.Least()];
      if (!write(in) || !next(in)) return false;
      if (in.atEnd) --active;
      tree.Replay();
    }
    // The last input left needs no more comparing.
    Input& in = inputs_[tree.Least()];
    for (;;) {
      if (!write(in) || !next(in)) return false;
      if (in.atEnd) return true;
    }
  }

  std::vector<Input> inputs_;
  std::unique_ptr<kiv::ReadAhead> ahead_;  // stopped before the inputs go
  bool debug_ = false;
  std::optional<kiv::RecordKeyOrder> order_;
  std::optional<kiv::KeyedRecordWriter> writer_;
};

}  // namespace

int main(int argc, char** argv) {
  Merge component;
  return component.Main(argc, argv);
}
