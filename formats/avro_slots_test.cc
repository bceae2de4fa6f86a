// The Avro slots of the field types through kiv::AvroDataFileWriter and
// kiv::AvroDataFileReader: the value conversions, the union frame and the
// container with several blocks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/values/decimal.h"
#include "common/types/classes/date_time_type_traits.h"
#include "common/types/classes/date_type_traits.h"
#include "common/types/classes/decimal_type_traits.h"
#include "common/types/classes/integral_type_traits.h"
#include "common/types/classes/time_type_traits.h"
#include "common/types/classes/timestamp_type_traits.h"
#include "formats/avro_data_file.h"
#include "testing/scratch_dir.h"

namespace kiv {
namespace {

// Builds one field from a definition line and hands its ownership to the caller. The EXPECT does
// not stop a failed parse, so at(0) is there to throw if no field came out. Prepare runs before
// the field is used.
std::unique_ptr<TypeTraits> Field(const std::string& line) {
  TypeTraitsCollection fields;
  EXPECT_EQ(TypeTraitsParser::ParseFields(line + "\n", fields), std::nullopt) << line;
  fields.at(0)->Prepare();
  return std::move(fields[0]);
}

// Gives the field a value that is not NULL. A field counts as NULL when current is a null pointer,
// so setting value alone is not enough; current then points into the field itself.
template <typename F, typename V>
void Hold(F* field, const V& v) {
  field->value = v;
  field->current = &field->value;
}

// Runs the calls on a fresh writer that has no file open and returns the bytes they made. Expected
// values go through the same function, so the cases compare conversions and not the encoding of
// primitives.
std::string Encoded(const std::function<void(AvroDataFileWriterBase&)>& write) {
  AvroDataFileWriter writer;
  write(writer);
  EXPECT_TRUE(writer.ok);
  return writer.Datum();
}

// The held value of each type becomes the Avro value of its logical type.
TEST(AvroSlots, HeldValuesBecomeTheirAvroValues) {
  struct Case {
    const char* field;
    std::function<void(TypeTraits&)> hold;
    std::function<void(AvroDataFileWriterBase&)> expected;
  };
  using W = AvroDataFileWriterBase;
  // Decimals are big-endian two's complement, 8 bytes for 10 digits and 16 for 20: -100 ends in 9C
  // and 258 in 01 02. Dates count days from 1970-01-01, so 2000-02-29 is 10957 + 59 = 11016 and
  // the day before the epoch is -1.
  const Case cases[] = {
      {"v decimal(10,2)", [](TypeTraits& f) { Hold(f.AsDecimal(), __int128{-100}); },
       [](W& w) { w.WriteFixed("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x9C", 8); }},
      {"v decimal(20,2)", [](TypeTraits& f) { Hold(f.AsDecimal(), __int128{258}); },
       [](W& w) { w.WriteFixed("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01\x02", 16); }},
      {"v ulong",
       [](TypeTraits& f) {
         // Distinct bytes show the order: an unsigned long is stored least significant byte first,
         // unlike the decimals above.
         Hold(std::get<IntegralTypeTraits<unsigned long>*>(*f.AsIntegral()), 0x0102030405060708ul);
       },
       [](W& w) { w.WriteFixed("\x08\x07\x06\x05\x04\x03\x02\x01", 8); }},
      {"v uint",
       [](TypeTraits& f) {
         // The largest unsigned int does not fit Avro's signed 32-bit int, so the field is written
         // as a long.
         Hold(std::get<IntegralTypeTraits<unsigned int>*>(*f.AsIntegral()), 4294967295u);
       },
       [](W& w) { w.WriteLong(4294967295); }},
      {"v int null",
       [](TypeTraits& f) { Hold(std::get<IntegralTypeTraits<int>*>(*f.AsIntegral()), 5); },
       [](W& w) {
         // In a nullable field the union index goes before the value: 1 for a value, 0 for NULL.
         w.WriteUnionIndex(1);
         w.WriteInt(5);
       }},
      {"v int null",
       [](TypeTraits& f) {
         std::get<IntegralTypeTraits<int>*>(*f.AsIntegral())->current = nullptr;
       },
       [](W& w) {
         w.WriteUnionIndex(0);
         w.WriteNull();
       }},
      {"v date", [](TypeTraits& f) { Hold(f.AsDate(), DateType::Pack(2000, 2, 29)); },
       [](W& w) { w.WriteInt(11016); }},
      {"v date", [](TypeTraits& f) { Hold(f.AsDate(), DateType::Pack(1969, 12, 31)); },
       [](W& w) { w.WriteInt(-1); }},
      {"v datetime", [](TypeTraits& f) { Hold(f.AsDateTime(), -2l); },
       [](W& w) { w.WriteLong(-2000); }},
      {"v time", [](TypeTraits& f) { Hold(f.AsTime(), Time{86399}); },
       [](W& w) { w.WriteInt(86399000); }},
      {"v time_ns",
       [](TypeTraits& f) {
         // One second and 999999 ns are 1000999.999 microseconds; the fraction is dropped.
         Hold(f.AsTimeNano(), TimeNano{1, 999999});
       },
       [](W& w) { w.WriteLong(1000999); }},
      {"v timestamp",
       [](TypeTraits& f) {
         Hold(f.AsTimeStamp(), TimeStamp{1, 123456789});
       },
       [](W& w) { w.WriteLong(1123456); }},
      {"v timestamp",
       [](TypeTraits& f) {
         // The nanoseconds of a timestamp count forward even before the epoch: -1000000 + 999999
         // microseconds make -1.
         Hold(f.AsTimeStamp(), TimeStamp{-1, 999999000});
       },
       [](W& w) { w.WriteLong(-1); }},
      {"v timestamp_tz",
       [](TypeTraits& f) {
         // The offset of an hour leaves no trace in the datum, which holds the instant alone.
         Hold(f.AsTimeStampOffset(), TimeStampOffset{0, 0, 3600});
       },
       [](W& w) { w.WriteLong(0); }},
      {"v interval_ns",
       [](TypeTraits& f) {
         // An interval carries its sign in both parts, so -1 s and -500000000 ns add up to
         // -1500000 microseconds.
         Hold(f.AsIntervalNano(), IntervalNano{-1, -500000000});
       },
       [](W& w) { w.WriteLong(-1500000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    auto field = Field(c.field);
    c.hold(*field);
    EXPECT_EQ(Encoded([&](W& w) { field->Write(w); }), Encoded(c.expected));
    // The record-memory form writes the same.
    std::string memory(64, '\0');
    // Dump is given no size, so the buffer has to be large enough for the widest case. Dump moves
    // out past what it stored and Write moves cursor past what it read; the two must meet, or the
    // next field of a record would be read from the wrong place.
    void* out = memory.data();
    field->Dump(out, true);
    const void* cursor = memory.data();
    EXPECT_EQ(Encoded([&](W& w) { field->Write(w, cursor, 0, true); }), Encoded(c.expected));
    EXPECT_EQ(cursor, out);
  }
}

// Reading floors the instants, gives timestamp_tz the offset 0 and counts
// the flag byte only when asked.
TEST(AvroSlots, ReadsConvertAndCount) {
  AvroDataFileReader reader;
  std::string datum;
  // isNull works both ways: it goes in as the wish to count the flag byte and comes out as whether
  // the value was NULL. EndRecord then checks that the read used up the whole datum.
  const auto read = [&](TypeTraits& f, bool countFlag, unsigned long& size) {
    reader.SetDatum(datum.data(), datum.size());
    bool isNull = countFlag;
    EXPECT_TRUE(f.Read(reader, size, isNull));
    EXPECT_EQ(reader.EndRecord(), std::nullopt);
    return isNull;
  };
  unsigned long size = 0;

  auto tz = Field("v timestamp_tz");
  // The field starts with an offset of 3600, so the 0 expected below proves that the read
  // overwrites it.
  Hold(tz->AsTimeStampOffset(), TimeStampOffset{5, 0, 3600});
  datum = Encoded([](AvroDataFileWriterBase& w) { w.WriteLong(-1); });
  EXPECT_FALSE(read(*tz, true, size));
  const TimeStampOffset& v = tz->AsTimeStampOffset()->value;
  EXPECT_EQ(v.seconds, -1);
  EXPECT_EQ(v.nanoseconds, 999999000u);
  EXPECT_EQ(v.offset, 0);
  // The flag byte was asked for, but this field is not nullable and has none, so the size is the
  // value's 16 bytes.
  EXPECT_EQ(size, 16u);

  auto n = Field("v datetime null");
  datum = Encoded([](AvroDataFileWriterBase& w) {
    w.WriteUnionIndex(1);
    w.WriteLong(-1500);
  });
  size = 0;
  EXPECT_FALSE(read(*n, true, size));
  EXPECT_EQ(n->AsDateTime()->value, -2);
  // Eight bytes of value and one flag byte. The NULLs below have no value bytes, so they count 0
  // without the flag and 1 with it.
  EXPECT_EQ(size, 9u);
  datum = Encoded([](AvroDataFileWriterBase& w) {
    w.WriteUnionIndex(0);
    w.WriteNull();
  });
  size = 0;
  EXPECT_TRUE(read(*n, false, size));
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(read(*n, true, size));
  EXPECT_EQ(size, 1u);

  // The union has two branches, 0 and 1, so index 2 has to fail. The lambda expects success, hence
  // the direct call.
  datum = Encoded([](AvroDataFileWriterBase& w) { w.WriteUnionIndex(2); });
  reader.SetDatum(datum.data(), datum.size());
  bool isNull = true;
  EXPECT_FALSE(n->Read(reader, size, isNull));
}

// A value the Avro type cannot carry, or a NULL in a field that is not
// nullable, fails the record instead of leaving a short datum.
TEST(AvroSlots, UnwritableValuesFailTheRecord) {
  testing::ScratchDir dir;
  auto dt = Field("v datetime");
  auto i = Field("v int");
  AvroDataFileWriter writer;
  ASSERT_EQ(writer.Open(dir / "v.avro", "\"long\"", AvroDataFileWriter::Codec::Null), std::nullopt);
  // 2^60 seconds times 1000 goes beyond 64 bits, so there is no count of milliseconds to write.
  // Write itself returns nothing here; EndRecord reports the failure.
  Hold(dt->AsDateTime(), 1l << 60);
  dt->Write(writer);
  EXPECT_EQ(writer.EndRecord(), "Avro file '" + dir / "v.avro" +
                                    "': record no. 1 not written: a value the Avro type cannot "
                                    "carry, or a NULL in a field that is not nullable");

  AvroDataFileWriter second;
  ASSERT_EQ(second.Open(dir / "i.avro", "\"int\"", AvroDataFileWriter::Codec::Null), std::nullopt);
  std::get<IntegralTypeTraits<int>*>(*i->AsIntegral())->current = nullptr;
  i->Write(second);
  EXPECT_NE(second.EndRecord(), std::nullopt);
  // A failed record is also reported by Close, so a caller that looks only there still learns of
  // it.
  EXPECT_NE(second.Close(), std::nullopt);
}

// Records spread over many blocks come back in order; a record larger than
// a block is refused.
TEST(AvroSlots, ContainerOfManyBlocks) {
  testing::ScratchDir dir;
  const std::string schema =
      R"({"type": "record", "name": "r", "fields": [{"name": "n", "type": "long"},)"
      R"( {"name": "s", "type": "string"}]})";
  for (auto codec : {AvroDataFileWriter::Codec::Null, AvroDataFileWriter::Codec::Deflate}) {
    AvroDataFileWriter writer;
    // A record takes at most 13 bytes, 4 for the number and 9 for the string, so blocks of 256
    // bytes split the 1000 records into dozens. The string lengths run from 0 to 8, which covers
    // the empty one.
    ASSERT_EQ(writer.Open(dir / "many.avro", schema, codec, 256), std::nullopt);
    for (int64_t n = 0; n < 1000; ++n) {
      writer.WriteLong(n * 7919);
      writer.WriteBytes("abcdefgh", n % 9);
      ASSERT_EQ(writer.EndRecord(), std::nullopt);
    }
    writer.WriteLong(1);
    const std::string big(300, 'x');
    writer.WriteBytes(big.data(), big.size());
    const auto tooLarge = writer.EndRecord();
    ASSERT_NE(tooLarge, std::nullopt);
    EXPECT_EQ(
        tooLarge->rfind("Avro file '" + dir / "many.avro" + "': record no. 1001 not written: ", 0),
        0u)
        << *tooLarge;
    // Close repeats the failure, yet the 1000 records before it are in the file and are read back
    // below.
    EXPECT_NE(writer.Close(), std::nullopt);

    AvroDataFileReader reader;
    ASSERT_EQ(reader.Open(dir / "many.avro", schema), std::nullopt);
    int64_t n = 0;
    for (; reader.NextRecord() == 0; ++n) {
      int64_t value;
      std::vector<char> bytes;
      ASSERT_TRUE(reader.ReadLong(value) && reader.ReadBytes(bytes));
      EXPECT_EQ(value, n * 7919);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("abcdefgh").substr(0, n % 9));
      ASSERT_EQ(reader.EndRecord(), std::nullopt);
    }
    EXPECT_EQ(n, 1000);
    // NextRecord also leaves the loop on a failure; the empty error shows that the file simply
    // ended.
    EXPECT_EQ(reader.Error(), "");
  }
}

}  // namespace
}  // namespace kiv
