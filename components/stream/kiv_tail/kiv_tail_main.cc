// kiv_tail: writes the last N records of standard input, or, with a count
// written "+N", every record from record number N on.
#include <algorithm>
#include <string>

#include "common/runtime/boot.h"
#include "common/runtime/errors.h"
#include "common/runtime/io/debug_dump.h"
#include "components/skeleton/record_count_component.h"

namespace {

// Copies the end of the input in one of three ways, chosen by RunRecords. The "+N" form writes
// while it reads and stores no records. The other two keep a sliding window of recent records,
// parsed or raw, and write only once the input has ended, so a read failure there produces no
// records. Both windows drop old records in batches but go on addressing records by their number
// in the whole input.
class Tail : public kiv::RecordCountComponent {
 public:
  Tail() : RecordCountComponent("kiv_tail", '+') {}

  // Skipping the parse means finding record ends by the last field's separator alone, hence the
  // need for text input in which every record has one.
  bool CheckOptions() override {
    if (!Component::CheckOptions()) return false;
    if (skipParse_ && !textInput)
      return FailText("--skip-parse option can be used with --text-input option only.");
    if (skipParse_ && allowMissingSeparator)
      return FailText(
          "--skip-parse option can't be used with --allow-missing-separator-at-eof option.");
    return true;
  }

  int RunRecords() override {
    // marked_: "+N": every record from number N on.
    if (marked_) return fromRecord();
    return skipParse_ ? lastRaw() : lastParsed();
  }

 private:
  int fromRecord() {
    // Turns the record number into an index from 0: "+3" gives 2, so records 0 and 1 are passed
    // over.
    const uint64_t first = count_ - 1;  // unsigned: +0 writes nothing
    for (uint64_t i = 0;; ++i) {
      input_->BeginRecordDebugDump();
      // Only records before the first wanted one are skipped unparsed; from there on each is
      // parsed even with --skip-parse, since WriteRecord works from the fields.
      if (skipParse_ && i < first) {
        size_t skipped = 0;
        const int status = input_->SkipTo(*fields.back()->parseSeparator, skipped);
        if (status == 1) return 0;
        if (status != 0) {
          kiv::g_Logger->Log(kiv::FAIL, "Record reading failed (record no. %lu).", i + 1);
          kiv::LogDebugDump(*input_, debugFile);
          return kiv::kFailureStatus;
        }
      } else {
        const int status = ReadRecordOrDump(*input_, i + 1);
        if (status == 1) return 0;
        if (status != 0) return kiv::kFailureStatus;
        if (i >= first) {
          if (!WriteRecord(*output, i + 1)) return kiv::kFailureStatus;
          ++records;
        } else if (std::get<kiv::DEBUG_MODE>(*kiv::g_Options)) {
          CheckOutputErrors(textOutput);
        }
      }
      stats->Tick();
    }
  }

  int lastParsed() {
    auto sets = CreateDataSets();
    uint64_t read = 0, window = 0;
    for (;;) {
      const int status = ReadDataSetsOrDump(sets, *input_, read + 1);
      if (status == 1) break;
      if (status != 0) return kiv::kFailureStatus;
      ++read;
      ++window;
      // Releasing 1000 at a time spares a release per record and leaves at most count_ + 999 held.
      // The first test keeps the subtraction from wrapping. With a count of 10, the first release
      // comes after record 1010 and leaves 10.
      if (window > count_ && window - count_ >= 1000) {
        for (auto& set : sets) set->ReleaseRecords(1000);
        window -= 1000;
      }
      stats->Tick();
    }
    // An input shorter than the count is written whole. For 2500 records and a count of 10, the
    // window ends at 500 and indexes 2490 to 2499 are written.
    const uint64_t n = std::min(window, count_);
    for (uint64_t i = read - n; i < read; ++i) {
      if (!WriteDataSets(sets, i, i + 1)) return kiv::kFailureStatus;
      ++records;
      stats->Tick();
    }
    return 0;
  }

  int lastRaw() {
    kiv::FlowVariableSizeDataSet raw(nullptr, true, textOutput);
    // In debug mode extra records are held so that the first ones written still have predecessors
    // at hand.
    const uint64_t keep =
        Debug() ? std::get<kiv::DEBUG_FAIL_RECORDS_NUMBER>(*kiv::g_Options) - 1 : 0;
    const kiv::Separator separator = *fields.back()->parseSeparator;
    // The sum saturates on overflow; a wrapped, small limit would release records that are still
    // wanted.
    const uint64_t limit = count_ + keep < count_ ? UINT64_MAX : count_ + keep;
    uint64_t read = 0, window = 0;
    std::string bytes;
    for (;;) {
      const int status = ReadRawRecord(*input_, separator, bytes, read + 1);
      if (status == 1) break;
      if (status != 0) return kiv::kFailureStatus;
      raw.AddRecord(bytes.data(), bytes.size());
      ++read;
      ++window;
      if (window > limit && window - limit >= 1000) {
        raw.ReleaseRecords(1000);
        window -= 1000;
      }
      stats->Tick();
    }
    const uint64_t n = std::min(window, count_);
    const uint64_t held = read - window;  // index of the oldest held record
    for (uint64_t r = read - n; r < read; ++r) {
      // The number of earlier records offered is capped by what is held. With keep 3, a count of 2
      // and 4 records read, index 2 gets 2 and index 3 gets 3.
      if (!WriteRawRecord(raw, r, std::min(keep, r - held), r + 1)) return kiv::kFailureStatus;
      ++records;
      stats->Tick();
    }
    return 0;
  }

};

}  // namespace

int main(int argc, char** argv) {
  Tail tail;
  return tail.Main(argc, argv);
}
