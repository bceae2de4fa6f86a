/*
 * Checks the Avro container reader and writer at the level of bytes. One test encodes primitives
 * and reads the same datum back; the other two assemble whole files by hand, so that damage sits
 * at a known offset. Varint and Text build encoded numbers and strings, and Header and Block join
 * them into a file under one schema and one sync marker. Reading follows a fixed order: Open,
 * NextRecord, the value reads, EndRecord. Open and EndRecord give an error or nothing, while
 * NextRecord gives a status code and leaves its reason in Error.
 */
#include "formats/avro_data_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kiv {
namespace {

// The primitives as the Avro binary encoding has them, and back.
TEST(AvroDataFile, EncodesAndDecodesThePrimitives) {
  AvroDataFileWriter writer;
  writer.WriteInt(-1);
  writer.WriteLong(64);
  writer.WriteBytes("ab", 2);
  writer.WriteUnionIndex(1);
  writer.WriteFloat(1.0f);
  writer.ArrayStart();
  writer.SetItemCount(2);
  writer.StartItem();
  writer.WriteInt(1);
  writer.StartItem();
  writer.WriteInt(2);
  writer.ArrayEnd();
  // Zigzag turns -1 into 1 and 64 into 128, hence 01 and 80 01. The literal is split after \x04
  // because a and b are hex digits that the escape would swallow, and the length 15 is given
  // because the datum holds zero bytes.
  EXPECT_EQ(writer.Datum(), std::string("\x01\x80\x01\x04"
                                        "ab\x02\x00\x00\x80\x3f\x04\x02\x04\x00",
                                        15));

  AvroDataFileReader reader;
  reader.SetDatum(writer.Datum().data(), writer.Datum().size());
  int32_t i;
  int64_t l;
  std::vector<char> bytes;
  float f;
  ASSERT_TRUE(reader.ReadInt(i));
  EXPECT_EQ(i, -1);
  ASSERT_TRUE(reader.ReadLong(l));
  EXPECT_EQ(l, 64);
  ASSERT_TRUE(reader.ReadBytes(bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ab");
  EXPECT_EQ(reader.ReadUnionIndex(), 1);
  ASSERT_TRUE(reader.ReadFloat(f));
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(reader.ArrayStart(), 2u);
  ASSERT_TRUE(reader.ReadInt(i) && reader.ReadInt(i));
  // An array closes with a block of count 0. It has to be consumed here, as the datum would
  // otherwise still hold a byte at EndRecord.
  EXPECT_EQ(reader.ArrayNext(), 0u);
  EXPECT_FALSE(reader.EndRecord());
}

std::string Varint(int64_t value) {
  std::string out;
  // Zigzag gives 0, -1, 1, -2 the codes 0, 1, 2, 3, so small negatives stay short. The left shift
  // is done unsigned, where no bit can overflow into a sign.
  uint64_t u = (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
  for (; u >= 0x80; u >>= 7) out.push_back(static_cast<char>((u & 0x7F) | 0x80));
  out.push_back(static_cast<char>(u));
  return out;
}

std::string Text(const std::string& text) {
  return Varint(static_cast<int64_t>(text.size())) + text;
}

const std::string kSchema =
    R"({"type": "record", "name": "r", "fields": [{"name": "s", "type": "string"}]})";
const std::string kSync(16, 'S');

// The metadata is an Avro map: one block of two key and value pairs, closed by a count of 0.
std::string Header(const std::string& codec) {
  return std::string("Obj\x01", 4) + Varint(2) + Text("avro.schema") + Text(kSchema) +
         Text("avro.codec") + Text(codec) + Varint(0) + kSync;
}

std::string Block(int64_t count, const std::string& data) {
  return Varint(count) + Varint(static_cast<int64_t>(data.size())) + data + kSync;
}

// A file of a good block ("a") and a damaged one: the record of the good
// block reads, then the damage fails with its reason, before avro-c
// allocates anything from it.
TEST(AvroDataFile, DamagedBlocksFailAfterTheRecordsBeforeThem) {
  const std::string path = ::testing::TempDir() + "avro_damaged_blocks.avro";
  const std::string good = Header("null") + Block(1, Text("a"));
  const std::string at = "block at byte " + std::to_string(good.size());
  // In the marker case count and size take two bytes and the data four, so substr(0, 8) keeps two
  // bytes of the real marker and the X bytes spoil the rest. In the last case the count takes one
  // byte, so the size is cut one byte after the block's start.
  struct Case {
    std::string block;
    std::string error;
  } cases[] = {
      {Varint(1) + Varint(-1), at + ": size -1 beyond the file"},
      {Varint(1) + Varint(1ll << 40) + "xy" + kSync, at + ": size 1099511627776 beyond the file"},
      {Varint(-1) + Varint(2) + Text("a") + kSync, at + ": record count -1"},
      {Block(1ll << 40, Text("a")), at + ": 1099511627776 records in 2 bytes"},
      {Block(1, Varint(-1) + "a"),
       at + ", record no. 2: a byte string of -1 bytes beyond the block"},
      {Block(1, Varint(1ll << 50) + "a"),
       at + ", record no. 2: a byte string of 1125899906842624 bytes beyond the block"},
      {Block(1, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01"),
       at + ", record no. 2: a number longer than 10 bytes"},
      {Block(2, Text("a") + Text("b")).substr(0, 8) + std::string(16, 'X'),
       at + ": no sync marker after it"},
      {Block(1, Text("a") + "z"), at + ": 1 bytes left after its records"},
      {Varint(1), at + ": block size cut at byte " + std::to_string(good.size() + 1)},
  };
  for (const Case& c : cases) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string bytes = good + c.block;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(std::fclose(file), 0);
    AvroDataFileReader reader;
    ASSERT_FALSE(reader.Open(path, kSchema)) << c.error;
    ASSERT_EQ(reader.NextRecord(), 0) << reader.Error();
    std::vector<char> value;
    ASSERT_TRUE(reader.ReadBytes(value));
    EXPECT_EQ(std::string(value.begin(), value.end()), "a");
    EXPECT_FALSE(reader.EndRecord());
    // The good record ended without an error, so the damage has to show here, as status 2. Records
    // are numbered through the file and not per block, which makes this one no. 2.
    EXPECT_EQ(reader.NextRecord(), 2);
    EXPECT_EQ(reader.Error(), "Avro file '" + path + "', record no. 2: " + c.error);
  }
  std::filesystem::remove(path);
}

// A damaged header fails the opening, before avro-c reads it.
TEST(AvroDataFile, DamagedHeadersFailTheOpening) {
  const std::string path = ::testing::TempDir() + "avro_damaged_header.avro";
  const std::string magic("Obj\x01", 4);
  // Offsets in the messages count from the start of the file: 4 bytes of magic, 1 of entry count
  // and 6 for the length 2^40 put the first key at byte 11. A negative count announces a block
  // size after it, so a lone -1 is cut at byte 5.
  struct Case {
    std::string bytes;
    std::string error;
  } cases[] = {
      {"Obj", "cannot open: no Avro magic number at the start"},
      {magic + Varint(1) + Varint(1ll << 40) + "avro.schema",
       "cannot open: metadata key of length 1099511627776 at byte 11 beyond the file"},
      {magic + Varint(-1), "cannot open: metadata block size cut at byte 5"},
      {magic + Varint(1ll << 40) + Text("k"),
       "cannot open: metadata of 1099511627776 entries beyond the file"},
      {magic + Varint(1) + Text("avro.schema") + Varint(-5) + kSync,
       "cannot open: metadata value of length -5 at byte 18 beyond the file"},
      {Header("null").substr(0, Header("null").size() - 1),
       "cannot open: no sync marker after the header"},
      {Header("snappy"), "codec 'snappy': not supported (only null and deflate)"},
  };
  for (const Case& c : cases) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(c.bytes.data(), 1, c.bytes.size(), file), c.bytes.size());
    ASSERT_EQ(std::fclose(file), 0);
    AvroDataFileReader reader;
    const auto error = reader.Open(path, kSchema);
    ASSERT_TRUE(error) << c.error;
    EXPECT_EQ(*error, "Avro file '" + path + "': " + c.error);
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace kiv
