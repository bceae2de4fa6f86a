/*
 * Drives the date, time, interval and timestamp field types through text, stream bytes and record
 * memory, and checks that the forms agree. Fixed tables give exact bytes and texts, while a seeded
 * generator feeds many values of these and the numeric types through the same path. Most checks
 * parse or read into one field, print or write it, and load the result into a fresh field, so that
 * nothing left over in the first can hide a loss. Further tests cover NULL handling, sizes, casts
 * and key order, and one compares the printed instants with Python's.
 */
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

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

// Token -> held value -> stream bytes -> printed text; the bytes read back
// print the same text. An empty `bytes` expects the token to fail.
struct TemporalCase {
  const char* type;
  const char* pattern;  // "" = the process default
  const char* token;
  // An empty text marks a token that must be refused with status 2; CheckCase decides by this
  // field and then stops.
  const char* printed;
  // Little-endian stream bytes without the null flag, which CheckCase puts in front for a nullable
  // field.
  const char* bytes;
};

// A date is day, month and a two-byte year: 06 05 E8 07 is 6 May of 0x07E8 = 2024, and a pattern
// without a year gives 1900. A datetime counts seconds from 1970, so 30 February moves on to 1
// March, while a date keeps it. Fractions of a timestamp count forwards even before 1970:
// 23:59:59.25 is second -1 plus 250000000 ns. Negative intervals carry the sign in both parts. The
// hour 596523 is refused although its 2147482800 seconds would fit 32 bits.
const TemporalCase kCases[] = {
    {"date", "", "2024-05-06", "2024-05-06", "06 05 E8 07"},
    {"date", "", "2024-03-15", "2024-03-15", "0F 03 E8 07"},
    // Lenient as strptime: no calendar check, text after the match ignored.
    {"date", "", "2024-02-30", "2024-02-30", "1E 02 E8 07"},
    {"date", "", "2024-01-15xyz", "2024-01-15", "0F 01 E8 07"},
    {"date", "", "2024-13-01", "", ""},
    {"date", "", "", "", ""},
    {"date", "%m/%d", "07/04", "07/04", "04 07 6C 07"},
    {"date", "%A %d.%m.%Y", "Wednesday 08.05.2024", "Wednesday 08.05.2024", "08 05 E8 07"},
    {"date", "%d.%m.%Y %j", "31.12.2024 001", "31.12.2024 366", "1F 0C E8 07"},
    {"date", "", "70000-01-01", "", ""},
    {"datetime", "", "2024-02-30 00:00:00", "2024-03-01 00:00:00", "80 1A E1 65 00 00 00 00"},
    {"datetime", "", "1969-12-31 23:59:59", "1969-12-31 23:59:59", "FF FF FF FF FF FF FF FF"},
    {"datetime", "", "1969-12-31 23:59:58", "1969-12-31 23:59:58", "FE FF FF FF FF FF FF FF"},
    {"datetime", "", "1970-01-01 00:00:00", "1970-01-01 00:00:00", "00 00 00 00 00 00 00 00"},
    {"datetime", "", "1900-01-01 00:00:00", "1900-01-01 00:00:00", "80 81 55 7C FF FF FF FF"},
    {"datetime", "", "2024-01-01", "", ""},
    {"timestamp", "", "2024-01-15 10:20:30.5", "2024-01-15 10:20:30.5",
     "EE 06 A5 65 00 00 00 00 00 65 CD 1D"},
    {"timestamp", "", "2024-01-15 10:20:30 ", "2024-01-15 10:20:30",
     "EE 06 A5 65 00 00 00 00 00 00 00 00"},
    {"timestamp", "", "2024-01-15 10:20:30x", "", ""},
    {"timestamp", "", "1969-12-31 23:59:59.25", "1969-12-31 23:59:59.25",
     "FF FF FF FF FF FF FF FF 80 B2 E6 0E"},
    {"timestamp", "", "1970-01-01 00:00:01.5", "1970-01-01 00:00:01.5",
     "01 00 00 00 00 00 00 00 00 65 CD 1D"},
    {"timestamp_tz", "%Y-%m-%d %H:%M:%S%Ez", "2024-01-15 10:00:00+02:00",
     "2024-01-15 10:00:00+02:00", "00 E6 A4 65 00 00 00 00 00 00 00 00 20 1C 00 00"},
    {"timestamp_tz", "%Y-%m-%d %H:%M:%S%Ez", "1970-01-01 01:00:00+01:00",
     "1970-01-01 01:00:00+01:00", "00 00 00 00 00 00 00 00 00 00 00 00 10 0E 00 00"},
    {"timestamp_tz", "%Y-%m-%d %H:%M:%S%Ez", "2024-01-15 10:00:00-05:30",
     "2024-01-15 10:00:00-05:30", "78 4F A5 65 00 00 00 00 00 00 00 00 A8 B2 FF FF"},
    {"timestamp_tz", "", "2024-01-15 10:00:00", "2024-01-15 10:00:00",
     "20 02 A5 65 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"time", "", "23:59:59", "23:59:59", "7F 51 01 00"},
    {"time", "", "00:00:00", "00:00:00", "00 00 00 00"},
    {"time", "", "24:00:00", "", ""},
    {"time", "%Y-%m-%d %H:%M", "2024-01-15 10:20", "1970-01-01 10:20", "50 91 00 00"},
    {"time_ns", "", "12:34:56.5", "12:34:56.5", "F0 B0 00 00 00 65 CD 1D"},
    {"time_ns", "", "00:00:01.000000001", "00:00:01.000000001", "01 00 00 00 01 00 00 00"},
    {"interval", "", "1:02:03", "1:02:03", "8B 0E 00 00"},
    {"interval", "", "-1:02:03", "-1:02:03", "75 F1 FF FF"},
    {"interval", "", "-0:30:00", "-0:30:00", "F8 F8 FF FF"},
    {"interval", "", "1:2:3", "1:02:03", "8B 0E 00 00"},
    {"interval", "", "100:00:00", "100:00:00", "40 7E 05 00"},
    {"interval", "", "596523:00:00", "", ""},
    {"interval", "", "1:60:00", "", ""},
    {"interval", "", "", "", ""},
    {"interval_ns", "", "0:00:01.000000005", "0:00:01.000000005", "01 00 00 00 05 00 00 00"},
    {"interval_ns", "", "-0:00:01.500000000", "-0:00:01.500000000", "FF FF FF FF 00 9B 32 E2"},
    // The fraction is a count of nanoseconds, not a decimal fraction.
    {"interval_ns", "", "0:00:01.5", "0:00:01.000000005", "01 00 00 00 05 00 00 00"},
    {"interval_ns", "", "0:00:01", "", ""},
};

void CheckCase(const TemporalCase& c, bool nullable) {
  SCOPED_TRACE(std::string(c.type) + "(" + c.pattern + ") '" + c.token + "'" +
               (nullable ? " null" : ""));
  auto f = MakeField(c.type, nullable, c.pattern);
  ASSERT_TRUE(f);
  // The comma is the separator that ends the token, which is why the printed text is compared with
  // a comma added too.
  const auto r = ParseText(*f, std::string(c.token) + ",", true);
  if (*c.printed == 0) {
    EXPECT_EQ(r.status, 2);
    return;
  }
  ASSERT_EQ(r.status, 0);
  // The reported size is that of record memory: the fixed width plus one flag byte if the field is
  // nullable.
  EXPECT_EQ(r.size, f->fixedSize + (nullable ? 1 : 0));
  EXPECT_EQ(PrintHeld(*f), std::string(c.printed) + ",");
  if (*c.bytes == 0) return;
  const std::string bytes = (nullable ? std::string("00 ") : std::string()) + c.bytes;
  EXPECT_EQ(Hex(WriteHeld(*f)), bytes);
  // A second field is used so that the text printed below can come only from the bytes, not from
  // the value f still holds.
  auto g = MakeField(c.type, nullable, c.pattern);
  ASSERT_EQ(ReadBytes(*g, Unhex(bytes)).status, 0);
  EXPECT_EQ(PrintHeld(*g), std::string(c.printed) + ",");
}

TEST(TemporalTextTest, TokensBytesAndText) {
  for (const auto& c : kCases) {
    CheckCase(c, false);
    CheckCase(c, true);
  }
}

// Stream bytes outside the range text produces: nanoseconds of 10^9 or
// more, or of the other sign, carry into the seconds, so the text reads back
// as the same value (interval_ns by its total nanoseconds, time_ns within the
// day); only hours beyond the text's range cannot be read back.
TEST(TemporalTextTest, OutOfRangeNanosecondsCarry) {
  // The bytes are seconds followed by nanoseconds. In the first case 0x59682F00 is 1500000000 ns,
  // so 0 seconds print as 1.5. With seconds 1 and -500000000 ns the result is 0.5, and with -1 and
  // +500000000 it is -0.5. The case that cannot be read back has 2147483647 seconds, or
  // 596523:14:07, and the carry adds two more.
  struct Case {
    const char* type;
    const char* bytes;
    const char* printed;
    bool readsBack;
  } cases[] = {
      {"interval_ns", "00 00 00 00 00 2F 68 59", "0:00:01.500000000", true},
      {"interval_ns", "01 00 00 00 00 CA 9A 3B", "0:00:02.000000000", true},
      {"interval_ns", "FF FF FF FF 00 D1 97 A6", "-0:00:02.500000000", true},
      {"interval_ns", "01 00 00 00 00 9B 32 E2", "0:00:00.500000000", true},
      {"interval_ns", "FF FF FF FF 00 65 CD 1D", "-0:00:00.500000000", true},
      {"interval_ns", "00 00 00 00 FF FF FF 7F", "0:00:02.147483647", true},
      {"interval_ns", "FF FF FF 7F FF FF FF 7F", "596523:14:09.147483647", false},
      {"time_ns", "00 00 00 00 00 2F 68 59", "00:00:01.5", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.bytes);
    auto f = MakeField(c.type, false);
    ASSERT_EQ(ReadBytes(*f, Unhex(c.bytes)).status, 0);
    const std::string printed = PrintHeld(*f);
    EXPECT_EQ(printed, std::string(c.printed) + ",");
    auto g = MakeField(c.type, false);
    const int status = ParseText(*g, printed).status;
    EXPECT_EQ(status, c.readsBack ? 0 : 2);
    // After the expected refusal g holds no parsed value, so there is nothing left to compare.
    if (status != 0) continue;
    EXPECT_EQ(PrintHeld(*g), printed);
    // Null for time_ns, which skips the check. The totals are compared, not the parts, because f
    // keeps the bytes as read, such as 0 s and 1500000000 ns, while g holds the carried 1 s and
    // 500000000 ns.
    if (const auto* read = f->AsIntervalNano()) {
      EXPECT_EQ(TotalNanoseconds(g->AsIntervalNano()->value), TotalNanoseconds(read->value));
    }
  }
}

TEST(TemporalTextTest, TimeDropsTheDateOfItsPattern) {
  auto f = MakeField("time", false, "%Y-%m-%d %H:%M");
  ASSERT_EQ(ParseText(*f, "2024-01-15 10:20,").status, 0);
  // 10 * 3600 + 20 * 60 = 37200; the year, month and day of the token leave no trace in the value.
  EXPECT_EQ(f->AsTime()->value.seconds, 37200u);
}

TEST(TemporalTextTest, NullTokensAndRecordMemory) {
  auto f = MakeField("timestamp", true);
  auto r = ParseText(*f, "NULL,", true);
  EXPECT_TRUE(r.isNull);
  EXPECT_EQ(r.size, 1u);
  EXPECT_EQ(PrintHeld(*f), "NULL,");
  EXPECT_EQ(Hex(WriteHeld(*f)), "01");
  size_t used = 0;
  // A NULL is its flag byte alone, so the two bytes behind it stay unread for the next field.
  EXPECT_TRUE(ReadBytes(*f, Unhex("01 00 00"), false, &used).isNull);
  EXPECT_EQ(used, 1u);
  // A flag announcing a value with nothing behind it, or with 7 of the 12 value bytes, is an end
  // inside the value and gives 2. Only an input with no bytes at all gives 1.
  EXPECT_EQ(ReadBytes(*f, Unhex("00")).status, 2);
  EXPECT_EQ(ReadBytes(*f, Unhex("00 01 02 03 04 05 06 07")).status, 2);
  EXPECT_EQ(ReadBytes(*f, "").status, 1);

  auto t = MakeField("time", true);
  EXPECT_EQ(ParseText(*t, "NULL,").status, 0);
  EXPECT_EQ(Hex(WriteHeld(*t)), "01");

  // A flag byte of 1 in record memory prints the null token and moves the
  // cursor by that byte only.
  const std::string rec = Unhex("01 00 7F 51 01 00");
  const void* cursor = rec.data();
  testing::MemoryFile m;
  t->Print(m.get(), cursor, 0, true);
  EXPECT_EQ(cursor, rec.data() + 1);
  t->Print(m.get(), cursor, 0, true);
  EXPECT_EQ(cursor, rec.data() + 6);
  EXPECT_EQ(m.str(), "NULL,23:59:59,");

  auto z = MakeField("timestamp_tz", true);
  // Flag 0, then eight bytes of seconds, four of nanoseconds and four of offset, 0x0E10 = 3600.
  // Record memory has the same layout, so the dump repeats the input.
  ASSERT_EQ(ReadBytes(*z, Unhex("00 00 00 00 00 00 00 00 00 00 00 00 00 10 0E 00 00")).status, 0);
  EXPECT_EQ(Hex(DumpHeld(*z, true)), "00 00 00 00 00 00 00 00 00 00 00 00 00 10 0E 00 00");
  // The size is taken by reference and not needed here; the temporary that holds it lives until
  // the end of the full statement, which covers the call.
  z->Null(*std::make_unique<unsigned long>(0), true);
  EXPECT_EQ(Hex(DumpHeld(*z, true)), "01");
}

TEST(TemporalClassTest, DescriptionsSizesAndCasts) {
  EXPECT_EQ(MakeField("date", false)->GetTypeDesc(), "date(%Y-%m-%d)");
  EXPECT_EQ(MakeField("date", false, "%d.%m.%Y")->GetTypeDesc(), "date(%d.%m.%Y)");
  EXPECT_EQ(MakeField("timestamp", false)->GetTypeDesc(), "timestamp(%Y-%m-%d %H:%M:%E*S)");
  EXPECT_EQ(MakeField("time_ns", false)->GetTypeDesc(), "time_ns(%H:%M:%E*S)");
  EXPECT_EQ(MakeField("interval_ns", false)->GetTypeDesc(), "interval_ns");

  struct Size {
    const char* type;
    // The fixed width is the packed record without a null flag; the object size is that of the
    // value type used in object mode. They need not agree: a timestamp takes 12 bytes in a record
    // and 24 as an object, a time 4 and 3.
    uint64_t fixed, object, alignment;
  };
  // Objects have their type's natural alignment.
  for (const Size& s : {Size{"date", 4, 16, 8}, Size{"datetime", 8, 16, 8},
                        Size{"timestamp", 12, 24, 8}, Size{"timestamp_tz", 16, 24, 8},
                        Size{"time", 4, 3, 1}, Size{"time_ns", 8, 8, 4}, Size{"interval", 4, 8, 4},
                        Size{"interval_ns", 8, 12, 4}}) {
    auto f = MakeField(s.type, false);
    EXPECT_EQ(f->fixedSize, s.fixed) << s.type;
    EXPECT_EQ(f->objectSize, s.object) << s.type;
    EXPECT_EQ(f->objectAlignment, s.alignment) << s.type;
    EXPECT_FALSE(f->AsIntegral()) << s.type;
  }
  auto z = MakeField("timestamp_tz", false);
  EXPECT_EQ(z->AsTimeStampOffset(), z.get());
  // The casts go by exact type: a timestamp with an offset is not offered as a plain timestamp,
  // nor an interval as a time or as its nanosecond variant.
  EXPECT_EQ(z->AsTimeStamp(), nullptr);
  auto i = MakeField("interval", false);
  EXPECT_EQ(i->AsInterval(), i.get());
  EXPECT_EQ(i->AsTime(), nullptr);
  EXPECT_EQ(i->AsIntervalNano(), nullptr);

  // Equality needs the same type, not just the same width: datetime and long both take 8 bytes and
  // still differ. A pattern affects only the text, so two dates with different patterns are equal.
  EXPECT_FALSE(MakeField("timestamp", false)->MemoryEqual(*MakeField("timestamp_tz", false)));
  EXPECT_TRUE(MakeField("date", false)->MemoryEqual(*MakeField("date", false, "%d.%m.%Y")));
  EXPECT_FALSE(MakeField("datetime", false)->MemoryEqual(*MakeField("long", false)));

  EXPECT_TRUE(i->IsJsonSupported() && i->IsXmlSupported());
  EXPECT_FALSE(i->IsAvroSupported() || i->IsXlsxSupported() || i->IsParquetSupported());
  EXPECT_TRUE(MakeField("time", false)->IsXlsxSupported());
  EXPECT_FALSE(MakeField("time_ns", false)->IsXlsxSupported());
  EXPECT_FALSE(MakeField("timestamp", false)->IsQvxSupported());
  EXPECT_TRUE(MakeField("datetime", false)->IsQvdSupported());
}

TEST(TemporalClassTest, TeradataPrecision) {
  auto precision = [](const std::string& pattern) {
    auto f = MakeField("timestamp", false, pattern);
    return static_cast<int>(static_cast<TimeStampType&>(*f).teradataPrecision);
  };
  // The digit count in %E3S is used as it is, up to a limit of 6. A pattern with %E*S, or with no
  // count such as plain %S, also gives 6. An empty pattern falls back on the process default.
  EXPECT_EQ(precision("%Y-%m-%d %H:%M:%E3S"), 3);
  EXPECT_EQ(precision("%Y-%m-%d %H:%M:%E9S"), 6);
  EXPECT_EQ(precision("%Y-%m-%d %H:%M:%E*S"), 6);
  EXPECT_EQ(precision(""), 6);
  // The option is shared by the whole process, so it is saved here and put back below. The checks
  // in between are EXPECTs, which do not leave the test on failure, so the restore is reached.
  const auto saved = g_TypeTraitsOptions->timeStampFormat;
  g_TypeTraitsOptions->timeStampFormat = TypeTraitsOptions::TimeFormat("%H:%M:%E2S");
  EXPECT_EQ(precision(""), 2);
  // A pattern of its own wins even if it names no digits: the default's 2 is not mixed in.
  EXPECT_EQ(precision("%H:%M:%S"), 6);
  g_TypeTraitsOptions->timeStampFormat = saved;
}

TEST(TemporalClassTest, KeyOrder) {
  auto f = MakeField("interval_ns", false);
  // -1.5 seconds against -1 second: the seconds are equal, so the nanoseconds have to decide, and
  // with their sign.
  const IntervalNano a{-1, -500000000}, b{-1, 0};
  EXPECT_TRUE(f->cachedFunctors[0].Test(&a, 8, &b, 8));
  auto z = MakeField("timestamp_tz", false);
  // The same second and nanosecond, differing only in the offset.
  const TimeStampOffset x{100, 5, 3600}, y{100, 5, -7200};
  EXPECT_TRUE(z->cachedFunctors[2].Test(&x, 16, &y, 16));
  auto d = MakeField("date", true);
  // The earlier date has the larger day and month, so the order holds only if the year counts
  // first. In the check below a null pointer stands for NULL, which comes before a value.
  const unsigned early = DateType::Pack(2023, 12, 31), late = DateType::Pack(2024, 1, 1);
  EXPECT_TRUE(d->cachedFunctors[0].Test(nullptr, 0, &early, 4));
  EXPECT_TRUE(d->cachedFunctors[0].Test(&early, 4, &late, 4));
}

// Every type, nullable and not: generated record values pass through the
// text stream and the binary stream and come back byte for byte.
TEST(RoundTripTest, GeneratedValuesThroughTextAndBinary) {
  // The fixed seed makes each run produce the same values, so a failure can be repeated.
  std::mt19937_64 engine(2024);
  // Both bounds can occur. hi - lo + 1 must fit a long, or the modulus would be wrong.
  auto uniform = [&](long lo, long hi) {
    return lo + static_cast<long>(engine() % static_cast<unsigned long>(hi - lo + 1));
  };
  const char* types[] = {"char", "uchar", "short", "ushort", "int", "uint", "long", "ulong",
                         "int128", "uint128", "float", "double", "decimal(7,2)",
                         "decimal(38,10)", "date", "datetime", "time", "time_ns", "interval",
                         "interval_ns", "timestamp", "timestamp_tz"};
  for (const char* type : types) {
    for (bool nullable : {false, true}) {
      SCOPED_TRACE(std::string(type) + (nullable ? " null" : ""));
      // The offset survives the text only if the pattern prints it, hence %Ez for timestamp_tz;
      // its default pattern shows no offset.
      const std::string pattern =
          std::string(type) == "timestamp_tz" ? "%Y-%m-%d %H:%M:%E*S %Ez" : "";
      // f prints the generated record, g parses that text, and h reads the bytes g writes, so each
      // step starts from a field that has not seen the value before.
      auto f = MakeField(type, nullable, pattern);
      auto g = MakeField(type, nullable, pattern);
      auto h = MakeField(type, nullable, pattern);
      const size_t w = f->fixedSize;
      for (int i = 0; i < 200; ++i) {
        // A valid record value of the type.
        unsigned char v[16] = {};
        // Random bytes are already valid values for the integer types. The other types replace
        // them below, because not all bit patterns survive their text form.
        for (auto& b : v) b = static_cast<unsigned char>(engine());
        const std::string t = type;
        if (t == "float" || t == "double") {
          if (t == "float") {
            const float x = static_cast<float>(std::ldexp(double(engine() % 1000000) - 5e5, uniform(-120, 120)));
            std::memcpy(v, &x, 4);
          } else {
            const double x = std::ldexp(double(engine() >> 11) - 4e15, uniform(-1000, 1000));
            std::memcpy(v, &x, 8);
          }
        } else if (t.rfind("decimal", 0) == 0) {
          const int p = t == "decimal(7,2)" ? 7 : 38;
          __int128 x = 0;
          // p decimal digits, at most 38 of them, stay below 10^38 and so fit the signed 128 bits.
          // All 16 bytes are copied, and the append below takes the low w of them.
          for (int k = 0; k < p; ++k) x = x * 10 + static_cast<int>(engine() % 10);
          if (engine() % 2) x = -x;
          std::memcpy(v, &x, 16);
        } else if (t == "date") {
          // From 1 January of year 1; 3652058 days later is 31 December 9999, so the year keeps to
          // four digits.
          const cctz::civil_day d = cctz::civil_day(1) + uniform(0, 3652058);
          const unsigned x = DateType::Pack(d.year(), d.month(), d.day());
          std::memcpy(v, &x, 4);
        } else if (t == "datetime") {
          // The same span in seconds, from 0001-01-01 00:00:00 to 9999-12-31 23:59:59.
          const long x = uniform(-62135596800L, 253402300799L);
          std::memcpy(v, &x, 8);
        } else if (t == "time" || t == "time_ns") {
          const TimeNano x{static_cast<uint32_t>(uniform(0, 86399)),
                           static_cast<uint32_t>(uniform(0, 999999999))};
          // Seconds come first in the structure, so the w = 4 bytes copied for time are just the
          // seconds, and the 8 for time_ns are both parts.
          std::memcpy(v, &x, w);
        } else if (t == "interval" || t == "interval_ns") {
          const long s = uniform(-2147483647L, 2147483647L);
          const long ns = uniform(0, 999999999);
          // The nanoseconds take the sign of the seconds. With mixed signs the text would carry
          // one part into the other, and the parsed record would differ in its bytes.
          const IntervalNano x{static_cast<int32_t>(s), static_cast<int32_t>(s < 0 ? -ns : ns)};
          std::memcpy(v, &x, w);
        } else if (t == "timestamp" || t == "timestamp_tz") {
          // The bounds keep the total nanoseconds within a signed 64-bit count. Offsets are whole
          // minutes up to 14 hours either way, since %Ez writes hours and minutes only. For a
          // plain timestamp w is 12, which leaves the offset out.
          const TimeStampOffset x{uniform(-9223372036L, 9223372035L),
                                  static_cast<uint32_t>(uniform(0, 999999999)),
                                  static_cast<int32_t>(uniform(-14 * 60, 14 * 60) * 60)};
          std::memcpy(v, &x, w);
        }
        // Every tenth value is NULL, 20 of the 200 for a nullable field.
        const bool isNull = nullable && i % 10 == 0;
        // Into record memory as the held value of f.
        std::string rec = nullable ? std::string(1, isNull ? 1 : 0) : std::string();
        // A NULL record ends after its flag, so no value bytes may follow.
        if (!isNull) rec.append(reinterpret_cast<char*>(v), w);
        const void* cursor = rec.data();
        testing::MemoryFile text;
        f->Print(text.get(), cursor, w, nullable);
        ASSERT_EQ(cursor, rec.data() + rec.size());
        const std::string printed = text.str();
        // The printed text still contains its separator, which the parser needs to find the end of
        // the token.
        const auto r = ParseText(*g, printed, true);
        ASSERT_EQ(r.status, 0) << printed;
        EXPECT_EQ(r.isNull, isNull);
        EXPECT_EQ(Hex(DumpHeld(*g, true)), Hex(rec)) << printed;
        const std::string bytes = WriteHeld(*g);
        ASSERT_EQ(ReadBytes(*h, bytes).status, 0);
        EXPECT_EQ(Hex(DumpHeld(*h, true)), Hex(rec)) << printed;
        EXPECT_EQ(PrintHeld(*h), printed);
      }
    }
  }
}

// datetime and timestamp texts against python's datetime for instants on both
// sides of 1970.
TEST(TemporalTextTest, InstantsMatchPython) {
  std::mt19937_64 engine(99);
  auto dt = MakeField("datetime", false);
  auto ts = MakeField("timestamp", false, "%Y-%m-%d %H:%M:%E6S");
  std::string list, ours;
  for (int i = 0; i < 200; ++i) {
    // From the start of 1840 to the last second of 2099, so about half of the instants lie before
    // 1970.
    const long s = -4102444800L + static_cast<long>(engine() % 8204889600UL);
    const uint32_t us = static_cast<uint32_t>(engine() % 1000000);
    list += '(';
    list += std::to_string(s) + "," + std::to_string(us) + "),";
    dt->AsDateTime()->value = s;
    // The value counts nanoseconds, hence the factor 1000. The %E6S pattern prints six digits, as
    // Python's %f does.
    ts->AsTimeStamp()->value = TimeStamp{s, us * 1000};
    std::string a = PrintHeld(*dt), b = PrintHeld(*ts);
    // The last character is the field separator, which Python's lines do not have.
    ours += a.substr(0, a.size() - 1) + "|" + b.substr(0, b.size() - 1) + "\n";
  }
  // All instants go into one script, so Python is started once and prints one line for each pair,
  // in the same order.
  const std::string reference = testing::PythonOutput(
      "import datetime\n"
      "e = datetime.datetime(1970, 1, 1)\n"
      "for s, us in [" +
      list +
      "]:\n"
      "  d = e + datetime.timedelta(seconds=s)\n"
      "  print(d.strftime('%Y-%m-%d %H:%M:%S') + '|' + (d + "
      "datetime.timedelta(microseconds=us)).strftime('%Y-%m-%d %H:%M:%S.%f'))\n");
  EXPECT_EQ(ours, reference);
}

}  // namespace
}  // namespace kiv
