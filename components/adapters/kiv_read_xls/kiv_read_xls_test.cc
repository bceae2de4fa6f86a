// kiv_read_xls runs as a process on workbooks written by python3-xlwt (the
// expected text taken from python3-xlrd's reading of the same file), in the
// 1900 and the 1904 date system, and on LibreOffice's XLS conversion of an
// openpyxl workbook (read beside kiv_read_xlsx of the original): options,
// dates from 1900-03-01 to 2199, the failures with their messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

// make_xls.py <file> <1904: 0 or 1>: the workbook (sheets First, Second,
// Only) and, on standard output, sheet First's data rows as xlrd reads them,
// in the text form of kFirst. The first dates are 1900-03-01, or 1904-03-01
// in a 1904 workbook, which holds no earlier ones.
const char* const kMakeXls = R"PY(
import datetime, sys, xlrd, xlwt
path, mode = sys.argv[1], int(sys.argv[2])
wb = xlwt.Workbook()
wb.dates_1904 = mode
first = wb.add_sheet('First')
d = xlwt.easyxf(num_format_str='YYYY-MM-DD')
dt = xlwt.easyxf(num_format_str='YYYY-MM-DD HH:MM:SS')
t = xlwt.easyxf(num_format_str='HH:MM:SS')
for c, name in enumerate(['name', 'i', 'f', 'd', 'dt', 't']):
    first.write(0, c, name)
year = 1904 if mode else 1900
rows = [
    ('plain', 1, 2.5, datetime.date(year, 3, 1), datetime.datetime(year, 3, 1, 0, 0, 1),
     datetime.time(0, 0, 0)),
    ('\u00e9t\u00e9 \u20ac', -2147483648, -0.125, datetime.date(2000, 2, 29),
     datetime.datetime(2024, 12, 17, 9, 30, 15), datetime.time(12, 0, 0)),
    ('', 2147483647, 1e20, datetime.date(2100, 2, 28), datetime.datetime(2100, 3, 1, 23, 59, 59),
     datetime.time(23, 59, 59)),
    ('z', 0, 123456789.25, datetime.date(2199, 12, 31), datetime.datetime(2199, 12, 31, 12, 0, 0),
     datetime.time(6, 7, 8)),
]
for r, row in enumerate(rows, 1):
    first.write(r, 0, row[0])
    first.write(r, 1, row[1])
    first.write(r, 2, row[2])
    first.write(r, 3, row[3], d)
    first.write(r, 4, row[4], dt)
    first.write(r, 5, row[5], t)
second = wb.add_sheet('Second')
second.write(0, 0, 'q')
second.write(1, 0, 7)
second.write(2, 0, 'seven')
wb.add_sheet('Only').write(0, 0, 'q')
wb.save(path)

book = xlrd.open_workbook(path)
sheet = book.sheet_by_name('First')
def when(v):
    return datetime.datetime(*xlrd.xldate_as_tuple(v, book.datemode))
for r in range(1, sheet.nrows):
    name, i, f, dv, dtv, tv = sheet.row_values(r)
    print(','.join([name, '%d' % i, '%.17g' % f, when(dv).strftime('%Y-%m-%d'),
                    when(dtv).strftime('%Y-%m-%d %H:%M:%S'),
                    datetime.time(*xlrd.xldate_as_tuple(tv, book.datemode)[3:]).strftime('%H:%M:%S')]))
)PY";

// make_kinds.py <file>: sheet Long, whose shared string table runs over
// CONTINUE records (long texts, wide and compressed), and sheet Kinds with a
// number, a boolean and an error cell; on standard output sheet Long's rows
// as xlrd reads them.
const char* const kMakeKinds = R"PY(
import sys, xlrd, xlwt
path = sys.argv[1]
wb = xlwt.Workbook()
ws = wb.add_sheet('Long')
ws.write(0, 0, 'a')
ws.write(0, 1, 'b')
for r in range(1, 61):
    ws.write(r, 0, ('\u0416\u00e9x%d \u4e2d\u20ac ' % r) * (r * 3 + 1))
    ws.write(r, 1, ('plain %d ' % r) * 20)
kinds = wb.add_sheet('Kinds')
for c, name in enumerate(['n', 'b', 'e']):
    kinds.write(0, c, name)
kinds.write(1, 0, 1.5)
kinds.write(1, 1, True)
kinds.row(1).set_cell_error(2, '#DIV/0!')
wb.save(path)

book = xlrd.open_workbook(path)
sheet = book.sheet_by_name('Long')
# Distinct texts, all in the string table: far more than one record holds.
assert sum(len(v) for r in range(sheet.nrows) for v in sheet.row_values(r)) > 3 * 8224
for r in range(1, sheet.nrows):
    print(','.join(sheet.row_values(r)))
)PY";

// formulas.xlsx for LibreOffice, whose XLS conversion caches the formulas'
// values: texts, numbers, dates, empty texts, booleans and errors.
const char* const kMakeFormulas = R"PY(
import openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.append(['s', 'n', 'd', 'e', 'b', 'x'])
for r in range(2, 8):
    ws.append(['=REPT("ab",%d)' % r, '=%d/8' % r, '=DATE(2024,%d,%d)+%d/24' % (r, r, r),
               '=""', '=%d>4' % r, '=1/0'])
    ws.cell(r, 3).number_format = 'yyyy-mm-dd hh:mm'
wb.save('formulas.xlsx')
)PY";

// The formulas' cached values of formulas.xls as xlrd reads them, in the
// text form of "s string,n double,d datetime,e string null=\"\"".
const char* const kReadFormulas = R"PY(
import datetime, xlrd
book = xlrd.open_workbook('formulas.xls')
sheet = book.sheet_by_index(0)
for r in range(1, sheet.nrows):
    s, n, d, e = sheet.row_values(r)[:4]
    when = datetime.datetime(*xlrd.xldate_as_tuple(d, book.datemode))
    print(','.join([s, '%.17g' % n, when.strftime('%Y-%m-%d %H:%M:%S'), e]))
    assert sheet.cell(r, 4).ctype == xlrd.XL_CELL_BOOLEAN
    assert sheet.cell(r, 5).ctype == xlrd.XL_CELL_ERROR
)PY";

const char* const kFirst = "name string null=\"\",i int,f double,d date,dt datetime,t time";

// conv.xlsx for LibreOffice: numbers, texts and dates from 1900-03-01 to 2199.
const char* const kMakeXlsx = R"PY(
import datetime, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'data'
ws.append(['n', 's', 'd', 'dt'])
day = datetime.date(1900, 3, 1)
while day.year < 2200:
    ws.append([day.toordinal() % 1000 - 500, 'day %d' % day.toordinal(), day,
               datetime.datetime(day.year, day.month, day.day, day.day % 24, day.month, day.day)])
    day += datetime.timedelta(days=997)
wb.save('conv.xlsx')
)PY";

class KivReadXlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Put("make_xls.py", kMakeXls);
    for (const char* mode : {"0", "1"}) {
      RunResult r = Run(KIV_PYTHON " make_xls.py book" + std::string(mode) + ".xls " + mode);
      ASSERT_EQ(r.status, 0) << r.err;
      expected[mode[0] - '0'] = r.out;
    }
  }
  RunResult Run(const std::string& cmd) { return dir.Run(cmd, "", false, kTextEnv); }
  // Runs the Python `command` (a script and its arguments), then expects
  // kiv_read_xls to read `file` with `definition` as the script's output,
  // ending with the line `success`.
  void ExpectReadsAsPython(const std::string& command, const std::string& definition,
                           const std::string& file, const std::string& success) {
    RunResult expected = Run(std::string(KIV_PYTHON) + " " + command);
    ASSERT_EQ(expected.status, 0) << expected.err;
    RunResult r = Read(definition, file);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected.out);
    EXPECT_TRUE(r.HasLine(success));
  }
  // Writes `xlsx` with the Python `script` and converts it to XLS with
  // LibreOffice, in the directory.
  void ConvertWithLibreOffice(const char* script, const std::string& xlsx) {
    dir.Put("make_xlsx.py", script);
    ASSERT_EQ(Run(KIV_PYTHON " make_xlsx.py").status, 0);
    RunResult c =
        Run("soffice --headless -env:UserInstallation=file://$PWD/profile --convert-to xls "
            "--outdir . " +
            xlsx);
    ASSERT_EQ(c.status, 0) << c.out << c.err;
  }
  // kiv_read_xls -y with the inline definition and further arguments.
  RunResult Read(const std::string& definition, const std::string& arguments) {
    return Run("$BIN/kiv_read_xls -y -d " + Quote(definition) + " " + arguments);
  }
  ScratchDir dir;
  std::string expected[2];
};

TEST_F(KivReadXlsTest, ValuesAndDatesOfBothDateSystems) {
  for (int mode : {0, 1}) {
    const std::string book = "book" + std::to_string(mode) + ".xls";
    RunResult r = Read(kFirst, book);
    ASSERT_EQ(r.status, 0) << book << r.err;
    EXPECT_EQ(r.out, expected[mode]) << book;
    EXPECT_TRUE(r.HasLine("SUCC|4|")) << book;
  }
  EXPECT_EQ(expected[0].substr(0, expected[0].find('\n')),
            "plain,1,2.5,1900-03-01,1900-03-01 00:00:01,00:00:00");

  // Columns matched by name; a nullable field without a column is NULL.
  RunResult r =
      Read("t time,missing long null=\"-\",name string null=\"\"", "--match-fields book0.xls");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "00:00:00,-,plain\n12:00:00,-,\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\n23:59:59,-,\n"
            "06:07:08,-,z\n");
}

TEST_F(KivReadXlsTest, SheetsAndHeader) {
  struct Case {
    std::string definition;
    std::string arguments;
    std::string out;
    Strings failures;
  };
  const std::vector<Case> cases = {
      {"q long",
       "--sheet-name Second book0.xls",
       "7\n",
       {"Field reading failed: 'q' (record no. 2), cell 'A3' is not 'long' (text cell 'seven')."}},
      {"q string",
       "--no-header --sheet-index 1 book0.xls",
       "q\n",
       {"Field reading failed: 'q' (record no. 2), cell 'A2' is not 'string' (number cell '7')."}},
      {"q long", "--sheet-name second book0.xls", "", {"Error reading sheet (name: 'second')."}},
      {"q long", "--sheet-index 3 book0.xls", "", {"Error reading sheet (index: 3)."}},
      {"q long", "--sheet-name Only --sheet-index 9 book0.xls", "", {}},
      // Cells past the sheet's columns are blank.
      {"q string,r long null=\"\"", "--sheet-index 2 --no-header book0.xls", "q,\n", {}},
      {"i int",
       "--match-fields --sheet-index 2 book0.xls",
       "",
       {"Can't assign null value to non-nullable field: 'i'. Header names read: 'q'; the header "
        "ends at cell 'B1' (empty cell)."}},
  };
  for (const Case& c : cases) {
    RunResult r = Read(c.definition, c.arguments);
    EXPECT_EQ(r.status, c.failures.empty() ? 0 : 20) << c.arguments << r.err;
    EXPECT_EQ(r.out, c.out) << c.arguments;
    EXPECT_EQ(r.Failures(), c.failures) << c.arguments;
  }
}

TEST_F(KivReadXlsTest, FilesThatAreNoWorkbook) {
  dir.Put("text.xls", "this is no workbook\n");
  RunResult r = Read("a int", "text.xls");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.Failures(), Strings{"Error reading input file: 'truncated file'."});
  // A workbook cut short.
  ASSERT_EQ(Run("head -c 3000 book0.xls > damaged.xls").status, 0);
  r = Read("a int", "damaged.xls");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.Failures(), Strings{"Error reading input file: 'invalid sector index'."});
  r = Read("a int", "missing.xls");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.Failures(), Strings{"Error reading input file: 'file not found'."});
  // An XLSX workbook is no XLS workbook.
  ASSERT_EQ(Run("$BIN/kiv_write_xlsx -x -d 'a int' book.xlsx < /dev/null").status, 0);
  r = Read("a int", "book.xlsx");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.Failures(),
            Strings{"Error reading input file: 'invalid compound document signature'."});
}

TEST_F(KivReadXlsTest, LongSharedStringsAndCellKinds) {
  dir.Put("make_kinds.py", kMakeKinds);
  ASSERT_NO_FATAL_FAILURE(
      ExpectReadsAsPython("make_kinds.py kinds.xls", "a string,b string", "kinds.xls", "SUCC|60|"));

  // Boolean and error cells are no value of any field.
  struct Case {
    std::string definition;
    std::string out;
    Strings failures;
  };
  const std::vector<Case> cases = {
      {"n double", "1.5\n", {}},
      {"n double,b double",
       "",
       {"Field reading failed: 'b' (record no. 1), cell 'B2' is not 'double' (boolean cell '1')."}},
      {"n double,b string null=\"\"",
       "",
       {"Field reading failed: 'b' (record no. 1), cell 'B2' is not 'string' (boolean cell '1')."}},
      {"e long null=\"\"",
       "",
       {"Field reading failed: 'e' (record no. 1), cell 'C2' is not 'long' (error cell "
        "'#DIV/0!')."}},
  };
  for (const Case& c : cases) {
    RunResult r = Read(c.definition, "--match-fields --sheet-name Kinds kinds.xls");
    EXPECT_EQ(r.status, c.failures.empty() ? 0 : 20) << c.definition << r.err;
    EXPECT_EQ(r.out, c.out) << c.definition;
    EXPECT_EQ(r.Failures(), c.failures) << c.definition;
  }
}

// Formula cells of LibreOffice's XLS conversion read as their cached values.
TEST_F(KivReadXlsTest, LibreOfficeFormulasReadTheirCachedValues) {
  if (Run("command -v soffice").status != 0) GTEST_SKIP() << "soffice is not installed";
  ASSERT_NO_FATAL_FAILURE(ConvertWithLibreOffice(kMakeFormulas, "formulas.xlsx"));
  dir.Put("read_formulas.py", kReadFormulas);
  ASSERT_NO_FATAL_FAILURE(ExpectReadsAsPython("read_formulas.py",
                                              "s string,n double,d datetime,e string null=\"\"",
                                              "formulas.xls", "SUCC|6|"));
  for (const char* field : {"b", "x"}) {
    RunResult r = Read(std::string(field) + " string null=\"\"", "--match-fields formulas.xls");
    EXPECT_EQ(r.Failures(),
              Strings{std::string("Field reading failed: '") + field + "' (record no. 1), cell '" +
                      (*field == 'b' ? "E2' is not 'string' (boolean cell '0')."
                                     : "F2' is not 'string' (error cell '#DIV/0!').")});
  }
}

// LibreOffice's XLS conversion of an openpyxl workbook reads as the original
// does through kiv_read_xlsx.
TEST_F(KivReadXlsTest, LibreOfficeConversion) {
  if (Run("command -v soffice").status != 0) GTEST_SKIP() << "soffice is not installed";
  ASSERT_NO_FATAL_FAILURE(ConvertWithLibreOffice(kMakeXlsx, "conv.xlsx"));
  const std::string definition = "n int,s string,d date,dt datetime";
  RunResult x = Run("$BIN/kiv_read_xlsx -y -d " + Quote(definition) + " conv.xlsx");
  ASSERT_EQ(x.status, 0) << x.err;
  EXPECT_TRUE(x.HasLine("SUCC|110|"));
  RunResult r = Read(definition, "conv.xls");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, x.out);
}

}  // namespace
}  // namespace kiv::testing
