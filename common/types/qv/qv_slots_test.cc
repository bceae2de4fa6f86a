// The QVX and QVD slots of the field types: header lines, value and symbol
// bytes, symbols read back (also the kinds and texts other writers make), and
// a round trip of generated values through the symbols of every type.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "common/definitions/type_traits_parser.h"
#include "common/types/classes/data_file_base.h"
#include "common/types/classes/string_type_traits.h"
#include "testing/numeric_fields.h"

namespace kiv {
namespace {

using testing::Hex;
using testing::MemoryFile;

// The one field of a definition line, prepared.
std::unique_ptr<TypeTraits> Field(const std::string& line) {
  testing::EnsureOptions();
  TypeTraitsCollection fields;
  const auto error = TypeTraitsParser::ParseFields(line + "\n", fields);
  EXPECT_EQ(error, std::nullopt) << line;
  // A definition that does not give exactly one field yields null, which the tests catch with
  // ASSERT_TRUE before they use the field.
  if (fields.size() != 1) return nullptr;
  fields[0]->Prepare();
  // The collection is local and dies with this call, so the field is moved out of it.
  return std::move(fields[0]);
}

// What `write` puts through an output.
template <typename Write>
std::string Written(Write&& write) {
  // The inner block ends the output's life before m.str() is read, because bytes may still sit in
  // its buffer until then.
  MemoryFile m;
  {
    BufferedFileOutput out(m.get(), false);
    write(out);
  }
  return m.str();
}

// Holds the value of a text token ("NULL" for a nullable field's NULL).
void Hold(TypeTraits& f, const std::string& text) {
  // The comma ends the token, so the field must be defined with sep=",". A failed ASSERT leaves
  // only this helper, not the calling test, which then goes on with whatever the field holds.
  ASSERT_EQ(testing::ParseText(f, text + ",").status, 0) << text;
}

// The record data the QVD symbol writers take: the record form, or a
// string's bytes.
std::string RecordData(TypeTraits& f) {
  // A string is taken by pointer and size because its bytes are the symbol's text themselves;
  // other types use the dumped record form, which the symbol writers load back with memcpy.
  if (const StringTypeTraits* s = f.AsString())
    return std::string(s->GetValue().data, s->GetValue().size);
  return testing::DumpHeld(f, false);
}

// Builds the expected bytes by hand rather than with WriteQvdInt, so that a change of the kind
// byte or width shows up. 7 gives 01 07 00 00 00, five bytes as in kQvdIntSize.
std::string IntSymbol(int32_t v) {
  std::string s(1, '\x01');
  s.append(reinterpret_cast<const char*>(&v), sizeof v);
  return s;
}

// With a text the symbol becomes the dual kind 6, and strlen + 1 copies the terminating NUL as
// well. Without one it is kind 2 and nine bytes long.
std::string DoubleSymbol(double v, const char* text = nullptr) {
  std::string s(1, text ? '\x06' : '\x02');
  s.append(reinterpret_cast<const char*>(&v), sizeof v);
  if (text) s.append(text, std::strlen(text) + 1);
  return s;
}

// The NUL is appended as a char and so counts in the string's size: "ab" gives 04 61 62 00, the
// size + 2 of QvdTextSize.
std::string TextSymbol(const std::string& text) { return '\x04' + text + '\0'; }

// The lines between FieldName and Type for a field that is not nullable. The nullable case spells
// out its own lines, since its NullRepresentation differs.
const char* const kCommon =
    "      <NullRepresentation>QVX_NULL_NEVER</NullRepresentation>\n"
    "      <BigEndian>0</BigEndian>\n";
const char* const kUnknown =
    "      <FieldFormat>\n        <Type>UNKNOWN</Type>\n      </FieldFormat>\n";

// Compares whole headers, so the order of the lines and their indentation count too. The first
// case has a name with all three escaped characters and a nullable field. decimal(18,0) must still
// write FixPointDecimals with 0, while int, which passes -1, has no such element.
TEST(QvSlots, QvxHeaders) {
  struct Case {
    std::string line, expected;
  } cases[] = {
      {"\"a&b<c>\" int null sep=\",\"",
       "      <FieldName>a&amp;b&lt;c&gt;</FieldName>\n"
       "      <NullRepresentation>QVX_NULL_FLAG_SUPPRESS_DATA</NullRepresentation>\n"
       "      <BigEndian>0</BigEndian>\n"
       "      <Type>QVX_SIGNED_INTEGER</Type>\n      <Extent>QVX_FIX</Extent>\n"
       "      <ByteWidth>4</ByteWidth>\n" +
           std::string(kUnknown)},
      {"x ushort", std::string("      <FieldName>x</FieldName>\n") + kCommon +
                       "      <Type>QVX_UNSIGNED_INTEGER</Type>\n      <Extent>QVX_FIX</Extent>\n"
                       "      <ByteWidth>2</ByteWidth>\n" +
                       kUnknown},
      {"x float", std::string("      <FieldName>x</FieldName>\n") + kCommon +
                      "      <Type>QVX_IEEE_REAL</Type>\n      <Extent>QVX_FIX</Extent>\n"
                      "      <ByteWidth>4</ByteWidth>\n" +
                      kUnknown},
      {"x decimal(10,2)", std::string("      <FieldName>x</FieldName>\n") + kCommon +
                              "      <Type>QVX_SIGNED_INTEGER</Type>\n"
                              "      <Extent>QVX_FIX</Extent>\n      <ByteWidth>8</ByteWidth>\n"
                              "      <FixPointDecimals>2</FixPointDecimals>\n" +
                              kUnknown},
      {"x decimal(18,0)", std::string("      <FieldName>x</FieldName>\n") + kCommon +
                              "      <Type>QVX_SIGNED_INTEGER</Type>\n"
                              "      <Extent>QVX_FIX</Extent>\n      <ByteWidth>8</ByteWidth>\n"
                              "      <FixPointDecimals>0</FixPointDecimals>\n" +
                              kUnknown},
      {"x string(3)", std::string("      <FieldName>x</FieldName>\n") + kCommon +
                          "      <Type>QVX_TEXT</Type>\n      <Extent>QVX_COUNTED</Extent>\n"
                          "      <ByteWidth>8</ByteWidth>\n" +
                          kUnknown},
      {"x date(\"%d.%m.%Y\")",
       std::string("      <FieldName>x</FieldName>\n") + kCommon +
           "      <Type>QVX_TEXT</Type>\n      <Extent>QVX_COUNTED</Extent>\n"
           "      <ByteWidth>1</ByteWidth>\n      <FieldFormat>\n        <Type>DATE</Type>\n"
           "        <Fmt>YYYY-MM-DD</Fmt>\n      </FieldFormat>\n"},
      {"x datetime", std::string("      <FieldName>x</FieldName>\n") + kCommon +
                         "      <Type>QVX_TEXT</Type>\n      <Extent>QVX_COUNTED</Extent>\n"
                         "      <ByteWidth>1</ByteWidth>\n      <FieldFormat>\n"
                         "        <Type>TIMESTAMP</Type>\n        <Fmt>YYYY-MM-DD hh:mm:ss</Fmt>\n"
                         "      </FieldFormat>\n"},
      // No form: nothing at all, or only the common lines.
      {"x int128", ""},
      {"x timestamp", std::string("      <FieldName>x</FieldName>\n") + kCommon},
  };
  for (const Case& c : cases) {
    auto f = Field(c.line);
    ASSERT_TRUE(f);
    // The inner check runs while the header is being written. 1 is the success result, and int128
    // must return it too although it writes nothing, so an empty header is no error.
    EXPECT_EQ(Written([&](BufferedFileOutput& o) { EXPECT_EQ(f->WriteQvxHeader(o), 1); }),
              c.expected)
        << c.line;
  }
  // Precision 18 is the limit because the unscaled value goes into 8 signed bytes: 10^18 - 1 fits
  // an int64, 10^19 - 1 does not.
  EXPECT_TRUE(Field("x decimal(18,4)")->IsQvxSupported());
  EXPECT_FALSE(Field("x decimal(19,0)")->IsQvxSupported());
  EXPECT_FALSE(Field("x decimal")->IsQvxSupported());
  EXPECT_FALSE(Field("x uint128")->IsQvxSupported());
}

// A nullable field starts with a flag byte, 00 before a value and 01 alone for NULL; other fields
// have no flag. decimal(10,2) 12.34 is the unscaled 1234 = 0x04D2, so its bytes start with D2 04,
// and -0.001 at scale 3 is -1, eight times FF.
TEST(QvSlots, QvxValues) {
  // Texts carry their count first: one byte for dates (0A for the 10 characters of 2024-02-29, 13
  // for the 19 of a datetime), eight for strings. The date with its own text format is still
  // written as YYYY-MM-DD, the form its header names. An empty string that is not NULL is a count
  // of zero and no more.
  struct Case {
    std::string line, text, hex;
  } cases[] = {
      {"x short sep=\",\"", "-2", "FE FF"},
      {"x short null=\"NULL\" sep=\",\"", "-2", "00 FE FF"},
      {"x short null=\"NULL\" sep=\",\"", "NULL", "01"},
      {"x uchar sep=\",\"", "255", "FF"},
      {"x ulong sep=\",\"", "18446744073709551615", "FF FF FF FF FF FF FF FF"},
      {"x double sep=\",\"", "-2", "00 00 00 00 00 00 00 C0"},
      {"x float sep=\",\"", "1.5", "00 00 C0 3F"},
      {"x decimal(10,2) sep=\",\"", "12.34", "D2 04 00 00 00 00 00 00"},
      {"x decimal(18,3) sep=\",\"", "-0.001", "FF FF FF FF FF FF FF FF"},
      {"x date null=\"NULL\" sep=\",\"", "2024-02-29", "00 0A 32 30 32 34 2D 30 32 2D 32 39"},
      {"x date(\"%d.%m.%Y\") sep=\",\"", "29.02.2024", "0A 32 30 32 34 2D 30 32 2D 32 39"},
      {"x datetime sep=\",\"", "1970-01-01 00:00:00",
       "13 31 39 37 30 2D 30 31 2D 30 31 20 30 30 3A 30 30 3A 30 30"},
      {"x datetime sep=\",\"", "1969-12-31 23:59:59",
       "13 31 39 36 39 2D 31 32 2D 33 31 20 32 33 3A 35 39 3A 35 39"},
      {"x datetime null=\"NULL\" sep=\",\"", "NULL", "01"},
      {"x string null=\"NULL\" sep=\",\"", "ab", "00 02 00 00 00 00 00 00 00 61 62"},
      {"x string(3) null=\"NULL\" sep=\",\"", "NULL", "01"},
      {"x string sep=\",\"", "", "00 00 00 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    auto f = Field(c.line);
    ASSERT_TRUE(f);
    // WriteQvx takes no data argument but writes the value the field holds, so the text must be
    // parsed into the field first.
    Hold(*f, c.text);
    EXPECT_EQ(Hex(Written([&](BufferedFileOutput& o) { f->WriteQvx(o); })), c.hex)
        << c.line << " " << c.text;
  }
}

TEST(QvSlots, QvdHeaders) {
  // The number format lines end alike in the date and datetime cases; only the text before the
  // closing Fmt tag differs.
  const std::string numberFormatEnd =
      "</Fmt>\n        <Dec></Dec>\n        <Thou></Thou>\n      </NumberFormat>\n";
  // The format "DD<MM" must come out escaped, just as field names do. With qvd:time or
  // qvd:interval a datetime loses its $timestamp tag and keeps only $numeric. uint128 writes
  // nothing, and time stops after the name line.
  struct Case {
    std::string line, expected;
  } cases[] = {
      {"\"<&>\" int",
       "      <FieldName>&lt;&amp;&gt;</FieldName>\n      <Tags>\n"
       "        <String>$numeric</String>\n        <String>$integer</String>\n"
       "      </Tags>\n"},
      {"x decimal(30,2)",
       "      <FieldName>x</FieldName>\n      <Tags>\n"
       "        <String>$numeric</String>\n      </Tags>\n"},
      {"x string",
       "      <FieldName>x</FieldName>\n      <Tags>\n"
       "        <String>$text</String>\n      </Tags>\n"},
      {"x date qvd:format=\"DD<MM\"",
       "      <FieldName>x</FieldName>\n      <NumberFormat>\n        <Type>DATE</Type>\n"
       "        <nDec>0</nDec>\n        <UseThou>0</UseThou>\n        <Fmt>DD&lt;MM" +
           numberFormatEnd +
           "      <Tags>\n        <String>$numeric</String>\n        <String>$integer</String>\n"
           "        <String>$timestamp</String>\n        <String>$date</String>\n"
           "      </Tags>\n"},
      {"x datetime",
       "      <FieldName>x</FieldName>\n      <NumberFormat>\n"
       "        <Type>TIMESTAMP</Type>\n        <nDec>0</nDec>\n"
       "        <UseThou>0</UseThou>\n        <Fmt>" +
           numberFormatEnd +
           "      <Tags>\n        <String>$numeric</String>\n"
           "        <String>$timestamp</String>\n      </Tags>\n"},
      {"x datetime qvd:time qvd:interval",
       "      <FieldName>x</FieldName>\n      <NumberFormat>\n        <Type>INTERVAL</Type>\n"
       "        <nDec>0</nDec>\n        <UseThou>0</UseThou>\n        <Fmt>" +
           numberFormatEnd + "      <Tags>\n        <String>$numeric</String>\n      </Tags>\n"},
      {"x datetime qvd:time qvd:format=\"hh:mm\"",
       "      <FieldName>x</FieldName>\n      <NumberFormat>\n        <Type>TIME</Type>\n"
       "        <nDec>0</nDec>\n        <UseThou>0</UseThou>\n        <Fmt>hh:mm" +
           numberFormatEnd + "      <Tags>\n        <String>$numeric</String>\n      </Tags>\n"},
      {"x uint128", ""},
      {"x time", "      <FieldName>x</FieldName>\n"},
  };
  for (const Case& c : cases) {
    auto f = Field(c.line);
    ASSERT_TRUE(f);
    // As with QVX, a type without a QVD header still returns 1.
    EXPECT_EQ(Written([&](BufferedFileOutput& o) { EXPECT_EQ(f->WriteQvdHeader(o), 1); }),
              c.expected)
        << c.line;
  }
}

// The integer cases sit on the borders of the symbol choice. -2147483648 still fits 32 bits,
// 3000000000 needs a double, 999999999999999 is the last double and 10^15 becomes text. That text
// is padded to 20 characters with the sign counted, so -10^15 has 19 digits after its minus.
TEST(QvSlots, QvdSymbolsWritten) {
  // For decimals, scale and precision decide: decimal(20,0) -5 is an integer symbol, decimal(10,2)
  // 12.34 is the double 1234 / 100, and decimal(20,2) is text because its precision is above 15.
  // The text has a "." even when the field's own separator is ";". The float -1e-40 is subnormal
  // and must widen to its exact double.
  struct Case {
    // Day numbers count from 1899-12-30, which is 0, so 1970-01-01 is 25569 and the last second of
    // 1969 is 25568 + 86399/86400. With qvd:time or qvd:interval the count starts at 1970-01-01
    // instead: 06:00:00 that day is 0.25, and 01:00:00 the next day is 1 + 1/24.
    std::string line, text, symbol;
  } cases[] = {
      {"x int", "7", IntSymbol(7)},
      {"x ushort", "65535", IntSymbol(65535)},
      {"x char", "-1", IntSymbol(-1)},
      {"x uint", "3000000000", DoubleSymbol(3000000000.0)},
      {"x long", "1099511627776", DoubleSymbol(1099511627776.0)},
      {"x long", "-2147483648", IntSymbol(-2147483647 - 1)},
      {"x long", "1000000000000000", TextSymbol("00001000000000000000")},
      {"x long", "-1000000000000000", TextSymbol("-0001000000000000000")},
      {"x ulong", "999999999999999", DoubleSymbol(999999999999999.0)},
      {"x ulong", "1000000000000000", TextSymbol("00001000000000000000")},
      {"x ulong", "18446744073709551615", TextSymbol("18446744073709551615")},
      {"x float", "0.1", DoubleSymbol(static_cast<double>(0.1f))},
      {"x float", "-1e-40", DoubleSymbol(-9.99994610111476e-41)},
      {"x double", "0.1", DoubleSymbol(0.1)},
      {"x decimal(20,0)", "-5", IntSymbol(-5)},
      {"x decimal(10,2)", "12.34", DoubleSymbol(12.34)},
      {"x decimal(20,2)", "12.34", TextSymbol("12.34")},
      {"x decimal(20,2)", "-0.5", TextSymbol("-0.50")},
      {"x decimal(20,2)", "0", TextSymbol("0.00")},
      {"x decimal(20,2) decimal_sep=\";\"", "1;5", TextSymbol("1.50")},
      {"x date", "2024-02-29", IntSymbol(45351)},
      {"x date", "1899-12-30", IntSymbol(0)},
      {"x date", "1899-12-29", IntSymbol(-1)},
      {"x datetime", "2024-02-29 12:00:00", DoubleSymbol(45351.5)},
      {"x datetime", "1969-12-31 23:59:59", DoubleSymbol(25568 + 86399.0 / 86400)},
      {"x datetime qvd:time", "1970-01-01 06:00:00", DoubleSymbol(0.25)},
      {"x datetime qvd:interval", "1970-01-02 01:00:00", DoubleSymbol(1.0416666666666667)},
      {"x string", "ab", TextSymbol("ab")},
      {"x string(3)", "abc", TextSymbol("abc")},
  };
  for (const Case& c : cases) {
    // The separator is added here for every case, since Hold ends its token with a comma.
    auto f = Field(c.line + " sep=\",\"");
    ASSERT_TRUE(f);
    Hold(*f, c.text);
    const std::string data = RecordData(*f);
    // WriteQvdSymbol encodes the bytes it is handed, not the field's held value, so the record
    // form is taken first and passed on.
    EXPECT_EQ(Hex(Written(
                  [&](BufferedFileOutput& o) { f->WriteQvdSymbol(o, data.data(), data.size()); })),
              Hex(c.symbol))
        << c.line << " " << c.text;
    // The size is worked out apart from the writing, so both must choose the same symbol for the
    // same data; a symbol of another length than announced fails here.
    EXPECT_EQ(f->GetQvdSymbolSize(data.data(), data.size()), c.symbol.size()) << c.line;
  }
}

// Integers take a double only when it is whole and in range: 7.5 fails, and 2147483648.0 is
// exactly the exclusive upper bound of int. Symbols with NUL bytes inside are built with an
// explicit length, for example 11 for the kind, four number bytes, "seven" and its NUL. For
// numeric fields the number of a dual symbol wins over its text; a string field takes the text.
TEST(QvSlots, QvdSymbolsRead) {
  // A decimal cuts surplus digits instead of rounding, 1.239 to 1.23, yet 0.29 must stay 0.29
  // although 0.29 * 100 is slightly below 29 in doubles. An integer has to fit the digits before
  // the point: decimal(4,2) has two, so -99 passes and 100 fails, and decimal(38,38) has none, so
  // only 0 passes. The shortest digits of 9.9999999999999998e+37 are 1e+38, one digit too many for
  // precision 38.
  struct Case {
    // Text for a float may be subnormal (1e-40) but not vanish (1e-50) or overflow (1e50).
    // string(4) cuts a longer text but refuses a shorter one. Kinds 0, 3 and 7 fail before any
    // value is looked at.
    std::string line, symbol;
    const char* expected;  // printed value, or null for a failed read
    // The header's type moves the zero day of a datetime. 0.5 is noon on 1899-12-30 without a type
    // or with Date, but noon on 1970-01-01 with Time, and Interval counts from there too. Negative
    // values run backwards as a whole: -1.25 is 30 hours before 1899-12-30 00:00:00, hence
    // 1899-12-28 18:00:00.
    std::optional<QvdNumberFormatType> type = std::nullopt;
  } cases[] = {
      {"x int", IntSymbol(-3), "-3"},
      {"x int", DoubleSymbol(7.0), "7"},
      {"x int", DoubleSymbol(7.5), nullptr},
      {"x int", DoubleSymbol(2147483648.0), nullptr},
      {"x int", TextSymbol(" 42"), "42"},
      {"x long", IntSymbol(-1), "-1"},
      {"x long", DoubleSymbol(4294967296.0), "4294967296"},
      {"x long", TextSymbol("-0001000000000000000"), "-1000000000000000"},
      {"x ulong", TextSymbol("18446744073709551615"), "18446744073709551615"},
      {"x ulong", IntSymbol(-1), nullptr},
      {"x uchar", IntSymbol(255), "255"},
      {"x uchar", IntSymbol(256), nullptr},
      {"x char", std::string("\x05\x07\0\0\0seven\0", 11), "7"},
      {"x uint", DoubleSymbol(3000000000.0), "3000000000"},
      {"x double", TextSymbol("1e3"), "1000"},
      {"x double", TextSymbol("1e999"), nullptr},
      {"x double", TextSymbol("x"), nullptr},
      {"x double", IntSymbol(5), "5"},
      {"x float", DoubleSymbol(1e300), nullptr},
      {"x float", TextSymbol("1e50"), nullptr},
      {"x float", TextSymbol("1e-50"), nullptr},
      {"x float", TextSymbol("1e-40"), "9.9999461e-41"},
      {"x float", DoubleSymbol(-9.99994610111476e-41), "-9.9999461e-41"},
      {"x double", TextSymbol("5e-324"), "4.9406564584124654e-324"},
      {"x float", DoubleSymbol(0.5, "half"), "0.5"},
      {"x decimal(10,2)", DoubleSymbol(1.239), "1.23"},
      {"x decimal(10,2)", DoubleSymbol(0.29), "0.29"},
      {"x decimal(10,2)", DoubleSymbol(-0.29), "-0.29"},
      {"x decimal(10,2)", IntSymbol(7), "7.00"},
      {"x decimal(10,2)", std::string("\x05\x07\0\0\0seven\0", 11), "7.00"},
      {"x decimal(4,2)", DoubleSymbol(123.0), nullptr},
      {"x decimal(4,2)", IntSymbol(100), nullptr},
      {"x decimal(4,2)", IntSymbol(-99), "-99.00"},
      {"x decimal(38,38)", IntSymbol(7), nullptr},
      {"x decimal(38,38)", IntSymbol(0), "0.00000000000000000000000000000000000000"},
      {"x decimal(38,2)", DoubleSymbol(1e300), nullptr},
      {"x decimal(38,10)", DoubleSymbol(1e-300), "0.0000000000"},
      // The shortest digits, not the double's exact binary value.
      {"x decimal(38,0)", DoubleSymbol(1.5e37), "15000000000000000000000000000000000000"},
      {"x decimal(38,0)", DoubleSymbol(9.9999999999999998e+37), nullptr},
      {"x decimal(20,2)", TextSymbol("12.345"), "12.34"},
      {"x decimal(20,2) decimal_sep=\";\"", TextSymbol("12;5"), "12;50"},
      {"x decimal(20,2) decimal_sep=\";\"", TextSymbol("12.5"), "12;50"},
      {"x decimal(20,2)", TextSymbol("abc"), nullptr},
      {"x date", IntSymbol(45351), "2024-02-29"},
      {"x date", IntSymbol(-328716), "1000-01-01"},
      {"x date", DoubleSymbol(45351.0), nullptr},
      {"x date", IntSymbol(2000000000), nullptr},
      {"x datetime", IntSymbol(45351), "2024-02-29 00:00:00"},
      {"x datetime", DoubleSymbol(0.5), "1899-12-30 12:00:00"},
      {"x datetime", DoubleSymbol(0.5), "1970-01-01 12:00:00", QvdNumberFormatType::Time},
      {"x datetime", DoubleSymbol(1.25), "1970-01-02 06:00:00", QvdNumberFormatType::Interval},
      {"x datetime", DoubleSymbol(0.5), "1899-12-30 12:00:00", QvdNumberFormatType::Date},
      {"x datetime", DoubleSymbol(-1.25), "1899-12-28 18:00:00"},
      {"x datetime", DoubleSymbol(25568.99998842593), "1969-12-31 23:59:59"},
      {"x datetime", DoubleSymbol(1e300), nullptr},
      {"x datetime", TextSymbol("2024-02-29"), nullptr},
      {"x string", IntSymbol(-3), "-3"},
      {"x string", DoubleSymbol(0.1), "0.10000000000000001"},
      {"x string", std::string("\x05\x07\0\0\0x\0", 7), "x"},
      {"x string", DoubleSymbol(2, "two"), "two"},
      {"x string(4)", TextSymbol("abcdef"), "abcd"},
      {"x string(4)", TextSymbol("ab"), nullptr},
      {"x string", std::string("\x03\0", 2), nullptr},
      {"x int", std::string("\x00\0\0\0\0", 5), nullptr},
      {"x double", std::string("\x07", 1), nullptr},
  };
  for (const Case& c : cases) {
    auto f = Field(c.line + " sep=\",\"");
    ASSERT_TRUE(f);
    QvdFieldMetadata metadata;
    metadata.numberFormatType = c.type;
    // ReadQvdSymbol adds to size rather than setting it, so it has to start at 0 for the
    // comparison below.
    unsigned long size = 0;
    const bool ok = f->ReadQvdSymbol(c.symbol.data(), metadata, size);
    // The hex dump goes into the message because many cases share one definition line.
    EXPECT_EQ(ok, c.expected != nullptr) << c.line << " " << Hex(c.symbol);
    if (ok && c.expected) {
      // PrintHeld ends the value with the field's separator, so the expected text gets a comma.
      EXPECT_EQ(testing::PrintHeld(*f), std::string(c.expected) + ",") << c.line;
      // Counted as the value takes record memory.
      EXPECT_EQ(size, testing::DumpHeld(*f, false).size()) << c.line;
    }
  }
}

// Generated values of every type with a QVD form, written as symbols and read
// back, give the same record bytes.
TEST(QvSlots, QvdRoundTripOfGeneratedValues) {
  // Ranges that reach the integer and double symbols of the wide types too.
  const char* kNear = R"({"range": {"min": -3000000000, "max": 3000000000},)"
                      R"( "range": {"min": -1000000000000000, "max": 1000000000000000}})";
  // Long, ulong and decimal(38,0) appear with kNear because its ranges reach past 2^31 and up to
  // 10^15, where the symbol kind changes. decimal(15,15) has the highest precision still written
  // as a double, so it tests whether 15 digits survive the division and the way back.
  struct Case {
    const char* line;
    // Null leaves SetupGenerator uncalled.
    const char* spec;
  } cases[] = {
      {"x char", nullptr},
      {"x uchar", nullptr},
      {"x short", nullptr},
      {"x ushort", nullptr},
      {"x int", nullptr},
      {"x uint", nullptr},
      {"x long", nullptr},
      {"x long", kNear},
      {"x ulong", nullptr},
      {"x ulong", kNear},
      {"x float", nullptr},
      {"x double", nullptr},
      {"x decimal(10,2)", nullptr},
      {"x decimal(15,15)", nullptr},
      {"x decimal(20,4)", nullptr},
      {"x decimal(38,10)", nullptr},
      {"x decimal(9,0)", nullptr},
      {"x decimal(38,0)", kNear},
      {"x date", nullptr},
      {"x datetime", nullptr},
      {"x datetime qvd:time", nullptr},
      {"x datetime qvd:interval", nullptr},
      {"x string", nullptr},
      {"x string(5)", nullptr},
  };
  for (const Case& c : cases) {
    const char* line = c.line;
    // Two fields of one definition, so that what the reader holds can only come from the symbol
    // and never from the generated value.
    auto writer = Field(line);
    auto reader = Field(line);
    ASSERT_TRUE(writer && reader);
    ASSERT_TRUE(writer->IsQvdSupported()) << line;
    if (c.spec != nullptr) {
      rapidjson::Document spec;
      spec.Parse(c.spec);
      writer->SetupGenerator(spec);
    }
    for (int i = 0; i < 300; ++i) {
      unsigned long size = 0;
      bool isNull = false;
      writer->Generate(size, isNull);
      // None of the definitions is nullable, and the symbol writers have no form for NULL.
      ASSERT_FALSE(isNull);
      // Kept as a copy, because it serves the writing, the size check and the final comparison.
      const std::string data = RecordData(*writer);
      const std::string symbol = Written(
          [&](BufferedFileOutput& o) { writer->WriteQvdSymbol(o, data.data(), data.size()); });
      ASSERT_EQ(symbol.size(), writer->GetQvdSymbolSize(data.data(), data.size())) << line;
      unsigned long readSize = 0;
      // Read with empty metadata first, which for a datetime means counting days from 1899-12-30.
      // That already gives back the plain types.
      ASSERT_TRUE(reader->ReadQvdSymbol(symbol.data(), QvdFieldMetadata{}, readSize))
          << line << " " << Hex(symbol);
      // A qvd:time or qvd:interval field is read with the type its header gives.
      if (std::strstr(line, "qvd:")) {
        // For these fields the first read lands on the wrong base day, so a second one replaces
        // the value. Time serves qvd:interval as well, since both types count from 1970-01-01.
        // readSize grows again here but is not compared.
        QvdFieldMetadata metadata;
        metadata.numberFormatType = QvdNumberFormatType::Time;
        ASSERT_TRUE(reader->ReadQvdSymbol(symbol.data(), metadata, readSize));
      }
      // Comparing record bytes instead of printed text makes a float or double match bit for bit,
      // and hex keeps a failure readable for generated strings.
      EXPECT_EQ(Hex(RecordData(*reader)), Hex(data)) << line << " " << Hex(symbol);
    }
  }
}

}  // namespace
}  // namespace kiv
