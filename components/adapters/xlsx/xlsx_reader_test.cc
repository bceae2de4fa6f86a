// The XLSX reader layer on small hand-made packages (rich-text shared
// strings, escapes, missing cells and rows, cell kinds, a chartsheet,
// hostile parts), and the escape and cell-name helpers.
#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <string>

#include "components/adapters/xlsx/xlsx_reader.h"
#include "testing/scratch_dir.h"

namespace kiv {
namespace {

using Parts = std::map<std::string, std::string>;

// Serves twice: as the namespace bound to the r: prefix in Workbook, and as the stem to which Rel
// appends a relationship type.
const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// `properties`: elements before the sheet list (workbookPr).
std::string Workbook(const std::string& sheets, const std::string& properties = "") {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"") + kMain +
         "\" xmlns:r=\"" + kRel + "\">" + properties + "<sheets>" + sheets + "</sheets></workbook>";
}

// The namespace here is the package one, not kRel: the .rels wrapper and the types named inside it
// come from different vocabularies.
std::string Rels(const std::string& relationships) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         relationships + "</Relationships>";
}

// `type` is the short last segment: "worksheet" becomes kRel + "/worksheet". `target` is written
// as given, so a test can pass relative, absolute or dotted paths.
std::string Rel(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRel + "/" + type + "\" Target=\"" + target +
         "\"/>";
}

// The dimension claims A1 whatever `rows` holds, so tests with cells further out also show that it
// does not limit what is read. It and pageMargins put elements other than rows on both sides of
// sheetData.
std::string Sheet(const std::string& rows) {
  return std::string("<worksheet xmlns=\"") + kMain + "\"><dimension ref=\"A1\"/><sheetData>" +
         rows + "</sheetData><pageMargins left=\"1\"/></worksheet>";
}

std::string SharedStrings(const std::string& items) {
  return std::string("<sst xmlns=\"") + kMain + "\">" + items + "</sst>";
}

// A package of one worksheet (xl/worksheets/sheet1.xml) and, when given,
// shared strings; `extra` parts are added or replace these.
Parts OneSheet(const std::string& rows, const std::string& shared = "", Parts extra = {}) {
  // The two targets differ in form on purpose of coverage: the worksheet's is relative to xl/, the
  // shared strings' starts at the package root. With `shared` empty, neither the relationship nor
  // the part exists.
  Parts parts = {
      {"xl/workbook.xml", Workbook("<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>")},
      {"xl/_rels/workbook.xml.rels",
       Rels(Rel("rId1", "worksheet", "worksheets/sheet1.xml") +
            (shared.empty() ? "" : Rel("rId9", "sharedStrings", "/xl/sharedStrings.xml")))},
      {"xl/worksheets/sheet1.xml", Sheet(rows)},
  };
  if (!shared.empty()) parts["xl/sharedStrings.xml"] = SharedStrings(shared);
  // Runs last, so an entry of `extra` overwrites a part built above. To replace the shared strings
  // part, a test must still pass a non-empty `shared`, or no relationship would point at the
  // replacement.
  for (auto& [name, bytes] : extra) parts[name] = bytes;
  return parts;
}

// Holds one open package at a time. Cell and Describe build a fresh XlsxReader for each call, but
// the position in the rows lives in sheet_, so a test asks for rows in ascending order; asking for
// the same row again is fine.
class XlsxWorkbookTest : public ::testing::Test {
 protected:
  // Writes the parts as a zip archive; its path.
  std::string Zip(const Parts& parts) {
    // Every package of a test goes to this same path. ZIP_TRUNCATE drops the previous archive's
    // entries, so no part leaks from one package into the next.
    const std::string path = dir_ / "book.xlsx";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    for (const auto& [name, bytes] : parts) {
      // The last argument 0 leaves the bytes owned by `parts`; libzip does not copy them and reads
      // them only in zip_close, so `parts` must stay unchanged until then.
      zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
      EXPECT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    // The archive is written to disk here, so the path is of use only after this call.
    EXPECT_EQ(zip_close(archive), 0);
    return path;
  }

  // Opens the package and its first sheet; false when either fails.
  bool Open(const Parts& parts) {
    // The old sheet goes before the workbook it came from, and the old workbook goes before Zip
    // rewrites the file at the shared path.
    sheet_.reset();
    workbook_ = std::make_unique<XlsxWorkbook>();
    if (!workbook_->Open(Zip(parts))) return false;
    sheet_ = workbook_->OpenSheet(0);
    return sheet_ != nullptr;
  }

  // The cell at one-based `row`, zero-based `column`, read through
  // XlsxReader: "-" none of the operations answers, "null" an empty cell,
  // "i:<n>", "f:<x>", "s:<text>".
  std::string Cell(uint64_t row, uint64_t column) {
    // Each operation answers only its own cell kind, so at most one of the three succeeds and
    // their order does not change the result. "-" is left for Boolean and Error cells.
    XlsxReader reader(*sheet_, workbook_->Date1904());
    reader.columns = {column};
    reader.row = row;
    // Not only a check: HasRow moves the streamed sheet to the row, and the reads below look up
    // cells in the row reached.
    EXPECT_TRUE(reader.HasRow(row));
    long integer = 0;
    double number = 0;
    const char* text = nullptr;
    if (reader.ReadInteger(integer)) return "i:" + std::to_string(integer);
    if (reader.ReadFloat(number)) {
      char buffer[32];
      // 17 significant digits tell any two doubles apart, which is why 0.29 shows as
      // 0.28999999999999998. The longest such text has 24 characters; with "f:" and the terminator
      // that is 27, within the 32 of the buffer.
      std::snprintf(buffer, sizeof buffer, "f:%.17g", number);
      return buffer;
    }
    if (reader.ReadString(text)) return text == nullptr ? "null" : "s:" + std::string(text);
    return "-";
  }

  // The reader's description of that cell for a failure message.
  std::string Describe(uint64_t row, uint64_t column) {
    // Needs no read attempt first: the description is made from the cell itself, so it also works
    // for cells that a read would accept.
    XlsxReader reader(*sheet_, workbook_->Date1904());
    reader.columns = {column};
    reader.row = row;
    EXPECT_TRUE(reader.HasRow(row));
    return reader.DescribeCell();
  }

  testing::ScratchDir dir_;
  // Declared before sheet_, so it is destroyed after it; dir_, declared first, outlasts both.
  std::unique_ptr<XlsxWorkbook> workbook_;
  std::unique_ptr<XlsxSheet> sheet_;
};

TEST_F(XlsxWorkbookTest, SharedStringsJoinRichTextRunsAndResolveEscapes) {
  // Item 1 joins "bold " and " and more", so two spaces meet in the result, and the phonetic text
  // is left out. In item 3, _x005F_ yields an underscore, and the "_x000D_" this forms is not
  // resolved a second time.
  const std::string shared =
      "<si><t>plain</t></si>"
      "<si><r><rPr><b/></rPr><t>bold </t></r><r><t xml:space=\"preserve\"> and more</t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>PHONETIC</t></rPh></si>"
      "<si><t>a_x000D__x000A_b</t></si>"
      "<si><t>_x005F_x000D_ stays</t></si>"
      "<si><t/></si>"
      "<si><t>&lt;&amp;&gt;</t></si>";
  std::string rows = "<row r=\"1\">";
  // Column i refers to shared string i: A1 holds index 0, F1 holds index 5.
  for (int i = 0; i < 6; ++i)
    rows += "<c r=\"" + std::string(1, static_cast<char>('A' + i)) + "1\" t=\"s\"><v>" +
            std::to_string(i) + "</v></c>";
  ASSERT_TRUE(Open(OneSheet(rows + "</row>", shared)));
  EXPECT_EQ(Cell(1, 0), "s:plain");
  EXPECT_EQ(Cell(1, 1), "s:bold  and more");
  EXPECT_EQ(Cell(1, 2), "s:a\r\nb");
  EXPECT_EQ(Cell(1, 3), "s:_x000D_ stays");
  // An empty shared string is still a String cell with a text, hence "s:" and not "null"; only the
  // blank-row test treats the two alike.
  EXPECT_EQ(Cell(1, 4), "s:");
  EXPECT_EQ(Cell(1, 5), "s:<&>");
}

TEST_F(XlsxWorkbookTest, CellKindsByTypeAndNumberText) {
  // C1 and D1 sit on both sides of the largest 64-bit signed integer: one more no longer fits and
  // becomes a Float. M1 shows that a formula cell gives its stored value, not its formula text. A
  // leading plus sign, as in O1, is no number.
  const std::string rows =
      "<row r=\"1\">"
      "<c r=\"A1\"><v>12</v></c>"
      "<c r=\"B1\" t=\"n\"><v>-0</v></c>"
      "<c r=\"C1\"><v>9223372036854775807</v></c>"
      "<c r=\"D1\"><v>9223372036854775808</v></c>"
      "<c r=\"E1\"><v>1E+20</v></c>"
      "<c r=\"F1\"><v>0.29</v></c>"
      "<c r=\"G1\" t=\"b\"><v>1</v></c>"
      "<c r=\"H1\" t=\"e\"><v>#DIV/0!</v></c>"
      "<c r=\"I1\" t=\"str\"><f>A1&amp;\"x\"</f><v>12x_x0009_</v></c>"
      "<c r=\"J1\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c>"
      "<c r=\"K1\" s=\"3\"/>"
      "<c r=\"L1\"><v>abc</v></c>"
      "<c r=\"M1\"><f>SUM(A1:B1)</f><v>12</v></c>"
      "<c r=\"N1\" t=\"d\"><v>2024-01-01T00:00:00</v></c>"
      "<c r=\"O1\"><v>+5</v></c>"
      "</row>";
  ASSERT_TRUE(Open(OneSheet(rows)));
  // K1 has a style but no value. It reads as "null", which ReadString gives only when Find returns
  // no cell, so the sheet does not hold such cells at all.
  const std::vector<std::string> expected = {"i:12",
                                             "i:0",
                                             "i:9223372036854775807",
                                             "f:9.2233720368547758e+18",
                                             "f:1e+20",
                                             "f:0.28999999999999998",
                                             "-",
                                             "-",
                                             "s:12x\t",
                                             "s:inline",
                                             "null",
                                             "-",
                                             "i:12",
                                             "-",
                                             "-"};
  for (size_t column = 0; column < expected.size(); ++column)
    EXPECT_EQ(Cell(1, column), expected[column]) << "column " << column;
}

// XML white space (space, tab, CR, LF) around a number's text is dropped;
// inside it the text is no number. The failure description keeps the text as
// the file holds it.
TEST_F(XlsxWorkbookTest, NumberTextsWithoutTheWhiteSpaceAround) {
  // The carriage return has to be a character reference, because an XML parser turns a literal one
  // into a line feed. G1 shows that a shared string index is trimmed as well: " 0 " finds item 0.
  // F1, with nothing but spaces, counts as having no value.
  const std::string rows =
      "<row r=\"1\">"
      "<c r=\"A1\"><v> 41</v></c>"
      "<c r=\"B1\" t=\"n\"><v>2.5&#9;</v></c>"
      "<c r=\"C1\"><v>&#13;\n-7 </v></c>"
      "<c r=\"D1\"><v>\n1E+20\n</v></c>"
      "<c r=\"E1\"><v> 4 1</v></c>"
      "<c r=\"F1\"><v>  </v></c>"
      "<c r=\"G1\" t=\"s\"><v> 0 </v></c>"
      "<c r=\"H1\" t=\"b\"><v> 1 </v></c>"
      "<c r=\"I1\" t=\"e\"><v>#N/A</v></c>"
      "<c r=\"J1\"><v>&#160;5</v></c>"
      "</row>";
  ASSERT_TRUE(Open(OneSheet(rows, "<si><t>shared</t></si>")));
  // Each pair is the value from Cell and the text from Describe. The last literal is split before
  // the 5 because a hex escape takes every hex digit that follows, so "\xA05" would be read as one
  // escape.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"i:41", "integer cell ' 41'"},
      {"f:2.5", "number cell '2.5\\t'"},
      {"i:-7", "integer cell '\\r\\n-7 '"},
      {"f:1e+20", "number cell '\\n1E+20\\n'"},
      {"-", "malformed number cell ' 4 1'"},
      {"null", "empty cell"},
      {"s:shared", "text cell 'shared'"},
      {"-", "boolean cell ' 1 '"},
      {"-", "error cell '#N/A'"},
      // A no-break space is no XML white space.
      {"-",
       "malformed number cell '\xC2\xA0"
       "5'"},
  };
  for (size_t column = 0; column < expected.size(); ++column) {
    EXPECT_EQ(Cell(1, column), expected[column].first) << "column " << column;
    EXPECT_EQ(Describe(1, column), expected[column].second) << "column " << column;
  }
  // No cell exists in that column, so Find returns null and the description falls back to the
  // fixed wording without any text.
  EXPECT_EQ(Describe(1, 99), "empty cell");
}

TEST_F(XlsxWorkbookTest, MissingCellsAndRowsAreEmpty) {
  // Row 2 missing, row 3 without cells, cells and a row without references.
  const std::string rows =
      "<row r=\"1\"><c r=\"B1\"><v>1</v></c><c><v>2</v></c></row>"
      "<row r=\"3\"/>"
      "<row><c r=\"C4\"><v>4</v></c></row>"
      "<row r=\"7\"><c r=\"XFD7\"><v>7</v></c></row>";
  // A cell without a reference takes the column after its predecessor, so the one after B1 is C1.
  // A row without a number takes the next one, so the row after 3 is row 4, which agrees with its
  // cell C4.
  ASSERT_TRUE(Open(OneSheet(rows)));
  EXPECT_EQ(Cell(1, 0), "null");
  EXPECT_EQ(Cell(1, 1), "i:1");
  EXPECT_EQ(Cell(1, 2), "i:2");
  // Row 2 is not in the part, yet it can be reached because later rows follow; its cells read as
  // empty. Row 6 is the same kind of gap.
  EXPECT_EQ(Cell(2, 2), "null");
  EXPECT_EQ(Cell(3, 0), "null");
  EXPECT_EQ(Cell(4, 2), "i:4");
  EXPECT_EQ(Cell(6, 0), "null");
  // XFD is the last column of a sheet, 16384 counted from one and 16383 here, where columns count
  // from zero.
  EXPECT_EQ(Cell(7, 16383), "i:7");
  // Reach also returns false at the ordinary end of the rows; only ok() tells that end from a
  // failure.
  EXPECT_FALSE(sheet_->Reach(8));
  EXPECT_TRUE(sheet_->ok());
}

TEST_F(XlsxWorkbookTest, SheetKindsFromTheRelationships) {
  Parts parts = OneSheet("<row r=\"1\"><c r=\"A1\"><v>5</v></c></row>");
  // The ids cross over: the first sheet points at rId2 and the second at rId1, so the kind must
  // come from the relationship and not from the position. rId7 has no relationship at all.
  parts["xl/workbook.xml"] = Workbook(
      "<sheet name=\"chart\" sheetId=\"1\" r:id=\"rId2\"/>"
      "<sheet name=\"data\" sheetId=\"2\" r:id=\"rId1\"/>"
      "<sheet name=\"lost\" sheetId=\"3\" r:id=\"rId7\"/>");
  parts["xl/_rels/workbook.xml.rels"] =
      Rels(Rel("rId2", "chartsheet", "chartsheets/sheet1.xml") +
           Rel("rId1", "worksheet", "./worksheets/../worksheets/sheet1.xml"));
  parts["xl/chartsheets/sheet1.xml"] = "<chartsheet/>";
  // Opened by hand because the fixture's Open takes sheet 0, which is the chartsheet here and
  // gives no XlsxSheet.
  workbook_ = std::make_unique<XlsxWorkbook>();
  ASSERT_TRUE(workbook_->Open(Zip(parts)));
  const auto& sheets = workbook_->Sheets();
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(sheets[0].name, "chart");
  EXPECT_FALSE(sheets[0].worksheet);
  EXPECT_EQ(workbook_->OpenSheet(0), nullptr);
  EXPECT_TRUE(sheets[1].worksheet);
  // The relationship's target is resolved against xl/ with its "." and ".." segments folded away,
  // which gives the plain part name.
  EXPECT_EQ(sheets[1].part, "xl/worksheets/sheet1.xml");
  sheet_ = workbook_->OpenSheet(1);
  ASSERT_NE(sheet_, nullptr);
  EXPECT_EQ(Cell(1, 0), "i:5");
  // A sheet whose relationship is absent stays in the list, so the indexes of the others do not
  // shift, but it is not marked as a worksheet.
  EXPECT_FALSE(sheets[2].worksheet);
}

// The 1904 date system from workbookPr: the reader keeps the cell's number
// and gives the offset the date slots add.
TEST_F(XlsxWorkbookTest, DateSystemFromWorkbookProperties) {
  // 1462 is the 1900-system number of 1 January 1904, which is day 0 in the 1904 system. A stored
  // 5 therefore means day 5 + 1462 = 1467. A missing attribute counts as false, and both the digit
  // and the word forms are accepted.
  const std::pair<const char*, long> cases[] = {
      {"", 0},
      {"<workbookPr/>", 0},
      {"<workbookPr date1904=\"1\"/>", 1462},
      {"<workbookPr defaultThemeVersion=\"1\" date1904=\"true\"/>", 1462},
      {"<workbookPr date1904=\"0\"/>", 0},
      {"<workbookPr date1904=\"false\"/>", 0},
  };
  for (const auto& [properties, offset] : cases) {
    Parts parts = OneSheet("<row r=\"1\"><c r=\"A1\"><v>5</v></c></row>");
    parts["xl/workbook.xml"] =
        Workbook("<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>", properties);
    ASSERT_TRUE(Open(parts)) << properties;
    EXPECT_EQ(workbook_->Date1904(), offset != 0) << properties;
    EXPECT_EQ(XlsxReader(*sheet_, workbook_->Date1904()).DayNumberOffset(), offset) << properties;
    // The number stays 5 under either system. If the reader added the offset itself, date slots
    // would add it twice and plain number fields would get a wrong value.
    EXPECT_EQ(Cell(1, 0), "i:5") << properties;
  }
}

// Packages that are no readable workbook, and sheets that fail while rows
// are read: never a crash, always a false answer.
TEST_F(XlsxWorkbookTest, HostileInputFails) {
  // Entity b expands to ten times the ten characters of a, just 100 in all, so the refusal is
  // expected without any large expansion.
  const std::string doctype =
      "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
      "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>";
  const std::string bomb = doctype + "<sst xmlns=\"" + kMain + "\"><si><t>&b;</t></si></sst>";
  const std::string external = std::string("<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY e ") +
                               "SYSTEM \"file:///etc/passwd\">]><sst><si><t>&e;</t></si></sst>";
  // Open fails.
  const std::vector<Parts> broken = {
      {{"hello.txt", "no workbook"}},
      OneSheet("", "<si><t>x</t></si>", {{"xl/sharedStrings.xml", bomb}}),
      OneSheet("", "<si><t>x</t></si>", {{"xl/sharedStrings.xml", external}}),
      OneSheet("", "<si><t>x</t></si>", {{"xl/sharedStrings.xml", "<sst><si><t>x</si></sst>"}}),
      OneSheet("", "", {{"xl/workbook.xml", "<workbook><sheets>"}}),
      OneSheet("", "", {{"xl/_rels/workbook.xml.rels", ""}}),
  };
  // Shared strings are parsed within Open, so a bad shared strings part fails here and not at the
  // first cell that refers to it.
  for (size_t i = 0; i < broken.size(); ++i) {
    XlsxWorkbook workbook;
    EXPECT_FALSE(workbook.Open(Zip(broken[i]))) << "package " << i;
  }
  XlsxWorkbook notZip;
  // The text begins with the two letters that a zip file starts with, but no archive follows. The
  // same workbook object is then tried again on a path that does not exist.
  EXPECT_FALSE(notZip.Open(dir_.Put("plain.xlsx", "PK not really a zip")));
  EXPECT_FALSE(notZip.Open(dir_ / "missing.xlsx"));

  // The sheet fails at its bad row (libxml2 may find a syntax error while it
  // reads ahead).
  const std::vector<std::string> badRows = {
      "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"2\"/>",
      "<row r=\"2\"><c r=\"B2\"><v>1</v></c><c r=\"A2\"><v>1</v></c></row>",
      "<row r=\"2\"><c r=\"A3\"><v>1</v></c></row>",
      "<row r=\"2\"><c r=\"XFE2\"><v>1</v></c></row>",
      "<row r=\"1048577\"/>",
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>",
      "<row r=\"2\"><c r=\"A2\"><v>1</v></row>",
  };
  // In order: a repeated row, columns running backwards, a cell reference naming another row, a
  // column past XFD, a row past 1048576, a shared string index with no shared strings, and an
  // unclosed element.
  for (const std::string& rows : badRows) {
    // Open must still succeed: the rows are parsed as they are reached, so a bad row does not show
    // up when the sheet is opened.
    ASSERT_TRUE(Open(OneSheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + rows))) << rows;
    // Row 3 is asked for because a repeated row 2 may only be noticed when moving past the first
    // one. A sound sheet ending at row 2 would also give false here, so the ok() check below is
    // what proves the failure.
    EXPECT_FALSE(sheet_->Reach(1) && sheet_->Reach(2) && sheet_->Reach(3)) << rows;
    EXPECT_FALSE(sheet_->ok()) << rows;
  }
  // The relationship to the sheet remains while its part is gone. Open returns false whether the
  // workbook or the sheet refuses, so this does not pin down which one does.
  Parts missingPart = OneSheet("");
  missingPart.erase("xl/worksheets/sheet1.xml");
  EXPECT_FALSE(Open(missingPart));
}

TEST(XlsxEscapes, ResolvedAsUtf8) {
  // Exactly four hex digits of either case and a lower-case x make an escape. A surrogate pair
  // joins into one four-byte character, while a lone half stays as written. _x0000_ stays too; as
  // a zero byte it would end the text early for readers of ReadString's C string.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a_x000D_b", "a\rb"},
      {"_x00e9__x20AC_", "\xC3\xA9\xE2\x82\xAC"},
      {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
      {"_xD83D_x", "_xD83D_x"},
      {"_xDE00_", "_xDE00_"},
      {"_x0000_", "_x0000_"},
      {"_x005F_x0041_", "_x0041_"},
      {"_x41_ _xZZZZ_ _X0041_ _x0041", "_x41_ _xZZZZ_ _X0041_ _x0041"},
      {"__x0041__", "_A_"},
  };
  for (auto [text, expected] : cases) {
    // The function edits its argument in place, so it works on a copy and `text` keeps the input
    // for the failure message.
    std::string resolved = text;
    ResolveXlsxEscapes(resolved);
    EXPECT_EQ(resolved, expected) << text;
  }
}

TEST(SheetCellName, ColumnLetters) {
  // Columns count from one here, unlike in the reader. Letters carry as 26 + 26 * 26 = 702 for ZZ,
  // so 703 is AAA. Values out of range are clamped: 0 gives A, and anything above 16384 gives XFD.
  const std::vector<std::pair<uint64_t, std::string>> cases = {
      {0, "A3"},   {1, "A3"},    {26, "Z3"},    {27, "AA3"},     {28, "AB3"},     {52, "AZ3"},
      {53, "BA3"}, {702, "ZZ3"}, {703, "AAA3"}, {16383, "XFC3"}, {16384, "XFD3"}, {99999, "XFD3"}};
  for (const auto& [column, name] : cases) EXPECT_EQ(CellName(column, 3), name) << column;
}

// Cell texts in messages: quoted, cut after 32 bytes at a character's start,
// backslash, control bytes and bytes of no UTF-8 character escaped.
TEST(SheetCellDescription, ShortAndSafe) {
  // Used to probe the cut: 30 letters plus these two bytes make exactly 32 and stay whole, while
  // 31 letters plus them make 33, and since byte 32 would split the character, the cut falls back
  // to 31 letters.
  const std::string e = "\xC3\xA9";  // two bytes
  std::string tabs;                  // 32 escaped tabs
  // The limit counts bytes of the cell's text, not of the output: 32 tabs are all kept and become
  // 64 characters, with no dots.
  for (int i = 0; i < 32; ++i) tabs += "\\t";
  // A quote inside the text is not escaped, as the case ending in two quotes shows. Bytes that
  // form no character are escaped one by one, so a cut three-byte sequence gives two separate
  // escapes.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "''"},
      {std::string(32, 'a'), "'" + std::string(32, 'a') + "'"},
      {std::string(33, 'a'), "'" + std::string(32, 'a') + "...'"},
      {std::string(30, 'a') + e, "'" + std::string(30, 'a') + e + "'"},
      {std::string(31, 'a') + e, "'" + std::string(31, 'a') + "...'"},
      {std::string(32, '\t'), "'" + tabs + "'"},
      {"a\\b\r\n\x01\x7F'", "'a\\\\b\\r\\n\\x01\\x7F''"},
      {"\xF0\x9F\x98\x80 \xE2\x82\xAC", "'\xF0\x9F\x98\x80 \xE2\x82\xAC'"},
      // Bytes of no character: a stray continuation, a cut sequence, an
      // overlong form, a surrogate.
      {"\x80x\xE2\x82", "'\\x80x\\xE2\\x82'"},
      {"\xC0\xAF\xED\xA0\x80", "'\\xC0\\xAF\\xED\\xA0\\x80'"},
  };
  // DescribeCellAt builds its messages with this same function, so the limits checked here also
  // hold for the reader's failure messages.
  for (const auto& [text, quoted] : cases)
    EXPECT_EQ(CellDescription("text", text), "text cell " + quoted) << text;
}

}  // namespace
}  // namespace kiv
