// kiv_uniq: keeps one record (the last, or with keep-first the first) of
// every run of consecutive records with equal keys on standard output; the
// other records of each run go, in input order, to descriptor 3 when the
// caller opened it. Two records are held and swap roles record by record.
#include <getopt.h>

#include <memory>
#include <optional>

#include "common/runtime/boot.h"
#include "components/skeleton/text_record_writer.h"
#include "components/sort/lib/keyed_component.h"
#include "components/sort/lib/keyed_record.h"
#include "components/sort/lib/keyed_record_io.h"

namespace {

enum : int { kKeepFirst = kiv::Component::FIRST_OWN_CODE };

constexpr const char* kDuplicatesOutput = "descriptor 3";

class Uniq : public kiv::KeyedComponent {
 public:
  Uniq() : KeyedComponent("kiv_uniq", ":d:k:xyivc", {{"keep-first", no_argument, kKeepFirst}}) {}

  bool OnOption(int code, const char* arg) override {
    if (code != kKeepFirst) return KeyedComponent::OnOption(code, arg);
    keepFirst_ = true;
    EchoOption("keep-first", "");
    return true;
  }

 protected:
  bool CheckKeys() override { return checkKeyList("key", keys, true, "", keyIndices); }

  int Run() override {
    debug_ = std::get<kiv::DEBUG_MODE>(*kiv::g_Options);
    records_[0].record.Init(fields);
    records_[1].record.Init(fields);
    StartStats();
    StartProfiler();
    std::unique_ptr<kiv::IFileInput> input = CreateInput(stdin, false);
    CreateOutput();
    writer_.emplace(fields, *output, textOutput, debug_, "standard output");
    // Not open: duplicates are dropped silently. Open and failing: FAIL.
    duplicates_ = std::make_unique<kiv::DescriptorOutput>(3, unbuffered);
    if (*duplicates_) {
      AddFinishOutput(duplicates_.get(), kDuplicatesOutput);
      duplicatesWriter_.emplace(fields, **duplicates_, textOutput, debug_, kDuplicatesOutput);
    }
    order_.emplace(fields, keyIndices, ignoreCase);
    reader_.emplace(fields, *order_, textInput, !debug_ && !Debug());
    const bool ok = process(*input) && flush();
    input.reset();
    return ok ? Succeed() : Failure();
  }

 private:
  // Writes the text held back for either output.
  bool flush() { return writer_->Flush() && (!duplicatesWriter_ || duplicatesWriter_->Flush()); }

  bool toOutput(const kiv::KeyedRecord& record) {
    // The outputs are written in the order of the records.
    if (duplicatesWriter_ && !duplicatesWriter_->Flush()) return false;
    if (!writer_->Write(record, records + 1)) return false;
    ++records;
    return true;
  }

  bool toDuplicates(const kiv::KeyedRecord& record) {
    if (!duplicatesWriter_) return true;
    if (!writer_->Flush() || !duplicatesWriter_->Write(record, duplicateCount_ + 1)) return false;
    ++duplicateCount_;
    return true;
  }

  bool process(kiv::IFileInput& input) {
    for (unsigned long read = 0;; ++read) {
      current_ = 1 - current_;
      kiv::KeyedRecord& current = records_[current_];
      kiv::KeyedRecord& previous = records_[1 - current_];
      // Records held back are written before a read that may fail.
      const int status = reader_->Read(current, input, read == 0 ? nullptr : &previous, read + 1,
                                       debugFile, 0, [this] { return flush(); });
      if (status == 1) return keepFirst_ || read == 0 || toOutput(previous);
      if (status != 0) return false;
      if (read == 0) {
        if (keepFirst_ && !toOutput(current)) return false;
      } else {
        uint64_t deciding = 0;
        const kiv::CompareResult result = order_->Compare(current, previous, deciding);
        if (result == kiv::CompareResult::Equal) {
          if (!toDuplicates(keepFirst_ ? current : previous)) return false;
        } else if (checkSort && result == kiv::CompareResult::Less) {
          return flush() && kiv::ReportUnsortedRecord(*fields[deciding], read + 1);
        } else if (!toOutput(keepFirst_ ? current : previous)) {
          return false;
        }
      }
      stats->Tick();
    }
  }

  bool keepFirst_ = false;
  bool debug_ = false;
  kiv::KeyedRecord records_[2];
  int current_ = 0;  // records_[current_]; the other holds the previous record
  unsigned long duplicateCount_ = 0;
  std::optional<kiv::RecordKeyOrder> order_;
  std::optional<kiv::KeyedRecordReader> reader_;
  std::optional<kiv::KeyedRecordWriter> writer_;
  std::optional<kiv::KeyedRecordWriter> duplicatesWriter_;
  std::unique_ptr<kiv::DescriptorOutput> duplicates_;
};

}  // namespace

int main(int argc, char** argv) {
  Uniq component;
  return component.Main(argc, argv);
}
