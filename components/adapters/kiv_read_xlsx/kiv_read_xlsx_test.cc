// kiv_read_xlsx runs as a process on workbooks written by python3-openpyxl
// (shuffled columns, integers, floats, booleans, dates and times, several
// sheets, a chartsheet, an empty sheet, a wrong-type cell, number texts with
// white space around them, cells of every kind that a field cannot read):
// every option, the failures with their messages, and the round trip of a
// text file through kiv_write_xlsx and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

// book.xlsx: sheets first, second, chart (a chartsheet), empty, bad;
// broken.xlsx, the same with malformed sheets first (after its blank row)
// and second.
const char* const kMakeBook = R"PY(
import datetime, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'first'
ws.append(['when', 'b', 'name', 'a', 'f', 'flag'])
ws.append([datetime.date(2024, 2, 29), 2, 'x', 10, 2.5, True])
ws.append([datetime.date(1950, 1, 1), -7, 'y z', -2147483649, 1e20, False])
ws.append([None, 3, None, 0, -0.125, None])
ws.append([None] * 6)
ws.append([datetime.date(2000, 1, 1), 4, 'after the blank row', 1, 1.0, True])
second = wb.create_sheet('second')
second.append(['q', 't'])
second.append([1, datetime.time(12, 0, 0)])
second.append([2, datetime.time(23, 59, 59)])
wb.create_chartsheet('chart')
wb.create_sheet('empty')
bad = wb.create_sheet('bad')
bad.append(['a', 'b'])
bad.append([1, 2])
bad.append([3, 'three'])
wb.save('book.xlsx')

# broken.xlsx: sheets first and second with their last rows given twice.
import zipfile
with zipfile.ZipFile('book.xlsx') as src, zipfile.ZipFile('broken.xlsx', 'w') as out:
    for item in src.infolist():
        data = src.read(item.filename)
        if item.filename == 'xl/worksheets/sheet1.xml':
            data = data.replace(b'</sheetData>', b'<row r="6"/></sheetData>')
        if item.filename == 'xl/worksheets/sheet2.xml':
            data = data.replace(b'</sheetData>', b'<row r="3"/></sheetData>')
        out.writestr(item, data)
)PY";

const char* const kFirst = "when date null=\"\",b int,name string,a long,f double null=\"\"";
const char* const kFirstText =
    "2024-02-29,2,x,10,2.5\n"
    "1950-01-01,-7,y z,-2147483649,1e+20\n"
    ",3,,0,-0.125\n";

class KivReadXlsxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Put("make_book.py", kMakeBook);
    ASSERT_EQ(Run(std::string(KIV_PYTHON) + " make_book.py").status, 0);
  }
  RunResult Run(const std::string& cmd) { return dir.Run(cmd, "", false, kTextEnv); }
  // kiv_read_xlsx -y with the inline definition and further arguments.
  RunResult Read(const std::string& definition, const std::string& arguments) {
    return Run("$BIN/kiv_read_xlsx -y -d " + Quote(definition) + " " + arguments);
  }
  ScratchDir dir;
};

TEST_F(KivReadXlsxTest, ColumnsByPositionEndAtTheFirstBlankRow) {
  RunResult r = Read(kFirst, "book.xlsx");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kFirstText);
  EXPECT_EQ(r.Messages(),
            (Strings{"INFO|text-output||", "INFO|fields|5|", "INFO|input file|book.xlsx|",
                     "WARNING|||Row 5 has no value in the columns read and ends the data; the "
                     "rows after it, up to the sheet's last row 6, are not read."}));
  EXPECT_TRUE(r.HasLine("SUCC|3|"));

  // The binary record stream carries the same records.
  r = Run("$BIN/kiv_read_xlsx -d " + Quote(kFirst) + " book.xlsx | $BIN/kiv_cat -y -d " +
          Quote(kFirst));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kFirstText);

  // A sheet malformed only after the blank row reads as before; the
  // WARNING names the last row with a value before the fault.
  r = Read(kFirst, "broken.xlsx");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kFirstText);
  EXPECT_TRUE(
      r.HasLine("WARNING|||Row 5 has no value in the columns read and ends the data; "
                "the rows after it, up to the sheet's last row 6, are not read."));
}

TEST_F(KivReadXlsxTest, MatchFieldsByHeaderName) {
  RunResult r =
      Read("a long,b int,f double null=\"\",name string,when date null=\"\",w int null=\"\"",
           "--match-fields book.xlsx");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "10,2,2.5,x,2024-02-29,\n"
            "-2147483649,-7,1e+20,y z,1950-01-01,\n"
            "0,3,-0.125,,,\n");
  EXPECT_EQ(r.Messages()[1], "INFO|match-fields||");

  // A non-nullable field without a header cell fails before any record.
  r = Read("a long,w int", "--match-fields book.xlsx");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.Failures(),
            Strings{"Can't assign null value to non-nullable field: 'w'. Header names read: "
                    "'when', 'b', 'name', 'a', 'f', 'flag'; the header ends at cell 'G1' (empty "
                    "cell)."});

  // Names compare byte for byte; with no column to read, the first row
  // ends the data.
  r = Read("Name string null=\"\"", "--match-fields book.xlsx");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.HasLine("SUCC|0|"));
}

TEST_F(KivReadXlsxTest, SheetSelection) {
  struct Case {
    std::string arguments;
    std::string out;
    Strings failures;
  };
  const std::string second = "1,12:00:00\n2,23:59:59\n";
  const std::vector<Case> cases = {
      {"--sheet-index 1", second, {}},
      {"--sheet-name second --sheet-index 4", second, {}},
      {"--sheet-name '' --sheet-index 1", second, {}},
      {"--sheet-index 5", "", {"Error reading sheet (index: 5)."}},
      {"--sheet-name Second", "", {"Error reading sheet (name: 'Second')."}},
      {"--sheet-index 2", "", {"Unsupported sheet type (index: 2)."}},
      {"--sheet-index 3", "", {"Error reading sheet header."}},
      {"--sheet-index 3 --no-header", "", {}},
  };
  for (const Case& c : cases) {
    RunResult r = Read("q long,t time", c.arguments + " book.xlsx");
    EXPECT_EQ(r.status, c.failures.empty() ? 0 : 20) << c.arguments << r.err;
    EXPECT_EQ(r.out, c.out) << c.arguments;
    EXPECT_EQ(r.Failures(), c.failures) << c.arguments;
  }
  // An index of letters reads as 0.
  RunResult r = Read(kFirst, "--sheet-index abc book.xlsx");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kFirstText);
  EXPECT_TRUE(r.HasLine("INFO|sheet-index|0|"));
}

TEST_F(KivReadXlsxTest, NoHeaderReadsTheFirstRowAsData) {
  RunResult r =
      Read("q long null=\"q\",t time null=\"t\"", "--no-header --sheet-name second book.xlsx");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "q,t\n1,12:00:00\n2,23:59:59\n");
}

TEST_F(KivReadXlsxTest, Failures) {
  struct Case {
    std::string definition;
    std::string arguments;
    std::string out;
    std::string failure;
  };
  dir.Put("text.xlsx", "this is no workbook\n");
  const std::vector<Case> cases = {
      {"a int,b int", "--sheet-name bad book.xlsx", "1,2\n",
       "Field reading failed: 'b' (record no. 2), cell 'B3' is not 'int' (text cell 'three')."},
      {"flag long", "--match-fields book.xlsx", "",
       "Field reading failed: 'flag' (record no. 1), cell 'F2' is not 'long' (boolean cell '1')."},
      {"name long", "--match-fields book.xlsx", "",
       "Field reading failed: 'name' (record no. 1), cell 'C2' is not 'long' (text cell 'x')."},
      {"a int", "text.xlsx", "", "Error reading input file."},
      {"q long,t time", "--sheet-index 1 broken.xlsx", "1,12:00:00\n2,23:59:59\n",
       "Error reading input file."},
      {"a int", "missing.xlsx", "", "Error reading input file: 'file not found'."},
      {"a int", "", "", "Unspecified input file."},
      {"a int", "--match-fields --no-header book.xlsx", "", "Can't match fields with no header."},
      {"a int,a int", "book.xlsx", "", "Duplicate field name defined: 'a'."},
      {"a int128", "book.xlsx", "", "'a' field data type is not supported: 'int128'."},
  };
  for (const Case& c : cases) {
    RunResult r = Read(c.definition, c.arguments);
    EXPECT_EQ(r.status, 20) << c.arguments;
    EXPECT_EQ(r.out, c.out) << c.arguments;
    EXPECT_EQ(r.Failures(), Strings{c.failure}) << c.arguments << r.err;
    EXPECT_FALSE(r.HasLine("SUCC|")) << c.arguments;
  }
}

// blanks.xlsx: openpyxl's workbook with XML white space (space, tab, CR, LF)
// put around the text of every number cell, as some producers write it.
const char* const kMakeBlanks = R"PY(
import datetime, re, zipfile, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.append(['c', 'uc', 's', 'us', 'i', 'ui', 'l', 'ul', 'f', 'd', 'm', 'mw', 'dt', 'dtm', 't'])
ws.append([41, 200, -300, 60000, 41, 4000000000, -9007199254740992, 18000000000000000000,
           2.5, 0.1, 2.5, -123456.7891, datetime.date(2024, 2, 29),
           datetime.datetime(2024, 2, 29, 13, 45, 30), datetime.time(12, 0, 0)])
ws.append([-128, 0, 32767, 1, -2147483648, 0, 1234567890123, 1, -0.125, 1e20, -0.01, 0,
           datetime.date(1900, 3, 1), datetime.datetime(1950, 1, 1, 0, 0, 1),
           datetime.time(23, 59, 59)])
wb.save('plain.xlsx')
blanks = [' %s', '%s ', '\t%s\n', '&#13;&#10; %s &#9;', '  %s  ', '\n\n%s']
count = [0]
def pad(m):
    count[0] += 1
    return m.group(1) + blanks[count[0] % len(blanks)] % m.group(2) + m.group(3)
with zipfile.ZipFile('plain.xlsx') as src, zipfile.ZipFile('blanks.xlsx', 'w') as out:
    for item in src.infolist():
        data = src.read(item.filename)
        if item.filename == 'xl/worksheets/sheet1.xml':
            data = re.sub(r'(<c [^>]*t="n"[^>]*><v>)([^<]*)(</v>)', pad, data.decode()).encode()
        out.writestr(item, data)
assert count[0] == 30
)PY";

// The rows of blanks.xlsx as openpyxl reads them, in the text record stream
// form of the fields of kBlanks.
const char* const kReadBlanks = R"PY(
import openpyxl
ws = openpyxl.load_workbook('blanks.xlsx').active
for row in ws.iter_rows(min_row=2, values_only=True):
    ints = [str(int(v)) for v in row[:8]]
    print(','.join(ints + ['%.17g' % row[8], '%.17g' % row[9], '%.2f' % row[10],
                           '%.4f' % row[11], row[12].date().isoformat(),
                           row[13].strftime('%Y-%m-%d %H:%M:%S'), row[14].strftime('%H:%M:%S')]))
)PY";

const char* const kBlanks =
    "c char,uc uchar,s short,us ushort,i int,ui uint,l long,ul ulong,f float,d double,"
    "m decimal(10,2),mw decimal(30,4),dt date,dtm datetime,t time";

// Number cells whose text has white space around it read as the number, in
// every field type that reads number cells, as openpyxl reads them.
TEST_F(KivReadXlsxTest, NumberCellsWithWhiteSpaceReadAsOpenpyxl) {
  dir.Put("make_blanks.py", kMakeBlanks);
  dir.Put("read_blanks.py", kReadBlanks);
  ASSERT_EQ(Run(std::string(KIV_PYTHON) + " make_blanks.py").status, 0);
  RunResult python = Run(std::string(KIV_PYTHON) + " read_blanks.py");
  ASSERT_EQ(python.status, 0) << python.err;
  ASSERT_EQ(python.out,
            "41,200,-300,60000,41,4000000000,-9007199254740992,18000000000000000000,2.5,"
            "0.10000000000000001,2.50,-123456.7891,2024-02-29,2024-02-29 13:45:30,12:00:00\n"
            "-128,0,32767,1,-2147483648,0,1234567890123,1,-0.125,1e+20,-0.01,0.0000,1900-03-01,"
            "1950-01-01 00:00:01,23:59:59\n");
  for (const char* book : {"blanks.xlsx", "plain.xlsx"}) {
    RunResult r = Read(kBlanks, book);
    ASSERT_EQ(r.status, 0) << book << r.err;
    EXPECT_EQ(r.out, python.out) << book;
    r = Read(kBlanks, std::string("--match-fields ") + book);
    ASSERT_EQ(r.status, 0) << book << r.err;
    EXPECT_EQ(r.out, python.out) << book;
  }
}

// cells.xlsx: a header row naming each column and one row of cells that no
// field of the definitions below can read, each of another kind.
const char* const kMakeCells = R"PY(
import zipfile, openpyxl
wb = openpyxl.Workbook()
wb.active.append(['x'])
wb.save('base.xlsx')
cells = [
    ('txt', 'inlineStr', '<is><t>abc</t></is>'),
    ('gap', 'n', '<v> 4 1 </v>'),
    ('bad', 'n', '<v>4x</v>'),
    ('tab', 'n', '<v>1\t2</v>'),
    ('nl', 'n', '<v>1&#10;2</v>'),
    ('big', 'n', '<v> 300\t</v>'),
    ('frac', 'n', '<v>1.5</v>'),
    ('flag', 'b', '<v>1</v>'),
    ('err', 'e', '<v>#DIV/0!</v>'),
    ('blank', 'n', '<v> \n </v>'),
    ('iso', 'd', '<v>2024-01-01T00:00:00</v>'),
    ('long', 'inlineStr', '<is><t>a\\b\tc' + 'x' * 40 + '</t></is>'),
    ('utf', 'inlineStr', '<is><t>x' + '\u00e9' * 20 + '</t></is>'),
    ('esc', 'inlineStr', '<is><t>a_x0001_b</t></is>'),
]
def col(i):
    return chr(ord('A') + i)
header = ''.join('<c r="%s1" t="inlineStr"><is><t>%s</t></is></c>' % (col(i), c[0])
                 for i, c in enumerate(cells))
row = ''.join('<c r="%s2" t="%s">%s</c>' % (col(i), c[1], c[2]) for i, c in enumerate(cells))
sheet = ('<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
         '<sheetData><row r="1">%s</row><row r="2">%s</row></sheetData></worksheet>'
         % (header, row))
with zipfile.ZipFile('base.xlsx') as src, zipfile.ZipFile('cells.xlsx', 'w') as out:
    for item in src.infolist():
        data = src.read(item.filename)
        if item.filename == 'xl/worksheets/sheet1.xml':
            data = sheet.encode()
        out.writestr(item, data)
)PY";

// A cell that its field cannot read fails the run with the cell's kind and
// its text (escaped, cut after 32 bytes) beside the cell's name and the type,
// so that a damaged cell and a wrong type can be told apart.
TEST_F(KivReadXlsxTest, UnreadableCellsNameTheirKindAndText) {
  dir.Put("make_cells.py", kMakeCells);
  ASSERT_EQ(Run(std::string(KIV_PYTHON) + " make_cells.py").status, 0);
  struct Case {
    std::string definition;
    std::string failure;
  };
  const std::string failed = "Field reading failed: ";
  const std::vector<Case> cases = {
      {"txt int", "'txt' (record no. 1), cell 'A2' is not 'int' (text cell 'abc')."},
      {"gap double",
       "'gap' (record no. 1), cell 'B2' is not 'double' (malformed number cell ' 4 1 ')."},
      {"bad decimal(10,2)",
       "'bad' (record no. 1), cell 'C2' is not 'decimal(10,2)' (malformed number cell '4x')."},
      {"tab long",
       "'tab' (record no. 1), cell 'D2' is not 'long' (malformed number cell '1\\t2')."},
      {"nl int", "'nl' (record no. 1), cell 'E2' is not 'int' (malformed number cell '1\\n2')."},
      {"big uchar", "'big' (record no. 1), cell 'F2' is not 'uchar' (integer cell ' 300\\t')."},
      {"frac time",
       "'frac' (record no. 1), cell 'G2' is not 'time(%H:%M:%S)' (number cell '1.5')."},
      {"flag int", "'flag' (record no. 1), cell 'H2' is not 'int' (boolean cell '1')."},
      {"err double", "'err' (record no. 1), cell 'I2' is not 'double' (error cell '#DIV/0!')."},
      {"txt string,blank int", "'blank' (record no. 1), cell 'J2' is not 'int' (empty cell)."},
      {"iso date",
       "'iso' (record no. 1), cell 'K2' is not 'date(%Y-%m-%d)' (ISO date cell "
       "'2024-01-01T00:00:00')."},
      {"long datetime",
       "'long' (record no. 1), cell 'L2' is not 'datetime(%Y-%m-%d %H:%M:%S)' (text cell "
       "'a\\\\b\\tc" +
           std::string(27, 'x') + "...')."},
      {"utf float", "'utf' (record no. 1), cell 'M2' is not 'float' (text cell 'x" +
                        [] {
                          std::string s;
                          for (int i = 0; i < 15; ++i) s += "\xC3\xA9";
                          return s;
                        }() +
                        "...')."},
      {"esc short", "'esc' (record no. 1), cell 'N2' is not 'short' (text cell 'a\\x01b')."},
  };
  for (const Case& c : cases) {
    RunResult r = Read(c.definition, "--match-fields cells.xlsx");
    EXPECT_EQ(r.status, 20) << c.definition;
    EXPECT_EQ(r.out, "") << c.definition;
    EXPECT_EQ(r.Failures(), Strings{failed + c.failure}) << c.definition << r.err;
  }
  // A number cell of white space only is empty: NULL for a field whose null
  // token is the empty text.
  RunResult r = Read("blank int null=\"\",txt string", "--match-fields cells.xlsx");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ",abc\n");
}

// A workbook in the 1904 date system (numbers count days from 1904-01-01):
// dates and datetimes read as written, times (bare fractions) unchanged.
TEST_F(KivReadXlsxTest, Workbook1904DateSystem) {
  dir.Put("make_1904.py", R"PY(
import datetime, openpyxl, openpyxl.utils.datetime
wb = openpyxl.Workbook()
wb.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904
ws = wb.active
ws.append(['d', 'dt', 't'])
ws.append([datetime.date(1904, 1, 1), datetime.datetime(1904, 1, 1, 6, 0, 0), datetime.time(0, 0, 0)])
ws.append([datetime.date(2024, 2, 29), datetime.datetime(2024, 2, 29, 13, 45, 30),
           datetime.time(12, 0, 0)])
ws.append([datetime.date(1904, 3, 1), datetime.datetime(9999, 12, 31, 23, 59, 59),
           datetime.time(23, 59, 59)])
wb.save('book1904.xlsx')
)PY");
  ASSERT_EQ(Run(std::string(KIV_PYTHON) + " make_1904.py").status, 0);
  const std::string text =
      "1904-01-01,1904-01-01 06:00:00,00:00:00\n"
      "2024-02-29,2024-02-29 13:45:30,12:00:00\n"
      "1904-03-01,9999-12-31 23:59:59,23:59:59\n";
  RunResult r = Read("d date,dt datetime,t time", "book1904.xlsx");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, text);
  // The cells hold the 1904 count (2024-02-29 is day 43889 there, 45351
  // in the 1900 count); number fields read it as it stands.
  r = Read("d long,t double", "--match-fields book1904.xlsx");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0,0\n43889,0.5\n60,0.99998842592592596\n");
}

// A text file of the issue's field types through kiv_write_xlsx and back:
// the same bytes (doubles of up to 15 significant digits in their text-stream
// form, two-place decimals, dates before 1900).
TEST_F(KivReadXlsxTest, RoundTripThroughKivWriteXlsx) {
  const std::string definition =
      "l long,i int null=\"\",d double,m decimal(15,2),dt date,dtm datetime,t time,s string,"
      "u ustring";
  const std::string text =
      "9007199254740992,1,0.10000000000000001,0.29,1899-12-30,1899-12-31 "
      "23:59:59,00:00:00,plain,\xC3\xA9t\xC3\xA9\n"
      "-9007199254740992,,123456789012345,-9999999999999.99,1900-01-01,1900-02-28 12:00:00,"
      "23:59:59,a_x000D_b,\xE2\x82\xAC\n"
      "0,-2147483648,-1.23456789012345e-300,0.01,1900-03-01,2199-12-31 00:00:01,12:34:56, lead ,x\n"
      "1,2147483647,9.8765432109876496e+300,-0.10,1000-01-01,9999-12-31 23:59:59,00:00:01,"
      "\"quoted\",\xF0\x9F\x98\x80\n";
  dir.Put("in.txt", text);
  // The input is in the text-stream form of its values.
  ASSERT_EQ(Run("$BIN/kiv_cat -x -y -v -d " + Quote(definition) + " < in.txt").out, text);
  RunResult w = Run("$BIN/kiv_write_xlsx -x -d " + Quote(definition) +
                    " --header 'l;i;d;m;dt;dtm;t;s;u' out.xlsx < in.txt");
  ASSERT_EQ(w.status, 0) << w.err;
  RunResult r = Read(definition, "out.xlsx");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, text);
  r = Read(definition, "--match-fields out.xlsx");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, text);
}

}  // namespace
}  // namespace kiv::testing
