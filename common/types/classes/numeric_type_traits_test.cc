/*
 * Checks how numeric fields convert between text tokens, held values, stream bytes and record
 * memory. Most tests build a field from a type name with MakeField, push input through it with a
 * helper such as ParseText or ReadBytes, then look at the status, the counted size and what
 * PrintHeld or WriteHeld give back. Tables of literal cases drive the text tests, while two
 * randomized tests compare the printed text with what Python prints. Settings changed on a field
 * after creation are mostly followed by Prepare before the field is used. The separator defaults
 * in g_TypeTraitsOptions are shared by the whole process, so a test that changes them has to put
 * them back.
 */
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "common/records/output_error.h"
#include "testing/numeric_fields.h"

namespace kiv {
namespace {

using testing::DumpHeld;
using testing::Hex;
using testing::MakeField;
using testing::ParseText;
using testing::PrintHeld;
using testing::ReadBytes;
using testing::Unhex;
using testing::WriteHeld;

// Token -> held value -> stream bytes -> printed text, and the bytes read
// back print the same text. An empty `bytes` expects the token to fail.
struct TextCase {
  const char* type;
  const char* token;
  const char* printed;
  const char* bytes;
};

// Runs one row through the whole chain, stopping after the parse when the row expects failure.
// Callers run each row with nullable off and on, because a nullable field adds a flag byte to the
// stream and to the size but must not change the printed text.
void CheckTextCase(const TextCase& c, bool nullable) {
  SCOPED_TRACE(std::string(c.type) + " '" + c.token + "'" + (nullable ? " null" : ""));
  auto f = MakeField(c.type, nullable);
  ASSERT_TRUE(f);
  // The comma ends the token and is not part of the value, so a row with an empty token still
  // gives the parser something to read. The last argument asks for the null flag to be counted in
  // the size.
  const auto r = ParseText(*f, std::string(c.token) + ",", true);
  if (*c.bytes == 0) {
    EXPECT_EQ(r.status, 2);
    return;
  }
  ASSERT_EQ(r.status, 0);
  EXPECT_FALSE(r.isNull);
  // The size counts record memory, not stream bytes. A decimal(7,2) reports 16, or 17 when
  // nullable, although its value takes 8 bytes in the stream.
  EXPECT_EQ(r.size, f->fixedSize + (nullable ? 1 : 0));
  // A nullable field puts a zero flag byte before a value that is not NULL, so the table needs to
  // list the value bytes only.
  const std::string bytes = (nullable ? std::string("00 ") : std::string()) + c.bytes;
  EXPECT_EQ(Hex(WriteHeld(*f)), bytes);
  EXPECT_EQ(PrintHeld(*f), std::string(c.printed) + ",");
  // A second field does the reading, so the printed text can come only from the bytes and not from
  // a value left over by the parse.
  auto g = MakeField(c.type, nullable);
  const auto rb = ReadBytes(*g, Unhex(bytes));
  ASSERT_EQ(rb.status, 0);
  EXPECT_EQ(PrintHeld(*g), std::string(c.printed) + ",");
}

// Bytes are little-endian. The types up to 64 bits skip a leading blank, take a plus sign and stop
// at the first character that does not fit, so "0x10" is read as 0. The 128-bit types also stop at
// trailing letters, but int128 rejects a leading blank or plus. An empty token, one without digits
// and one outside the type's range all fail.
const TextCase kIntegralCases[] = {
    {"int", " 42", "42", "2A 00 00 00"},
    {"int", "42abc", "42", "2A 00 00 00"},
    {"int", "0x10", "0", "00 00 00 00"},
    {"int", "+7", "7", "07 00 00 00"},
    {"int", "-1", "-1", "FF FF FF FF"},
    {"int", "-2147483648", "-2147483648", "00 00 00 80"},
    {"int", "2147483648", "", ""},
    {"int", "", "", ""},
    {"int", "abc", "", ""},
    {"uint", "4294967295", "4294967295", "FF FF FF FF"},
    {"uint", "4294967296", "", ""},
    {"uint", "-1", "", ""},
    {"char", "-128", "-128", "80"},
    {"char", "127", "127", "7F"},
    {"char", "128", "", ""},
    {"uchar", "255", "255", "FF"},
    {"uchar", "256", "", ""},
    {"uchar", "-1", "", ""},
    {"uchar", "-0", "0", "00"},
    {"short", "-32768", "-32768", "00 80"},
    {"short", "32768", "", ""},
    {"ushort", "65535", "65535", "FF FF"},
    {"long", "-9223372036854775808", "-9223372036854775808", "00 00 00 00 00 00 00 80"},
    {"long", "9223372036854775807", "9223372036854775807", "FF FF FF FF FF FF FF 7F"},
    {"long", "9223372036854775808", "", ""},
    {"ulong", "18446744073709551615", "18446744073709551615", "FF FF FF FF FF FF FF FF"},
    {"ulong", "18446744073709551616", "", ""},
    // A negative text never wraps into an unsigned field.
    {"ulong", "-1", "", ""},
    {"int128", "-170141183460469231731687303715884105728",
     "-170141183460469231731687303715884105728",
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80"},
    {"int128", "170141183460469231731687303715884105727",
     "170141183460469231731687303715884105727",
     "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF 7F"},
    {"int128", "170141183460469231731687303715884105728", "", ""},
    {"int128", "12x", "12", "0C 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"int128", "0", "0", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"int128", "+5", "", ""},
    {"int128", " 5", "", ""},
    {"int128", "-", "", ""},
    {"uint128", "340282366920938463463374607431768211455",
     "340282366920938463463374607431768211455",
     "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
    {"uint128", "340282366920938463463374607431768211456", "", ""},
    {"uint128", "-1", "", ""},
    {"uint128", "10000000000000000000", "10000000000000000000",
     "00 00 E8 89 04 23 C7 8A 00 00 00 00 00 00 00 00"},
};

// Doubles print with up to 17 significant digits and floats with up to 9, enough to restore the
// same bits. The token 16777217 is 2^24 + 1, which a float cannot hold, so it becomes 16777216.
// Tokens too large or too small for the type, such as 1e400 and 1e-400, fail, yet a result that is
// subnormal is accepted.
const TextCase kFloatingCases[] = {
    {"double", "0.1", "0.10000000000000001", "9A 99 99 99 99 99 B9 3F"},
    {"double", " -2.5e3xyz", "-2500", "00 00 00 00 00 88 A3 C0"},
    {"double", "0x1p-2", "0.25", "00 00 00 00 00 00 D0 3F"},
    {"double", "1e400", "", ""},
    {"double", "1e-400", "", ""},
    {"double", "inf", "inf", "00 00 00 00 00 00 F0 7F"},
    {"double", "nan", "nan", "00 00 00 00 00 00 F8 7F"},
    {"double", "", "", ""},
    {"float", "0.1", "0.100000001", "CD CC CC 3D"},
    {"float", "16777217", "16777216", "00 00 80 4B"},
    {"float", "1e39", "", ""},
    // Subnormals, printed although programs treat denormals as zero.
    {"double", "-5e-324", "-4.9406564584124654e-324", "01 00 00 00 00 00 00 80"},
    {"double", "2.2250738585072009e-308", "2.2250738585072009e-308", "FF FF FF FF FF FF 0F 00"},
    {"float", "1e-40", "9.9999461e-41", "C2 16 01 00"},
    {"float", "-1e-45", "-1.40129846e-45", "01 00 00 80"},
    {"float", "1.17549421e-38", "1.17549421e-38", "FF FF 7F 00"},
};

// Surplus fraction digits are cut toward zero, and a result of zero loses its minus sign. The
// range check follows the cut: in decimal(7,2), 99999.999 becomes 9999999 and fits, while 100000
// would need the unscaled value 10000000, which has eight digits. Unlike in the integral types,
// trailing characters make the token fail, even a blank. Precision up to 18 uses 8 stream bytes
// and 19 or more uses 16.
const TextCase kDecimalCases[] = {
    {"decimal(7,2)", "123.456", "123.45", "39 30 00 00 00 00 00 00"},
    {"decimal(7,2)", "-0.009", "0.00", "00 00 00 00 00 00 00 00"},
    {"decimal(7,2)", "99999.999", "99999.99", "7F 96 98 00 00 00 00 00"},
    {"decimal(7,2)", "100000", "", ""},
    {"decimal(7,2)", "1.5e2", "150.00", "98 3A 00 00 00 00 00 00"},
    {"decimal(7,2)", "1.2345e-3", "0.00", "00 00 00 00 00 00 00 00"},
    {"decimal(7,2)", " 1.5", "1.50", "96 00 00 00 00 00 00 00"},
    {"decimal(7,2)", "1.5 ", "", ""},
    {"decimal(7,2)", ".", "0.00", "00 00 00 00 00 00 00 00"},
    {"decimal(7,2)", "", "", ""},
    {"decimal(18,2)", "-1", "-1.00", "9C FF FF FF FF FF FF FF"},
    {"decimal(19,2)", "-1", "-1.00", "9C FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
    {"decimal(3,3)", "0.005", "0.005", "05 00 00 00 00 00 00 00"},
    {"decimal(4,0)", "0", "0", "00 00 00 00 00 00 00 00"},
    {"decimal(10,2)", "-0.05", "-0.05", "FB FF FF FF FF FF FF FF"},
    {"decimal(10,2)", "12345.67", "12345.67", "87 D6 12 00 00 00 00 00"},
    {"decimal(38,0)", "-99999999999999999999999999999999999999",
     "-99999999999999999999999999999999999999",
     "01 00 00 00 C0 DD 75 F6 85 3B 79 A5 57 B3 C4 B4"},
    {"decimal(38,38)", "0.00000000000000000000000000000000000001",
     "0.00000000000000000000000000000000000001",
     "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
};

TEST(NumericTextTest, IntegralTokensBytesAndText) {
  for (const auto& c : kIntegralCases) {
    CheckTextCase(c, false);
    CheckTextCase(c, true);
  }
}

TEST(NumericTextTest, FloatingTokensBytesAndText) {
  for (const auto& c : kFloatingCases) {
    CheckTextCase(c, false);
    CheckTextCase(c, true);
  }
}

TEST(NumericTextTest, DecimalTokensBytesAndText) {
  for (const auto& c : kDecimalCases) {
    CheckTextCase(c, false);
    CheckTextCase(c, true);
  }
}

TEST(NumericTextTest, DecimalThousandsSeparator) {
  auto f = MakeField("decimal(7,2)", false);
  auto& d = *f->AsDecimal();
  d.thousandsSeparator = ',';
  // The field separator moves to a semicolon so that the comma is free for grouping and does not
  // end the token early.
  d.SetSeparator(';');
  d.Prepare();
  ASSERT_EQ(ParseText(d, "1,000.5;").status, 0);
  EXPECT_EQ(d.value, 100050);
  EXPECT_EQ(PrintHeld(d), "1,000.50;");
  // Group positions are not checked on input. The commas are dropped, leaving 1000, which scale 2
  // stores as 100000.
  ASSERT_EQ(ParseText(d, "1,0,00;").status, 0);
  EXPECT_EQ(d.value, 100000);
  d.value = -1234567;
  EXPECT_EQ(PrintHeld(d), "-12,345.67;");
  d.value = 99;
  EXPECT_EQ(PrintHeld(d), "0.99;");

  // The process default applies while the field keeps the engaged NUL.
  d.thousandsSeparator = '\0';
  // Both options take effect on the next print and parse without another Prepare, so they are
  // looked up at the time of use. The field has no decimal separator of its own here and follows
  // the process-wide one.
  g_TypeTraitsOptions->thousandsSeparator = '.';
  g_TypeTraitsOptions->decimalSeparator = ',';
  d.value = 1234567;
  EXPECT_EQ(PrintHeld(d), "12.345,67;");
  ASSERT_EQ(ParseText(d, "1.234,5;").status, 0);
  EXPECT_EQ(d.value, 123450);
  // An empty optional means no grouping at all.
  d.thousandsSeparator.reset();
  EXPECT_EQ(PrintHeld(d), "1234,50;");
  // Other tests in this process print decimals with a point and without grouping, so the shared
  // options go back to that.
  g_TypeTraitsOptions->thousandsSeparator = 0;
  g_TypeTraitsOptions->decimalSeparator = '.';
}

// A grouping character that equals the quote character must be doubled inside the quotes, or a
// reader would take it for the closing quote. The value 100050 is 1000.50 at scale 2, grouped as
// 1'000.50 and then escaped.
TEST(NumericTextTest, DecimalQuotedWithSeparatorEqualToQuote) {
  auto f = MakeField("decimal(7,2)", false);
  auto& d = *f->AsDecimal();
  d.thousandsSeparator = '\'';
  d.quote = '\'';
  d.quoted = true;
  d.Prepare();
  d.value = 100050;
  EXPECT_EQ(PrintHeld(d), "'1''000.50',");
}

TEST(NumericTextTest, DecimalBeyondPrecisionPrintsAllDigits) {
  auto f = MakeField("decimal(4,2)", false);
  f->AsDecimal()->value = -123456;  // from a binary stream, never from text
  EXPECT_EQ(PrintHeld(*f), "-1234.56,");
}

TEST(NumericTextTest, NullTokenParseAndPrint) {
  auto f = MakeField("int", true);
  auto r = ParseText(*f, "NULL,", true);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.isNull);
  // A NULL takes no value bytes, so the size is the flag byte alone, or 0 below when the flag is
  // not counted.
  EXPECT_EQ(r.size, 1u);
  EXPECT_TRUE(f->IsNull());
  EXPECT_EQ(PrintHeld(*f), "NULL,");
  r = ParseText(*f, "NULL,", false);
  EXPECT_EQ(r.size, 0u);
  f->quote = '\'';
  f->quoted = true;
  // Quoting covers the null token as well once Prepare has run after the change.
  f->Prepare();
  EXPECT_EQ(PrintHeld(*f), "'NULL',");
  // Not nullable: the token is converted and fails.
  auto g = MakeField("int", false);
  g->AddNullToken("NULL");
  g->Prepare();
  EXPECT_EQ(ParseText(*g, "NULL,").status, 2);
  // End of input before the token.
  EXPECT_EQ(ParseText(*g, "").status, 1);
}

// The range check has to come before the store: 99999 is above the short maximum of 32767, and the
// earlier 12 must survive the failed parse.
TEST(NumericTextTest, FailedParseKeepsHeldValue) {
  auto f = MakeField("short", false);
  ASSERT_EQ(ParseText(*f, "12,").status, 0);
  EXPECT_EQ(ParseText(*f, "99999,").status, 2);
  EXPECT_EQ(PrintHeld(*f), "12,");
}

TEST(NumericTextTest, ParseFixedSizeAndPrintFromRecordMemory) {
  auto f = MakeField("int", true);
  char mem[8] = {};
  void* dst = mem;
  std::string in = "7,NULL,";
  MemoryInput input(false, in.data(), in.size());
  // The pointer is passed by reference and reports the outcome. A value is stored and the pointer
  // moves past it, here by 4 bytes, while NULL sets the pointer to null and writes no flag. A
  // caller that needs its position after a NULL must keep its own copy.
  ASSERT_EQ(f->ParseFixedSize(input, dst), 0);
  EXPECT_EQ(dst, mem + 4);
  EXPECT_EQ(Hex(std::string(mem, 4)), "07 00 00 00");
  ASSERT_EQ(f->ParseFixedSize(input, dst), 0);
  EXPECT_EQ(dst, nullptr);

  // Record memory with flags: 0 then the value, 1 alone for NULL.
  const std::string rec = Unhex("00 2A 00 00 00 01");
  const void* cursor = rec.data();
  testing::MemoryFile m;
  // With flags in memory the cursor moves by the flag plus the value, 1 + 4 bytes, and for a NULL
  // by the flag alone.
  f->Print(m.get(), cursor, 0, true);
  EXPECT_EQ(cursor, rec.data() + 5);
  f->Print(m.get(), cursor, 0, true);
  EXPECT_EQ(cursor, rec.data() + 6);
  // Without flags a null pointer stands for NULL.
  const void* none = nullptr;
  f->Print(m.get(), none, 0, false);
  EXPECT_EQ(m.str(), "42,NULL,NULL,");
}

TEST(NumericBinaryTest, NullFlagsAndEndOfInput) {
  auto f = MakeField("int", true);
  size_t used = 0;
  auto r = ReadBytes(*f, Unhex("00 2A 00 00 00"), false, &used);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(PrintHeld(*f), "42,");
  // The byte after the flag must stay in the input, since a NULL has no value bytes and the next
  // field would start there.
  r = ReadBytes(*f, Unhex("01 2A"), false, &used);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.isNull);
  EXPECT_EQ(used, 1u);
  // The lowest bit of the flag decides: 03 is NULL, while 02 is followed by a value.
  EXPECT_TRUE(ReadBytes(*f, Unhex("03")).isNull);
  r = ReadBytes(*f, Unhex("02 05 00 00 00"));
  EXPECT_FALSE(r.isNull);
  EXPECT_EQ(PrintHeld(*f), "5,");
  // Status 1 means the input ended before the field began. Once a byte has been read, even just
  // the flag, running out of input is status 2.
  EXPECT_EQ(ReadBytes(*f, "").status, 1);
  EXPECT_EQ(ReadBytes(*f, Unhex("00")).status, 2);
  EXPECT_EQ(ReadBytes(*f, Unhex("00 01 02")).status, 2);

  auto g = MakeField("int", false);
  EXPECT_EQ(ReadBytes(*g, "").status, 1);
  EXPECT_EQ(ReadBytes(*g, Unhex("01 02")).status, 2);

  // Size: flag byte when counted, plus the record width.
  auto s = MakeField("short", true);
  EXPECT_EQ(ReadBytes(*s, Unhex("01"), true).size, 1u);
  EXPECT_EQ(ReadBytes(*s, Unhex("00 07 00"), true).size, 3u);
  EXPECT_EQ(ReadBytes(*s, Unhex("01"), false).size, 0u);
  EXPECT_EQ(ReadBytes(*s, Unhex("00 07 00"), false).size, 2u);
  EXPECT_EQ(Hex(DumpHeld(*s, true)), "00 07 00");
  EXPECT_EQ(Hex(DumpHeld(*s, false)), "07 00");
  // Null takes the size by reference, so it needs a modifiable object. The temporary one lives
  // until the end of this statement.
  s->Null(*std::make_unique<unsigned long>(0), false);
  EXPECT_EQ(Hex(DumpHeld(*s, true)), "01");
  // Without the flag a held NULL leaves no trace in the dump, whereas WriteHeld below still puts
  // out the flag byte.
  EXPECT_EQ(DumpHeld(*s, false), "");
  EXPECT_EQ(Hex(WriteHeld(*s)), "01");
}

TEST(NumericBinaryTest, DecimalShortAndLongForms) {
  auto f = MakeField("decimal(18,2)", true);
  // The stream holds 9 bytes, but the size is 17: the flag plus the 16 bytes a decimal takes in
  // record memory. The 8-byte form is sign-extended, so 9C followed by FF bytes gives -100.
  ASSERT_EQ(ReadBytes(*f, Unhex("00 9C FF FF FF FF FF FF FF"), true).size, 17u);
  EXPECT_EQ(f->AsDecimal()->value, -100);
  auto g = MakeField("decimal(19,2)", false);
  ASSERT_EQ(ReadBytes(*g, Unhex("9C FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF")).status, 0);
  EXPECT_EQ(g->AsDecimal()->value, -100);
  EXPECT_EQ(ReadBytes(*f, Unhex("00 9C FF")).status, 2);
  EXPECT_EQ(ReadBytes(*g, Unhex("9C FF")).status, 2);

  // Straight into record memory: always 16 bytes.
  char mem[16];
  void* dst = mem;
  // Two records follow each other, -1.00 in the short form and then a NULL, so the second read
  // also shows that the first consumed exactly 9 bytes.
  const std::string in = Unhex("00 9C FF FF FF FF FF FF FF 01");
  MemoryInput input(false, in.data(), in.size());
  ASSERT_EQ(f->ReadFixedSize(input, dst), 0);
  EXPECT_EQ(dst, mem + 16);
  __int128 v;
  // The char array has no guaranteed 16-byte alignment, so the value is copied out instead of
  // being read through an __int128 pointer.
  std::memcpy(&v, mem, 16);
  EXPECT_EQ(v, -100);
  ASSERT_EQ(f->ReadFixedSize(input, dst), 0);
  EXPECT_EQ(dst, nullptr);

  // Writing from record memory without flags still writes the stream flag.
  const void* cursor = mem;
  testing::MemoryFile m;
  {
    // The inner block destroys the output before the bytes are compared, so nothing may still be
    // waiting in its buffer by then.
    BufferedFileOutput out(m.get(), false);
    f->Write(out, cursor, 16, false);
    const void* none = nullptr;
    f->Write(out, none, 16, false);
  }
  EXPECT_EQ(Hex(m.str()), "00 9C FF FF FF FF FF FF FF 01");
  // The cursor moves by the 16 bytes of record memory, although only 8 value bytes went to the
  // stream.
  EXPECT_EQ(cursor, mem + 16);
}

TEST(NumericBinaryTest, NullInFieldThatIsNotNullableIsAWriteError) {
  auto f = MakeField("double", false);
  unsigned long size = 0;
  f->Null(size, true);
  // Null counts a flag byte when asked to, even though this field was made without being nullable.
  EXPECT_EQ(size, 1u);
  testing::MemoryFile m;
  int result;
  {
    BufferedFileOutput out(m.get(), false);
    result = f->Write(out);
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(m.str(), "");
}

TEST(NumericClassTest, DescriptionsCastsAndSizes) {
  EXPECT_EQ(MakeField("decimal", false)->GetTypeDesc(), "decimal(38,0)");
  EXPECT_EQ(MakeField("decimal(10,2)", false)->GetTypeDesc(), "decimal(10,2)");
  EXPECT_EQ(MakeField("uint128", false)->GetTypeDesc(), "uint128");
  EXPECT_EQ(MakeField("double", false)->GetTypeDesc(), "double");

  auto u = MakeField("uint128", false);
  // AsIntegral gives an optional variant of typed pointers to the same object, empty for fields
  // that are not integral. The index follows the order of the alternatives, from 0 for char to 9
  // for uint128, so reordering them breaks code that relies on the position.
  auto v = u->AsIntegral();
  ASSERT_TRUE(v);
  EXPECT_EQ(v->index(), 9u);
  EXPECT_EQ(std::get<9>(*v), u.get());
  EXPECT_EQ(MakeField("char", false)->AsIntegral()->index(), 0u);
  EXPECT_FALSE(MakeField("double", false)->AsIntegral());
  EXPECT_FALSE(MakeField("decimal", false)->AsIntegral());
  EXPECT_EQ(MakeField("int", false)->AsDecimal(), nullptr);
  EXPECT_EQ(MakeField("int", false)->AsDate(), nullptr);

  // The fixed size is the width in record memory and the object size is that of the typed object.
  // They agree for plain numbers but differ for decimal, with 16 against 48 bytes.
  struct Size {
    const char* type;
    uint64_t fixed, object, alignment;
  };
  // Objects have their type's natural alignment.
  for (const Size& s : {Size{"char", 1, 1, 1}, Size{"ushort", 2, 2, 2}, Size{"float", 4, 4, 4},
                        Size{"ulong", 8, 8, 8}, Size{"double", 8, 8, 8},
                        Size{"int128", 16, 16, 16}, Size{"decimal(5,1)", 16, 48, 16}}) {
    auto f = MakeField(s.type, false);
    EXPECT_EQ(f->fixedSize, s.fixed) << s.type;
    EXPECT_EQ(f->objectSize, s.object) << s.type;
    EXPECT_EQ(f->objectAlignment, s.alignment) << s.type;
  }
}

TEST(NumericClassTest, MemoryEqualAndPredicates) {
  // Equality is about the layout and meaning of the stored bytes. Signedness, nullability and
  // scale count, while text settings such as the decimal separator do not.
  EXPECT_TRUE(MakeField("int", false)->MemoryEqual(*MakeField("int", false)));
  EXPECT_FALSE(MakeField("int", false)->MemoryEqual(*MakeField("uint", false)));
  EXPECT_FALSE(MakeField("int", false)->MemoryEqual(*MakeField("int", true)));
  EXPECT_FALSE(MakeField("decimal(10,2)", false)->MemoryEqual(*MakeField("decimal(10,3)", false)));
  auto a = MakeField("decimal(10,2)", false);
  a->AsDecimal()->decimalSeparator = ',';
  EXPECT_TRUE(a->MemoryEqual(*MakeField("decimal(10,2)", false)));
  EXPECT_FALSE(MakeField("long", false)->MemoryEqual(*MakeField("datetime", false)));

  // The limit lies at 18 digits, the same precision up to which the stream uses the 8-byte form.
  EXPECT_TRUE(MakeField("decimal(18,4)", false)->IsQvxSupported());
  EXPECT_FALSE(MakeField("decimal(19,0)", false)->IsQvxSupported());
  auto i = MakeField("int128", false);
  EXPECT_FALSE(i->IsParquetSupported());
  // The cast is valid because an int128 field is an IntegralTypeTraits<__int128>. Parquet support
  // for this type depends on the flag set here.
  static_cast<IntegralTypeTraits<__int128>&>(*i).parquetBool = true;
  EXPECT_TRUE(i->IsParquetSupported());
  EXPECT_FALSE(i->IsJsonSupported());
  EXPECT_TRUE(i->IsAsn1Supported());
  EXPECT_TRUE(MakeField("int", false)->IsJsonSupported());
  EXPECT_FALSE(MakeField("double", false)->IsAsn1Supported());
  EXPECT_FALSE(MakeField("decimal", false)->IsAsn1Supported());
}

// A generator that yields NULL every other call and 7 otherwise.
class AlternatingGenerator : public Generator {
 public:
  AlternatingGenerator() : Generator(true) {}
  void Setup(const rapidjson::Value&) override {}
  // The pointer is a reference, so setting it to null is how a generator reports NULL. Otherwise
  // the value goes into the memory it points to. The state flips before the test, which makes the
  // first call yield NULL.
  void Generate(void*& out) override {
    null_ = !null_;
    if (null_) {
      out = nullptr;
      return;
    }
    const int v = 7;
    std::memcpy(out, &v, sizeof v);
  }

 private:
  bool null_ = false;
};

TEST(NumericClassTest, GenerateCountsFlagAndValueBytes) {
  auto f = MakeField("int", true);
  f->generator = std::make_unique<AlternatingGenerator>();
  // The size is added to and not reset by Generate: the NULL adds 1 for its flag, then the value
  // adds 1 + 4, giving 6.
  unsigned long size = 0;
  bool flag = true;
  f->Generate(size, flag);
  EXPECT_TRUE(flag);
  EXPECT_EQ(size, 1u);
  EXPECT_TRUE(f->IsNull());
  // Generate overwrites this variable with whether the result is NULL, so it is set again before
  // the second call to show that a value turns it off.
  flag = true;
  f->Generate(size, flag);
  EXPECT_FALSE(flag);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(PrintHeld(*f), "7,");
}

TEST(NumericClassTest, OutputErrorsFromRecordMemory) {
  auto bare = MakeField("long", false);
  bare->nullable = true;  // a bare null: no null token
  bare->Prepare();
  // One record is a lone NULL flag, the next a zero flag with the 8-byte value 1, so the cursor
  // should stop at 1 and then at 10.
  const std::string rec = Unhex("01 00 01 00 00 00 00 00 00 00");
  const void* cursor = rec.data();
  OutputErrorContext text(true);
  bare->FindOutputErrors(text, cursor, 8, true);
  EXPECT_EQ(cursor, rec.data() + 1);
  ASSERT_EQ(text.errors.size(), 1u);
  // In text output a NULL can be shown only through a null token, so a field without one reports
  // an error. Binary output has the flag byte instead, and a field with a token can print it, so
  // neither reports anything below.
  EXPECT_EQ(text.errors[0].kind, 1);
  bare->FindOutputErrors(text, cursor, 8, true);
  EXPECT_EQ(cursor, rec.data() + 10);
  EXPECT_EQ(text.errors.size(), 1u);
  const void* none = nullptr;
  OutputErrorContext binary(false);
  bare->FindOutputErrors(binary, none, 8, false);
  EXPECT_TRUE(binary.errors.empty());
  auto withToken = MakeField("long", true);
  none = nullptr;
  OutputErrorContext text2(true);
  withToken->FindOutputErrors(text2, none, 8, false);
  EXPECT_TRUE(text2.errors.empty());
}

TEST(NumericClassTest, KeysOrderNaNAfterNumbers) {
  auto f = MakeField("double", false);
  const double nan = std::nan(""), one = 1.0, inf = INFINITY;
  // Slot 0 holds the less-than test and slot 2 the equality test. Plain floating-point comparison
  // makes NaN unordered, which sorting and grouping cannot work with, so these keys place NaN
  // above infinity and equal to itself.
  const auto& less = f->cachedFunctors[0];
  EXPECT_TRUE(less.Test(&one, 8, &nan, 8));
  EXPECT_TRUE(less.Test(&inf, 8, &nan, 8));
  EXPECT_FALSE(less.Test(&nan, 8, &one, 8));
  EXPECT_FALSE(less.Test(&nan, 8, &nan, 8));
  EXPECT_TRUE(f->cachedFunctors[2].Test(&nan, 8, &nan, 8));
  f->orderDirection = 1;
  // The functors take up the new direction in Prepare, after which NaN sorts before the numbers.
  f->Prepare();
  EXPECT_TRUE(f->cachedFunctors[0].Test(&nan, 8, &one, 8));
}

// Every value printed by a float or double field reads back to the same bits,
// subnormal values included.
TEST(NumericTextTest, FloatingValuesReadBackExactlyAndMatchPython) {
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 engine(42);
  auto d = MakeField("double", false);
  auto& dd = static_cast<FloatingPointTypeTraits<double>&>(*d);
  std::string script = "import struct\n";
  std::string expected;
  for (int i = 0; i < 600; ++i) {
    uint64_t bits = engine();
    // The second half with zero exponent bits: subnormal.
    if (i >= 300) bits &= ~(uint64_t{0x7FF} << 52);
    double x;
    std::memcpy(&x, &bits, 8);
    // NaN is left out because its text does not carry all of its bits, and infinities are not
    // numbers with digits to compare.
    if (std::isnan(x) || std::isinf(x)) continue;
    dd.value = x;
    const std::string text = PrintHeld(dd);
    expected += text.substr(0, text.size() - 1) + "\n";
    // Python gets the raw little-endian bytes, not the printed text, so its output does not depend
    // on the field's own formatting. The script is collected first and run once for all the
    // values.
    script += "print('%.17g' % struct.unpack('<d', bytes.fromhex('" +
              Hex(std::string(reinterpret_cast<char*>(&bits), 8)) + "'))[0])\n";
    // Clearing the value makes sure that a parse which stores nothing is noticed.
    dd.value = 0;
    ASSERT_EQ(ParseText(dd, text).status, 0) << text;
    // Comparing bytes also tells -0.0 from 0.0, which the equality operator would not.
    EXPECT_EQ(std::memcmp(&dd.value, &x, 8), 0) << text;
  }
  EXPECT_EQ(testing::PythonOutput(script), expected);

  auto f = MakeField("float", false);
  auto& ff = static_cast<FloatingPointTypeTraits<float>&>(*f);
  for (int i = 0; i < 600; ++i) {
    uint32_t bits = static_cast<uint32_t>(engine());
    if (i >= 300) bits &= ~(uint32_t{0xFF} << 23);
    float x;
    std::memcpy(&x, &bits, 4);
    if (std::isnan(x) || std::isinf(x)) continue;
    ff.value = x;
    const std::string text = PrintHeld(ff);
    ASSERT_EQ(ParseText(ff, text).status, 0) << text;
    EXPECT_EQ(std::memcmp(&ff.value, &x, 4), 0) << text;
  }
}

// Decimal truncation and grouping against python's decimal module.
TEST(NumericTextTest, DecimalMatchesPythonDecimal) {
  std::mt19937_64 engine(7);
  struct Item {
    int p, s;
    std::string text;
  };
  std::vector<Item> items;
  std::string pyItems;
  for (int i = 0; i < 200; ++i) {
    // Precision runs from 1 to 38 and scale from 0 to the precision, so both ends of the allowed
    // range can occur.
    const int p = 1 + static_cast<int>(engine() % 38);
    const int s = static_cast<int>(engine() % (p + 1));
    // Integer digits within the precision, fraction digits beyond the scale.
    std::string text = (engine() % 2) ? "-" : "";
    // At most p - s integer digits are made, for example up to five for decimal(7,2), so no text
    // exceeds the precision and each parse must succeed.
    const int intDigits = static_cast<int>(engine() % (p - s + 1));
    for (int k = 0; k < intDigits; ++k) text += static_cast<char>('0' + engine() % 10);
    if (intDigits == 0) text += "0";
    text += ".";
    // Up to 40 fraction digits go past even the largest scale of 38, which exercises the cut.
    const int fracDigits = static_cast<int>(engine() % 41);
    for (int k = 0; k < fracDigits; ++k) text += static_cast<char>('0' + engine() % 10);
    items.push_back({p, s, text});
    pyItems += '(';
    pyItems += std::to_string(p) + "," + std::to_string(s) + ",'" + text + "'),";
  }
  // The raised context precision is needed because quantize fails when its result has more digits
  // than the context allows, and the default of 28 is below 38. ROUND_DOWN cuts toward zero like
  // the parser, and abs removes the sign of a negative zero, which the field does not print.
  const std::string script =
      "from decimal import Decimal, ROUND_DOWN, getcontext\n"
      "getcontext().prec = 200\n"
      "for p, s, t in [" + pyItems + "]:\n"
      "  q = Decimal(t).quantize(Decimal(1).scaleb(-s), rounding=ROUND_DOWN)\n"
      "  if q == 0: q = abs(q)\n"
      "  print('{:,.{}f}'.format(q, s))\n";
  const std::string reference = testing::PythonOutput(script);
  std::string ours;
  for (const Item& it : items) {
    auto f = MakeField("decimal(" + std::to_string(it.p) + "," + std::to_string(it.s) + ")", false);
    f->AsDecimal()->thousandsSeparator = ',';
    ASSERT_EQ(ParseText(*f, it.text + ",").status, 0) << it.text;
    const std::string text = PrintHeld(*f);
    // Only the last character is the field separator. Other commas in the text are grouping and
    // have to stay for the comparison.
    ours += text.substr(0, text.size() - 1) + "\n";
  }
  EXPECT_EQ(ours, reference);
}

}  // namespace
}  // namespace kiv
