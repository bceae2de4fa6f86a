#include "components/sort/lib/record_routing.h"

#include <iterator>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace kiv {
namespace {

using Target = OutputBlocks::Target;

// An output that the routing hands on but nothing writes to.
struct Unwritten {
  IFileOutput output{nullptr, false};
};

char Letter(Target target) {
  return target == OutputBlocks::kOutput ? 'O' : target == OutputBlocks::kDuplicates ? 'D' : 'X';
}

// Runs of alike positions at the start, in the middle and at the end, a
// single position and all distinct ones: the kept record of each run goes
// to the output, the others to the duplicates or nowhere; without unique
// keys alikeness is never asked.
TEST(RecordRoutingTest, SendsTheKeptRecordOfEachRunToTheOutput) {
  struct Case {
    UniqueKeep keep;
    const char* alike;  // per position: '1' alike the one before (position 0 unused)
    bool duplicates;
    const char* targets;
  } cases[] = {
      {UniqueKeep::kAll, "-1111", true, "OOOOO"},   {UniqueKeep::kAll, "-1111", false, "OOOOO"},
      {UniqueKeep::kFirst, "-1101", true, "ODDOD"}, {UniqueKeep::kFirst, "-1101", false, "OXXOX"},
      {UniqueKeep::kLast, "-1101", true, "DDODO"},  {UniqueKeep::kLast, "-1101", false, "XXOXO"},
      {UniqueKeep::kFirst, "-0110", true, "OODDO"}, {UniqueKeep::kLast, "-0110", true, "ODDOO"},
      {UniqueKeep::kFirst, "-", true, "O"},         {UniqueKeep::kLast, "-", false, "O"},
      {UniqueKeep::kLast, "-000", true, "OOOO"},
  };
  for (const Case& c : cases) {
    Unwritten output, duplicates;
    unsigned long records = 0;
    const SortOutput out{output.output, c.duplicates ? &duplicates.output : nullptr, records};
    const std::string alike = c.alike;
    const RecordRouting routing(c.keep, alike.size(), out);
    auto alikeBefore = [&](uint64_t p) {
      if (c.keep == UniqueKeep::kAll || p == 0 || p >= alike.size())
        ADD_FAILURE() << "position " << p << " asked of " << c.alike;
      return p < alike.size() && alike[p] == '1';
    };
    std::string targets;
    for (uint64_t j = 0; j < alike.size(); ++j) targets += Letter(routing.At(j, alikeBefore));
    EXPECT_EQ(targets, c.targets) << c.alike << ", keep " << static_cast<int>(c.keep)
                                  << (c.duplicates ? ", duplicates" : ", dropped");
  }
}

// Each target's output, its record number and its name as the write sees
// them; a failed write counts nothing and a dropped record writes nothing.
TEST(RecordRoutingTest, SendWritesToTheTargetsOutputAndCountsIt) {
  Unwritten output, duplicates;
  unsigned long records = 0;
  SortOutput out{output.output, &duplicates.output, records};
  struct Step {
    Target target;
    bool fails;
    IFileOutput* to;  // null: no write
    unsigned long recordNo;
    const char* name;
  } steps[] = {
      {OutputBlocks::kOutput, false, &output.output, 1, "standard output"},
      {OutputBlocks::kDuplicates, false, &duplicates.output, 1, "descriptor 3"},
      {OutputBlocks::kDropped, false, nullptr, 0, ""},
      {OutputBlocks::kDuplicates, true, &duplicates.output, 2, "descriptor 3"},
      {OutputBlocks::kDuplicates, false, &duplicates.output, 2, "descriptor 3"},
      {OutputBlocks::kOutput, true, &output.output, 2, "standard output"},
      {OutputBlocks::kOutput, false, &output.output, 2, "standard output"},
  };
  for (size_t s = 0; s < std::size(steps); ++s) {
    const Step& step = steps[s];
    bool written = false;
    const bool ok = RecordRouting::Send(
        out, step.target, [&](IFileOutput& to, unsigned long recordNo, std::string_view name) {
          written = true;
          EXPECT_EQ(&to, step.to) << "step " << s;
          EXPECT_EQ(recordNo, step.recordNo) << "step " << s;
          EXPECT_EQ(name, step.name) << "step " << s;
          return !step.fails;
        });
    EXPECT_EQ(ok, !step.fails) << "step " << s;
    EXPECT_EQ(written, step.to != nullptr) << "step " << s;
  }
  EXPECT_EQ(records, 2u);
  EXPECT_EQ(out.duplicateRecords, 2u);
}

}  // namespace
}  // namespace kiv
