// Test helpers: reference rows computed by python3 (datetime, zoneinfo,
// decimal) at test time. Cases go to the script as lines of tab-separated
// fields on a file named by argv[1]; each output line is one row of fields.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/scratch_dir.h"
#include "testing/shell.h"

namespace kiv::testing {

using Row = std::vector<std::string>;

inline Row SplitTabs(const std::string& line) {
  Row fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

// Runs the script over the case lines and returns one row per output line.
inline std::vector<Row> PythonRows(const std::string& script, const std::vector<std::string>& cases) {
  ScratchDir dir;
  const std::string scriptPath = dir.Put(
      "rows.py", "import sys\nlines = open(sys.argv[1]).read().split('\\n')[:-1]\n" + script);
  std::string caseLines;
  for (const auto& c : cases) caseLines += c + '\n';
  const std::string casePath = dir.Put("cases", caseLines);
  int status = -1;
  const std::string out = CommandOutput(KIV_PYTHON " " + scriptPath + " " + casePath, &status);
  EXPECT_EQ(status, 0) << "python3 failed";
  std::vector<Row> rows;
  for (const std::string& line : Lines(out)) rows.push_back(SplitTabs(line));
  EXPECT_EQ(rows.size(), cases.size()) << "python3 gave no row for every case";
  return rows;
}

}  // namespace kiv::testing
