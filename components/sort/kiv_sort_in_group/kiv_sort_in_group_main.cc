// kiv_sort_in_group: sorts the records of each group (consecutive records
// with equal group keys) by the sort keys and writes the groups in the order
// they came. One group is held at a time, in one streaming data set per
// field; every record keeps its own values, the group-key fields included
// (they also pass through two memory records that detect the group change).
// The group index is sorted by the multi-key sort of the sort library.
#include <getopt.h>

#include <memory>
#include <utility>
#include <vector>

#include "common/records/memory_record.h"
#include "common/runtime/boot.h"
#include "common/runtime/io/debug_dump.h"
#include "common/types/text/text_drops.h"
#include "components/skeleton/record_failures.h"
#include "components/skeleton/text_record_reader.h"
#include "components/sort/lib/index.h"
#include "components/sort/lib/keyed_component.h"
#include "components/sort/lib/record_keys.h"

namespace {

class SortInGroup : public kiv::KeyedComponent {
 public:
  SortInGroup()
      : KeyedComponent("kiv_sort_in_group", ":d:g:k:xyivc",
                       {{"group-key", required_argument, 'g'}}) {}

  bool OnOption(int code, const char* arg) override {
    if (code != 'g') return KeyedComponent::OnOption(code, arg);
    if (auto error = kiv::TypeTraitsParser::ParseSortKeys(arg, groupKeys_)) return FailText(*error);
    return true;
  }

 protected:
  bool CheckKeys() override {
    if (!checkKeyList("group-key", groupKeys_, true, "(group) ", groupIndices_)) return false;
    if (!checkKeyList("key", keys, false, "", keyIndices)) return false;
    for (const auto& group : groupKeys_)
      for (const auto& key : keys)
        if (group.name == key.name)
          return FailText("Duplicate group and sort key defined: '" + key.name + "'.");
    return true;
  }

  std::vector<kiv::TypeTraitsParser::Key> typedKeys() const override {
    std::vector<kiv::TypeTraitsParser::Key> all = groupKeys_;
    all.insert(all.end(), keys.begin(), keys.end());
    return all;
  }

  int Run() override {
    records_[0].Init(fields);
    records_[1].Init(fields);
    isGroupKey_.assign(fields.size(), false);
    for (const uint64_t g : groupIndices_) isGroupKey_[g] = true;
    sets_ = CreateDataSets();
    for (const uint64_t k : keyIndices) sortSets_.push_back(sets_[k].get());
    index_.settings.ignoreCase = ignoreCase;
    if (textInput)
      reader_ = std::make_unique<kiv::TextRecordReader>(
          fields, std::get<kiv::DEBUG_MODE>(*kiv::g_Options) || Debug());
    StartStats();
    StartProfiler();
    std::unique_ptr<kiv::IFileInput> input = CreateInput(stdin, false);
    CreateOutput();
    const bool ok = process(*input);
    input.reset();
    return ok ? Succeed() : Failure();
  }

 private:
  // Reads one record: group-key fields into the current memory record and
  // from there into their data sets, the others into their data sets. Text
  // input comes through the reader, as text or as converted binary records.
  // 0 read, 1 clean end, 2 failure (FAIL line and debug dump).
  int readRecord(kiv::IFileInput& input, kiv::MemoryRecord& current, unsigned long recordNo) {
    bool text = false;
    kiv::IDataInput& source = reader_ ? reader_->Next(input, text) : input;
    input.BeginRecordDebugDump();
    for (size_t j = 0; j < fields.size(); ++j) {
      int status;
      if (isGroupKey_[j]) {
        status = current.ReadField(source, j, text);
        if (status == 0) {
          const void* data;
          unsigned long size;
          current.GetField(j, data, size);
          sets_[j]->AddRecord(data, size);
        }
      } else {
        unsigned long held = 0;
        sets_[j]->textInput = text;
        status = sets_[j]->ReadRecord(source, held);
      }
      if (status == 0) {
        kiv::ReportDroppedTextOf(*fields[j], recordNo);
        continue;
      }
      if (status == 1 && j == 0) return 1;
      kiv::ReportReadFailure(*fields[j], recordNo, text);
      kiv::LogDebugDump(input, debugFile);
      return 2;
    }
    return 0;
  }

  // Sorts and writes records first .. first + n - 1.
  bool writeGroup(uint64_t first, uint64_t n) {
    const bool sorted = !sortSets_.empty() && n >= 2;
    if (sorted) {
      index_.Clear();
      for (uint64_t i = 0; i < n; ++i) index_.Append(first + i);
      index_.sort(sortSets_, 0, 0, n);
    }
    for (uint64_t j = 0; j < n; ++j) {
      if (!WriteDataSets(sets_, sorted ? index_.Get(j) : first + j, records + 1)) return false;
      ++records;
      stats->Tick();
    }
    return true;
  }

  bool process(kiv::IFileInput& input) {
    int current = 0;
    uint64_t inGroup = 0;
    for (uint64_t read = 0;; ++read) {
      current = 1 - current;
      const int status = readRecord(input, records_[current], read + 1);
      if (status == 1) return writeGroup(read - inGroup, inGroup);
      if (status != 0) return false;
      if (read > 0) {
        uint64_t deciding = 0;
        const kiv::CompareResult result = kiv::CompareRecordKeys(
            fields, groupIndices_, records_[current], records_[1 - current], ignoreCase, deciding);
        if (result != kiv::CompareResult::Equal) {
          // The group before an out-of-order record is complete: written.
          if (!writeGroup(read - inGroup, inGroup)) return false;
          if (checkSort && result == kiv::CompareResult::Less)
            return kiv::ReportUnsortedRecord(*fields[deciding], read + 1);
          for (auto& set : sets_) set->ReleaseRecords(inGroup);
          inGroup = 0;
        }
      }
      ++inGroup;
      stats->Tick();
    }
  }

  std::vector<kiv::TypeTraitsParser::Key> groupKeys_;
  std::vector<uint64_t> groupIndices_;
  std::vector<bool> isGroupKey_;
  kiv::MemoryRecord records_[2];  // the record read last and the one before
  std::vector<std::unique_ptr<kiv::FlowDataSet>> sets_;
  std::vector<const kiv::FlowDataSet*> sortSets_;
  kiv::Index index_;
  std::unique_ptr<kiv::TextRecordReader> reader_;  // text input
};

}  // namespace

int main(int argc, char** argv) {
  SortInGroup component;
  return component.Main(argc, argv);
}
