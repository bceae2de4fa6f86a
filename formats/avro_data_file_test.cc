#include "formats/avro_data_file.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(reader.ArrayNext(), 0u);
  EXPECT_FALSE(reader.EndRecord());
}

}  // namespace
}  // namespace kiv
