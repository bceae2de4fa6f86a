// kiv_head: writes the first N records of standard input, or, with a count
// written "-N", every record but the last N.
#include <string>

#include "common/runtime/boot.h"
#include "common/runtime/errors.h"
#include "components/skeleton/record_count_component.h"

namespace {

// Copies records until count_ is reached or, for a marked count, holds back a window of the newest
// count_ records and writes whatever falls out of it. Once CheckOptions has ruled out conflicting
// options, RunRecords picks the plain copy, a window of parsed data sets or a window of raw bytes
// that are parsed only when written. Both window paths flush in batches of 1000 while reading and
// once more at end of input, so a failure while reading can leave surplus records unwritten.
class Head : public kiv::RecordCountComponent {
 public:
  Head() : RecordCountComponent("kiv_head", '-') {}

  bool CheckOptions() override {
    if (!Component::CheckOptions()) return false;
    if (allowMissingSeparator) {
      if (!textInput)
        return FailText(
            "--allow-missing-separator-at-eof option can be used with --text-input option only.");
      if (skipParse_)
        return FailText(
            "--skip-parse option can't be used with --allow-missing-separator-at-eof option.");
    } else if (skipParse_ && !textInput) {
      return FailText("--skip-parse option can be used with --text-input option only.");
    }
    return true;
  }

  // An unmarked count takes the parsing path even with --skip-parse, so skipParse_ matters only
  // for "-N".
  int RunRecords() override {
    // marked_: "-N": every record but the last N.
    if (!marked_) return firstRecords();
    return skipParse_ ? allButLastRaw() : allButLastParsed();
  }

 private:
  int firstRecords() {
    // The count is tested before reading, so nothing beyond record N is parsed and a count of 0
    // reads no record at all.
    while (records < count_) {
      const int status = ReadRecordOrDump(*input_, records + 1);
      if (status == 1) break;
      if (status != 0) return kiv::kFailureStatus;
      if (!WriteRecord(*output, records + 1)) return kiv::kFailureStatus;
      ++records;
      stats->Tick();
    }
    return 0;
  }

  // Writes the oldest window - N records of the data sets and releases them.
  bool writeSurplus(const std::vector<std::unique_ptr<kiv::FlowDataSet>>& sets, uint64_t first,
                    uint64_t& window) {
    // Also keeps the unsigned subtraction below from wrapping when fewer than N records are held.
    if (window <= count_) return true;
    const uint64_t n = window - count_;
    // Indexes count from the start of the input, not from the oldest record held, so earlier
    // releases don't shift them.
    for (uint64_t i = first; i < first + n; ++i) {
      if (!WriteDataSets(sets, i, records + 1)) return false;
      ++records;
    }
    for (auto& set : sets) set->ReleaseRecords(n);
    window = count_;
    return true;
  }

  int allButLastParsed() {
    auto sets = CreateDataSets();
    uint64_t read = 0, window = 0;
    for (;;) {
      const int status = ReadDataSetsOrDump(sets, *input_, read + 1);
      if (status == 1) break;
      if (status != 0) return kiv::kFailureStatus;
      ++read;
      ++window;
      // With N = 1500 the first flush comes after 2500 records: it writes indexes 0 to 999 and
      // leaves 1500 held.
      if (window > count_ && window - count_ >= 1000 && !writeSurplus(sets, read - window, window))
        return kiv::kFailureStatus;
      stats->Tick();
    }
    return writeSurplus(sets, read - window, window) ? 0 : kiv::kFailureStatus;
  }

  int allButLastRaw() {
    kiv::FlowVariableSizeDataSet raw(nullptr, true, textOutput);
    // One less than the configured number, because the failing record itself takes a place in the
    // dump.
    const uint64_t keep =
        Debug() ? std::get<kiv::DEBUG_FAIL_RECORDS_NUMBER>(*kiv::g_Options) - 1 : 0;
    const kiv::Separator separator = *fields.back()->parseSeparator;
    uint64_t read = 0, window = 0, written = 0;  // written: written records still held
    std::string bytes;
    for (;;) {
      const int status = ReadRawRecord(*input_, separator, bytes, read + 1);
      if (status == 1) break;
      if (status != 0) return kiv::kFailureStatus;
      raw.AddRecord(bytes.data(), bytes.size());
      ++read;
      ++window;
      if (window > count_ && window - count_ >= 1000 && !flushRaw(raw, read, window, written, keep))
        return kiv::kFailureStatus;
      stats->Tick();
    }
    return flushRaw(raw, read, window, written, keep) ? 0 : kiv::kFailureStatus;
  }

  // Parses and writes the oldest window - N raw records; keeps up to `keep`
  // written ones for the debug dump.
  bool flushRaw(kiv::FlowVariableSizeDataSet& raw, uint64_t read, uint64_t& window,
                uint64_t& written, uint64_t keep) {
    if (window <= count_) return true;
    const uint64_t n = window - count_;
    const uint64_t first = read - window;
    for (uint64_t i = first; i < first + n; ++i) {
      // With keep = 2, the first records have 0, 1, 2, 2 written ones before them to dump.
      const uint64_t before = std::min<uint64_t>(keep, written + (i - first));
      if (!WriteRawRecord(raw, i, before, i + 1)) return false;
      ++records;
    }
    window = count_;
    written += n;
    if (written > keep) {
      raw.ReleaseRecords(written - keep);
      written = keep;
    }
    return true;
  }

};

}  // namespace

int main(int argc, char** argv) {
  Head head;
  return head.Main(argc, argv);
}
