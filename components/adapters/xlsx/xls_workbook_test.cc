// The compound-document layer and the BIFF8 workbook reader on small
// hand-built files: streams in regular sectors and in the mini stream,
// damaged chains, tables and sizes; the cell records, shared strings split
// across CONTINUE records, date formats, the 1904 system and malformed
// records.
#include "components/adapters/xlsx/xls_workbook.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "components/adapters/xlsx/compound_file.h"

namespace kiv {
namespace {

// Little-endian bytes of the low 16 bits; higher bits are dropped, so W16(0x0809) is 09 08. The
// braces build a two-character string, which keeps NUL bytes that a C string would end at.
std::string W16(uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string W32(uint32_t v) { return W16(v) + W16(v >> 16); }
// Copies the double in host byte order, which matches the file's little-endian order on a
// little-endian host.
std::string F64(double v) {
  std::string bytes(8, '\0');
  std::memcpy(bytes.data(), &v, 8);
  return bytes;
}
// Bytes of a literal, NULs included.
template <size_t N>
std::string B(const char (&bytes)[N]) {
  // N counts the literal's terminator, so N - 1 keeps the embedded NULs and drops that last one:
  // B("\1\0") is two bytes.
  return std::string(bytes, N - 1);
}
// Overwrites four bytes in place. The length stays the same, so the other offsets a test relies on
// remain valid.
void Put32(std::string& bytes, size_t at, uint32_t v) { bytes.replace(at, 4, W32(v)); }

constexpr uint32_t kEnd = 0xFFFFFFFE;
// Marks unused table entries; in a directory entry the same value means "no sibling" or "no
// child".
constexpr uint32_t kFree = 0xFFFFFFFF;

// Offsets in the files of Cfb().
constexpr size_t kFat = 512;
// Sector n starts at (n + 1) * 512, because the header takes the first 512 bytes: sector 1 is at
// 1024.
constexpr size_t kDirectory = 1024;
// Holds the mini table only for streams under 4096 bytes; for larger ones the stream's own data
// starts here.
constexpr size_t kMiniFat = 1536;

// A directory entry.
std::string Entry(const std::string& name, char type, uint32_t child, uint32_t start,
                  uint32_t size) {
  std::string e;
  for (const char c : name) e += W16(static_cast<unsigned char>(c));
  e.resize(64, '\0');
  // The name length is in bytes and counts the terminator: 22 for "Root Entry". From offset 64
  // follow length, type (66), colour (67), left and right siblings (68, 72) and child (76). The
  // damage cases patch these offsets, so the field order must not shift.
  e += W16(2 * (name.size() + 1)) + type + '\1' + W32(kFree) + W32(kFree) + W32(child);
  e.resize(116, '\0');
  // Start is at 116 and size at 120; the last word is the size's upper half, which brings the
  // entry to 128 bytes, four to a sector.
  return e + W32(start) + W32(size) + W32(0);
}

// A version 3 header up to the first list entry of the allocation table's
// sectors; one mini table sector and one extension sector, or none (kEnd).
std::string Header(uint32_t fatSectors, uint32_t directory, uint32_t miniFat, uint32_t extension) {
  // The 9 and 6 are powers of two: 512-byte sectors and 64-byte mini sectors. Offsets that tests
  // patch are the sector shift at 30, the table sector count at 44, the directory sector at 48 and
  // the extension sector at 68. The header so far is 76 bytes; the caller appends the table's
  // sector list.
  return "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(16, '\0') + W16(0x3E) + W16(3) +
         W16(0xFFFE) + W16(9) + W16(6) + std::string(6, '\0') + W32(0) + W32(fatSectors) +
         W32(directory) + W32(0) + W32(4096) + W32(miniFat) + W32(miniFat == kEnd ? 0 : 1) +
         W32(extension) + W32(extension == kEnd ? 0 : 1);
}

// A version 3 compound document whose root holds the one stream `name`.
// Sector 0 is the allocation table, 1 the directory; a stream of 4096 bytes
// and more fills sectors 2, 3, ...; a smaller one lives in the mini stream
// (mini table in sector 2, mini stream from sector 3).
std::string Cfb(const std::string& stream, const std::string& name = "Workbook") {
  const bool mini = stream.size() < 4096;
  std::string data = stream;
  // Rounds up to whole sectors: 300 bytes become 512, 5000 become 5120, and 0 stays 0, leaving no
  // data sector.
  data.resize((data.size() + 511) / 512 * 512);
  // Entry 0 marks the table's own sector, entry 1 ends the one-sector directory. A single table
  // sector has 128 entries, so larger streams than about 126 sectors do not fit this builder.
  std::vector<uint32_t> fat = {0xFFFFFFFD, kEnd};
  std::string miniFat;
  if (mini) {
    fat.push_back(kEnd);
    const size_t blocks = (stream.size() + 63) / 64;
    // Mini blocks are chained in order from 0: 300 bytes take 5 blocks, giving 1, 2, 3, 4, end.
    for (size_t i = 0; i < blocks; ++i) miniFat += W32(i + 1 == blocks ? kEnd : i + 1);
    miniFat.resize(512, '\xFF');
  }
  // Taken after the mini table's entry is added, so data starts at sector 3 with a mini stream and
  // at 2 without one.
  const uint32_t first = static_cast<uint32_t>(fat.size());
  for (size_t i = 0; i < data.size() / 512; ++i)
    fat.push_back(i + 1 == data.size() / 512 ? kEnd : first + i + 1);
  std::string header = Header(1, 1, mini ? 2 : kEnd, kEnd) + W32(0);
  header.resize(512, '\xFF');
  std::string table;
  for (const uint32_t v : fat) table += W32(v);
  table.resize(512, '\xFF');
  // In the mini layout the root entry owns the mini stream's sectors and the named stream starts
  // at mini block 0; otherwise the root has no data and the stream starts at a regular sector. The
  // stream's size is the exact one, not the padded one.
  std::string directory =
      Entry("Root Entry", 5, 1, mini ? first : kEnd,
            mini ? static_cast<uint32_t>(data.size()) : 0) +
      Entry(name, 2, kFree, mini ? 0 : first, static_cast<uint32_t>(stream.size()));
  directory.resize(512, '\0');
  return header + table + directory + miniFat + data;
}

// A document with 110 allocation table sectors (0 to 109), the last one
// listed in an extension sector (110); the directory in 111, a stream of
// 5000 bytes from 112.
std::string CfbWithExtension(const std::string& stream) {
  std::string header = Header(110, 111, kEnd, 110);
  // 109 entries after the 76-byte start fill the header to exactly 512 bytes, so table sector 109
  // has to be listed in the extension.
  for (uint32_t s = 0; s < 109; ++s) header += W32(s);
  std::string table;
  for (uint32_t s = 0; s < 110; ++s) table += W32(0xFFFFFFFD);
  // Entry 110 marks the extension sector, entry 111 ends the directory's chain.
  table += W32(0xFFFFFFFC) + W32(kEnd);
  // Sectors 112 to 121 hold the stream: 5000 bytes need ten. The table entries must agree with the
  // size in the directory entry and with the padding of `data`.
  for (uint32_t s = 112; s < 121; ++s) table += W32(s + 1);
  table += W32(kEnd);
  table.resize(110 * 512, '\xFF');
  std::string extension = W32(109);
  extension.resize(508, '\xFF');
  // The last four bytes of an extension sector name the next one; here there is none.
  extension += W32(kEnd);
  std::string directory =
      Entry("Root Entry", 5, 1, kEnd, 0) + Entry("Workbook", 2, kFree, 112, 5000);
  directory.resize(512, '\0');
  std::string data = stream;
  data.resize(10 * 512);
  return header + table + extension + directory + data;
}

std::string Stream(size_t size) {
  std::string s(size, '\0');
  // i * 7 alone repeats after 256 bytes, which would make whole sectors identical. Adding i / 251
  // makes them differ, so sectors read in the wrong order show up in the comparison.
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

TEST(CompoundFileTest, StreamsInSectorsAndInTheMiniStream) {
  // 4095 and 4096 lie on either side of the mini stream limit; 0 has no blocks at all.
  for (const size_t size : {0, 1, 64, 300, 4095, 4096, 5000, 20000}) {
    const std::string file = Cfb(Stream(size));
    CompoundFile container;
    ASSERT_EQ(container.Open(file), nullptr) << size;
    std::string out;
    // The stream is stored as "Workbook", so this lookup also requires names to match without
    // regard to case.
    ASSERT_EQ(container.ReadStream("WORKBOOK", out), nullptr) << size;
    EXPECT_EQ(out, Stream(size)) << size;
    // Compares pointers, not text: a missing stream is reported by this very constant, which
    // callers can tell from other reasons.
    EXPECT_EQ(container.ReadStream("Book", out), CompoundFile::kNoStream);
  }
}

TEST(CompoundFileTest, AllocationTableExtension) {
  std::string file = CfbWithExtension(Stream(5000));
  CompoundFile container;
  ASSERT_EQ(container.Open(file), nullptr);
  std::string out;
  ASSERT_EQ(container.ReadStream("Workbook", out), nullptr);
  EXPECT_EQ(out, Stream(5000));
  // The extension sector's index beyond the file; its list's entry beyond it.
  std::string damaged = file;
  // Offset 68 of the header is the extension's sector index; the file ends at sector 121.
  Put32(damaged, 68, 5000);
  EXPECT_STREQ(container.Open(damaged), "invalid sector index");
  // Sector 110 starts at 111 * 512, so this replaces the extension's first list entry, 109.
  Put32(file, 111 * 512, 4000);
  EXPECT_STREQ(container.Open(file), "invalid sector index");
}

TEST(CompoundFileTest, DamagedFilesFailWithTheReason) {
  struct Case {
    const char* what;
    // Picks the layout: 5000 uses regular sectors, 300 the mini stream.
    size_t size;
    std::function<void(std::string&)> damage;
    const char* reason;
  };
  // The intact 5000-byte chain is 2, 3, ... 11. Entry 5 set to the end leaves four sectors, 2048
  // bytes. Cutting 200 bytes leaves 312 in the last sector, where the stream needs 392. Child 9
  // exceeds the directory's four entries. With 300 bytes the mini chain is 0 to 4: linking 3 to 1
  // loops, and a root size of 128 covers just two of the five blocks.
  const std::vector<Case> cases = {
      {"short header", 5000, [](std::string& f) { f.resize(300); }, "truncated file"},
      {"signature", 5000, [](std::string& f) { f[0] = 'P'; },
       "invalid compound document signature"},
      {"sector size", 5000, [](std::string& f) { f[30] = 10; }, "invalid compound document header"},
      {"table sectors", 5000, [](std::string& f) { Put32(f, 44, 1000); },
       "invalid sector allocation table"},
      {"directory sector", 5000, [](std::string& f) { Put32(f, 48, 77); }, "invalid sector index"},
      {"sector index", 5000, [](std::string& f) { Put32(f, kFat + 4 * 4, 9999); },
       "invalid sector index"},
      {"table loop", 5000, [](std::string& f) { Put32(f, kFat + 4 * 4, 2); }, "sector chain loops"},
      {"self loop", 5000, [](std::string& f) { Put32(f, kFat + 4 * 2, 2); }, "sector chain loops"},
      {"chain too short", 5000, [](std::string& f) { Put32(f, kFat + 4 * 5, kEnd); },
       "sector chain too short"},
      {"last sector cut", 5000, [](std::string& f) { f.resize(f.size() - 200); }, "truncated file"},
      {"stream size", 5000, [](std::string& f) { Put32(f, kDirectory + 128 + 120, 1u << 30); },
       "invalid stream size"},
      {"directory links", 5000, [](std::string& f) { Put32(f, kDirectory + 76, 9); },
       "invalid directory"},
      {"root entry", 5000, [](std::string& f) { f[kDirectory + 66] = 1; }, "invalid directory"},
      {"mini loop", 300, [](std::string& f) { Put32(f, kMiniFat + 4 * 3, 1); },
       "sector chain loops"},
      {"mini index", 300, [](std::string& f) { Put32(f, kMiniFat, 40); }, "invalid sector index"},
      {"mini stream short", 300, [](std::string& f) { Put32(f, kDirectory + 120, 128); },
       "invalid sector index"},
  };
  for (const Case& c : cases) {
    std::string file = Cfb(Stream(c.size));
    c.damage(file);
    CompoundFile container;
    const char* reason = container.Open(file);
    std::string out;
    // Damage may surface in either call; the first reason counts.
    if (reason == nullptr) reason = container.ReadStream("Workbook", out);
    ASSERT_NE(reason, nullptr) << c.what;
    EXPECT_STREQ(reason, c.reason) << c.what;
  }
}

// BIFF records.
std::string Rec(uint16_t id, const std::string& data) { return W16(id) + W16(data.size()) + data; }
// Unicode string: 16-bit count, flags, characters (wide: UTF-16LE of the
// ASCII `text`).
std::string Str(const std::string& text, bool wide = false) {
  std::string s = W16(text.size()) + static_cast<char>(wide ? 1 : 0);
  for (const char c : text) s += wide ? W16(static_cast<unsigned char>(c)) : std::string(1, c);
  return s;
}
std::string Cell(uint16_t row, uint16_t column, uint16_t xf) {
  return W16(row) + W16(column) + W16(xf);
}
// The integer sits in the upper 30 bits and bit 1 marks it as one; a caller sets bit 0 to divide
// by 100, so RkInt(1234) | 1 reads as 12.34. The cast comes first so that a negative value is
// shifted as unsigned.
uint32_t RkInt(int32_t v) { return static_cast<uint32_t>(v) << 2 | 2; }

struct Book {
  std::string bof = W16(0x0600) + W16(0x0005);
  std::string extra;       // globals records before the sheets
  std::string sst;         // the SST record and its continuations
  std::string cells;       // the worksheet's records between BOF and EOF
  uint32_t moveSheet = 0;  // added to the sheet's position
  bool date1904 = true;

  std::string Globals(uint32_t offset) const {
    // Cell formats 0 to 3 use number formats 0, 164 (a date), 14 (a built-in date) and 165 (not a
    // date); cells refer to them by that position. The chart sheet is listed before the worksheet
    // "S", so a reader that counted it would report two sheets.
    return Rec(0x0809, bof) + Rec(0x0022, W16(date1904)) +
           Rec(0x041E, W16(164) + Str("yyyy-mm-dd")) + Rec(0x041E, W16(165) + Str("0.00")) +
           Rec(0x00E0, W16(0) + W16(0)) + Rec(0x00E0, W16(0) + W16(164)) +
           Rec(0x00E0, W16(0) + W16(14)) + Rec(0x00E0, W16(0) + W16(165)) + extra +
           Rec(0x0085, W32(offset) + '\0' + '\2' + B("\5\0Chart")) +
           Rec(0x0085, W32(offset) + '\0' + '\0' + B("\1\1S\0")) + sst + Rec(0x000A, "");
  }
  std::string File() const {
    // The sheet's position depends on the globals' length, so they are built twice. The position
    // has a fixed width, so the first pass with 0 has the final length.
    const std::string globals = Globals(0);
    const uint32_t at = static_cast<uint32_t>(globals.size()) + moveSheet;
    return Cfb(Globals(at) + Rec(0x0809, W16(0x0600) + W16(0x0010)) + cells + Rec(0x000A, ""));
  }
};

// Four shared strings: "abc"; a wide "JK" continued compressed as "xy"; a
// rich text whose runs straddle a CONTINUE; one with phonetic data.
std::string SharedStrings() {
  // A CONTINUE that splits characters starts with a new flags byte, here 0 for compressed; one
  // that splits formatting runs does not. The run of "r" is four bytes, two on each side of the
  // break.
  return Rec(0x00FC, W32(4) + W32(4) + Str("abc") + W16(4) + '\1' + W16(0x416) + W16(0x41A)) +
         Rec(0x003C, std::string("\0xy", 3) + W16(1) + '\x08' + W16(1) + "r" + B("\1\0")) +
         Rec(0x003C, B("\2\0") + W16(2) + '\x04' + W32(3) + "ph" + "\1\2\3");
}

TEST(XlsWorkbookTest, CellsByKind) {
  Book book;
  book.sst = SharedStrings();
  // The cached value of a formula is not a number when its last two bytes are FF FF; its first
  // byte then selects text (0), boolean (1) or empty text (3). The text follows in a STRING
  // record, here after an intervening record that must not break the link. MULRK and MULBLANK name
  // the first column before their entries and the last one after them.
  book.cells = Rec(0x0203, Cell(0, 0, 0) + F64(1)) +  // replaced below
               Rec(0x0200, std::string(14, '\0')) + Rec(0x0203, Cell(0, 0, 0) + F64(2.5)) +
               Rec(0x027E, Cell(0, 1, 0) + W32(RkInt(-7))) +
               Rec(0x027E, Cell(0, 2, 0) + W32(RkInt(1234) | 1)) +
               Rec(0x00BD, W16(1) + W16(3) + W16(1) + W32(RkInt(100)) + W16(2) + W32(RkInt(0)) +
                               W16(3) + W32(RkInt(100)) + W16(5)) +
               Rec(0x00FD, Cell(2, 0, 0) + W32(1)) + Rec(0x00FD, Cell(2, 1, 0) + W32(2)) +
               Rec(0x00FD, Cell(2, 2, 0) + W32(3)) + Rec(0x0204, Cell(2, 3, 0) + Str("lbl", true)) +
               Rec(0x0205, Cell(2, 4, 0) + B("\1\0")) +
               Rec(0x0006, Cell(3, 0, 0) + B("\0\0\0\0\0\0\xFF\xFF") + std::string(6, '\0')) +
               Rec(0x04BC, std::string(8, '\0')) + Rec(0x0207, Str("fx")) +
               Rec(0x0006, Cell(3, 1, 1) + F64(1000) + std::string(6, '\0')) +
               Rec(0x0006, Cell(3, 2, 0) + B("\1\0\1\0\0\0\xFF\xFF") + std::string(6, '\0')) +
               Rec(0x0006, Cell(3, 3, 0) + B("\3\0\0\0\0\0\xFF\xFF") + std::string(6, '\0')) +
               Rec(0x00BE, W16(4) + W16(0) + W16(0) + W16(0) + W16(1)) +
               // An embedded chart's records are not cells of the sheet.
               Rec(0x0809, W16(0x0600) + W16(0x0020)) + Rec(0x0203, Cell(9, 0, 0) + F64(1)) +
               Rec(0x000A, "");
  XlsWorkbook workbook;
  ASSERT_EQ(workbook.Open(book.File()), nullptr);
  ASSERT_EQ(workbook.SheetCount(), 1u);
  EXPECT_EQ(workbook.SheetName(0), "S");
  EXPECT_TRUE(workbook.Date1904());
  XlsSheet sheet;
  ASSERT_EQ(workbook.ReadSheet(0, sheet), nullptr);
  // Row 4 holds just blank cells and still counts; row 9 belongs to the embedded chart.
  EXPECT_EQ(sheet.Rows(), 5u);

  struct Expect {
    uint16_t row;
    uint16_t column;
    uint16_t kind;
    double number;
    // Null makes the loop compare `number` instead.
    const char* text;
  };
  // 1562 is 100 + 1462 through cell format 1. Column 4 is a date format too, but its 0 is below 1
  // and stays; column 5 has the format 0.00, so its 100 stays.
  const std::vector<Expect> cells = {
      {0, 0, kXlsNumber, 2.5, nullptr},
      {0, 1, kXlsNumber, -7, nullptr},
      {0, 2, kXlsNumber, 12.34, nullptr},
      // A date format in a 1904 workbook: 1462 days later; below 1 a time.
      {1, 3, kXlsNumber, 1562, nullptr},
      {1, 4, kXlsNumber, 0, nullptr},
      {1, 5, kXlsNumber, 100, nullptr},
      {2, 0, kXlsLabelSst, 0, "\xD0\x96\xD0\x9Axy"},
      {2, 1, kXlsLabelSst, 0, "r"},
      {2, 2, kXlsLabelSst, 0, "ph"},
      {2, 3, kXlsString, 0, "lbl"},
      {2, 4, kXlsBoolErr, 1, nullptr},
      {3, 0, kXlsString, 0, "fx"},
      {3, 1, kXlsNumber, 1000 + 1462, nullptr},
      {3, 2, kXlsBoolErr, 1, nullptr},
      {3, 3, kXlsString, 0, ""},
      {4, 0, kXlsBlank, 0, nullptr},
      {4, 1, kXlsBlank, 0, nullptr},
  };
  for (const Expect& e : cells) {
    const XlsCell* cell = sheet.Cell(e.row, e.column);
    ASSERT_NE(cell, nullptr) << e.row << "," << e.column;
    EXPECT_EQ(cell->kind, e.kind) << e.row << "," << e.column;
    if (e.text != nullptr)
      EXPECT_STREQ(sheet.Text(*cell), e.text) << e.row << "," << e.column;
    else
      EXPECT_DOUBLE_EQ(cell->number, e.number) << e.row << "," << e.column;
  }
  EXPECT_EQ(sheet.Cell(0, 3), nullptr);
  EXPECT_EQ(sheet.Cell(4, 2), nullptr);
  EXPECT_EQ(sheet.Cell(9, 0), nullptr);
  // Beyond the 65536 rows a 16-bit index can name.
  EXPECT_EQ(sheet.Cell(70000, 0), nullptr);

  // The 1900 system keeps the numbers.
  book.date1904 = false;
  // Both objects are reused, so opening and reading must replace the earlier contents. The sheet
  // has to be read again because its cells already hold shifted numbers.
  ASSERT_EQ(workbook.Open(book.File()), nullptr);
  ASSERT_EQ(workbook.ReadSheet(0, sheet), nullptr);
  EXPECT_EQ(sheet.Cell(1, 3)->number, 100);
}

TEST(XlsWorkbookTest, MalformedRecordsFailWithTheReason) {
  struct Case {
    const char* what;
    std::function<void(Book&)> damage;
    const char* reason;
  };
  // Several cases sit just past a limit. Index 4 follows the last of four shared strings. The
  // continued string has three of its four characters. The MULBLANK starts at column 0xFFFF with
  // two entries and ends at 0, which would look consistent if the column wrapped in 16 bits. A
  // sheet position 3 bytes too far lands inside the BOF record.
  const std::vector<Case> cases = {
      {"BIFF5", [](Book& b) { b.bof = W16(0x0500) + W16(0x0005); }, "unsupported BIFF version"},
      {"not globals", [](Book& b) { b.bof = W16(0x0600) + W16(0x0010); },
       "invalid workbook record"},
      {"encrypted", [](Book& b) { b.extra = Rec(0x002F, std::string(6, '\0')); },
       "encrypted workbook"},
      {"string past the table",
       [](Book& b) { b.sst = Rec(0x00FC, W32(1) + W32(1) + W16(9) + B("\0ab")); },
       "invalid shared string table"},
      {"continued past the table",
       [](Book& b) {
         b.sst = Rec(0x00FC, W32(1) + W32(1) + W16(4) + '\0' + "ab") + Rec(0x003C, B("\0c"));
       },
       "invalid shared string table"},
      {"format past its record", [](Book& b) { b.extra = Rec(0x041E, W16(170) + W16(50) + '\0'); },
       "invalid number format"},
      {"record past the stream", [](Book& b) { b.extra = W16(0x0042) + W16(60000); },
       "truncated record"},
      {"sheet position", [](Book& b) { b.moveSheet = 3; }, "no worksheet at the sheet's position"},
      {"shared string index", [](Book& b) { b.cells = Rec(0x00FD, Cell(0, 0, 0) + W32(4)); },
       "invalid shared string index"},
      {"short number", [](Book& b) { b.cells = Rec(0x0203, Cell(0, 0, 0) + B("\0\0")); },
       "invalid cell record"},
      {"columns of MULRK",
       [](Book& b) { b.cells = Rec(0x00BD, W16(0) + W16(3) + W16(0) + W32(2) + W16(9)); },
       "invalid cell record"},
      {"MULBLANK past the last column",
       [](Book& b) { b.cells = Rec(0x00BE, W16(0) + W16(0xFFFF) + W16(0) + W16(0) + W16(0)); },
       "invalid cell record"},
      {"label past its record",
       [](Book& b) { b.cells = Rec(0x0204, Cell(0, 0, 0) + W16(5) + '\0'); },
       "invalid cell record"},
      {"cell past the stream", [](Book& b) { b.cells = W16(0x0203) + W16(14) + B("\0"); },
       "truncated record"},
  };
  for (const Case& c : cases) {
    Book book;
    book.sst = SharedStrings();
    // Runs before File(), so sheet positions and stream size are computed from the damaged records
    // and no other error hides the intended one.
    c.damage(book);
    XlsWorkbook workbook;
    const char* reason = workbook.Open(book.File());
    XlsSheet sheet;
    if (reason == nullptr) reason = workbook.ReadSheet(0, sheet);
    ASSERT_NE(reason, nullptr) << c.what;
    EXPECT_STREQ(reason, c.reason) << c.what;
  }
}

TEST(XlsWorkbookTest, DateFormats) {
  // Covers upper-case letters, elapsed hours in brackets, and a locale bracket whose digits do not
  // count. In "mm:ss.0" four letters outnumber one digit place.
  for (const char* code : {"yyyy-mm-dd", "d/m/yy h:mm", "[h]:mm:ss", "hh:mm AM/PM",
                           "[$-409]mmmm d, yyyy;@", "DD.MM.YYYY", "mm:ss.0"})
    EXPECT_TRUE(IsDateFormat(code)) << code;
  // The date letters here are quoted ("days"), escaped (\d) or inside a colour's brackets ([Red]),
  // so none counts; an empty code has none.
  for (const char* code : {"General", "0.00", "#,##0 \"days\"", "@", "[Red]0.00", "0\\d",
                           "_(* #,##0_)", "[$\xE2\x82\xAC-2] #,##0.00", ""})
    EXPECT_FALSE(IsDateFormat(code)) << code;
}

}  // namespace
}  // namespace kiv
