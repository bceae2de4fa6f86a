// kiv_partition: spreads the records of standard input over N partitions
// (N from KIV_PARTITIONS, at most 1024): partition 0 is standard output,
// partition i descriptor i + 2. A record's partition is the 16-bit sum of
// the bytes of its key fields' record-memory images (null flags included)
// modulo N, or, with round-robin, the next partition in turn.
//
// The partition descriptors are the caller's: every one is checked before
// any output is made, and each is then taken over (written and closed) as it
// is, never reopened by path and never duplicated.
#include <fcntl.h>
#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/definitions/definitions.h"
#include "common/runtime/boot.h"
#include "common/runtime/errors.h"
#include "common/runtime/io/debug_dump.h"
#include "common/types/text/text_drops.h"
#include "components/skeleton/component.h"
#include "components/skeleton/text_record_reader.h"

namespace {

constexpr unsigned long kMaxPartitions = 1024;

enum : int {
  kRoundRobin = kiv::Component::FIRST_OWN_CODE,
  kMaxPartitionsOption,
};

// The descriptor of partition i.
int PartitionDescriptor(unsigned long i) { return i == 0 ? 1 : static_cast<int>(i) + 2; }

std::string PartitionPath(unsigned long i) {
  return "/dev/fd/" + std::to_string(PartitionDescriptor(i));
}

class Partition : public kiv::Component {
 public:
  Partition()
      : Component("kiv_partition", ":d:k:xyv",
                  DATA_DEFINITION | TEXT_INPUT | TEXT_OUTPUT | ALLOW_MISSING_SEPARATOR | VALIDATE |
                      UNBUFFERED | DEBUG_FILE,
                  {{"key", required_argument, 'k'},
                   {"round-robin", no_argument, kRoundRobin},
                   {"max-partitions", no_argument, kMaxPartitionsOption}}) {}

  // The skeleton's steps, with the partition count logged before the
  // definition is read and max-partitions ending the option loop.
  int Main(int argc, char** argv) {
    return Guard([&] {
      if (!ParseOptions(argc, argv))
        return maxPartitions_ ? printMaxPartitions() : kiv::kFailureStatus;
      count_ = std::min(std::get<kiv::PARTITIONS>(*kiv::g_Options), kMaxPartitions);
      kiv::g_Logger->Info("partitions", std::to_string(count_));
      if (!LoadDefinition()) return kiv::kFailureStatus;
      IgnorePositional();
      LogFields();
      if (!CheckDefinition() || !CheckKeys() || !CheckMissingSeparatorOption())
        return kiv::kFailureStatus;
      for (auto& field : fields) field->Prepare();
      if (textInput && textOutput && !validate)
        kiv::ConvertUnusedTypeTraitsToString(fields, {}, keyNames_, true);
      return Run();
    });
  }

  bool OnOption(int code, const char* arg) override {
    switch (code) {
      case 'k':
        if (auto error = kiv::TypeTraitsParser::ParseUniqueKeys(arg, keyNames_))
          return FailText(*error);
        return true;
      case kRoundRobin:
        roundRobin_ = true;
        EchoOption("round-robin", "");
        return true;
      case kMaxPartitionsOption:
        // Ends the option loop; Main prints the number.
        maxPartitions_ = true;
        return false;
    }
    return true;
  }

  void LogInputs() override {}

  bool CheckKeys() override {
    kiv::g_Logger->Info("key", kiv::ToString(keyNames_, ','));
    if (keyNames_.empty() && !roundRobin_)
      return FailText("No keys or round-robin method defined.");
    if (!keyNames_.empty() && roundRobin_)
      return FailText("Keys defined together with round-robin method.");
    if (auto error = kiv::CheckExistence(fields, keyNames_)) return FailText(*error);
    kiv::KeysToIndices(fields, keyNames_, keyIndices_);
    return true;
  }

  int Run() override {
    if (!openPartitions()) return Failure();
    StartStats();
    StartProfiler();
    std::unique_ptr<kiv::IFileInput> input = CreateInput(stdin, false);
    sizes_.assign(fields.size(), 0);
    if (textInput)
      reader_ = std::make_unique<kiv::TextRecordReader>(
          fields, std::get<kiv::DEBUG_MODE>(*kiv::g_Options) || Debug());
    const bool ok = process(*input);
    input.reset();
    return ok ? Succeed() : Failure();
  }

 private:
  int printMaxPartitions() {
    if (std::printf("%lu\n", kMaxPartitions) < 0 || std::fflush(stdout) != 0) {
      kiv::ReportOutputFailure("standard output");
      return kiv::kFailureStatus;
    }
    return 0;
  }

  // Every partition descriptor must be open for writing before any output
  // is made; then each is taken over.
  bool openPartitions() {
    for (unsigned long i = 0; i < count_; ++i) {
      const int flags = ::fcntl(PartitionDescriptor(i), F_GETFL);
      if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return failOpen(i);
    }
    CreateOutput();
    outputs_.push_back(output.get());
    names_.push_back("standard output");
    for (unsigned long i = 1; i < count_; ++i) {
      names_.push_back(PartitionPath(i));
      partitions_.push_back(
          std::make_unique<kiv::DescriptorOutput>(PartitionDescriptor(i), unbuffered, true));
      if (!*partitions_.back()) return failOpen(i);
      AddFinishOutput(partitions_.back().get(), names_.back());
      outputs_.push_back(partitions_.back()->get());
    }
    return true;
  }

  bool failOpen(unsigned long i) {
    kiv::g_Logger->Log(kiv::FAIL, "Can't open file for output: '%s'.", PartitionPath(i).c_str());
    return false;
  }

  // The partition of the record held in the fields, by its key images.
  unsigned long keyPartition() {
    unsigned long sum = 0;
    for (const uint64_t k : keyIndices_) {
      scratch_.resize(sizes_[k]);
      void* cursor = scratch_.data();
      fields[k]->Dump(cursor, true);
      for (const char c : scratch_) sum += static_cast<unsigned char>(c);
    }
    return (sum % 65536) % count_;
  }

  bool process(kiv::IFileInput& input) {
    unsigned long partition = 0;
    for (;;) {
      // Text input comes through the reader, as text or as converted binary
      // records.
      bool text = false;
      kiv::IDataInput& source = reader_ ? reader_->Next(input, text) : input;
      input.BeginRecordDebugDump();
      for (size_t j = 0; j < fields.size(); ++j) {
        sizes_[j] = 0;
        bool isNull = true;  // count the null-flag byte
        kiv::TypeTraits& field = *fields[j];
        const int status =
            text ? field.Parse(source, sizes_[j], isNull) : field.Read(source, sizes_[j], isNull);
        if (status == 0) {
          kiv::ReportDroppedTextOf(field, records + 1);
          continue;
        }
        if (status == 1 && j == 0) return true;
        kiv::ReportReadFailure(field, records + 1, text);
        kiv::LogDebugDump(input, debugFile);
        return false;
      }
      if (count_ > 1 && !roundRobin_) partition = keyPartition();
      if (!WriteRecord(*outputs_[partition], records + 1, textOutput, names_[partition]))
        return false;
      if (count_ > 1 && roundRobin_) partition = (partition + 1) % count_;
      ++records;
      stats->Tick();
    }
  }

  std::vector<std::string> keyNames_;
  std::vector<uint64_t> keyIndices_;
  bool roundRobin_ = false;
  bool maxPartitions_ = false;
  unsigned long count_ = 1;
  // Partitions 1 .. N - 1 (partition 0 is `output`), their outputs in
  // partition order (0 first) and their paths.
  std::vector<std::unique_ptr<kiv::DescriptorOutput>> partitions_;
  std::vector<kiv::IFileOutput*> outputs_;
  std::vector<std::string> names_;
  std::vector<unsigned long> sizes_;
  std::string scratch_;
  std::unique_ptr<kiv::TextRecordReader> reader_;  // text input
};

}  // namespace

int main(int argc, char** argv) {
  Partition component;
  return component.Main(argc, argv);
}
