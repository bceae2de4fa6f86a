/*
 * Tests MemoryRecord on a record of a nullable int, a nullable string and a string without a null
 * token. SetUp boots the runtime, parses and prepares the fields and binds the record; Read and
 * Write then carry text or binary bytes into the record and out again, so a test can compare both
 * ends.
 */
#include "common/records/memory_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/boot.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/io/memory_input.h"

namespace kiv {
namespace {

class MemoryRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Boot("memory_record_test");
    ASSERT_EQ(TypeTraitsParser::ParseInlineFields("i int null=\"N\" s string null=\"N\" t string",
                                                  fields),
              std::nullopt);
    fields[0]->SetSeparator(',');
    fields[1]->SetSeparator(',');
    // The newline belongs to the last field as its separator, so a text record looks like
    // "-7,abc,xy" and a line end.
    fields[2]->SetSeparator('\n');
    for (auto& f : fields) f->Prepare();
    record.Init(fields);
  }

  // Reads one record from the text; the status of the last field read.
  int Read(const std::string& text, bool binary = false) {
    auto input = IMemoryInput::Create(false, text.data(), text.size());
    int status = 0;
    // Stops at the first nonzero status, leaving the later fields as the previous record set them.
    for (unsigned long i = 0; i < fields.size() && status == 0; ++i)
      status = record.ReadField(*input, i, !binary);
    return status;
  }

  // Writes the record (text or binary) and returns the bytes.
  std::string Write(bool text) {
    char* data = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&data, &size);
    {
      auto out = IFileOutput::Create(file, false);
      record.WriteFields(*out, text);
      out->Finish();
    }
    // open_memstream brings data and size up to date on a flush or close, so they are read only
    // after this; the buffer is then the caller's to free.
    std::fclose(file);
    std::string bytes(data, size);
    std::free(data);
    return bytes;
  }

  TypeTraitsCollection fields;
  MemoryRecord record;
};

TEST_F(MemoryRecordTest, NullsEmptyValuesAndReuse) {
  const void* data;
  unsigned long size;
  ASSERT_EQ(Read("N,N,\n"), 0);
  record.GetField(0, data, size);
  EXPECT_EQ(data, nullptr);
  // A fixed-size field reports its 4 bytes even when NULL, so callers must test the pointer and
  // not the size.
  EXPECT_EQ(size, 4u);
  record.GetField(1, data, size);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  // An empty string that is not NULL.
  record.GetField(2, data, size);
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(size, 0u);

  // The next record gives the pointers back.
  ASSERT_EQ(Read("-7,abc,xy\n"), 0);
  record.GetField(0, data, size);
  ASSERT_NE(data, nullptr);
  int value;
  std::memcpy(&value, data, 4);
  EXPECT_EQ(value, -7);
  record.GetField(1, data, size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), "abc");
  EXPECT_EQ(Write(true), "-7,abc,xy\n");
}

TEST_F(MemoryRecordTest, EndOfInputOnlyCleanBeforeTheFirstField) {
  EXPECT_EQ(Read(""), 1);
  EXPECT_EQ(record.status, 1);
  auto input = IMemoryInput::Create(false, "5,", 2);
  EXPECT_EQ(record.ReadField(*input, 0, true), 0);
  // The input ends after the comma, where field 1 should start, so the plain end 1 is turned into
  // 2.
  EXPECT_EQ(record.ReadField(*input, 1, true), 2);
}

TEST_F(MemoryRecordTest, BinaryRoundTripAndWriteThroughAnotherType) {
  ASSERT_EQ(Read("N,q,r\n"), 0);
  const std::string binary = Write(false);
  // flag 1 (NULL int); flag 0, length 1, "q"; length 1, "r".
  EXPECT_EQ(binary, std::string("\x01\x00\x01\x00\x00\x00q\x01\x00\x00\x00r", 12));
  ASSERT_EQ(Read(binary, true), 0);
  EXPECT_EQ(Write(true), "N,q,r\n");

  // The same bytes printed through a field type with another null token and separator.
  TypeTraitsCollection other;
  ASSERT_EQ(TypeTraitsParser::ParseInlineFields("i int null=\"NULL\"", other), std::nullopt);
  other[0]->SetSeparator(';');
  other[0]->Prepare();
  char* data = nullptr;
  size_t size = 0;
  FILE* file = open_memstream(&data, &size);
  {
    auto out = IFileOutput::Create(file, false);
    // Only the null pointer comes from the record; the token and the separator come from the type
    // passed in.
    record.WriteField(*out, 0, *other[0], true);
  }
  std::fclose(file);
  EXPECT_EQ(std::string(data, size), "NULL;");
  std::free(data);
}

}  // namespace
}  // namespace kiv
