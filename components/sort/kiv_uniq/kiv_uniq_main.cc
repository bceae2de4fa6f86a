// kiv_uniq: keeps one record (the last, or with keep-first the first) of
// every run of consecutive records with equal keys on standard output; the
// other records of each run go, in input order, to descriptor 3 when the
// caller opened it. Two records are held and swap roles record by record.
#include <getopt.h>

#include <memory>
#include <string_view>
#include <utility>

#include "common/records/memory_record.h"
#include "common/runtime/boot.h"
#include "components/skeleton/text_record_reader.h"
#include "components/skeleton/text_record_writer.h"
#include "components/sort/lib/keyed_component.h"
#include "components/sort/lib/record_keys.h"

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
    records_[0].Init(fields);
    records_[1].Init(fields);
    StartStats();
    StartProfiler();
    std::unique_ptr<kiv::IFileInput> input = CreateInput(stdin, false);
    CreateOutput();
    if (textOutput) text_ = std::make_unique<kiv::TextRecordWriter>(fields, debug_);
    // Not open: duplicates are dropped silently. Open and failing: FAIL.
    duplicates_ = std::make_unique<kiv::DescriptorOutput>(3, unbuffered);
    if (*duplicates_) AddFinishOutput(duplicates_.get(), kDuplicatesOutput);
    reader_ = std::make_unique<kiv::TextRecordReader>(fields, !textInput || debug_ || Debug());
    const bool ok = process(*input);
    input.reset();
    return ok ? Succeed() : Failure();
  }

 private:
  bool write(const kiv::MemoryRecord& record, kiv::IFileOutput& to, unsigned long recordNo,
             std::string_view name) {
    return text_ ? text_->Write(record, to, recordNo, name)
                 : kiv::WriteMemoryRecord(record, to, false, debug_, recordNo, name);
  }

  bool toOutput(const kiv::MemoryRecord& record) {
    if (!write(record, *output, records + 1, "standard output")) return false;
    ++records;
    return true;
  }

  bool toDuplicates(const kiv::MemoryRecord& record) {
    if (!*duplicates_) return true;
    if (!write(record, **duplicates_, duplicateCount_ + 1, kDuplicatesOutput)) return false;
    ++duplicateCount_;
    return true;
  }

  bool process(kiv::IFileInput& input) {
    for (unsigned long read = 0;; ++read) {
      std::swap(current_, previous_);
      kiv::MemoryRecord& current = records_[current_];
      kiv::MemoryRecord& previous = records_[previous_];
      const int status = textInput
                             ? reader_->Read(current, input, read + 1, debugFile)
                             : kiv::ReadMemoryRecord(current, input, false, read + 1, debugFile);
      if (status == 1) return keepFirst_ || read == 0 || toOutput(previous);
      if (status != 0) return false;
      if (read == 0) {
        if (keepFirst_ && !toOutput(current)) return false;
      } else {
        uint64_t deciding = 0;
        const kiv::CompareResult result =
            kiv::CompareRecordKeys(fields, keyIndices, current, previous, ignoreCase, deciding);
        if (result == kiv::CompareResult::Equal) {
          if (!toDuplicates(keepFirst_ ? current : previous)) return false;
        } else if (checkSort && result == kiv::CompareResult::Less) {
          return kiv::ReportUnsortedRecord(*fields[deciding], read + 1);
        } else if (!toOutput(keepFirst_ ? current : previous)) {
          return false;
        }
      }
      stats->Tick();
    }
  }

  bool keepFirst_ = false;
  bool debug_ = false;
  kiv::MemoryRecord records_[2];
  int current_ = 0;
  int previous_ = 1;
  unsigned long duplicateCount_ = 0;
  std::unique_ptr<kiv::DescriptorOutput> duplicates_;
  std::unique_ptr<kiv::TextRecordWriter> text_;    // text output
  std::unique_ptr<kiv::TextRecordReader> reader_;  // text input
};

}  // namespace

int main(int argc, char** argv) {
  Uniq component;
  return component.Main(argc, argv);
}
