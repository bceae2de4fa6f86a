// The flow that kiv_read_xlsx and kiv_read_xls share, run through both
// programs on one workbook: the same sheets written by python3-openpyxl as
// XLSX and by python3-xlwt as XLS. Each case gives the same records, exit
// status, WARNING and FAIL lines with either program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

// pair.xlsx and pair.xls. In the rows, None leaves a cell out and '' is a
// formatted cell without a value.
const char* const kMakePair = R"PY(
import openpyxl, xlwt
sheets = [
    ('gap', [['a', 'b'], [1, 'x'], [2, 'y'], [None, None], [3, 'z'], [], [None, None, 'note']]),
    ('tail', [['a'], [1], [2], [], [''], ['']]),
    ('header', [['a', 'b', None, 'd'], ['1', 2, 3, 4]]),
    ('unnamed', [[None, 'a'], [1, 2], [3, 4]]),
    ('number', [['a', 2.5, 'c'], [1, 2, 3]]),
]
xlsx = openpyxl.Workbook()
xlsx.remove(xlsx.active)
xls = xlwt.Workbook()
bold = xlwt.easyxf('font: bold on')
for name, rows in sheets:
    ws = xlsx.create_sheet(name)
    wt = xls.add_sheet(name)
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            if value == '':
                ws.cell(r + 1, c + 1).font = openpyxl.styles.Font(bold=True)
                wt.write(r, c, None, bold)
            elif value is not None:
                ws.cell(r + 1, c + 1, value)
                wt.write(r, c, value)
xlsx.save('pair.xlsx')
xls.save('pair.xls')
)PY";

struct Case {
  std::string definition;
  std::string arguments;  // before the workbook's path
  std::string out;
  Strings messages;  // WARNING and FAIL lines
};

class SheetComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Put("make_pair.py", kMakePair);
    const RunResult r = Run(std::string(KIV_PYTHON) + " make_pair.py");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  RunResult Run(const std::string& cmd) { return dir.Run(cmd, "", false, kTextEnv); }

  // Runs each case through kiv_read_xlsx on pair.xlsx and kiv_read_xls on
  // pair.xls: exit status 20 with a FAIL line, else 0.
  void ExpectBoth(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      for (const char* program : {"xlsx", "xls"}) {
        const std::string what = std::string(program) + " " + c.definition + " " + c.arguments;
        const RunResult r = Run("$BIN/kiv_read_" + std::string(program) + " -y -d " +
                                Quote(c.definition) + " " + c.arguments + " pair." + program);
        const bool failed = !c.messages.empty() && c.messages.back().rfind("FAIL|", 0) == 0;
        EXPECT_EQ(r.status, failed ? 20 : 0) << what << r.err;
        EXPECT_EQ(r.out, c.out) << what;
        Strings messages;
        for (const std::string& line : r.Messages())
          if (line.rfind("INFO|", 0) != 0) messages.push_back(line);
        EXPECT_EQ(messages, c.messages) << what;
      }
    }
  }

  ScratchDir dir;
};

// The first row blank in the columns read ends the data as before; when
// rows with values follow (in any column), a WARNING names the blank row
// and the last of them.
TEST_F(SheetComponentTest, BlankRowEndingTheDataNamesTheRowsLeftUnread) {
  const std::string unread =
      "WARNING|||Row 4 has no value in the columns read and ends the data; the rows after it, "
      "up to the sheet's last row 7, are not read.";
  ExpectBoth({
      {"a int,b string", "--sheet-name gap", "1,x\n2,y\n", {unread}},
      {"b string,a int", "--match-fields --sheet-name gap", "x,1\ny,2\n", {unread}},
      // After the blank row only cells without a value.
      {"a int", "--sheet-name tail", "1\n2\n", {}},
      // The same sheet read to its end.
      {"a int", "--sheet-name number", "1\n", {}},
  });
}

// With match-fields, a field in no header cell names the header names read
// and the cell that ended the header: in a WARNING when the field is
// nullable (and NULL), after the FAIL text when it is not.
TEST_F(SheetComponentTest, FieldWithoutHeaderCellNamesTheHeaderRead) {
  const std::string header =
      " Header names read: 'a', 'b'; the header ends at cell 'C1' (empty cell).";
  ExpectBoth({
      {"b int,d int null=\"\",a string",
       "--match-fields --sheet-name header",
       "2,,1\n",
       {"WARNING|||Field 'd' is in no header cell and is NULL in every record." + header}},
      {"b int,d int",
       "--match-fields --sheet-name header",
       "",
       {"FAIL|||Can't assign null value to non-nullable field: 'd'." + header}},
      // A header that ends at an empty A1 matches nothing: no record.
      {"a int null=\"\"",
       "--match-fields --sheet-name unnamed",
       "",
       {"WARNING|||Field 'a' is in no header cell and is NULL in every record. Header names "
        "read: none; the header ends at cell 'A1' (empty cell).",
        "WARNING|||Row 2 has no value in the columns read and ends the data; the rows after it, "
        "up to the sheet's last row 3, are not read."}},
      {"c int null=\"\",a int",
       "--match-fields --sheet-name number",
       ",1\n",
       {"WARNING|||Field 'c' is in no header cell and is NULL in every record. Header names "
        "read: 'a'; the header ends at cell 'B1' (number cell '2.5')."}},
  });
}

// "Error reading input file" gives the reason, in the same words from
// either program, for a path that cannot be read as a file; kiv_read_xlsx
// names an XLS workbook.
TEST_F(SheetComponentTest, InputFileReasons) {
  ASSERT_EQ(Run("mkdir folder.xlsx folder.xls").status, 0);
  struct Reason {
    std::string command;
    std::string failure;
  };
  const std::vector<Reason> reasons = {
      {"kiv_read_xlsx -d 'a int' missing.xlsx", "Error reading input file: 'file not found'."},
      {"kiv_read_xls -d 'a int' missing.xls", "Error reading input file: 'file not found'."},
      {"kiv_read_xlsx -d 'a int' folder.xlsx", "Error reading input file: 'Is a directory'."},
      {"kiv_read_xls -d 'a int' folder.xls", "Error reading input file: 'Is a directory'."},
      {"kiv_read_xlsx -d 'a int' pair.xls",
       "Error reading input file: 'XLS workbook (read it with kiv_read_xls)'."},
  };
  for (const Reason& c : reasons) {
    const RunResult r = Run("$BIN/" + c.command);
    EXPECT_EQ(r.status, 20) << c.command;
    EXPECT_EQ(r.out, "") << c.command;
    EXPECT_EQ(r.Failures(), Strings{c.failure}) << c.command << r.err;
  }
}

}  // namespace
}  // namespace kiv::testing
