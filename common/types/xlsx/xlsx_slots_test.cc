// The XLSX slots of the string, numeric and temporal field types, driven by a
// recording cell source and cell sink: which cells each type takes and how
// (ranges, truncation, day numbers, decimal cuts, null tokens), which cells
// it writes in number and text mode, the texts a cell cannot hold, and the
// round trip through a cell as the real writer stores it (16 significant
// digits) and the reader classifies it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/definitions/type_traits_parser.h"
#include "common/types/classes/string_type_traits.h"
#include "common/types/xlsx/xlsx_base.h"
#include "testing/numeric_fields.h"

namespace kiv {
namespace {

using testing::ParseText;
using testing::PrintHeld;

// One cell as a reader sees it.
struct Cell {
  XlsxCellKind kind = XlsxCellKind::Empty;
  long integer = 0;
  double number = 0;
  std::string text;
};

Cell Int(long v) { return {XlsxCellKind::Integer, v, 0, {}}; }
Cell Num(double x) { return {XlsxCellKind::Float, 0, x, {}}; }
Cell Str(const std::string& t) { return {XlsxCellKind::String, 0, 0, t}; }
Cell Empty() { return {}; }
Cell Bool() { return {XlsxCellKind::Boolean, 1, 0, {}}; }

// Cell source of one cell with a day-number offset; counts the questions
// asked.
class RecordingReader : public XlsxReaderBase {
 public:
  explicit RecordingReader(Cell cell, long dayOffset = 0)
      : cell(std::move(cell)), dayOffset(dayOffset) {}
  bool ReadInteger(long& value) override {
    asked += "i";
    if (cell.kind != XlsxCellKind::Integer) return false;
    value = cell.integer;
    return true;
  }
  bool ReadFloat(double& value) override {
    asked += "f";
    if (cell.kind != XlsxCellKind::Float) return false;
    value = cell.number;
    return true;
  }
  bool ReadString(const char*& text) override {
    asked += "s";
    if (cell.kind == XlsxCellKind::Empty) {
      text = nullptr;
      return true;
    }
    if (cell.kind != XlsxCellKind::String) return false;
    text = cell.text.c_str();
    return true;
  }
  long DayNumberOffset() const override { return dayOffset; }
  Cell cell;
  long dayOffset;
  std::string asked;
};

// Cell sink that records each cell as "n:<number as the sheet keeps it,
// 16 significant digits>", "d:<date-time>" or "s:<text>"; refuses every
// cell when `refuse` is set.
class RecordingWriter : public XlsxWriterBase {
 public:
  explicit RecordingWriter(bool textOutput = false) : XlsxWriterBase(textOutput) {}
  bool WriteNumber(double value) override {
    char text[32];
    std::snprintf(text, sizeof text, "%.16G", value);
    return put(std::string("n:") + text);
  }
  bool WriteDateTime(const datetime& value) override { return put("d:" + value.to_string()); }
  bool WriteString(const char* text) override { return put(std::string("s:") + text); }
  bool put(const std::string& cell) {
    if (refuse) return false;
    cells.push_back(cell);
    return true;
  }
  std::vector<std::string> cells;
  bool refuse = false;
};

// The cell a recorded one reads back as: texts as string cells, numbers as
// the XLSX reader classifies the stored text (an optional '-' and digits
// that fit 64 bits: integer, anything else: float).
Cell Stored(const std::string& recorded) {
  const std::string body = recorded.substr(2);
  if (recorded[0] == 's') return body.empty() ? Empty() : Str(body);
  errno = 0;
  char* end;
  const long v = std::strtol(body.c_str(), &end, 10);
  if (*end == 0 && errno == 0 && body.find_first_not_of("-0123456789") == std::string::npos)
    return Int(v);
  return Num(std::strtod(body.c_str(), nullptr));
}

// The first field of a definition line, ending at a line feed, prepared.
std::unique_ptr<TypeTraits> Define(const std::string& line) {
  testing::EnsureOptions();
  TypeTraitsCollection fields;
  const auto error = TypeTraitsParser::ParseFields(line + "\n", fields);
  EXPECT_FALSE(error) << line << ": " << *error;
  if (error) return nullptr;
  fields[0]->SetSeparator('\n');
  fields[0]->Prepare();
  return std::move(fields[0]);
}

// The held value as the text stream prints it, "NULL" for NULL.
std::string Held(TypeTraits& f) {
  if (f.IsNull()) return "NULL";
  std::string text = PrintHeld(f);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Reads one cell: the held value, or "false" (the held value must then be
// unchanged).
std::string ReadCell(TypeTraits& f, const Cell& cell, long dayOffset = 0) {
  const std::string before = Held(f);
  RecordingReader reader(cell, dayOffset);
  if (!f.Read(reader)) {
    EXPECT_EQ(Held(f), before) << "a failed read changed the value of " << f.GetTypeDesc();
    return "false";
  }
  return Held(f);
}

// Writes the value that `token` parses to in the text stream: the one cell
// recorded, or "false" (then nothing was recorded).
std::string WriteCell(TypeTraits& f, const std::string& token, bool textOutput) {
  const auto parsed = ParseText(f, token + "\n");
  EXPECT_EQ(parsed.status, 0) << token;
  RecordingWriter writer(textOutput);
  const bool ok = f.Write(writer);
  EXPECT_EQ(writer.cells.size(), ok ? 1u : 0u) << token;
  return ok ? writer.cells[0] : "false";
}

struct ReadCase {
  std::string def;
  Cell cell;
  std::string result;
};

void RunReads(const std::vector<ReadCase>& cases, long dayOffset = 0) {
  for (const ReadCase& c : cases) {
    auto f = Define(c.def);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->IsXlsxSupported()) << c.def;
    unsigned long size = 0;
    f->Null(size, false);  // a known value to keep on failure
    EXPECT_EQ(ReadCell(*f, c.cell, dayOffset), c.result)
        << c.def << " / " << static_cast<int>(c.cell.kind) << " " << c.cell.integer << " "
        << c.cell.number << " '" << c.cell.text << "'";
  }
}

struct WriteCase {
  std::string def;
  std::string token;
  std::string number;  // the cell in number mode
  std::string text;    // the cell in text mode
};

void RunWrites(const std::vector<WriteCase>& cases) {
  for (const WriteCase& c : cases) {
    auto f = Define(c.def);
    ASSERT_TRUE(f);
    EXPECT_EQ(WriteCell(*f, c.token, false), c.number) << c.def << " " << c.token;
    EXPECT_EQ(WriteCell(*f, c.token, true), c.text) << c.def << " " << c.token;
  }
}

TEST(XlsxSlotsTest, IntegerReads) {
  RunReads({
      {"f int", Int(42), "42"},
      {"f int", Int(-2147483648L), "-2147483648"},
      {"f int", Int(2147483648L), "false"},
      {"f int", Num(42.9), "42"},
      {"f int", Num(-42.9), "-42"},
      {"f int", Num(2147483647.0), "2147483647"},
      {"f int", Num(2147483647.5), "false"},
      {"f int", Num(std::nan("")), "false"},
      {"f int", Str("42"), "false"},
      {"f int", Empty(), "false"},
      {"f int", Bool(), "false"},
      {"f char", Int(-128), "-128"},
      {"f char", Int(128), "false"},
      {"f char", Num(127.9), "false"},
      {"f uchar", Int(255), "255"},
      {"f uchar", Int(-1), "false"},
      {"f uchar", Num(-0.0), "0"},
      {"f uchar", Num(-0.5), "false"},
      {"f short", Int(-32769), "false"},
      {"f ushort", Num(65535.0), "65535"},
      {"f uint", Int(4294967295L), "4294967295"},
      {"f uint", Int(4294967296L), "false"},
      {"f long", Int(std::numeric_limits<long>::min()), "-9223372036854775808"},
      {"f long", Num(-9223372036854775808.0), "-9223372036854775808"},
      {"f long", Num(9223372036854775808.0), "false"},
      {"f long", Num(1e20), "false"},
      {"f ulong", Int(-1), "false"},
      {"f ulong", Num(1e19), "10000000000000000000"},
      {"f ulong", Num(18446744073709549568.0), "18446744073709549568"},
      {"f ulong", Num(18446744073709551616.0), "false"},
      // Nullable: null tokens first; an empty cell is NULL when the empty
      // text is a token, or when the field has no token at all (how a NULL
      // without token is written).
      {"f int null=\"\"", Empty(), "NULL"},
      {"f int null=\"\"", Str(""), "NULL"},
      {"f int null=\"\"", Int(7), "7"},
      {"f int null=\"\"", Str("x"), "false"},
      {"f int null=\"NULL\"", Str("NULL"), "NULL"},
      {"f int null=\"NULL\"", Empty(), "false"},
      {"f int null", Empty(), "NULL"},
      {"f int null", Str("NULL"), "false"},
  });
}

TEST(XlsxSlotsTest, FloatingAndDecimalReads) {
  RunReads({
      {"f float", Int(16777217), "16777216"},
      {"f float", Num(1.5), "1.5"},
      {"f float", Num(3.4028234663852886e38), "3.40282347e+38"},
      {"f float", Num(3.5e38), "false"},
      {"f float", Num(9.99994610111476e-41), "9.9999461e-41"},
      {"f float", Num(-1.401298464324817e-45), "-1.40129846e-45"},
      {"f double", Int(9007199254740993L), "9007199254740992"},
      {"f double", Num(0.1), "0.10000000000000001"},
      {"f double", Num(std::numeric_limits<double>::infinity()), "false"},
      {"f double", Num(std::nan("")), "false"},
      {"f double", Str("1.5"), "false"},
      // From the number's shortest text, cut toward zero at the scale.
      {"f decimal(15,2)", Num(0.29), "0.29"},
      {"f decimal(15,2)", Num(-0.29), "-0.29"},
      {"f decimal(15,2)", Num(1.239), "1.23"},
      {"f decimal(15,2)", Num(-1.239), "-1.23"},
      {"f decimal(15,2)", Num(123456.785), "123456.78"},
      {"f decimal(15,2)", Num(1e-7), "0.00"},
      {"f decimal(15,2)", Num(-0.0), "0.00"},
      {"f decimal(15,2)", Num(9999999999999.99), "9999999999999.99"},
      {"f decimal(15,2)", Num(9999999999999.999), "9999999999999.99"},
      {"f decimal(15,2)", Num(1e13), "false"},
      {"f decimal(15,2)", Num(1e20), "false"},
      {"f decimal(15,2)", Num(std::numeric_limits<double>::infinity()), "false"},
      {"f decimal(15,2)", Int(12), "12.00"},
      {"f decimal(15,2)", Int(-9999999999999L), "-9999999999999.00"},
      {"f decimal(15,2)", Int(10000000000000L), "false"},
      {"f decimal(5,5)", Num(0.123456), "0.12345"},
      {"f decimal(5,5)", Int(1), "false"},
      {"f decimal(5,5)", Int(0), "0.00000"},
      {"f decimal(38,0)", Int(std::numeric_limits<long>::min()), "-9223372036854775808"},
      {"f decimal(38,0)", Num(1.5e37), "15000000000000000000000000000000000000"},
      {"f decimal(38,0)", Num(1e38), "false"},
      {"f decimal(10,2) null=\"-\"", Str("-"), "NULL"},
  });
}

TEST(XlsxSlotsTest, TemporalReads) {
  RunReads({
      {"f date", Int(0), "1899-12-30"},
      {"f date", Int(1), "1899-12-31"},
      {"f date", Int(2), "1900-01-01"},
      {"f date", Int(60), "1900-02-28"},
      {"f date", Int(61), "1900-03-01"},
      {"f date", Int(-1), "1899-12-29"},
      {"f date", Int(-36522), "1800-01-01"},
      {"f date", Int(45000), "2023-03-15"},
      {"f date", Num(45000.99), "2023-03-15"},
      // The years 0..65535 of the record form.
      {"f date", Int(-693960), "false"},
      {"f date", Int(23242572), "65535-12-31"},
      {"f date", Int(23242573), "false"},
      {"f date", Int(100000000), "false"},
      {"f date", Num(1e300), "false"},
      {"f date", Str("2023-03-15"), "false"},
      {"f datetime", Num(45000.5), "2023-03-15 12:00:00"},
      {"f datetime", Num(21916.0), "1960-01-01 00:00:00"},
      {"f datetime", Num(0.25), "1899-12-30 06:00:00"},
      {"f datetime", Num(-1.25), "1899-12-28 18:00:00"},
      {"f datetime", Int(25569), "1970-01-01 00:00:00"},
      {"f datetime", Num(45000.999999), "2023-03-16 00:00:00"},
      {"f datetime", Num(61.0 + 1.0 / 86400), "1900-03-01 00:00:01"},
      {"f datetime", Int(1000000000000L), "false"},
      {"f datetime", Num(std::nan("")), "false"},
      {"f time", Int(0), "00:00:00"},
      {"f time", Int(86399), "23:59:59"},
      {"f time", Int(86400), "false"},
      {"f time", Int(-1), "false"},
      {"f time", Num(0.5), "12:00:00"},
      {"f time", Num(0.2708333333333333), "06:30:00"},
      {"f time", Num(0.9999999), "00:00:00"},
      {"f time", Num(1.0), "false"},
      {"f time", Num(-0.1), "false"},
      {"f time null=\"\"", Empty(), "NULL"},
  });
  // A 1904 workbook (offset 1462): dates and datetimes shift, times do not.
  RunReads(
      {
          {"f date", Int(0), "1904-01-01"},
          {"f date", Num(43889.75), "2024-02-29"},
          {"f date", Int(23242572 - 1462), "65535-12-31"},
          {"f date", Int(23242572 - 1461), "false"},
          {"f datetime", Num(0.25), "1904-01-01 06:00:00"},
          {"f datetime", Int(60), "1904-03-01 00:00:00"},
          {"f datetime", Num(43889.5732638889), "2024-02-29 13:45:30"},
          {"f time", Num(0.5), "12:00:00"},
          {"f time", Int(3600), "01:00:00"},
          {"f date null=\"\"", Empty(), "NULL"},
      },
      1462);
  // Not in spreadsheets: only a null token of a nullable field reads.
  for (const char* def : {"f time_ns null=\"NULL\"", "f interval null=\"NULL\""}) {
    auto f = Define(def);
    EXPECT_FALSE(f->IsXlsxSupported());
    EXPECT_EQ(ReadCell(*f, Str("NULL")), "NULL") << def;
    EXPECT_EQ(ReadCell(*f, Num(0.5)), "false") << def;
    RecordingWriter writer;
    EXPECT_FALSE(f->Write(writer));
    EXPECT_TRUE(writer.cells.empty());
  }
}

TEST(XlsxSlotsTest, StringReads) {
  RunReads({
      {"f string", Str("abc"), "abc"},
      {"f string", Empty(), ""},
      {"f string", Int(1), "false"},
      {"f string", Num(1.5), "false"},
      {"f string", Bool(), "false"},
      {"f string null=\"\"", Empty(), "NULL"},
      {"f string null=\"NULL\"", Empty(), ""},
      {"f string null=\"NULL\"", Str("NULL"), "NULL"},
      {"f string null", Empty(), ""},
      {"f string(4)", Str("abcdef"), "abcd"},
      {"f string(4)", Str("abcd"), "abcd"},
      {"f string(4)", Str("ab"), "false"},
      {"f string(4)", Empty(), "false"},
      {"f ustring", Str("\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"),
       "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"},
      {"f ustring", Empty(), ""},
      {"f ustring", Int(3), "false"},
      {"f ustring null=\"\"", Empty(), "NULL"},
      // No length fit on this path.
      {"f ustring(2)", Str("abc"), "abc"},
  });
}

// A non-nullable field never asks for text; a nullable one asks it first.
TEST(XlsxSlotsTest, QuestionOrder) {
  auto plain = Define("f long");
  RecordingReader a(Num(1.5));
  EXPECT_TRUE(plain->Read(a));
  EXPECT_EQ(a.asked, "if");
  auto nullable = Define("f long null=\"\"");
  RecordingReader b(Int(1));
  EXPECT_TRUE(nullable->Read(b));
  EXPECT_EQ(b.asked, "si");
}

TEST(XlsxSlotsTest, NumericWrites) {
  RunWrites({
      {"f int", "42", "n:42", "s:42"},
      {"f char", "-128", "n:-128", "s:-128"},
      // A number cell would not give these digits back: refused, written whole as text.
      {"f ulong", "18446744073709551615", "false", "s:18446744073709551615"},
      {"f long", "-9007199254740993", "false", "s:-9007199254740993"},
      {"f long", "-9007199254740992", "n:-9007199254740992", "s:-9007199254740992"},
      {"f decimal(38,2)", "123456789012345678.91", "false", "s:123456789012345678.91"},
      {"f decimal(38,30)", "0.000000000000000000000000000001", "n:1E-30",
       "s:0.000000000000000000000000000001"},
      {"f float", "0.1", "n:0.1000000014901161", "s:0.100000001"},
      {"f float", "-1e-40", "n:-9.99994610111476E-41", "s:-9.9999461e-41"},
      {"f double", "0.1", "n:0.1", "s:0.10000000000000001"},
      {"f double", "1e20", "n:1E+20", "s:1e+20"},
      // A sheet holds no infinity or NaN.
      {"f double", "inf", "false", "s:inf"},
      {"f double", "nan", "false", "s:nan"},
      // Nor a double whose 16 digits round beyond the largest one.
      {"f double", "1.7976931348623157e308", "false", "s:1.7976931348623157e+308"},
      {"f double", "-1.7976931348623155e308", "false", "s:-1.7976931348623155e+308"},
      {"f double", "1.797693134862315e308", "n:1.797693134862315E+308",
       "s:1.7976931348623149e+308"},
      {"f decimal(15,2)", "1.25", "n:1.25", "s:1.25"},
      {"f decimal(15,2)", "-0.29", "n:-0.29", "s:-0.29"},
      {"f decimal(15,2) decimal_sep=\",\"", "7,50", "n:7.5", "s:7,50"},
      // NULL: the output null token, the empty text without one.
      {"f int null=\"NULL\"", "NULL", "s:NULL", "s:NULL"},
      {"f int null=\"\"", "", "s:", "s:"},
  });
  unsigned long size = 0;
  auto none = Define("f int null");
  none->Null(size, false);
  RecordingWriter writer;
  EXPECT_TRUE(none->Write(writer));
  EXPECT_EQ(writer.cells, std::vector<std::string>{"s:"});

  auto wide = Define("f int128");
  EXPECT_FALSE(wide->IsXlsxSupported());
  ParseText(*wide, "1\n");
  EXPECT_FALSE(wide->Write(writer));
  EXPECT_EQ(ReadCell(*wide, Int(1)), "false");
}

TEST(XlsxSlotsTest, TemporalWrites) {
  RunWrites({
      {"f date", "1899-12-30", "n:0", "s:1899-12-30"},
      {"f date", "1899-12-31", "n:1", "s:1899-12-31"},
      {"f date", "1900-01-01", "n:2", "s:1900-01-01"},
      {"f date", "1900-02-28", "n:60", "s:1900-02-28"},
      {"f date", "1900-03-01", "n:61", "s:1900-03-01"},
      {"f date", "1899-12-29", "n:-1", "s:1899-12-29"},
      {"f date", "1800-01-01", "n:-36522", "s:1800-01-01"},
      {"f date", "2023-03-15", "n:45000", "s:2023-03-15"},
      {"f date(\"%d.%m.%Y\")", "15.03.2023", "n:45000", "s:15.03.2023"},
      {"f datetime", "2023-03-15 12:00:00", "n:45000.5", "s:2023-03-15 12:00:00"},
      {"f datetime", "1899-12-28 18:00:00", "n:-1.25", "s:1899-12-28 18:00:00"},
      {"f datetime", "1900-01-01 00:00:00", "n:2", "s:1900-01-01 00:00:00"},
      {"f datetime", "1899-12-30 06:00:00", "n:0.25", "s:1899-12-30 06:00:00"},
      {"f time", "06:30:00", "n:0.2708333333333333", "s:06:30:00"},
      {"f time", "12:00:00", "n:0.5", "s:12:00:00"},
      {"f time", "00:00:00", "n:0", "s:00:00:00"},
      {"f time(\"%H.%M\")", "06.30", "n:0.2708333333333333", "s:06.30"},
      {"f date null=\"n/a\"", "n/a", "s:n/a", "s:n/a"},
  });
  EXPECT_EQ(XlsxDayNumber(datetime(1900, 3, 1, 12, 0, 0)), 61.5);
  EXPECT_EQ(XlsxDayNumber(datetime(1899, 12, 29, 18, 0, 0)), -0.25);
}

TEST(XlsxSlotsTest, Formats) {
  EXPECT_EQ(Define("f date")->GetXlsxFormat(), "YYYY-MM-DD");
  EXPECT_EQ(Define("f datetime")->GetXlsxFormat(), "YYYY-MM-DD HH:MM:SS");
  EXPECT_EQ(Define("f time")->GetXlsxFormat(), "HH:MM:SS");
  EXPECT_EQ(Define("f datetime xlsx:format=\"DD/MM/YYYY\"")->GetXlsxFormat(), "DD/MM/YYYY");
  EXPECT_EQ(Define("f long")->GetXlsxFormat(), std::nullopt);
  EXPECT_EQ(Define("f decimal(9,2) xlsx:format=\"0.00\"")->GetXlsxFormat(), "0.00");
  EXPECT_EQ(Define("f string")->GetXlsxFormat(), std::nullopt);
  EXPECT_EQ(Define("f time_ns")->GetXlsxFormat(), std::nullopt);
}

// Texts a cell cannot hold fail the write; nothing is cut.
TEST(XlsxSlotsTest, CellTexts) {
  struct Case {
    std::string value;
    bool written;
  };
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  std::string emojis;
  for (int i = 0; i < 16383; ++i) emojis += emoji;
  const Case cases[] = {
      {"", true},
      {"abc", true},
      {"\xC3\xA9\xE2\x82\xAC" + emoji, true},
      {std::string("a\0b", 3), false},
      {"\xC3(", false},
      {"\xC3", false},
      {"\x80", false},
      {"\xC0\x80", false},          // overlong NUL
      {"\xE0\x80\xAF", false},      // overlong '/'
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xFF", false},
      {std::string(32767, 'a'), true},
      {std::string(32768, 'a'), false},
      {emojis + "a", true},  // 32,767 units
      {emojis + emoji, false},
  };
  auto variable = Define("f string");
  auto* s = variable->AsString();
  for (const Case& c : cases) {
    EXPECT_EQ(IsXlsxText(c.value.data(), c.value.size()), c.written) << c.value.size();
    s->token = c.value;
    s->value = {s->token.data(), s->token.size()};
    RecordingWriter writer;
    EXPECT_EQ(s->Write(writer), c.written) << c.value.size();
    EXPECT_EQ(writer.cells.size(), c.written ? 1u : 0u);
    if (c.written) {
      EXPECT_EQ(writer.cells[0], "s:" + c.value);
    }
  }
  // A ustring holding U+0000, and a null token the sheet cannot hold.
  auto unicode = Define("f ustring");
  ParseText(*unicode, std::string("a\0b\n", 4));
  RecordingWriter writer;
  EXPECT_FALSE(unicode->Write(writer));
  auto badToken = Define("f string null");
  badToken->AddNullToken("\xFF");
  unsigned long size = 0;
  badToken->Null(size, false);
  EXPECT_FALSE(badToken->Write(writer));
  EXPECT_TRUE(writer.cells.empty());
  // A writer that refuses the cell (row past the sheet).
  writer.refuse = true;
  for (const char* line : {"f string", "f long", "f date", "f ustring"}) {
    auto f = Define(line);
    ParseText(*f, std::string(line) == "f date" ? "2023-03-15\n" : "7\n");
    EXPECT_FALSE(f->Write(writer)) << line;
  }
}

// Every value comes back from its cell as the real writer stores it.
TEST(XlsxSlotsTest, RoundTrip) {
  struct Case {
    std::string def;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"f date",
       {"1899-12-30", "1899-12-31", "1900-01-01", "1900-02-28", "1900-03-01", "1600-02-29",
        "1000-01-01", "2199-12-31", "9999-12-31"}},
      {"f datetime",
       {"1899-12-30 00:00:01", "1899-12-29 23:59:59", "1900-02-28 23:59:59", "1900-03-01 00:00:00",
        "1969-12-31 23:59:59", "1700-06-15 06:07:08", "2023-03-15 12:34:56",
        "9999-12-31 23:59:59"}},
      {"f time", {"00:00:00", "00:00:01", "06:30:00", "12:00:00", "23:59:59"}},
      {"f decimal(15,2)",
       {"0.29", "-0.29", "0.01", "1.10", "9999999999999.99", "-9999999999999.99", "123456789.12",
        "0.00"}},
      {"f double", {"0.10000000000000001", "1.5", "-0.25", "123456789012345", "1e+20"}},
      {"f long", {"0", "-1", "9007199254740992", "-123456789012345"}},
      {"f uchar", {"0", "255"}},
      {"f int null=\"\"", {"", "5"}},
      {"f string", {"abc", "a b;c", "\xC3\xA9"}},
      {"f string null=\"NULL\"", {"NULL", "x"}},
      {"f ustring", {"\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80"}},
  };
  for (const Case& c : cases) {
    auto f = Define(c.def);
    ASSERT_TRUE(f);
    for (const std::string& v : c.values) {
      const std::string cell = WriteCell(*f, v, false);
      ASSERT_NE(cell, "false") << c.def << " " << v;
      const std::string expected = f->IsNull() ? "NULL" : v;
      auto g = Define(c.def);
      EXPECT_EQ(ReadCell(*g, Stored(cell)), expected) << c.def << " " << v << " as " << cell;
    }
  }
}

}  // namespace
}  // namespace kiv
