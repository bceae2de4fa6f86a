// kiv::RecordRouting: where the sorted writers send each record. Every
// record goes to the output, or with unique keys the kept record of each run
// of alike positions (its first or its last) goes to the output and the
// others go to the duplicates, or are dropped when there is no duplicates
// output. The writers of the columns and of the sorted column files route
// through it, so that they send the same records to the same outputs, count
// them alike and name the same output in FAIL lines.
//
// Header only: the writers call it once per position.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/runtime/io/file_output.h"
#include "components/sort/lib/index.h"
#include "components/sort/lib/output_blocks.h"

namespace kiv {

// Which record of a run of alike positions is kept (kAll: no unique keys).
enum class UniqueKeep { kAll, kFirst, kLast };

// The output of a record routed to kOutput or kDuplicates: the stream, its
// count of records written and its name in FAIL lines.
struct RoutedOutput {
  IFileOutput& output;
  unsigned long& records;
  std::string_view name;
};

class RecordRouting {
 public:
  using Target = OutputBlocks::Target;

  // The routing of `count` sorted positions to out's outputs.
  RecordRouting(UniqueKeep keep, uint64_t count, const SortOutput& out)
      : keep_(keep), count_(count), dropDuplicates_(out.duplicates == nullptr) {}

  // The target of a record that is kept, or not.
  Target Of(bool kept) const {
    if (kept) return OutputBlocks::kOutput;
    return dropDuplicates_ ? OutputBlocks::kDropped : OutputBlocks::kDuplicates;
  }

  // The target of position j; alikeBefore(p) tells whether position p
  // (0 < p < count) is alike position p - 1, and is asked only with unique
  // keys.
  template <typename AlikeBefore>
  Target At(uint64_t j, const AlikeBefore& alikeBefore) const {
    if (keep_ == UniqueKeep::kAll) return OutputBlocks::kOutput;
    return Of(keep_ == UniqueKeep::kFirst ? j == 0 || !alikeBefore(j)
                                          : j + 1 == count_ || !alikeBefore(j + 1));
  }

  // The output of `target` (not kDropped).
  static RoutedOutput OutputOf(SortOutput& out, Target target) {
    if (target == OutputBlocks::kOutput)
      return {out.output, out.records, SortOutput::kStandardOutput};
    return {*out.duplicates, out.duplicateRecords, SortOutput::kDuplicatesOutput};
  }

  // The output of a record that a block has formatted for `target` (one of
  // its targets); none for a dropped record, whose position is then done
  // (ticked).
  static std::optional<RoutedOutput> Take(SortOutput& out, unsigned target) {
    if (target == OutputBlocks::kDropped) {
      out.Tick();
      return std::nullopt;
    }
    return OutputOf(out, static_cast<Target>(target));
  }

  // Sends a record to `target`: write(output, recordNo, name) and the
  // record counted, or nothing for kDropped. False when write failed (it
  // logged the failure).
  template <typename Write>
  static bool Send(SortOutput& out, Target target, const Write& write) {
    if (target == OutputBlocks::kDropped) return true;
    const RoutedOutput to = OutputOf(out, target);
    if (!write(to.output, to.records + 1, to.name)) return false;
    ++to.records;
    return true;
  }

 private:
  UniqueKeep keep_;
  uint64_t count_;
  bool dropDuplicates_;
};

}  // namespace kiv
