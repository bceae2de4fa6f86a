// kiv_write_xlsx run as a process, its workbooks read back with openpyxl (and
// once with LibreOffice): cells and number formats of every supported type,
// header and footer rows, options, and the failures of reading, of cell
// writes and of the output file. The writer class alone for the sheet's
// last row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "components/adapters/xlsx/xlsx_writer.h"
#include "testing/piped_run.h"
#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

// Every cell of the first sheet, row by row: "A1|type|value|number format"
// (empty cells left out), as openpyxl reads them.
constexpr char kDumpPy[] = R"(import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(ws.title)
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            print('%s|%s|%s|%s' % (c.coordinate, type(c.value).__name__, c.value, c.number_format))
)";

// The style of the cells named on the command line: bold, italic,
// underline, alignment, font and fill colours.
constexpr char kStylePy[] = R"(import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
for ref in sys.argv[2:]:
    c = ws[ref]
    colour = c.font.color.rgb if c.font.color is not None and c.font.color.type == 'rgb' else None
    fill = c.fill.fgColor.rgb if c.fill.fill_type else None
    print('%s|%s|%s|%s|%s|%s|%s' % (ref, c.font.b, c.font.i, c.font.u, c.alignment.horizontal,
          colour, fill))
)";

constexpr char kDef[] =
    "l long sep=\"|\" i int null=\"\" sep=\"|\" d double sep=\"|\" m decimal(15,2) sep=\"|\" "
    "t date sep=\"|\" dt datetime sep=\"|\" tm time sep=\"|\" s string sep=\"|\" "
    "u ustring sep=\"\\n\"";

class KivWriteXlsxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Put("dump.py", kDumpPy);
    dir.Put("style.py", kStylePy);
    dir.Put("d.txt",
            "1|2|0.1|12.34|2023-03-15|2023-03-15 12:30:45|06:30:00|abc|Grüße\n"
            "-5||0.123456789012345|-0.29|1900-03-01|2000-02-29 00:00:01|23:59:59|x y|z\n");
  }
  RunResult Run(const std::string& cmd, const std::string& in = "") {
    return dir.Run(cmd, in.empty() ? "" : dir / in, false, kTextEnv);
  }
  RunResult Write(const std::string& options, const std::string& in = "d.txt") {
    return Run("$BIN/kiv_write_xlsx -x -d " + Quote(kDef) + " " + options, in);
  }
  // The cells of a workbook as kDumpPy prints them.
  Strings Dump(const std::string& path) {
    RunResult r = Run(std::string(KIV_PYTHON) + " dump.py " + path);
    EXPECT_EQ(r.status, 0) << r.err;
    Strings lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  ScratchDir dir;
};

TEST_F(KivWriteXlsxTest, EveryTypeWithHeaderAndFooter) {
  RunResult r =
      Write("--header 'L; I ;D;M;T;DT;TM;S;U' --footer 'Total;=SUM($COLUMN_RANGE)' o.xlsx");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.HasLine("SUCC|2|"));
  EXPECT_EQ(Dump("o.xlsx"), (Strings{
                                "Sheet1",
                                "A1|str|L|General",
                                "B1|str|I|General",
                                "C1|str|D|General",
                                "D1|str|M|General",
                                "E1|str|T|General",
                                "F1|str|DT|General",
                                "G1|str|TM|General",
                                "H1|str|S|General",
                                "I1|str|U|General",
                                "A2|int|1|General",
                                "B2|int|2|General",
                                "C2|float|0.1|General",
                                "D2|float|12.34|General",
                                "E2|datetime|2023-03-15 00:00:00|YYYY-MM-DD",
                                "F2|datetime|2023-03-15 12:30:45|YYYY-MM-DD HH:MM:SS",
                                "G2|time|06:30:00|HH:MM:SS",
                                "H2|str|abc|General",
                                "I2|str|Grüße|General",
                                "A3|int|-5|General",
                                "C3|float|0.123456789012345|General",
                                "D3|float|-0.29|General",
                                "E3|datetime|1900-03-01 00:00:00|YYYY-MM-DD",
                                "F3|datetime|2000-02-29 00:00:01|YYYY-MM-DD HH:MM:SS",
                                "G3|time|23:59:59|HH:MM:SS",
                                "H3|str|x y|General",
                                "I3|str|z|General",
                                "A4|str|Total|General",
                                "B4|str|=SUM(B2:B3)|General",
                            }));
}

TEST_F(KivWriteXlsxTest, DayNumbersBefore1900AndEscapes) {
  // Dates are days since 1899-12-30 without the fictitious 1900-02-29; a
  // text that looks like an escaped character keeps its underscore escaped.
  dir.Put("e.txt", "1850-01-01|1899-12-31 18:00:00|00:00:00|a_x0041_b\n");
  RunResult r =
      Run("$BIN/kiv_write_xlsx -x -d 't date sep=\"|\" dt datetime sep=\"|\" tm time sep=\"|\" "
          "s string sep=\"\\n\"' e.xlsx && unzip -p e.xlsx xl/worksheets/sheet1.xml | "
          "grep -o '<c r=\"[A-C]1\"[^/]*<v>[^<]*' | sed 's/ s=\"[0-9]*\"//' && "
          "unzip -p e.xlsx xl/worksheets/sheet1.xml | grep -o '<t>[^<]*'",
          "e.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "<c r=\"A1\"><v>-18260\n"
            "<c r=\"B1\"><v>1.75\n"
            "<c r=\"C1\"><v>0\n"
            "<t>a_x005F_x0041_b\n");
}

TEST_F(KivWriteXlsxTest, HeaderFooterLayoutAndFormats) {
  const std::string def = Quote("a int sep=\"|\" b date sep=\"\\n\"");
  dir.Put("ab.txt", "1|2023-01-02\n2|2023-01-03\n");
  struct Case {
    std::string options;
    std::string in;
    Strings cells;
  } cases[] = {
      // Blanks trimmed, empty items kept; the data start in row 2.
      {"--header 'x; y ;'",
       "ab.txt",
       {"Sheet1", "A1|str|x|General", "B1|str|y|General", "A2|int|1|General",
        "B2|datetime|2023-01-02 00:00:00|YYYY-MM-DD", "A3|int|2|General",
        "B3|datetime|2023-01-03 00:00:00|YYYY-MM-DD"}},
      // A footer of more items than fields; the date column's format on its
      // footer cell; no header: the range starts in row 1.
      {"--footer '=MAX($COLUMN_RANGE);=MIN($COLUMN_RANGE);$COLUMN_RANGE'",
       "ab.txt",
       {"Sheet1", "A1|int|1|General", "B1|datetime|2023-01-02 00:00:00|YYYY-MM-DD",
        "A2|int|2|General", "B2|datetime|2023-01-03 00:00:00|YYYY-MM-DD",
        "A3|str|=MAX(A1:A2)|General", "B3|str|=MIN(B1:B2)|YYYY-MM-DD", "C3|str|C1:C2|General"}},
      // No records: the marker stays, the footer follows the header.
      {"--header h --footer '=SUM($COLUMN_RANGE)'",
       "",
       {"Sheet1", "A1|str|h|General", "A2|str|=SUM($COLUMN_RANGE)|General"}},
      // Text output: every value a text cell, dates in their text form.
      {"-y",
       "ab.txt",
       {"Sheet1", "A1|str|1|General", "B1|str|2023-01-02|General", "A2|str|2|General",
        "B2|str|2023-01-03|General"}},
  };
  for (const Case& c : cases) {
    RunResult r = Run("$BIN/kiv_write_xlsx -x -d " + def + " " + c.options + " o.xlsx", c.in);
    ASSERT_EQ(r.status, 0) << c.options << r.err;
    EXPECT_EQ(Dump("o.xlsx"), c.cells) << c.options;
  }

  // Header and footer formats; unknown items warn (footer items once per
  // field) and change nothing.
  RunResult r = Run("$BIN/kiv_write_xlsx -x -d " + def +
                        " --header 'x;y;z' --header-format 'font:bold;color:red;bg-color:silver;"
                        "font:Bold' --footer 'f;g' --footer-format "
                        "'font:italic;underline:double;align:center;blink' o.xlsx",
                    "ab.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.Messages(),
            (Strings{"INFO|text-input||", "INFO|header|x;y;z|",
                     "INFO|header-format|font:bold;color:red;bg-color:silver;font:Bold|",
                     "INFO|footer|f;g|",
                     "INFO|footer-format|font:italic;underline:double;align:center;blink|",
                     "INFO|output file|o.xlsx|", "INFO|fields|2|",
                     "WARNING|||Unknown header format: 'font:Bold'.",
                     "WARNING|||Unknown header format: 'blink'.",
                     "WARNING|||Unknown header format: 'blink'."}));
  RunResult style = Run(std::string(KIV_PYTHON) + " style.py o.xlsx A1 C1 A2 A4 B4");
  EXPECT_EQ(style.out,
            "A1|True|False|None|None|FFFF0000|FFC0C0C0\n"
            "C1|True|False|None|None|FFFF0000|FFC0C0C0\n"
            "A2|False|False|None|None|None|None\n"
            "A4|False|True|double|center|None|None\n"
            "B4|False|True|double|center|None|None\n")
      << style.err;
}

TEST_F(KivWriteXlsxTest, Failures) {
  const std::string longText(32768, 'x');
  dir.Put("long.txt", "1|" + longText.substr(1) + "\n2|" + longText + "\n");
  dir.Put("bad.txt", "1|a\xff\n");
  dir.Put("one.txt", "1|a\n");
  dir.Put("nan.txt", "1|nan\n");
  dir.Put("three.txt", "1|a\n2|b\nz|c\n");
  dir.Put("nul.bin", std::string("\x01\0\0\0\x02\0\0\0a\0", 10));
  dir.Put("ffff.txt", "1|a\xef\xbf\xbf\n");
  const std::string def = Quote("n int sep=\"|\" s string sep=\"\\n\"");
  struct Case {
    std::string args;
    std::string in;
    std::string fail;
  } cases[] = {
      {"-x -d " + def + " nodir/o.xlsx", "three.txt",
       "Output file write error: 'nodir/o.xlsx' (Error creating output xlsx file. Usually a "
       "permissions error.)."},
      {"-x -d " + def + " o.xlsx", "long.txt",
       "Field write error: 's' (record no. 2), the text has 32768 characters (UTF-16 units), "
       "more than the 32767 a cell holds."},
      {"-x -d " + def + " o.xlsx", "bad.txt",
       "Field write error: 's' (record no. 1), \"a\\xFF\" is not UTF-8 at byte offset 1."},
      {"-d " + def + " o.xlsx", "nul.bin",
       "Field write error: 's' (record no. 1), \"a\\x00\" holds U+0000 at byte offset 1, which "
       "a cell cannot hold."},
      {"-x -d " + def + " o.xlsx", "ffff.txt",
       "Field write error: 's' (record no. 1), \"a\\xEF\\xBF\\xBF\" holds U+FFFF at byte offset "
       "1, which XML 1.0 cannot carry."},
      {"-x -d 'n int sep=\"|\" d double sep=\"\\n\"' o.xlsx", "nan.txt",
       "Field write error: 'd' (record no. 1), a number cell cannot hold nan."},
      {"-x -d " + def + " --header $(printf 'a\\377') o.xlsx", "three.txt",
       "Output file write error: 'o.xlsx' (Function parameter validation error.)."},
      {"-x -d " + def + " --footer " + longText + " o.xlsx", "one.txt",
       "Output file write error: 'o.xlsx' (String exceeds Excel's limit of 32,767 characters.)."},
      {"-x -d " + def + " --header n,s --footer f o.xlsx", "three.txt",
       "Field reading failed: 'n' (record no. 3), \"z\" is not 'int'."},
      {"-x -d 'a int sep=\",\" t timestamp sep=\"\\n\"' o.xlsx", "three.txt",
       "'t' field data type is not supported: 'timestamp(%Y-%m-%d %H:%M:%E*S)'."},
      {"-x -d " + def, "three.txt", "Unspecified output file."},
      {"-h -d " + def + " o.xlsx", "three.txt", "Unrecognized option: '-h'."},
      {"--allow-missing-separator-at-eof -d " + def + " o.xlsx", "three.txt",
       "--allow-missing-separator-at-eof option can be used with --text-input option only."},
  };
  // A failure leaves no workbook: neither the target nor its temporary file.
  const auto files = [&] {
    Strings names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename().string().find("xlsx") != std::string::npos)
        names.push_back(entry.path().filename());
    return names;
  };
  for (const Case& c : cases) {
    RunResult r = Run("$BIN/kiv_write_xlsx " + c.args, c.in);
    EXPECT_EQ(r.status, 20) << c.args;
    EXPECT_EQ(r.Failures(), Strings{c.fail}) << c.args.substr(0, 200);
    EXPECT_FALSE(r.HasLine("SUCC")) << c.args.substr(0, 200);
    EXPECT_EQ(files(), Strings{}) << c.args.substr(0, 200);
  }
  // 32,767 characters fit; so does the same text in characters of two bytes.
  dir.Put("max.txt", "1|" + longText.substr(1) + "\n");
  RunResult r = Run("$BIN/kiv_write_xlsx -x -d " + def + " o.xlsx", "max.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(files(), Strings{"o.xlsx"});
  // The workbook gets the mode of any new file (umask 022).
  EXPECT_EQ(std::filesystem::status(dir / "o.xlsx").permissions(), std::filesystem::perms(0644));
}

// Temporary parts cut short by a file size limit (whose signal is ignored,
// so that writes fail) are noticed when the workbook is closed.
TEST_F(KivWriteXlsxTest, PartsCutShortFailTheWorkbook) {
  std::string rows;
  for (int i = 0; i < 30000; ++i) rows += std::to_string(i % 10) + "\n";
  dir.Put("rows.txt", rows);
  const std::string write = "$BIN/kiv_write_xlsx -x -d " + Quote("n int sep=\"\\n\"") + " o.xlsx";
  RunResult r = Run("(trap '' XFSZ; ulimit -f 256; " + write + ")", "rows.txt");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.Failures(),
            Strings{"Output file write error: 'o.xlsx' (Error writing a temporary file: File too "
                    "large)."});
  EXPECT_FALSE(r.HasLine("SUCC"));
  EXPECT_FALSE(std::filesystem::exists(dir / "o.xlsx"));
  // Without the limit the same rows make a whole sheet.
  r = Run(write, "rows.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Dump("o.xlsx").back(), "A30000|int|9|General");
}

// The rows' temporary file in a full temporary directory (a 64 KiB file
// system of a private mount namespace, filled before the run): a write
// failure with its reason, and no workbook.
TEST_F(KivWriteXlsxTest, FullTemporaryDirectory) {
  const RunResult allowed = Run("unshare -rm true");
  if (allowed.status != 0)
    GTEST_SKIP() << "mount namespaces are not permitted here: " << allowed.err;
  std::filesystem::create_directory(dir / "tmp");
  dir.Put("one.txt", "1\n");
  dir.Put("n.qrd", "n int sep=\"\\n\"\n");
  RunResult r =
      Run("unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs tmp || exit 99; "
          "head -c 1M /dev/zero > tmp/fill 2> /dev/null; "
          "TMPDIR=$PWD/tmp exec $BIN/kiv_write_xlsx -x n.qrd o.xlsx'",
          "one.txt");
  EXPECT_EQ(r.status, 20) << r.err;
  EXPECT_EQ(r.Failures(),
            Strings{"Output file write error: 'o.xlsx' (Error writing a temporary file: No space "
                    "left on device)."});
  EXPECT_FALSE(r.HasLine("SUCC"));
  EXPECT_FALSE(std::filesystem::exists(dir / "o.xlsx"));
}

// The files in the scratch directory and its temporary directory "tmp",
// but for the fixture's own and the run's log.
Strings Leftovers(const ScratchDir& dir) {
  static const Strings kOwn = {"dump.py", "style.py", "d.txt", "tmp", ".out", ".err"};
  Strings names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    const std::string name = entry.path().lexically_relative(dir.path());
    if (std::find(kOwn.begin(), kOwn.end(), name) == kOwn.end()) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Stopped by SIGTERM, SIGINT or SIGHUP while it reads (it has taken most of
// half a megabyte of records and waits for more), the run removes its
// temporary workbook and ends by the signal: the old target stays as it was
// and nothing else remains.
TEST_F(KivWriteXlsxTest, StopSignalsLeaveOnlyTheOldTarget) {
  std::string rows;
  for (int i = 0; rows.size() < 512 * 1024; ++i) rows += std::to_string(i) + "\n";
  std::filesystem::create_directory(dir / "tmp");
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    dir.Put("o.xlsx", "old");
    PipedRun run(dir, "$BIN/kiv_write_xlsx -x -d " + Quote("n int sep=\"\\n\"") + " o.xlsx",
                 kTextEnv + " TMPDIR=" + Quote(dir / "tmp"));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.Write(rows));
    EXPECT_EQ(Leftovers(dir).size(), 2u);  // the target and the workbook being written
    run.Signal(signal);
    const RunResult r = run.Wait();
    EXPECT_EQ(r.status, 128 + signal) << r.err;
    EXPECT_FALSE(r.HasLine("SUCC"));
    EXPECT_EQ(Leftovers(dir), Strings{"o.xlsx"});
    EXPECT_EQ(ReadFile(dir / "o.xlsx"), "old");
  }
}

// Started with SIGINT ignored (a background job of a shell), the run is not
// stopped by SIGINT and writes the whole workbook.
TEST_F(KivWriteXlsxTest, IgnoredInterruptFinishesTheWorkbook) {
  std::string rows;
  for (int i = 1; i <= 100000; ++i) rows += std::to_string(i % 10) + "\n";
  PipedRun run(dir, "$BIN/kiv_write_xlsx -x -d " + Quote("n int sep=\"\\n\"") + " o.xlsx", kTextEnv,
               {SIGINT});
  ASSERT_TRUE(run.started());
  const size_t half = rows.size() / 2;
  ASSERT_TRUE(run.Write(rows.substr(0, half)));
  run.Signal(SIGINT);
  ASSERT_TRUE(run.Write(rows.substr(half)));
  const RunResult r = run.Wait();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.HasLine("SUCC|100000|")) << r.err;
  EXPECT_EQ(
      Run("unzip -p o.xlsx xl/worksheets/sheet1.xml | grep -o '<row r=\"[0-9]*\"' | tail -1").out,
      "<row r=\"100000\"\n");
  EXPECT_EQ(Leftovers(dir), Strings{"o.xlsx"});
}

// A stop signal that arrives right after the new workbook took the output
// path's place no longer ends the run: it finishes with SUCC, the new
// workbook at the path and nothing else left.
TEST_F(KivWriteXlsxTest, StopSignalAfterTheRenameFinishesTheRun) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    dir.Put("o.xlsx", "old");
    PipedRun run(dir, "$BIN/kiv_write_xlsx -x -d " + Quote("n int sep=\"\\n\"") + " o.xlsx",
                 kTextEnv + " " + SignalAtEnv("after-rename", signal));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.Write("7\n8\n"));
    const RunResult r = run.Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.HasLine("SUCC|2|")) << r.err;
    EXPECT_EQ(Leftovers(dir), Strings{"o.xlsx"});
    EXPECT_EQ(Dump("o.xlsx"), (Strings{"Sheet1", "A1|int|7|General", "A2|int|8|General"}));
  }
}

// Number cells hold what their double's text gives back: a long, ulong or
// decimal with more digits than that is refused, not rounded; as text it
// goes out whole.
TEST_F(KivWriteXlsxTest, NumbersACellCannotHoldAreRefused) {
  struct Case {
    std::string type;
    std::string value;
    std::string cell;  // empty: refused
    std::string back = {};  // what a refused value's cell gives back
  } cases[] = {
      {"long", "9007199254740992", "A1|int|9007199254740992|General"},
      {"long", "9007199254740993", "", "9007199254740992"},
      {"long", "-9007199254740993", "", "-9007199254740992"},
      {"long", "-9223372036854775808", "A1|float|-9.223372036854776e+18|General"},
      {"long", "1152921504606846976", "A1|float|1.152921504606847e+18|General"},
      {"long", "1152921504606846977", "", "1152921504606846976"},
      {"ulong", "18446744073709551615", "", "18446744073709549568"},
      {"ulong", "9223372036854775808", "A1|float|9.223372036854776e+18|General"},
      {"decimal(10,2)", "99999999.99", "A1|float|99999999.99|General"},
      {"decimal(10,2)", "-12345678.91", "A1|float|-12345678.91|General"},
      {"decimal(18,2)", "1234567890123456.78", "", "1234567890123457.00"},
      {"decimal(18,2)", "12345678901234.56", "A1|float|12345678901234.56|General"},
      {"decimal(20,0)", "10000000000000000000", "A1|float|1e+19|General"},
      {"decimal(20,0)", "10000000000000000001", "", "10000000000000000000"},
      {"decimal(38,30)", "0.000000000000000000000000000001", "A1|float|1e-30|General"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.value);
    dir.Put("n.txt", c.value + "\n");
    const std::string def = Quote("n " + c.type + " sep=\"\\n\"");
    RunResult r = Run("$BIN/kiv_write_xlsx -x -d " + def + " o.xlsx", "n.txt");
    if (c.cell.empty()) {
      EXPECT_EQ(r.status, 20);
      EXPECT_EQ(r.Failures(), Strings{"Field write error: 'n' (record no. 1), " + c.value +
                                      " comes back from a number cell as " + c.back + "."});
      EXPECT_FALSE(std::filesystem::exists(dir / "o.xlsx"));
      r = Run("$BIN/kiv_write_xlsx -x -y -d " + def + " o.xlsx", "n.txt");
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(Dump("o.xlsx"), (Strings{"Sheet1", "A1|str|" + c.value + "|General"}));
    } else {
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(Dump("o.xlsx"), (Strings{"Sheet1", c.cell}));
    }
    std::filesystem::remove(dir / "o.xlsx");
  }
}

TEST(XlsxWriterTest, RowsEndAtTheSheetsLastRow) {
  ScratchDir dir;
  XlsxWriter writer(false);
  ASSERT_EQ(writer.Open(dir / "rows.xlsx"), LXW_NO_ERROR);
  for (unsigned long row = 0; row < 1048575; ++row) writer.NextRow();
  EXPECT_TRUE(writer.WriteNumber(1.5));
  EXPECT_FALSE(writer.WriteNumber(std::nan("")));
  EXPECT_EQ(writer.error(), LXW_ERROR_PARAMETER_VALIDATION);
  writer.NextRow();
  EXPECT_FALSE(writer.WriteString("x"));
  EXPECT_EQ(writer.error(), LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(writer.Close(), LXW_NO_ERROR);
  RunResult r =
      dir.Run("unzip -p rows.xlsx xl/worksheets/sheet1.xml | grep -o '<row r=\"[0-9]*\"'");
  EXPECT_EQ(r.out, "<row r=\"1048576\"\n");
}

TEST_F(KivWriteXlsxTest, LibreOfficeReadsTheWorkbook) {
  if (Run("command -v soffice").status != 0) GTEST_SKIP() << "soffice is not installed";
  dir.Put("lo.txt", "1|2|0.5|12.34|1900-03-01|2023-03-15 12:30:45|06:30:00|a_x0041_b|Grüße\n");
  RunResult r = Write("--header 'L;I;D;M;T;DT;TM;S;U' o.xlsx", "lo.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run("soffice -env:UserInstallation=file://" + dir.path().string() +
          "/lo --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir csv "
          "o.xlsx > /dev/null 2>&1; cat csv/o.csv");
  EXPECT_EQ(r.out,
            "L,I,D,M,T,DT,TM,S,U\n"
            "1,2,0.5,12.34,1900-03-01,2023-03-15 12:30:45,06:30:00,a_x0041_b,Grüße\n");
}

}  // namespace
}  // namespace kiv::testing
