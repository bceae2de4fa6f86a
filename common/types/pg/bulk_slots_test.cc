// The PostgreSQL binary COPY and Teradata slots of every field type family:
// the bytes each value is written as, what each byte sequence reads as (or
// the status it fails with), and which held values the writers refuse.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "common/definitions/type_traits_parser.h"
#include "testing/numeric_fields.h"

namespace kiv {
namespace {

using testing::Hex;
using testing::MemoryFile;
using testing::ParseText;
using testing::PrintHeld;
using testing::Unhex;

// The first field of "f <type> null="NULL" sep=","" (not nullable with a
// leading '!'), prepared.
std::unique_ptr<TypeTraits> Define(std::string type) {
  testing::EnsureOptions();
  // The '!' is a mark of these tests and not part of the field syntax, so it is cut off before the
  // text is built.
  const bool nullable = type[0] != '!';
  if (!nullable) type.erase(0, 1);
  TypeTraitsCollection fields;
  // For example, "int" becomes f int null="NULL" sep="," and "!int" becomes f int sep=",". The
  // null text is what makes the field nullable.
  const std::string text = "f " + type + (nullable ? " null=\"NULL\"" : "") + " sep=\",\"\n";
  // The result converts to true on an error. The message that dereferences it is evaluated only
  // when the expectation fails, so a successful parse never touches it.
  const auto error = TypeTraitsParser::ParseFields(text, fields);
  EXPECT_FALSE(error) << *error << " in " << text;
  fields[0]->Prepare();
  // Ownership moves to the caller, so the field outlives the local collection.
  return std::move(fields[0]);
}

// Selects which pair of slots WriteSlot and ReadSlot call, PostgreSQL or Teradata.
enum Format { PG, TD };

std::string WriteSlot(TypeTraits& f, Format format) {
  MemoryFile m;
  {
    // The inner block ends the life of the output before m.str() is returned. The PostgreSQL
    // branch does not flush by itself and depends on this.
    BufferedFileOutput out(m.get(), false);
    if (format == PG) {
      f.WritePostgre(out);
    } else {
      bool isNull = false;
      // The announced size is asked for before writing and then compared with the bytes really
      // produced, so each Teradata case also checks that GetTeradataWriteSize and WriteTeradata
      // agree, for NULL as well.
      const unsigned long width = f.GetTeradataWriteSize(isNull);
      f.WriteTeradata(out);
      // Without this flush the size check on the next line could miss bytes still held in the
      // buffer.
      out.flush();
      EXPECT_EQ(m.str().size(), width) << f.GetTypeDesc();
      EXPECT_EQ(isNull, f.IsNull());
    }
  }
  return m.str();
}

// Status of reading `bytes` (with the Teradata NULL bit `isNull`), and the
// bytes consumed.
int ReadSlot(TypeTraits& f, Format format, const std::string& bytes, bool isNull = false,
             size_t* consumed = nullptr) {
  MemoryInput in(false, bytes.data(), bytes.size());
  // Only Teradata takes the NULL state from outside the bytes. In the PostgreSQL form NULL is part
  // of them, as the length -1 (FF FF FF FF), so isNull has no effect there.
  const int status = format == PG ? f.ReadPostgre(in) : f.ReadTeradata(in, isNull);
  // Stored whatever the status is, so the position after a failed read can be seen too.
  if (consumed) *consumed = in.GetPosition();
  return status;
}

// The held value's text without the separator.
std::string Text(TypeTraits& f) {
  std::string s = PrintHeld(f);
  // Removes one comma only, so a comma that belongs to the value in front of the separator is
  // kept.
  if (!s.empty() && s.back() == ',') s.pop_back();
  return s;
}

// One row drives both directions: text is parsed and written as bytes, then those bytes are read
// into a second field and printed. The last member is set where the trip changes the text, as when
// nanoseconds are cut to microseconds.
struct WriteCase {
  Format format;
  std::string type;
  std::string text;   // parsed value ("NULL" for NULL)
  std::string bytes;  // hex, or the text itself after "=" for Teradata texts
  std::string back;   // text read back (empty: text)
};

// Searching backwards from position 0 can match only at the start, so this is a prefix test. A
// leading "=" is dropped and the rest taken literally; anything else is decoded as hex.
std::string Expected(const std::string& bytes) {
  return bytes.rfind("=", 0) == 0 ? bytes.substr(1) : Unhex(bytes);
}

TEST(BulkSlotsTest, WritesAndReadsBack) {
  // The offset is not kept by either format. 12:00:00+02:00 is written as the instant 10:00:00 and
  // reads back with +00:00.
  const std::string tz = "timestamp_tz(\"%Y-%m-%d %H:%M:%E*S%Ez\")";
  // Numeric 123.45 is length 12, two groups, weight 0, sign 0 and scale 2, then 007B = 123 and
  // 1194 = 4500, the fraction filled up to four digits. A PostgreSQL date counts days from
  // 2000-01-01: 22BC = 8892 for 2024-05-06. A Teradata date is the little-endian integer (year -
  // 1900) * 10000 + month * 100 + day: 1240506 for the same day, and -499696 for 1850-03-04.
  // Teradata NULL rows hold zeros or blanks as fillers.
  const std::vector<WriteCase> cases = {
      {PG, "int", "42", "00 00 00 04 00 00 00 2A", ""},
      {PG, "uint", "4294967295", "00 00 00 04 FF FF FF FF", ""},
      {PG, "ushort", "65535", "00 00 00 02 FF FF", ""},
      {PG, "char", "-1", "00 00 00 01 FF", ""},
      {PG, "long", "-9223372036854775808", "00 00 00 08 80 00 00 00 00 00 00 00", ""},
      {PG, "double", "NULL", "FF FF FF FF", ""},
      {PG, "float", "-0", "00 00 00 04 80 00 00 00", ""},
      {PG, "double", "-inf", "00 00 00 08 FF F0 00 00 00 00 00 00", ""},
      {PG, "decimal(10,2)", "123.45", "00 00 00 0C 00 02 00 00 00 00 00 02 00 7B 11 94", ""},
      {PG, "decimal(10,2)", "12.00", "00 00 00 0A 00 01 00 00 00 00 00 02 00 0C", ""},
      {PG, "decimal(10,4)", "-0.0050", "00 00 00 0A 00 01 FF FF 40 00 00 04 00 32", ""},
      {PG, "decimal(38,0)", "1000000000000", "00 00 00 0A 00 01 00 03 00 00 00 00 00 01", ""},
      {PG, "decimal(10,3)", "0", "00 00 00 08 00 00 00 00 00 00 00 03", "0.000"},
      {PG, "decimal(38,4)", "-1234567890123456789012345678901234.5678",
       "00 00 00 1C 00 0A 00 08 40 00 00 04 00 0C 0D 80 1E D2 04 D2 16 2E 23 34 0D 80 1E D2 04 D2 "
       "16 2E",
       ""},
      {PG, "decimal(10,2) pg:money", "12.34", "00 00 00 08 00 00 00 00 00 00 04 D2", ""},
      {PG, "decimal(10,2) pg:money", "-0.01", "00 00 00 08 FF FF FF FF FF FF FF FF", ""},
      {PG, "date", "2000-01-01", "00 00 00 04 00 00 00 00", ""},
      {PG, "date", "2024-05-06", "00 00 00 04 00 00 22 BC", ""},
      {PG, "date", "1999-12-31", "00 00 00 04 FF FF FF FF", ""},
      {PG, "datetime", "1970-01-01 00:00:00", "00 00 00 08 FF FC A2 FE C4 C8 20 00", ""},
      {PG, "timestamp", "2024-05-06 12:53:20.123456789", "00 00 00 08 00 02 BA C7 52 94 32 40",
       "2024-05-06 12:53:20.123456"},
      {PG, tz, "2024-05-06 12:00:00+02:00", "00 00 00 08 00 02 BA C4 E6 AE E8 00",
       "2024-05-06 10:00:00+00:00"},
      {PG, "string", "ab", "00 00 00 02 61 62", ""},
      {PG, "string", "NULL", "FF FF FF FF", ""},
      {PG, "string(3)", "abc", "00 00 00 03 61 62 63", ""},
      {PG, "ustring", "\xC3\xBC", "00 00 00 02 C3 BC", ""},
      {PG, "ustring", "NULL", "FF FF FF FF", ""},
      {TD, "decimal(9,2)", "12.34", "D2 04 00 00", ""},
      {TD, "decimal(2,0)", "-5", "FB", ""},
      {TD, "decimal(4,0)", "-2", "FE FF", ""},
      {TD, "decimal(18,0)", "1", "01 00 00 00 00 00 00 00", ""},
      {TD, "decimal(19,0)", "-1", "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF", ""},
      {TD, "int", "NULL", "00 00 00 00", ""},
      {TD, "double", "NULL", "00 00 00 00 00 00 00 00", ""},
      {TD, "ushort", "65535", "FF FF", ""},
      {TD, "date", "2024-05-06", "BA ED 12 00", ""},
      {TD, "date", "1999-12-31", "FF 1F 0F 00", ""},
      {TD, "date", "1850-03-04", "10 60 F8 FF", ""},
      {TD, "date", "NULL", "00 00 00 00", ""},
      {TD, "datetime", "2024-05-06 12:53:20", "=2024-05-06 12:53:20", ""},
      {TD, "datetime", "0999-01-02 03:04:05", "=0999-01-02 03:04:05", "999-01-02 03:04:05"},
      {TD, "datetime", "1969-12-31 23:59:59", "=1969-12-31 23:59:59", ""},
      {TD, "datetime", "NULL", "=                   ", ""},
      {TD, "timestamp", "2024-05-06 12:53:20.123456789", "=2024-05-06 12:53:20.123456",
       "2024-05-06 12:53:20.123456"},
      {TD, "timestamp(\"%Y-%m-%d %H:%M:%E3S\")", "2024-05-06 12:53:20.123",
       "=2024-05-06 12:53:20.123", ""},
      {TD, "timestamp(\"%Y-%m-%d %H:%M:%E0S\")", "2024-05-06 12:53:20", "=2024-05-06 12:53:20", ""},
      {TD, "timestamp(\"%Y-%m-%d %H:%M:%E3S\")", "NULL", "=                       ", ""},
      {TD, tz, "2024-05-06 12:00:00+02:00", "=2024-05-06 10:00:00.000000",
       "2024-05-06 10:00:00+00:00"},
      {TD, "string", "ab", "02 00 61 62", ""},
      {TD, "string", "", "00 00", ""},
      {TD, "string", "NULL", "00 00", ""},
  };
  for (const auto& c : cases) {
    // The tables carry no case names, so a failure is identified by format, type and text.
    SCOPED_TRACE((c.format == PG ? "pg " : "teradata ") + c.type + " " + c.text);
    auto f = Define(c.type);
    // The comma ends the field, as Define sets it as the separator. A value that does not parse
    // would make the later checks meaningless, so the test stops here.
    ASSERT_EQ(ParseText(*f, c.text + ",").status, 0);
    const std::string bytes = WriteSlot(*f, c.format);
    const std::string expected = Expected(c.bytes);
    // Compared as hex so that a failure prints readable bytes.
    EXPECT_EQ(Hex(bytes), Hex(expected));
    // A fresh field makes sure that the value printed below comes from the bytes and is not left
    // over from f.
    auto g = Define(c.type);
    size_t consumed = 0;
    // The three extra bytes would let a reader that goes too far succeed unnoticed, so the
    // position is checked as well. The NULL bit is derived from the text, because a Teradata
    // filler alone cannot be told from a zero or blank value.
    EXPECT_EQ(ReadSlot(*g, c.format, bytes + "XYZ", c.text == "NULL", &consumed), 0);
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_EQ(Text(*g), c.back.empty() ? c.text : c.back);
  }
}

// In these rows status 1 is an input that ends before its first byte, and status 2 a value that is
// cut short, malformed or out of range. The text is compared only for status 0.
struct ReadCase {
  Format format;
  std::string type;
  std::string bytes;  // hex, or text after "="
  int status;
  std::string text;  // value read when the status is 0
  bool isNull = false;
};

TEST(BulkSlotsTest, Reads) {
  // FF FF FF FF FF F8 5E E0 is -500000 microseconds, half a second before 2000. A datetime must
  // round it down to 23:59:59, not toward zero to midnight. For Teradata, 03 20 0F 00 is 991235, a
  // day 35, and FF 7F is 32767, more than three digits. A set NULL bit makes even a field that is
  // not nullable NULL, whatever its bytes are, but the bytes must still be there: three of eight
  // fail with 2.
  const std::vector<ReadCase> cases = {
      {PG, "short", "00 00 00 04 00 00 00 01", 2, ""},
      {PG, "!double", "FF FF FF FF", 2, ""},
      {PG, "int", "FF FF FF FE", 2, ""},
      {PG, "string", "FF FF FF FE", 2, ""},
      {PG, "string", "80 00 00 00", 2, ""},
      {PG, "int", "", 1, ""},
      {PG, "int", "00 00", 2, ""},
      {PG, "string", "00 00 00 05 61", 2, ""},
      // numeric 123.456 and its negative, truncated to the scale
      {PG, "decimal(10,2)", "00 00 00 0C 00 02 00 00 00 00 00 03 00 7B 11 D0", 0, "123.45"},
      {PG, "decimal(10,2)", "00 00 00 0C 00 02 00 00 40 00 00 03 00 7B 11 D0", 0, "-123.45"},
      {PG, "decimal(5,2)", "00 00 00 0A 00 01 00 00 00 00 00 00 03 E8", 2, ""},
      {PG, "decimal(5,2)", "00 00 00 0A 00 01 00 00 00 00 00 00 03 E7", 0, "999.00"},
      {PG, "decimal(10,4)", "00 00 00 0A 00 01 FF FD 00 00 00 0A 00 64", 0, "0.0000"},
      {PG, "decimal(10,2)", "00 00 00 08 00 00 00 00 40 00 00 00", 0, "0.00"},
      {PG, "decimal(38,0)", "00 00 00 0A 00 01 00 03 00 00 00 00 00 01", 0, "1000000000000"},
      // NaN, +Infinity, -Infinity, another sign word: never a value
      {PG, "decimal(10,2)", "00 00 00 08 00 00 00 00 C0 00 00 00", 2, ""},
      {PG, "decimal(10,2)", "00 00 00 08 00 00 00 00 D0 00 00 00", 2, ""},
      {PG, "decimal(10,2)", "00 00 00 08 00 00 00 00 F0 00 00 00", 2, ""},
      {PG, "decimal(10,2)", "00 00 00 0A 00 01 00 00 80 00 00 00 00 01", 2, ""},
      {PG, "decimal(10,2)", "00 00 00 0A 00 01 00 00 00 00 00 00 27 10", 2, ""},     // 10000
      {PG, "decimal(10,2)", "00 00 00 0C 00 01 00 00 00 00 00 00 00 01", 2, ""},     // length
      {PG, "decimal(10,2)", "00 00 00 08 FF FF 00 00 00 00 00 00", 2, ""},           // ndigits
      {PG, "decimal(10,2) pg:money", "00 00 00 08 00 00 00 02 54 0B E4 00", 2, ""},  // 10^10
      {PG, "decimal(10,2) pg:money", "00 00 00 04 00 00 04 D2", 2, ""},
      {PG, "datetime", "00 00 00 08 FF FF FF FF FF F8 5E E0", 0, "1999-12-31 23:59:59"},
      {PG, "timestamp", "00 00 00 08 FF FF FF FF FF F8 5E E0", 0, "1999-12-31 23:59:59.5"},
      {PG, "timestamp", "00 00 00 08 7F FF FF FF FF FF FF FF", 2, ""},  // infinity
      {PG, "timestamp", "00 00 00 08 80 00 00 00 00 00 00 00", 2, ""},  // -infinity
      {PG, "timestamp", "00 00 00 04 00 00 00 00", 2, ""},
      {PG, "date", "00 00 00 04 7F FF FF FF", 2, ""},
      {PG, "date", "00 00 00 04 80 00 00 00", 2, ""},
      {PG, "date", "00 00 00 04 01 C9 C3 80", 2, ""},  // 30000000 days: year 84137
      {PG, "!date", "FF FF FF FF", 2, ""},
      {PG, "date", "FF FF FF FF", 0, "NULL", true},
      {PG, "string(3)", "00 00 00 04 61 62 63 64", 0, "abc"},
      {PG, "string(3)", "00 00 00 02 61 62", 2, ""},
      {TD, "decimal(2,0)", "FB", 0, "-5"},
      {TD, "decimal(3,0)", "FF 7F", 2, ""},  // beyond the precision
      {TD, "decimal(3,0)", "E7 03", 0, "999"},
      {TD, "date", "03 20 0F 00", 2, ""},  // 1999-12-35
      {TD, "short", "FF FF", 0, "-1"},
      {TD, "date", "10 60 F8 FF", 0, "1850-03-04"},
      {TD, "datetime", "=2024-02-30 00:00:00", 0, "2024-03-01 00:00:00"},
      {TD, "timestamp", "=2024/05/06 12:53:20.123456", 2, ""},
      {TD, "string", "01 FA", 2, ""},  // 64001
      {TD, "string", "80 3E", 2, ""},  // 16000 bytes announced, none there
      {TD, "int", "01 02", 2, ""},
      {TD, "int", "", 1, ""},
      {TD, "long", "00 00 00", 2, "", true},
      {TD, "long", "", 1, "", true},
      {TD, "!int", "AA BB CC DD", 0, "NULL", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.format == PG ? "pg " : "teradata ") + c.type + " " + c.bytes);
    auto f = Define(c.type);
    EXPECT_EQ(ReadSlot(*f, c.format, Expected(c.bytes), c.isNull), c.status);
    // After a failed read the held value has no defined meaning for these tests, so only the
    // status counts.
    if (c.status == 0) {
      // NULL is checked through the state of the field, not through its printed text.
      EXPECT_EQ(f->IsNull(), c.text == "NULL");
      if (c.text != "NULL") {
        EXPECT_EQ(Text(*f), c.text);
      }
    }
  }
}

// The length prefix could count up to 65535, but the writer stops at 64000 = FA00, stored low byte
// first as 00 FA. With the two prefix bytes that makes 64002. WriteSlot also checks that the
// announced size already allows for the cut.
TEST(BulkSlotsTest, TeradataStringsAreCutAt64000Bytes) {
  auto f = Define("string");
  const std::string value(70000, 'x');
  ASSERT_EQ(ParseText(*f, value + ",").status, 0);
  const std::string bytes = WriteSlot(*f, TD);
  ASSERT_EQ(bytes.size(), 64002u);
  EXPECT_EQ(Hex(bytes.substr(0, 2)), "00 FA");
}

// The values are set directly in the fields, without the parser, to reach both sides of each
// limit. Nothing is written; only the answers of the two IsWritable methods are checked.
TEST(BulkSlotsTest, ValuesTheWritersCannotCarry) {
  auto dt = Define("datetime");
  // The cast is unchecked, so the type text given to Define must name the field type that belongs
  // to this class. The same holds for the two casts further down.
  auto* datetime = static_cast<DateTimeType*>(dt.get());
  // The Teradata text has four digits for the year, so this first second of year 10000 is refused
  // and the one before it accepted. PostgreSQL counts microseconds and has no such limit here.
  datetime->value = 253402300800;  // 10000-01-01
  EXPECT_FALSE(dt->IsTeradataWritable());
  EXPECT_TRUE(dt->IsPostgreWritable());
  datetime->value = 253402300799;  // 9999-12-31 23:59:59
  EXPECT_TRUE(dt->IsTeradataWritable());
  // Seconds become microseconds in an 8-byte integer, and this many seconds times 10^6 would
  // overflow it.
  datetime->value = LONG_MAX;
  EXPECT_FALSE(dt->IsPostgreWritable());
  // Clearing current makes the field NULL. The value that was refused a moment ago is still
  // stored, but must no longer matter.
  datetime->current = nullptr;
  EXPECT_TRUE(dt->IsPostgreWritable());
  EXPECT_TRUE(dt->IsTeradataWritable());

  auto ts = Define("timestamp");
  auto* timestamp = static_cast<TimeStampType*>(ts.get());
  // The lower Teradata limit, again with two neighbouring seconds: year 0 is refused and year 1 is
  // the first accepted.
  timestamp->value.seconds = -62135596801;  // 0000-12-31 23:59:59
  EXPECT_FALSE(ts->IsTeradataWritable());
  timestamp->value.seconds = -62135596800;  // 0001-01-01
  EXPECT_TRUE(ts->IsTeradataWritable());
  // (seconds - 2000-01-01) * 10^6 + 999999 is INT64 max: PostgreSQL's infinity.
  timestamp->value.seconds = 9223372036854 + 946684800;
  // 775807000 nanoseconds are 775807 microseconds, which brings the total to exactly
  // 9223372036854775807.
  timestamp->value.nanoseconds = 775807000;
  EXPECT_FALSE(ts->IsPostgreWritable());
  // One microsecond less gives 9223372036854775806, the last finite value.
  timestamp->value.nanoseconds = 775806000;
  EXPECT_TRUE(ts->IsPostgreWritable());

  auto d = Define("decimal(38,0)");
  auto* decimal = static_cast<DecimalType*>(d.get());
  // The limit is on the magnitude: 10^38 has 39 digits and is refused with either sign, while the
  // 38 nines set below still pass.
  decimal->value = -decimalPow10[38];
  EXPECT_FALSE(d->IsPostgreWritable());
  decimal->value = decimalPow10[38] - 1;
  EXPECT_TRUE(d->IsPostgreWritable());
  decimal->pgMoney = true;
  EXPECT_TRUE(d->IsPostgreWritable());
}

}  // namespace
}  // namespace kiv
