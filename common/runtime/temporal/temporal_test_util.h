// Test helpers: reference rows computed by python3 (datetime, zoneinfo,
// decimal) at test time. Cases go to the script as lines of tab-separated
// fields on a file named by argv[1]; each output line is one row of fields.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
  const auto dir = std::filesystem::temp_directory_path();
  std::string scriptPath = (dir / "kiv_temporal_py_XXXXXX").string();
  std::string casePath = (dir / "kiv_temporal_in_XXXXXX").string();
  const int fs = ::mkstemp(scriptPath.data());
  const int fc = ::mkstemp(casePath.data());
  ::close(fs);
  ::close(fc);
  std::ofstream(scriptPath) << "import sys\nlines = open(sys.argv[1]).read().split('\\n')[:-1]\n"
                            << script;
  {
    std::ofstream in(casePath);
    for (const auto& c : cases) in << c << '\n';
  }
  std::vector<Row> rows;
  std::string command = KIV_PYTHON;
  command += ' ';
  command += scriptPath + " " + casePath;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    std::string line;
    int ch;
    while ((ch = std::fgetc(p)) != EOF) {
      if (ch == '\n') {
        rows.push_back(SplitTabs(line));
        line.clear();
      } else {
        line.push_back(static_cast<char>(ch));
      }
    }
    EXPECT_EQ(::pclose(p), 0) << "python3 failed";
  }
  std::filesystem::remove(scriptPath);
  std::filesystem::remove(casePath);
  EXPECT_EQ(rows.size(), cases.size()) << "python3 gave no row for every case";
  return rows;
}

}  // namespace kiv::testing
