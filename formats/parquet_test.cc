// The Thrift compact codec, the hybrid runs, kiv's Parquet writer and reader
// against each other (values, NULLs, pages, row groups, codecs) and their
// failures: hostile files, sticky writer errors, values a field cannot hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/definitions/definitions.h"
#include "common/runtime/io/compression.h"
#include "common/types/classes/date_type_traits.h"
#include "common/types/classes/timestamp_type_traits.h"
#include "formats/parquet_encoding.h"
#include "formats/parquet_format.h"
#include "formats/parquet_reader.h"
#include "formats/parquet_writer.h"
#include "formats/thrift_compact.h"
#include "testing/scratch_dir.h"

namespace kiv {
namespace {

using testing::ScratchDir;
using thrift::CompactReader;
using thrift::CompactWriter;
using thrift::Type;

// Lower-case pairs with one space between them and none at the ends, so that expected bytes can be
// written as plain text; no bytes give an empty text. The loop takes unsigned char because a
// signed byte from 0x80 up would shift to a negative index into digits.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (unsigned char b : bytes) {
    if (!s.empty()) s += ' ';
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// Takes ints, since a braced 0xff would be a narrowing error for a signed char. Zero bytes are
// kept: the length comes from the list, not from a terminator.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// --- Thrift compact

TEST(ThriftCompact, EncodesFieldHeadersAndValues) {
  // `write` adds only the fields. The loop below opens and closes the struct around it, which is
  // why the expected texts end in the stop byte 00.
  struct Case {
    const char* name;
    void (*write)(CompactWriter&);
    const char* hex;
  };
  const Case cases[] = {
      {"short header, zigzag i32", [](CompactWriter& w) { w.FieldI32(1, 1); }, "15 02 00"},
      {"negative i32", [](CompactWriter& w) { w.FieldI32(1, -1); }, "15 01 00"},
      // zigzag(-25200) = 50399, the varint DF 89 03 of the protocol's example.
      {"multi-byte varint", [](CompactWriter& w) { w.FieldI32(2, -25200); }, "25 df 89 03 00"},
      {"long header for a delta above 15",
       [](CompactWriter& w) {
         // Field 1 fits the short header 15 (delta 1, type 5) and its zero is 00. Field 20 is 19
         // further, more than a four-bit delta can hold, so the header is the bare type 06
         // followed by the id itself in zigzag, 20 -> 40 = 28; the value 1 is 02.
         w.FieldI32(1, 0);
         w.FieldI64(20, 1);
       },
       "15 00 06 28 02 00"},
      {"booleans in the header",
       [](CompactWriter& w) {
         // A boolean has no value byte: the type nibble is 1 for true and 2 for false. With a
         // delta of 1 each the fields are 11 and 12.
         w.FieldBool(1, true);
         w.FieldBool(2, false);
       },
       "11 12 00"},
      {"binary", [](CompactWriter& w) { w.FieldBinary(4, "ab"); }, "48 02 61 62 00"},
      {"short list",
       [](CompactWriter& w) {
         // 29 is delta 2 with the list type 9; 35 packs the count 3 and the element type 5 into
         // one byte. The elements 0, 1, 3 follow in zigzag as 00 02 06, without headers of their
         // own.
         w.FieldList(2, Type::I32, 3);
         for (int v : {0, 1, 3}) w.ElementI32(v);
       },
       "29 35 00 02 06 00"},
      {"long list",
       [](CompactWriter& w) {
         // 15 is the smallest count that needs the long form: the nibble f announces that the
         // count follows as a varint, here 0f. A count of 14 would still fit the nibble.
         w.FieldList(1, Type::I32, 15);
         for (int i = 0; i < 15; ++i) w.ElementI32(0);
       },
       "19 f5 0f 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"nested struct restarts the field ids",
       [](CompactWriter& w) {
         // Inside the struct the deltas count from 0 again, so its field 1 is 15. After its stop
         // byte the outer count must go on from 5: field 6 is then delta 1, again 15, and not a
         // delta of 6.
         w.FieldStruct(5);
         w.FieldI32(1, 1);
         w.EndStruct();
         w.FieldI32(6, 1);
       },
       "5c 15 02 00 15 02 00"},
  };
  for (const Case& c : cases) {
    std::string out;
    CompactWriter w(out);
    w.BeginStruct();
    c.write(w);
    w.EndStruct();
    EXPECT_EQ(Hex(out), c.hex) << c.name;
  }
}

TEST(ThriftCompact, DecodesWhatItEncodesAndSkipsUnknownFields) {
  std::string out;
  CompactWriter w(out);
  w.BeginStruct();
  // The ids cover both header forms when read back: 1 and 3 are small deltas, 300 is 297 further
  // and carries its id in full, and 301 is a delta of 1 again.
  w.FieldI32(1, -7);
  w.FieldStruct(3);  // unknown to the reader below: skipped whole
  w.FieldBinary(1, "x");
  w.FieldList(2, Type::Struct, 1);
  w.BeginStruct();
  w.FieldBool(1, true);
  w.EndStruct();
  w.EndStruct();
  w.FieldI64(300, -1234567890123);
  w.FieldBinary(301, "hello");
  w.EndStruct();

  CompactReader r(out.data(), out.size());
  ASSERT_TRUE(r.BeginStruct());
  Type t;
  int16_t id;
  int32_t i32 = 0;
  int64_t i64 = 0;
  std::string_view text;
  std::vector<int16_t> ids;
  // The value has to be consumed, by a read of its type or by Skip, before the next NextField;
  // otherwise its bytes would be taken for a field header.
  while (r.NextField(t, id)) {
    ids.push_back(id);
    if (id == 1)
      ASSERT_TRUE(r.ReadI32(t, i32));
    else if (id == 300)
      ASSERT_TRUE(r.ReadI64(t, i64));
    else if (id == 301)
      ASSERT_TRUE(r.ReadBinary(t, text));
    else
      ASSERT_TRUE(r.Skip(t));
  }
  EXPECT_TRUE(r.ok());
  // The ids 1 and 2 inside the skipped struct do not appear: Skip takes the struct with its nested
  // list up to its own stop byte.
  EXPECT_EQ(ids, (std::vector<int16_t>{1, 3, 300, 301}));
  EXPECT_EQ(i32, -7);
  EXPECT_EQ(i64, -1234567890123);
  EXPECT_EQ(text, "hello");
  // The stop byte of the outer struct is consumed too. A footer or page header can therefore be
  // followed directly by other data, starting at Position.
  EXPECT_EQ(r.Position(), out.size());
}

// Damaged encodings fail the reader without reading past the bytes.
TEST(ThriftCompact, HostileEncodingsFail) {
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += Bytes({0x1c});  // struct field 1, nested
  // How the lengths overrun: the varint of ten bytes carries 70 bits; the binary declares 5 bytes
  // where 2 are left; the list declares 65535 elements (ff ff 03) with one byte left. A reader
  // must compare such counts with the remaining bytes before it uses them.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"no stop field", Bytes({0x15, 0x02})},
      {"varint cut short", Bytes({0x15, 0x80, 0x80})},
      {"varint beyond 64 bits",
       Bytes({0x16, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f, 0x00})},
      {"binary longer than the bytes", Bytes({0x18, 0x05, 0x61, 0x00})},
      {"list longer than the bytes", Bytes({0x19, 0xf5, 0xff, 0xff, 0x03, 0x00})},
      {"unknown type nibble", Bytes({0x1e, 0x00})},
      {"nesting beyond the limit", deep},
  };
  for (const auto& c : cases) {
    CompactReader r(c.bytes.data(), c.bytes.size());
    bool ok = r.BeginStruct();
    Type t;
    int16_t id;
    while (ok && r.NextField(t, id)) ok = r.Skip(t);
    // NextField returns false at a stop byte as well as after a failure, so the end of the loop
    // alone says nothing; ok() tells the two apart.
    EXPECT_FALSE(r.ok()) << c.name;
  }
}

TEST(ParquetFormat, PageHeaderAndFooterRoundTrip) {
  parquet::PageHeader h;
  h.type = parquet::PageType::DataV2;
  h.uncompressedSize = 100;
  h.compressedSize = 60;
  h.numValues = 9;
  h.numNulls = 2;
  h.numRows = 9;
  h.encoding = parquet::Encoding::RleDictionary;
  h.definitionLength = 3;
  // False is the value worth testing: the format's default is true, so a header that dropped the
  // field would come back as compressed.
  h.isCompressed = false;
  std::string bytes;
  parquet::Encode(h, bytes);
  CompactReader r(bytes.data(), bytes.size());
  parquet::PageHeader back;
  ASSERT_TRUE(parquet::Decode(r, back));
  // The test does not assign this flag in h; it tells that the decoded bytes carried the header
  // belonging to the page type.
  EXPECT_TRUE(back.hasTypeHeader);
  EXPECT_EQ(back.numNulls, 2);
  EXPECT_EQ(back.definitionLength, 3);
  EXPECT_EQ(back.encoding, parquet::Encoding::RleDictionary);
  EXPECT_FALSE(back.isCompressed);

  // A footer without its required row groups does not decode.
  std::string footer;
  CompactWriter w(footer);
  w.BeginStruct();
  // In the footer, field 1 is the version, 2 the schema and 3 the row count. Field 4, the row
  // groups, is the one left out; a file without rows has to give it as an empty list.
  w.FieldI32(1, 1);
  w.FieldList(2, Type::Struct, 0);
  w.FieldI64(3, 0);
  w.EndStruct();
  CompactReader f(footer.data(), footer.size());
  parquet::FileMetaData meta;
  EXPECT_FALSE(parquet::Decode(f, meta));
}

// --- hybrid runs

TEST(ParquetHybrid, DecodesRunsAndRefusesDamagedOnes) {
  struct Case {
    std::string bytes;
    int width;
    std::vector<uint32_t> values;  // decoded before the end or the damage
    bool damaged;                  // a further value is a failure
  };
  // The low bit of a run's header selects the form. 06 is a repeated run of 6 >> 1 = 3 values. 03
  // is bit-packed with 3 >> 1 = 1 group of 8 values, at width 3 in 3 bytes. 04 07 02 05 is two
  // times 7, then one 5. In the damaged ones, 09 exceeds the 7 that three bits can hold, 05
  // announces two groups and so needs 6 bytes, and 80 promises another header byte.
  const Case cases[] = {
      {Bytes({0x06, 0x01}), 1, {1, 1, 1}, false},
      // Bit-packed: one group of 8 three-bit values 0..7 (LSB first).
      {Bytes({0x03, 0x88, 0xc6, 0xfa}), 3, {0, 1, 2, 3, 4, 5, 6, 7}, false},
      {Bytes({0x04, 0x07, 0x02, 0x05}), 3, {7, 7, 5}, false},
      {Bytes({0x04, 0x09}), 3, {}, true},         // repeated value beyond the width
      {Bytes({0x05, 0x01}), 3, {}, true},         // two groups, one byte
      {Bytes({0x02, 0x01, 0x80}), 1, {1}, true},  // header cut short
  };
  for (const Case& c : cases) {
    parquet::HybridDecoder d(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                             c.width);
    std::vector<uint32_t> got;
    uint32_t v;
    while (got.size() < c.values.size() && d.Next(v)) got.push_back(v);
    EXPECT_EQ(got, c.values) << Hex(c.bytes);
    // The loop tests the count before it calls Next, so the decoder has not been asked for more
    // than the good values. It must still be ok here: damage counts only once decoding reaches it.
    EXPECT_TRUE(d.ok()) << Hex(c.bytes);
    if (c.damaged) {
      EXPECT_FALSE(d.Next(v));
      EXPECT_FALSE(d.ok());
    }
  }
  std::string bits = Bytes({0x05});
  std::string out;
  // Three values of which two are 1, from the bits 101: a mixture becomes one bit-packed group,
  // header 03 and the byte 05.
  parquet::EncodeBitRuns(bits, 3, 2, out);
  EXPECT_EQ(Hex(out), "03 05");
  out.clear();
  // When the number of ones equals the number of values, a single repeated run is written: 20 << 1
  // = 40 = 28, then the value 01. The result follows from the counts, not from the bits, which
  // hold one byte here.
  parquet::EncodeBitRuns(bits, 20, 20, out);
  EXPECT_EQ(Hex(out), "28 01");
}

// --- writer and reader

// Writes n records of every column kind (NULL in every third record of the
// nullable ones) and reads them back column by column or record by record.
struct AllKinds {
  // The order here is the column number that Check and Read use, and the order in which Write must
  // supply values. Columns with an even number are nullable, the odd ones are not. A column added
  // here needs its counterpart in the three other methods and in the count of 13.
  static void Declare(ParquetFileWriter& w) {
    w.AddBooleanColumn("b", true);
    w.AddInt8Column("i8", false);
    w.AddUInt16Column("u16", true);
    w.AddInt32Column("i32", false);
    w.AddUInt64Column("u64", true);
    w.AddDoubleColumn("d", false);
    w.AddDecimalColumn("d8", true, 8, 18, 2);
    w.AddDecimalColumn("d16", false, 16, 38, 0);
    w.AddDateColumn("day", true);
    w.AddTimestampColumn("ts", false, true);
    w.AddTimeColumn("t", true, false);
    w.AddFixedLenByteArrayColumn("fix", false, 3);
    w.AddByteArrayColumn("var", true);
  }
  // Writes one complete record. The writer is given no column number: each call fills the next
  // declared column, so a missing or swapped call would put values into the wrong columns. Values
  // depend on i alone, which lets Read compute what to expect without keeping the data.
  static void Write(ParquetFileWriter& w, int i) {
    const bool null = i % 3 == 2;
    const bool b = i % 2 == 0;
    // Runs through the whole range: i = 0 gives -128, i = 255 gives 127, and i = 256 starts again
    // at -128.
    const int8_t i8 = static_cast<int8_t>(i % 256 - 128);
    const uint16_t u16 = static_cast<uint16_t>(65535 - i);
    const int32_t i32 = i * 1000;
    // Starts at the largest uint64 and stays above the int64 range, so a column read back as
    // signed would show negative numbers.
    const uint64_t u64 = 18446744073709551615ull - static_cast<uint64_t>(i);
    // Multiples of one half are exact in binary, which is why Read may compare doubles for
    // equality.
    const double d = i * 0.5;
    // The unscaled number of a DECIMAL(18,2): record 3 holds -303, that is -3.03.
    const int64_t d8 = -i * 101;
    unsigned char d16[16] = {};
    // The last byte is the lowest one of a big-endian 16-byte integer. From i = 256 on only the
    // low byte is kept, and Read applies the same cast.
    d16[15] = static_cast<unsigned char>(i);
    // Records below 100 lie before 1970 and have negative day counts.
    const int32_t day = i - 100;
    // Record 0 is one second before the epoch, so negative seconds are covered; with the
    // nanoseconds added below, record 5 is 4 s and 5 ns.
    const int64_t seconds = -1 + i;
    const uint32_t t = static_cast<uint32_t>(i * 7 % 86400);
    const std::string fix = std::string{'k', static_cast<char>('0' + i % 10), 'z'};
    // Lengths go from 0 to 4, for example "hh" for i = 7. Record 0 is an empty string that is not
    // NULL, and the two must stay distinct through the file.
    const std::string var(static_cast<size_t>(i % 5), static_cast<char>('a' + i % 26));
    w.WriteBoolean(null ? nullptr : &b);
    w.WriteInt8(&i8);
    w.WriteUInt16(null ? nullptr : &u16);
    w.WriteInt32(&i32);
    w.WriteUInt64(null ? nullptr : &u64);
    w.WriteDouble(&d);
    // The calls follow the storage form and not the logical type: a decimal of width 8 is written
    // as its unscaled int64, one of width 16 as bytes, a date as its int32 day count.
    w.WriteInt64(null ? nullptr : &d8);
    w.WriteFixedLengthBytes(d16);
    w.WriteInt32(null ? nullptr : &day);
    w.WriteTimestamp(true, &seconds, static_cast<uint32_t>(i));
    w.WriteTime(false, null ? nullptr : &t, 0);
    w.WriteFixedLenByteArray(fix.data());
    // data() of an empty std::string is not a null pointer, so an empty text is written as a value
    // and only the explicit nullptr makes a NULL.
    w.WriteByteArray(null ? nullptr : var.data(), var.size());
  }
  // Has to run before the first read, because a column yields values only to reads of the kind it
  // was checked as. The arguments repeat those of Declare. A failing ASSERT leaves this method
  // only, not the calling test.
  static void Check(ParquetFileReader& r) {
    ASSERT_EQ(r.ColumnCount(), 13u);
    EXPECT_TRUE(r.CheckBooleanColumn(0, true));
    EXPECT_TRUE(r.CheckInt8Column(1, false));
    EXPECT_TRUE(r.CheckUInt16Column(2, true));
    EXPECT_TRUE(r.CheckInt32Column(3, false));
    EXPECT_TRUE(r.CheckUInt64Column(4, true));
    EXPECT_TRUE(r.CheckDoubleColumn(5, false));
    EXPECT_TRUE(r.CheckDecimalColumn(6, true, 8, 18, 2));
    EXPECT_TRUE(r.CheckDecimalColumn(7, false, 16, 38, 0));
    EXPECT_TRUE(r.CheckDateColumn(8, true));
    EXPECT_TRUE(r.CheckTimestampColumn(9, false, true));
    EXPECT_TRUE(r.CheckTimeColumn(10, true, false));
    EXPECT_TRUE(r.CheckFixedLenByteArrayColumn(11, false, 3));
    EXPECT_TRUE(r.CheckByteArrayColumn(12, true));
  }
  // Reads the value of column `column` of record i and compares it.
  static void Read(ParquetFileReader& r, int column, int i) {
    // The same rule as in Write; the two must change together.
    const bool null = i % 3 == 2;
    bool b;
    int8_t i8;
    uint16_t u16;
    int32_t i32;
    uint64_t u64;
    double d;
    int64_t i64;
    char bytes[16];
    uint32_t u32, ns;
    std::string text;
    // The reads take the pointer by reference: a value is stored where it points, a NULL sets the
    // pointer itself to null. That is why the pointers are set up anew on each call, and why the
    // variables, which stay unset for a NULL, are compared only for records that have a value.
    bool* pb = &b;
    int8_t* p8 = &i8;
    uint16_t* p16 = &u16;
    int32_t* p32 = &i32;
    uint64_t* pu64 = &u64;
    double* pd = &d;
    int64_t* p64 = &i64;
    char* pc = bytes;
    uint32_t* pu32 = &u32;
    std::string* ps = &text;
    // Names the column and the record in a failure message, since the same checks run for
    // thousands of values.
    SCOPED_TRACE("column " + std::to_string(column) + ", record " + std::to_string(i));
    switch (column) {
      case 0:
        ASSERT_TRUE(r.ReadBoolean(pb)) << r.Error();
        EXPECT_EQ(pb == nullptr, null);
        if (!null) {
          EXPECT_EQ(b, i % 2 == 0);
        }
        break;
      case 1:
        ASSERT_TRUE(r.ReadInt8(p8)) << r.Error();
        EXPECT_EQ(i8, i % 256 - 128);
        break;
      case 2:
        ASSERT_TRUE(r.ReadUInt16(p16)) << r.Error();
        EXPECT_EQ(p16 == nullptr, null);
        if (!null) {
          EXPECT_EQ(u16, 65535 - i);
        }
        break;
      case 3:
        ASSERT_TRUE(r.ReadInt32(p32)) << r.Error();
        EXPECT_EQ(i32, i * 1000);
        break;
      case 4:
        ASSERT_TRUE(r.ReadUInt64(pu64)) << r.Error();
        EXPECT_EQ(pu64 == nullptr, null);
        if (!null) {
          EXPECT_EQ(u64, 18446744073709551615ull - static_cast<uint64_t>(i));
        }
        break;
      case 5:
        ASSERT_TRUE(r.ReadDouble(pd)) << r.Error();
        EXPECT_EQ(d, i * 0.5);
        break;
      case 6:
        ASSERT_TRUE(r.ReadInt64(p64)) << r.Error();
        EXPECT_EQ(p64 == nullptr, null);
        if (!null) {
          EXPECT_EQ(i64, -i * 101);
        }
        break;
      case 7:
        ASSERT_TRUE(r.ReadFixedLengthBytes(pc, 16)) << r.Error();
        EXPECT_EQ(static_cast<unsigned char>(bytes[15]), static_cast<unsigned char>(i));
        // The first byte holds the sign and the highest bits, so it stays 0 for these small
        // positive numbers; a reversed byte order would show here.
        EXPECT_EQ(bytes[0], 0);
        break;
      case 8:
        ASSERT_TRUE(r.ReadInt32(p32)) << r.Error();
        EXPECT_EQ(p32 == nullptr, null);
        if (!null) {
          EXPECT_EQ(i32, i - 100);
        }
        break;
      case 9:
        ASSERT_TRUE(r.ReadTimestamp(true, p64, &ns)) << r.Error();
        EXPECT_EQ(i64, i - 1);
        EXPECT_EQ(ns, static_cast<uint32_t>(i));
        break;
      case 10:
        // This column has whole seconds, so the nanoseconds are passed in but not compared.
        ASSERT_TRUE(r.ReadTime(false, pu32, &ns)) << r.Error();
        EXPECT_EQ(pu32 == nullptr, null);
        if (!null) {
          EXPECT_EQ(u32, static_cast<uint32_t>(i * 7 % 86400));
        }
        break;
      case 11:
        ASSERT_TRUE(r.ReadFixedLenByteArray(pc, 3)) << r.Error();
        EXPECT_EQ(std::string(bytes, 3), (std::string{'k', static_cast<char>('0' + i % 10), 'z'}));
        break;
      case 12:
        ASSERT_TRUE(r.ReadByteArray(ps)) << r.Error();
        EXPECT_EQ(ps == nullptr, null);
        if (!null) {
          EXPECT_EQ(text, std::string(static_cast<size_t>(i % 5), 'a' + i % 26));
        }
        break;
    }
  }
};

TEST(ParquetFile, EveryKindRoundTripsOverPagesAndRowGroups) {
  struct Case {
    const char* name;
    ParquetFileWriter::Options options;
    int records;
    bool byColumn;
  };
  const Case cases[] = {
      {"snappy, one page", {ParquetFileWriter::Codec::Snappy, 1ul << 20, 1ul << 20}, 50, false},
      {"uncompressed, small pages and row groups",
       {ParquetFileWriter::Codec::Uncompressed, 2000, 100},
       700,
       false},
      {"snappy, small pages, read column by column",
       {ParquetFileWriter::Codec::Snappy, 3000, 64},
       500,
       true},
      {"no records", {}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ParquetFileWriter w;
    // Open returns an optional error text: an empty optional, false here, means success.
    ASSERT_FALSE(w.Open(dir / "f.parquet", c.options));
    AllKinds::Declare(w);
    for (int i = 0; i < c.records; ++i) AllKinds::Write(w, i);
    // The file can be read only after a Close without error, because Close completes it with the
    // footer.
    ASSERT_EQ(w.Close(), std::nullopt);
    ParquetFileReader r;
    ASSERT_EQ(r.Open(dir / "f.parquet"), std::nullopt);
    EXPECT_EQ(r.RowCount(), static_cast<uint64_t>(c.records));
    // Runs for the case without records too: an empty file still describes its columns and binds
    // them.
    AllKinds::Check(r);
    if (c.byColumn) {
      for (int column = 0; column < 13; ++column) {
        for (int i = 0; i < c.records; ++i) {
          // Needed before each value, since a read moves the reader on to the next column. The
          // column's own position is unaffected, so the next read of it yields its next record.
          r.SelectColumn(column);
          AllKinds::Read(r, column, i);
        }
      }
    } else {
      // No SelectColumn is needed in record order: a read advances to the next column, and after
      // column 12 comes column 0 of the next record.
      for (int i = 0; i < c.records; ++i)
        for (int column = 0; column < 13; ++column) AllKinds::Read(r, column, i);
    }
    // A failed reader stays failed, so this one check at the end covers all the reads before it.
    EXPECT_TRUE(r.ok) << r.Error();
  }
}

// The first failure sticks: Close returns it and leaves the file without
// footer, which the reader refuses.
TEST(ParquetFile, WriterFailuresStickAndLeaveNoCompleteFile) {
  struct Case {
    const char* name;
    void (*declare)(ParquetFileWriter&);
    void (*write)(ParquetFileWriter&);
    const char* error;  // part of the error text
  };
  const Case cases[] = {
      {"a timestamp beyond NANOS",
       [](ParquetFileWriter& w) { w.AddTimestampColumn("ts", false, true); },
       [](ParquetFileWriter& w) {
         // INT64 nanoseconds end at 9223372036.854775807 s, so 9223372037 is the first whole
         // second beyond them. The good value after it must not clear the error.
         const int64_t ok = 0, far = 9223372037;
         w.WriteTimestamp(true, &ok, 0);
         w.WriteTimestamp(true, &far, 0);
         w.WriteTimestamp(true, &ok, 0);
       },
       "column 'ts', record 2: the timestamp 9223372037.0 s does not fit NANOS"},
      {"NULL in a column that is not nullable",
       [](ParquetFileWriter& w) { w.AddInt32Column("n", false); },
       [](ParquetFileWriter& w) { w.WriteInt32(nullptr); },
       "column 'n', record 1: NULL in a column that is not nullable"},
      {"a value of another kind", [](ParquetFileWriter& w) { w.AddByteArrayColumn("s", true); },
       [](ParquetFileWriter& w) {
         // The kind is compared before anything is converted: the column is a byte array, so a
         // double is refused whatever its value.
         const double d = 1;
         w.WriteDouble(&d);
       },
       "a double value for a byte array column"},
      {"a decimal beyond its precision",
       [](ParquetFileWriter& w) { w.AddDecimalColumn("d", false, 8, 3, 1); },
       [](ParquetFileWriter& w) {
         // Precision 3 allows unscaled values up to 999; with scale 1 this one would be 100.0,
         // four digits.
         const int64_t v = 1000;
         w.WriteInt64(&v);
       },
       "1000 does not fit the precision 3"},
      {"a time of day beyond the day",
       [](ParquetFileWriter& w) { w.AddTimeColumn("t", false, true); },
       [](ParquetFileWriter& w) {
         // The last second of a day is 86399, so this is the first value outside it.
         const uint32_t s = 86400;
         w.WriteTime(true, &s, 0);
       },
       "is not within a day"},
      {"an incomplete last record",
       [](ParquetFileWriter& w) {
         w.AddInt8Column("a", false);
         w.AddInt8Column("b", false);
       },
       [](ParquetFileWriter& w) {
         // The value itself is fine. Only Close can tell that the record ends after column "a".
         const int8_t v = 1;
         w.WriteInt8(&v);
       },
       "record 1 has values for 1 of 2 columns"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ParquetFileWriter w;
    ASSERT_FALSE(w.Open(dir / "f.parquet", {}));
    c.declare(w);
    c.write(w);
    // The results of the writes are not looked at: the first error is kept by the writer and Close
    // hands it back.
    const std::optional<std::string> error = w.Close();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(c.error), std::string::npos) << *error;
    ParquetFileReader r;
    const std::optional<std::string> readError = r.Open(dir / "f.parquet");
    EXPECT_TRUE(readError);
  }
}

// A valid file of two columns and a few records, as bytes.
std::string SmallFile(const std::string& path, ParquetFileWriter::Codec codec) {
  ParquetFileWriter w;
  EXPECT_FALSE(w.Open(path, {codec, 1ul << 20, 1ul << 20}));
  w.AddInt32Column("n", true);
  w.AddByteArrayColumn("s", false);
  for (int32_t i = 0; i < 20; ++i) {
    // Lengths 0 to 3 in turn, so the file contains empty strings in a column that has no NULLs.
    const std::string s(static_cast<size_t>(i % 4), 'x');
    // Records 0, 5, 10 and 15 are NULL; elsewhere the value is the record's own number.
    w.WriteInt32(i % 5 == 0 ? nullptr : &i);
    w.WriteByteArray(s.data(), s.size());
  }
  EXPECT_EQ(w.Close(), std::nullopt);
  return testing::ReadFile(path);
}

// Reads every record of the small file's schema; false at the first failure.
bool ReadSmallFile(ParquetFileReader& r) {
  // The count comes first, so that no column beyond the file's is checked. A false from here can
  // leave the reader itself ok: the columns are simply not the expected ones.
  if (r.ColumnCount() != 2 || !r.CheckInt32Column(0, true) || !r.CheckByteArrayColumn(1, false))
    return false;
  for (uint64_t i = 0; i < r.RowCount(); ++i) {
    int32_t n;
    // Set anew for each record, because reading a NULL leaves the pointer null.
    int32_t* pn = &n;
    std::string s;
    std::string* ps = &s;
    if (!r.ReadInt32(pn) || !r.ReadByteArray(ps)) return false;
  }
  return true;
}

// A file of one nullable INT32 column "a" in one snappy version-2 data page:
// definition levels `bits` (one char per row, '1' for a value), then the
// plain `values` compressed, or no value bytes at all when there are none.
std::string VersionTwoPageFile(const std::string& bits, const std::string& values) {
  const uint32_t rows = static_cast<uint32_t>(bits.size());
  const uint32_t ones = static_cast<uint32_t>(std::count(bits.begin(), bits.end(), '1'));
  std::string levels;
  std::string packed;
  for (size_t i = 0; i < bits.size(); ++i) {
    if (i % 8 == 0) packed.push_back(0);
    // Levels are packed from the lowest bit up, eight to a byte: "0101" sets bits 1 and 3, which
    // gives 0a.
    if (bits[i] == '1') packed.back() = static_cast<char>(packed.back() | (1 << (i % 8)));
  }
  parquet::EncodeBitRuns(packed, rows, ones, levels);
  std::string compressed;
  // Skipped for no values, because snappy writes at least a length byte even for empty input; the
  // page would then no longer have the empty value section that the test is about.
  if (!values.empty()) CompressSnappy(values.data(), values.size(), compressed);
  parquet::PageHeader h;
  h.type = parquet::PageType::DataV2;
  // Both sizes include the levels, which a version-2 page stores uncompressed in front of the
  // values; only the values differ between the two.
  h.uncompressedSize = static_cast<int32_t>(levels.size() + values.size());
  h.compressedSize = static_cast<int32_t>(levels.size() + compressed.size());
  // NULLs are counted as values here, so this is the number of rows and not the number of stored
  // values.
  h.numValues = h.numRows = static_cast<int32_t>(rows);
  h.numNulls = static_cast<int32_t>(rows - ones);
  // In a version-2 page the levels carry no length prefix of their own; this field alone tells
  // where they end and the values begin.
  h.definitionLength = static_cast<int32_t>(levels.size());
  h.hasTypeHeader = true;
  std::string chunk;
  parquet::Encode(h, chunk);
  chunk += levels + compressed;

  parquet::FileMetaData meta;
  parquet::SchemaElement root;
  // The schema is a flat list in depth-first order: the root comes first, without a type, and its
  // child count says that one column follows.
  root.name = "schema";
  root.numChildren = 1;
  parquet::SchemaElement a;
  a.type = parquet::PhysicalType::Int32;
  a.repetition = parquet::Repetition::Optional;
  a.name = "a";
  meta.schema = {root, a};
  meta.numRows = rows;
  parquet::ColumnMetaData column;
  column.type = parquet::PhysicalType::Int32;
  // PLAIN is for the values, RLE for the definition levels.
  column.encodings = {parquet::Encoding::Plain, parquet::Encoding::Rle};
  column.path = {"a"};
  column.codec = parquet::Codec::Snappy;
  column.numValues = rows;
  column.totalUncompressedSize = column.totalCompressedSize = static_cast<int64_t>(chunk.size());
  // Offsets count from the start of the file, and the leading magic number takes the first 4
  // bytes.
  column.dataPageOffset = 4;
  parquet::RowGroup group;
  group.columns.push_back({false, 4, column});
  group.numRows = rows;
  group.totalByteSize = static_cast<int64_t>(chunk.size());
  meta.rowGroups = {group};
  std::string footer;
  parquet::Encode(meta, footer);
  // The format wants the length in little-endian order. The bytes are copied from memory as they
  // are, so this helper relies on a little-endian host.
  const uint32_t footerLength = static_cast<uint32_t>(footer.size());
  return "PAR1" + chunk + footer + std::string(reinterpret_cast<const char*>(&footerLength), 4) +
         "PAR1";
}

// A version-2 page whose values are all NULL has an empty value section,
// which is not snappy data; its rows read as NULL like those of a page with
// values.
TEST(ParquetFile, VersionTwoPagesWithoutValuesReadAsNull) {
  ScratchDir dir;
  dir.Put("a.qrd", "a int null=\"N\" sep=\"\\n\"\n");
  const int32_t seven = 7, eight = 8;
  // Plain INT32 values are 4 bytes each without separators. A NULL takes no space among them, so
  // the two numbers belong to the two ones of "0101".
  const std::string plain = std::string(reinterpret_cast<const char*>(&seven), 4) +
                            std::string(reinterpret_cast<const char*>(&eight), 4);
  const struct {
    std::string bits;
    std::string values;
    std::string records;
  } cases[] = {
      {"000", "", "N\nN\nN\n"},
      {"0", "", "N\n"},
      {"0101", plain, "N\n7\nN\n8\n"},
  };
  const std::string formatRecords = std::string(KIV_BINARY_DIR) + "/tests/format_records";
  // Goes through the programs and not the reader class alone: the first turns the file into
  // records of a.qrd, the second prints them as text, one per line with N for NULL.
  for (const auto& c : cases) {
    testing::WriteFile(dir / "v2.parquet", VersionTwoPageFile(c.bits, c.values));
    const testing::RunResult r =
        dir.Run(formatRecords + " parquet-read a.qrd v2.parquet | $BIN/kiv_cat -y a.qrd");
    EXPECT_EQ(r.status, 0) << c.bits << ": " << r.err;
    EXPECT_EQ(r.out, c.records) << c.bits;
  }
}

TEST(ParquetFile, DamagedFilesFailWithTheirReason) {
  ScratchDir dir;
  const std::string good = SmallFile(dir / "good.parquet", ParquetFileWriter::Codec::Uncompressed);
  uint32_t footerLength;
  std::memcpy(&footerLength, good.data() + good.size() - 8, 4);
  // The file ends with the footer, its 4-byte length and the 4-byte magic number. With 500 bytes
  // and a footer of 200 it starts at 500 - 8 - 200 = 292.
  const size_t footerStart = good.size() - 8 - footerLength;
  std::string badLength = good;
  // 2147483647, the number that the expected message repeats.
  const uint32_t huge = 0x7fffffff;
  std::memcpy(badLength.data() + good.size() - 8, &huge, 4);
  // Drops the second half of the footer but keeps the last 8 bytes with the full length. Counted
  // back from the end, the footer then seems to start too early: with 200 bytes cut to 100, it
  // starts 100 bytes before the real one, among the page data.
  std::string cutFooter =
      good.substr(0, footerStart + footerLength / 2) + good.substr(good.size() - 8);
  std::memcpy(cutFooter.data() + cutFooter.size() - 8, &footerLength, 4);
  const struct {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"empty", "", "too short"},
      {"not Parquet", std::string(100, 'x'), "no Parquet magic number at the start"},
      {"truncated", good.substr(0, good.size() - 1), "incomplete"},
      {"footer length beyond the file", badLength, "footer length 2147483647 beyond the file"},
      {"truncated footer", cutFooter, "damaged footer"},
  };
  for (const auto& c : cases) {
    testing::WriteFile(dir / "bad.parquet", c.bytes);
    ParquetFileReader r;
    const std::optional<std::string> error = r.Open(dir / "bad.parquet");
    ASSERT_TRUE(error) << c.name;
    EXPECT_NE(error->find(c.error), std::string::npos) << c.name << ": " << *error;
  }
}

// Every single-byte change of a small file opens and reads to the end or
// fails with a reason; none crashes or reads outside its buffers (the
// sanitizer build checks the latter).
TEST(ParquetFile, NoByteChangeCrashesTheReader) {
  ScratchDir dir;
  for (const auto codec :
       {ParquetFileWriter::Codec::Uncompressed, ParquetFileWriter::Codec::Snappy}) {
    const std::string good = SmallFile(dir / "good.parquet", codec);
    int failed = 0;
    for (size_t i = 0; i < good.size(); ++i) {
      for (const unsigned char flip : {0xff}) {
        std::string bytes = good;
        // The exclusive or with ff inverts all eight bits, so the byte differs from the good one
        // whatever it was.
        bytes[i] = static_cast<char>(bytes[i] ^ flip);
        testing::WriteFile(dir / "bad.parquet", bytes);
        ParquetFileReader r;
        // Open returns an error text or nothing, so the file is read only if it opened. Either way
        // of failing counts.
        if (r.Open(dir / "bad.parquet") || !ReadSmallFile(r)) {
          ++failed;
          // A failed reader must have a message. The exception is a file that opened with other
          // columns: ReadSmallFile refuses it while the reader is still ok, and then no text is
          // required.
          EXPECT_FALSE(r.Error().empty() && !r.ok);
        }
      }
    }
    // Not all changes can be noticed: a changed value byte may just read as another value. Some
    // must be, or the loop would not have tested the failure paths.
    EXPECT_GT(failed, 0);
  }
}

// Reads that a field cannot take: values beyond its type, NULL for a field
// that is not nullable, a column that was not checked or checked otherwise.
TEST(ParquetFile, ValuesAFieldCannotHoldFailTheRead) {
  ScratchDir dir;
  ParquetFileWriter w;
  ASSERT_FALSE(w.Open(dir / "f.parquet", {}));
  w.AddInt32Column("n", true);
  w.AddDecimalColumn("d", false, 16, 30, 2);
  w.AddDateColumn("day", false);
  for (const int32_t v : {100, 300}) {
    w.WriteInt32(&v);
    unsigned char d[16] = {};
    // Big-endian again: 300 is 01 2c, so byte 14 is 1 and byte 15 is 44.
    d[15] = static_cast<unsigned char>(v % 256);
    d[14] = static_cast<unsigned char>(v / 256);
    w.WriteFixedLengthBytes(d);
    w.WriteInt32(&v);
  }
  w.WriteInt32(nullptr);
  unsigned char zero[16] = {};
  w.WriteFixedLengthBytes(zero);
  const int32_t farDay = 30000000;
  w.WriteInt32(&farDay);
  ASSERT_EQ(w.Close(), std::nullopt);

  // The int column as int8 (300 does not fit) and a NULL read for a field
  // that is not nullable.
  ParquetFileReader r;
  ASSERT_FALSE(r.Open(dir / "f.parquet"));
  ASSERT_TRUE(r.CheckInt8Column(0, false));
  // A refused check neither fails the reader nor undoes the earlier one: ReadInt8 on this column
  // still works below.
  EXPECT_FALSE(r.CheckDateColumn(0, false));
  EXPECT_FALSE(r.CheckDecimalColumn(1, false, 16, 30, 3));  // another scale
  // The field is narrower than the column's DECIMAL(30,2). That is accepted because the scales
  // agree; whether a number fits is decided value by value, and 100 has just the three digits
  // allowed.
  ASSERT_TRUE(r.CheckDecimalColumn(1, false, 8, 3, 2));
  int8_t i8;
  int8_t* p8 = &i8;
  int64_t i64;
  int64_t* p64 = &i64;
  r.SelectColumn(0);
  ASSERT_TRUE(r.ReadInt8(p8)) << r.Error();
  EXPECT_EQ(i8, 100);
  // Reads column 1 without selecting it, because ReadInt8 moved on from column 0.
  ASSERT_TRUE(r.ReadInt64(p64)) << r.Error();
  EXPECT_EQ(i64, 100);
  // Goes back without touching the date column. Column 0 has kept its own position, so its next
  // value is the 300 of record 2.
  r.SelectColumn(0);
  EXPECT_FALSE(r.ReadInt8(p8));
  EXPECT_NE(r.Error().find("column 'n', record 2: 300 does not fit int8"), std::string::npos)
      << r.Error();

  ParquetFileReader nulls;
  ASSERT_FALSE(nulls.Open(dir / "f.parquet"));
  // The column is OPTIONAL and the field is not nullable. The check passes all the same, since the
  // column may turn out to contain no NULL.
  ASSERT_TRUE(nulls.CheckInt32Column(0, false));
  int32_t i32;
  int32_t* p32 = &i32;
  // Records 1 and 2 have values and must read normally; the NULL is in record 3.
  for (int i = 0; i < 2; ++i) {
    nulls.SelectColumn(0);
    ASSERT_TRUE(nulls.ReadInt32(p32)) << nulls.Error();
  }
  nulls.SelectColumn(0);
  EXPECT_FALSE(nulls.ReadInt32(p32));
  EXPECT_NE(nulls.Error().find("record 3: NULL for a field that is not nullable"),
            std::string::npos)
      << nulls.Error();

  ParquetFileReader unchecked;
  ASSERT_FALSE(unchecked.Open(dir / "f.parquet"));
  ASSERT_TRUE(unchecked.CheckInt32Column(0, true));
  // An int32 value would fit an int64, but the read must match the kind given to the check, even
  // where the conversion would lose nothing.
  EXPECT_FALSE(unchecked.ReadInt64(p64));
  EXPECT_NE(unchecked.Error().find("checked as int32, read as int64"), std::string::npos)
      << unchecked.Error();
}

// --- the field types' Parquet slots, through files

// Writes the fields' record-memory values given as bytes (null: NULL), one
// record, and reads them back into the same fields.
TEST(ParquetSlots, FieldsWriteAndReadTheirValues) {
  TypeTraitsCollection fields;
  ASSERT_FALSE(TypeTraitsParser().ParseInlineFields(
      "flag int parquet:bool,wide uint128 parquet:bool null,small decimal(18,4),"
      "big decimal(20,0),day date,tz timestamp_tz,tn time_ns,code string(2),text string null",
      fields));
  for (auto& f : fields) f->Prepare();
  ScratchDir dir;
  ParquetFileWriter w;
  ASSERT_FALSE(w.Open(dir / "f.parquet", {}));
  for (auto& f : fields) f->AddParquetColumn(w);
  // A field stored as a Parquet boolean keeps only whether it is zero, so the 7 comes back as 1;
  // see `expected` below.
  const int32_t seven = 7;
  // With scale 4 this is -12345.6789. The record memory of a decimal is 16 bytes here, although
  // the column itself is an INT64.
  const __int128 small = -123456789, big = 1;
  // A packed date: year, month and day from the high bits down. 1969-12-31 is day -1 in the file,
  // so the conversion has to handle days before the epoch.
  const uint32_t day = (1969u << 16) | (12u << 8) | 31u;
  TimeStampOffset tz;
  // One second back and 999999999 ns forward: one nanosecond before the epoch. The nanoseconds are
  // never negative; the seconds are rounded down instead.
  tz.seconds = -1;
  tz.nanoseconds = 999999999;
  tz.offset = 3600;
  const uint64_t tn = (uint64_t{5} << 32) | 6;  // 6 s, 5 ns... seconds first
  const struct {
    const void* data;
    unsigned long size;
  } values[] = {{&seven, 4}, {nullptr, 0}, {&small, 16}, {&big, 16},  {&day, 4},
                {&tz, 16},   {&tn, 8},     {"ab", 2},    {"hello", 5}};
  // Field i fills column i, as all nine fields have a column. One pass is one complete record,
  // which Close requires.
  for (size_t i = 0; i < fields.size(); ++i) fields[i]->Write(w, values[i].data, values[i].size);
  ASSERT_EQ(w.Close(), std::nullopt) << w.Error();

  ParquetFileReader r;
  ASSERT_FALSE(r.Open(dir / "f.parquet"));
  EXPECT_EQ(r.ColumnDescription(0), "BOOLEAN REQUIRED");
  // The precision decides the stored type: 18 digits fit an INT64, while the 20 digits of the next
  // column take 16 bytes.
  EXPECT_EQ(r.ColumnDescription(2), "INT64 DECIMAL(18,4) REQUIRED");
  EXPECT_EQ(r.ColumnDescription(3), "FIXED_LEN_BYTE_ARRAY(16) DECIMAL(20,0) REQUIRED");
  EXPECT_EQ(r.ColumnDescription(5), "INT64 TIMESTAMP(NANOS) REQUIRED");
  EXPECT_EQ(r.ColumnDescription(6), "INT64 TIME(NANOS) REQUIRED");
  EXPECT_EQ(r.ColumnDescription(8), "BYTE_ARRAY OPTIONAL");
  // The held offset of timestamp_tz does not survive a read.
  fields[5]->AsTimeStampOffset()->value.offset = 3600;
  std::string stream;
  // Record-memory sizes with the flag bytes counted: the NULL takes its flag
  // alone, the variable string its flag, length and bytes.
  std::vector<unsigned long> sizes;
  for (size_t i = 0; i < fields.size(); ++i) {
    ASSERT_TRUE(fields[i]->CheckParquetColumnType(r, i)) << i;
    unsigned long size = 0;
    // Starts as true, so a field that forgot to set it for a value would be noticed.
    bool isNull = true;
    ASSERT_TRUE(fields[i]->Read(r, size, isNull)) << i << ": " << r.Error();
    EXPECT_EQ(isNull, i == 1) << i;
    sizes.push_back(size);
    std::string bytes(64, '\0');
    void* cursor = bytes.data();
    // Dump moves the cursor past what it wrote; the distance from the start is the number of bytes
    // to keep. The 64 bytes are ample for these fields, the largest of which takes 16.
    fields[i]->Dump(cursor, false);
    stream += bytes.substr(0, static_cast<char*>(cursor) - bytes.data());
  }
  const TimeStampOffset tzBack{-1, 999999999, 0};
  std::string expected;
  const int32_t one = 1;
  // No entry for the NULL field follows: its dump adds no bytes, so the flag's 0 or 1 is directly
  // followed by the small decimal.
  expected.append(reinterpret_cast<const char*>(&one), 4);
  expected.append(reinterpret_cast<const char*>(&small), 16);
  expected.append(reinterpret_cast<const char*>(&big), 16);
  expected.append(reinterpret_cast<const char*>(&day), 4);
  expected.append(reinterpret_cast<const char*>(&tzBack), 16);
  expected.append(reinterpret_cast<const char*>(&tn), 8);
  expected += "ab";
  expected += "hello";
  EXPECT_EQ(Hex(stream), Hex(expected));
  EXPECT_EQ(sizes, (std::vector<unsigned long>{4, 1, 16, 16, 4, 16, 8, 2, 1 + 8 + 5}));
}

TEST(ParquetSlots, WideIntegersWithoutBoolHaveNoColumn) {
  TypeTraitsCollection fields;
  ASSERT_FALSE(TypeTraitsParser().ParseInlineFields("w uint128,d date", fields));
  for (auto& f : fields) f->Prepare();
  EXPECT_FALSE(fields[0]->IsParquetSupported());
  ScratchDir dir;
  ParquetFileWriter w;
  ASSERT_FALSE(w.Open(dir / "f.parquet", {}));
  // The uint128 field adds nothing to the file here, so the date, field 1, becomes column 0. Field
  // and column numbers differ as soon as such a field is present.
  for (auto& f : fields) f->AddParquetColumn(w);
  const uint32_t day = (2024u << 16) | (1u << 8) | 1u;
  // One value completes the record, since the file has a single column.
  fields[1]->Write(w, &day, 4);
  ASSERT_EQ(w.Close(), std::nullopt);
  ParquetFileReader r;
  ASSERT_FALSE(r.Open(dir / "f.parquet"));
  EXPECT_EQ(r.ColumnCount(), 1u);  // the date alone
  // Column 0 exists, but it is the date's. The field refuses because it has no Parquet form at
  // all, and its Read below fails for the same reason.
  EXPECT_FALSE(fields[0]->CheckParquetColumnType(r, 0));
  unsigned long size = 0;
  bool isNull = false;
  EXPECT_FALSE(fields[0]->Read(r, size, isNull));
}

// A day count whose year the packed date cannot hold fails the date read.
TEST(ParquetSlots, DayCountsBeyondThePackedDateFail) {
  TypeTraitsCollection fields;
  ASSERT_FALSE(TypeTraitsParser().ParseInlineFields("d date", fields));
  fields[0]->Prepare();
  ScratchDir dir;
  ParquetFileWriter w;
  ASSERT_FALSE(w.Open(dir / "f.parquet", {}));
  // The column is filled with raw day counts, as a date field could not supply one that its packed
  // form cannot hold.
  w.AddDateColumn("d", false);
  // The packed date has 16 bits for the year, up to 65535; 30000000 days are about 82137 years,
  // which leads to a year near 84107. The day -1 before it shows that the same column reads well
  // otherwise.
  for (const int32_t days : {-1, 30000000}) w.WriteInt32(&days);
  ASSERT_EQ(w.Close(), std::nullopt);
  ParquetFileReader r;
  ASSERT_FALSE(r.Open(dir / "f.parquet"));
  ASSERT_TRUE(fields[0]->CheckParquetColumnType(r, 0));
  unsigned long size = 0;
  bool isNull = false;
  ASSERT_TRUE(fields[0]->Read(r, size, isNull));
  EXPECT_EQ(fields[0]->AsDate()->value, (1969u << 16) | (12u << 8) | 31u);
  EXPECT_FALSE(fields[0]->Read(r, size, isNull));
}

}  // namespace
}  // namespace kiv
