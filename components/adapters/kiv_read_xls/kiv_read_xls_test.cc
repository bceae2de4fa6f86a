// kiv_read_xls runs as a process on workbooks written by python3-xlwt (the
// expected text taken from python3-xlrd's reading of the same file), in the
// 1900 and the 1904 date system, and on LibreOffice's XLS conversion of an
// openpyxl workbook (read beside kiv_read_xlsx of the original): options,
// dates from 1900-03-01 to 2199, the failures with their messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/skeleton/program_test_util.h"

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
      RunResult r = Run(std::string(KIV_PYTHON) + " make_xls.py book" + mode + ".xls " + mode);
      ASSERT_EQ(r.status, 0) << r.err;
      expected[mode[0] - '0'] = r.out;
    }
  }
  RunResult Run(const std::string& cmd) { return dir.Run(cmd, "", false, kTextEnv); }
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
       {"Field reading failed: 'q' (record no. 2), cell 'A3' is not 'long'."}},
      {"q string",
       "--no-header --sheet-index 1 book0.xls",
       "q\n",
       {"Field reading failed: 'q' (record no. 2), cell 'A2' is not 'string'."}},
      {"q long", "--sheet-name second book0.xls", "", {"Error reading sheet (name: 'second')."}},
      {"q long", "--sheet-index 3 book0.xls", "", {"Error reading sheet (index: 3)."}},
      {"q long", "--sheet-name Only --sheet-index 9 book0.xls", "", {}},
      // Cells past the sheet's columns are blank.
      {"q string,r long null=\"\"", "--sheet-index 2 --no-header book0.xls", "q,\n", {}},
      {"i int",
       "--match-fields --sheet-index 2 book0.xls",
       "",
       {"Can't assign null value to non-nullable field: 'i'."}},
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

// LibreOffice's XLS conversion of an openpyxl workbook reads as the original
// does through kiv_read_xlsx.
TEST_F(KivReadXlsTest, LibreOfficeConversion) {
  if (Run("command -v soffice").status != 0) GTEST_SKIP() << "soffice is not installed";
  dir.Put("make_xlsx.py", kMakeXlsx);
  ASSERT_EQ(Run(std::string(KIV_PYTHON) + " make_xlsx.py").status, 0);
  RunResult c =
      Run("soffice --headless -env:UserInstallation=file://$PWD/profile "
          "--convert-to xls --outdir . conv.xlsx");
  ASSERT_EQ(c.status, 0) << c.out << c.err;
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
