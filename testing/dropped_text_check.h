// The check of a run on input in which some tokens are read only in part
// against the run on the same input without those rests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {

// The same status, output and FAIL lines; `warnings` are the WARNING lines
// of the run with the rests, and the other run has none.
inline void ExpectOnlyDroppedTextWarnings(const RunResult& dirty, const RunResult& clean,
                                          const std::vector<std::string>& warnings) {
  EXPECT_EQ(dirty.status, clean.status) << dirty.err;
  EXPECT_TRUE(dirty.out == clean.out);
  EXPECT_EQ(dirty.Failures(), clean.Failures());
  EXPECT_EQ(dirty.Warnings(), warnings);
  EXPECT_EQ(clean.Warnings(), std::vector<std::string>{});
}

}  // namespace kiv::testing
