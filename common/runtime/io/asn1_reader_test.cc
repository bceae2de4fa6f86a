/*
 * Feeds short literal byte strings to Asn1Reader and checks the status, the decoded value and, for
 * identifiers, the position reached. Identifiers and lengths run from tables with a fresh reader
 * per row, while the content test chains calls on one reader, each starting where the last one
 * stopped. Byte strings that contain a zero byte are given an explicit size, since a conversion
 * from a plain literal would stop at that byte.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/runtime/io/asn1_reader.h"
#include "common/runtime/io/memory_input.h"

namespace kiv {
namespace {

TEST(Asn1Reader, Identifiers) {
  struct Case {
    std::string bytes;
    int status;
    Asn1Identifier id;
  };
  // Tags from 31 up follow the first byte in groups of seven bits, highest first, with the top bit
  // set on every group but the last: 87 68 is 7 * 128 + 104 = 1000.
  const std::vector<Case> cases = {
      {"\x30", 0, {0, 16, true}},
      {"\x9F\x1F", 0, {2, 31, false}},
      {"\xBF\x87\x68", 0, {2, 1000, true}},
      {std::string("\x00\x02", 2), 0, {0, 2, false}},
      {std::string("\x00\x00", 2), 0, {0, 0, false}},
      {"\x61", 0, {1, 1, true}},
      {std::string("\xDF\x81\x80\x80\x00", 5), 0, {3, 1u << 21, false}},
      {"", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    MemoryInput in(false, c.bytes.data(), c.bytes.size());
    Asn1Reader reader(in);
    Asn1Identifier id;
    EXPECT_EQ(reader.ReadIdentifier(id), c.status);
    if (c.status != 0) continue;
    EXPECT_EQ(id.tagClass, c.id.tagClass);
    EXPECT_EQ(id.tag, c.id.tag);
    EXPECT_EQ(id.constructed, c.id.constructed);
    EXPECT_EQ(reader.GetPosition(), c.bytes.size());
  }
  // A read that fails inside a high tag number returns that read's status.
  MemoryInput cut(false, "\x9F\x87", 2);
  // The top bit of 0x87 announces another tag byte, but the block ends there.
  Asn1Reader reader(cut);
  Asn1Identifier id;
  EXPECT_EQ(reader.ReadIdentifier(id), 1);
}

TEST(Asn1Reader, LengthsAreCheckedAgainstTheInput) {
  struct Case {
    std::string bytes;  // the length, followed by filler content
    bool limited;
    int status;
    std::optional<unsigned long> length;
  };
  const std::string k256(256, 'c');
  // A first byte of 0x82 announces two big-endian length bytes, so 01 00 is 256. With five content
  // bytes behind it that fails only when the end is known. Leading zeros are accepted within eight
  // length bytes; nine are refused even without a limit.
  const std::vector<Case> cases = {
      {"\x05" "abcde", true, 0, 5ul},
      {"\x80", true, 0, std::nullopt},
      {"\x81\xFF" + std::string(255, 'c'), true, 0, 255ul},
      {std::string("\x82\x01\x00", 3) + k256, true, 0, 256ul},
      {std::string("\x82\x01\x00", 3) + "short", true, 2, 256ul},
      {std::string("\x82\x01\x00", 3) + "short", false, 0, 256ul},
      {"\x84\xFF\xFF\xFF\xFF", true, 2, 0xFFFFFFFFul},
      {std::string("\x88\x00\x00\x00\x00\x00\x00\x01\x00", 9) + k256, true, 0, 256ul},
      {std::string("\x89\x01\x00\x00\x00\x00\x00\x00\x00\x00", 10), false, 2, 0ul},
      {"\x83\x01", true, 1, std::nullopt},
      {"", true, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 10));
    MemoryInput in(false, c.bytes.data(), c.bytes.size());
    Asn1Reader reader(in, c.limited ? c.bytes.size() : Asn1Reader::kNoLimit);
    // The preset 77 shows that the indefinite form really empties the optional.
    std::optional<unsigned long> length = 77ul;
    EXPECT_EQ(reader.ReadLength(length), c.status);
    if (c.status == 0) {
      EXPECT_EQ(length, c.length);
    }
  }
}

TEST(Asn1Reader, ContentIsReadInBoundedPieces) {
  const std::string bytes = "\x04\x03" "abc";
  MemoryInput in(false, bytes.data(), bytes.size());
  Asn1Reader reader(in);
  Asn1Identifier id;
  std::optional<unsigned long> length;
  ASSERT_EQ(reader.ReadIdentifier(id), 0);
  ASSERT_EQ(reader.ReadLength(length), 0);
  std::string content;
  EXPECT_EQ(reader.ReadContent(content, *length), 0);
  EXPECT_EQ(content, "abc");
  EXPECT_EQ(reader.ReadContent(content, 1), 2) << "beyond the block's end";

  // With no known end, a huge claimed length fails at the real end of input
  // without allocating by the claim.
  MemoryInput big(false, bytes.data(), bytes.size());
  // The cast selects the constructor without a limit; a plain MemoryInput argument would pick the
  // overload that takes the block's length as the end.
  Asn1Reader unbounded(static_cast<IDataInput&>(big));
  EXPECT_EQ(unbounded.ReadContent(content, 1ul << 50), 2);
  EXPECT_TRUE(content.empty());

  // Over a memory block the block's end is the limit.
  MemoryInput block(false, "\x84\x00\x01\x00\x00" "abc", 8);
  // The length reads as 65536 while three bytes remain.
  Asn1Reader bounded(block);
  EXPECT_EQ(bounded.ReadLength(length), 2);

  unbounded.SetEndOfContents(true);
  EXPECT_TRUE(unbounded.GetEndOfContents());
}

}  // namespace
}  // namespace kiv
