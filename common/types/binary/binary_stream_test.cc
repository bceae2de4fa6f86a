/*
 * Checks the byte layout of fields in binary streams and in record memory, using a four-byte
 * integer test field. Values pass through in-memory inputs and captured outputs, and the tests
 * compare bytes, status codes, sizes and cursor positions. Both forms put a flag byte before a
 * nullable value, but in record memory the caller may ask for it to be left out. Most tests run a
 * table of cases and build a new field for each, so no state passes from one case to the next.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/runtime/io/file_output.h"
#include "common/runtime/io/memory_input.h"
#include "testing/buffered_output.h"
#include "testing/test_field.h"

namespace kiv {
namespace {

using testing::TestIntField;
using testing::Written;

// Builds the string byte by byte so that zero bytes are kept and count toward its length, which a
// C string literal would cut short.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Writes the value held in the field itself. Result 1 means written, a NULL included, and 0 means
// refused with no output.
TEST(BinaryFrame, WriteHeldValue) {
  struct Case {
    bool nullable;
    bool isNull;
    int value;
    int result;
    std::string bytes;
  };
  // The value's low byte comes first: 7 gives 7, 0, 0, 0, and -2 gives 0xFE followed by three 0xFF
  // bytes.
  const std::vector<Case> cases = {
      {true, true, 0, 1, Bytes({1})},
      {true, false, 7, 1, Bytes({0, 7, 0, 0, 0})},
      {false, false, 7, 1, Bytes({7, 0, 0, 0})},
      {false, false, -2, 1, Bytes({0xFE, 0xFF, 0xFF, 0xFF})},
      // A NULL that the field cannot carry is refused, not written as nothing.
      {false, true, 0, 0, ""},
  };
  for (const Case& c : cases) {
    TestIntField f("i", c.nullable);
    unsigned long size = 0;
    if (c.isNull)
      f.Null(size, false);
    else
      f.Set(c.value);
    // Starts at -1, which is neither expected result, so a write that never ran would show.
    int result = -1;
    EXPECT_EQ(Written([&](BufferedFileOutput& out) { result = f.Write(out); }), c.bytes);
    EXPECT_EQ(result, c.result);
  }
}

// Writes straight from record memory. withFlag describes the memory only: the stream gets a flag
// whenever the field is nullable, so four bytes of memory without a flag become five bytes of
// output.
TEST(BinaryFrame, WriteRecordMemoryValue) {
  struct Case {
    bool nullable;
    bool withFlag;
    std::string memory;  // empty with !withFlag: a top-level NULL
    int result;
    std::string bytes;
    long advance;
  };
  const std::string seven4 = Bytes({7, 0, 0, 0});
  const std::vector<Case> cases = {
      {true, false, seven4, 1, Bytes({0, 7, 0, 0, 0}), 4},
      {true, false, "", 1, Bytes({1}), 0},
      {true, true, Bytes({0, 7, 0, 0, 0}), 1, Bytes({0, 7, 0, 0, 0}), 5},
      {true, true, Bytes({1}), 1, Bytes({1}), 1},
      {false, true, seven4, 1, seven4, 4},
      {false, false, "", 0, "", 0},
  };
  for (const Case& c : cases) {
    TestIntField f("i", c.nullable);
    // An empty string's data() is not null, so the null cursor of a top-level NULL has to be
    // chosen explicitly.
    const void* start = c.memory.empty() ? nullptr : c.memory.data();
    const void* cursor = start;
    int result = -1;
    EXPECT_EQ(Written([&](BufferedFileOutput& out) { result = f.Write(out, cursor, 4, c.withFlag); }),
              c.bytes);
    EXPECT_EQ(result, c.result);
    // advance is compared only for a real start; a null cursor must instead still be null after
    // the write.
    if (start != nullptr)
      EXPECT_EQ(static_cast<const char*>(cursor) - static_cast<const char*>(start), c.advance);
    else
      EXPECT_EQ(cursor, nullptr);
  }
}

// Status 0 is a complete read, 1 is input that ends before the field's first byte, and 2 is a
// field cut off partway. A lone flag 0 gives 2, because the field has already begun.
TEST(BinaryFrame, ReadStatusSizeAndNull) {
  struct Case {
    const char* name;
    bool nullable;
    std::string input;
    bool flagWanted;
    int status;
    bool isNull;
    unsigned long size;
    int value;
  };
  const std::vector<Case> cases = {
      {"nullable present, flag wanted", true, Bytes({0, 7, 0, 0, 0}), true, 0, false, 5, 7},
      {"nullable present, flag not wanted", true, Bytes({0, 7, 0, 0, 0}), false, 0, false, 4, 7},
      {"nullable null, flag wanted", true, Bytes({1}), true, 0, true, 1, 0},
      {"nullable null, flag not wanted", true, Bytes({1}), false, 0, true, 0, 0},
      {"flag 3 is NULL", true, Bytes({3}), false, 0, true, 0, 0},
      {"flag 2 is present", true, Bytes({2, 9, 0, 0, 0}), false, 0, false, 4, 9},
      {"not nullable", false, Bytes({7, 0, 0, 0}), true, 0, false, 4, 7},
      {"nullable at end", true, "", true, 1, false, 0, 0},
      {"not nullable at end", false, "", true, 1, false, 0, 0},
      {"nullable cut after flag", true, Bytes({0}), true, 2, false, 0, 0},
      {"nullable cut value", true, Bytes({0, 7, 0}), true, 2, false, 0, 0},
      {"not nullable cut value", false, Bytes({7, 0}), true, 2, false, 0, 0},
  };
  for (const Case& c : cases) {
    TestIntField f("i", c.nullable);
    MemoryInput in(false, c.input.data(), c.input.size());
    unsigned long size = 0;
    // isNull works both ways: going in it says whether size should count the flag byte, coming out
    // it says whether the value is NULL.
    bool isNull = c.flagWanted;
    const int status = f.Read(in, size, isNull);
    EXPECT_EQ(status, c.status) << c.name;
    // After a failed read, size, isNull and the value are not checked, so the expected values in
    // those rows have no effect.
    if (status != 0) continue;
    EXPECT_EQ(isNull, c.isNull) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
    if (!isNull) {
      EXPECT_EQ(f.Value(), c.value) << c.name;
    }
  }
}

// Reading record after record, a clean end shows as status 1 on the first field of the next
// record.
TEST(BinaryFrame, EndOfInputBetweenRecords) {
  TestIntField a("a", true), b("b", false);
  // Two records: a is 1 and b is 2, then a is NULL in a single byte and b is 3. The third pass
  // finds no bytes, so four zeros and a 1 are collected.
  const std::string input = Bytes({0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 3, 0, 0, 0});
  MemoryInput in(false, input.data(), input.size());
  std::vector<int> statuses;
  for (int r = 0; r < 3; ++r) {
    unsigned long size = 0;
    bool isNull = false;
    statuses.push_back(a.Read(in, size, isNull));
    if (statuses.back() != 0) break;
    statuses.push_back(b.Read(in, size, isNull));
  }
  EXPECT_EQ(statuses, (std::vector<int>{0, 0, 0, 0, 1}));
}

// The three fields in the input are 5, NULL and 6. A fixed-size read moves dst past the value, or
// sets it to null for a NULL.
TEST(BinaryFrame, ReadFixedSizeAndDiscard) {
  TestIntField f("i", true);
  const std::string input = Bytes({0, 5, 0, 0, 0, 1, 0, 6, 0, 0, 0});
  MemoryInput in(false, input.data(), input.size());
  char buffer[4] = {};
  void* dst = buffer;
  ASSERT_EQ(f.ReadFixedSize(in, dst), 0);
  EXPECT_EQ(dst, buffer + 4);
  EXPECT_EQ(buffer[0], 5);
  dst = buffer;
  ASSERT_EQ(f.ReadFixedSize(in, dst), 0);
  EXPECT_EQ(dst, nullptr);
  // A discarding read still leaves the value in the field, here 6, and reports the end of input
  // like any other read.
  EXPECT_EQ(f.ReadDiscard(in), 0);
  EXPECT_EQ(f.Value(), 6);
  EXPECT_EQ(f.ReadDiscard(in), 1);
}

TEST(RecordMemory, GetDataAndAdvance) {
  // Offset 0 is a NULL's flag, offset 1 the flag of a present value, and offsets 2 to 5 its bytes.
  // The 9 lies past both, so the cursor must stop at offset 6.
  const std::string memory = Bytes({1, 0, 7, 0, 0, 0, 9});
  TestIntField nullable("n", true), plain("p", false);

  const void* cursor = memory.data();
  EXPECT_EQ(nullable.getDataAndAdvance(cursor, 4, true), nullptr);
  EXPECT_EQ(cursor, memory.data() + 1);  // a NULL skips only its flag
  EXPECT_EQ(nullable.getDataAndAdvance(cursor, 4, true), memory.data() + 2);
  EXPECT_EQ(cursor, memory.data() + 6);

  // Without the flag, or for a field that is not nullable, no flag is read.
  cursor = memory.data();
  EXPECT_EQ(nullable.getDataAndAdvance(cursor, 4, false), memory.data());
  EXPECT_EQ(cursor, memory.data() + 4);
  cursor = memory.data();
  EXPECT_EQ(plain.getDataAndAdvance(cursor, 4, true), memory.data());
  EXPECT_EQ(cursor, memory.data() + 4);

  // Top-level NULL: a null cursor stays null.
  cursor = nullptr;
  EXPECT_EQ(nullable.getDataAndAdvance(cursor, 4, false), nullptr);
  EXPECT_EQ(cursor, nullptr);

  EXPECT_TRUE(nullable.getNull(memory.data()));
  EXPECT_FALSE(nullable.getNull(memory.data() + 1));
  EXPECT_FALSE(plain.getNull(memory.data()));
  cursor = memory.data();
  nullable.advanceNull(cursor);
  EXPECT_EQ(cursor, memory.data() + 1);
}

// Dump must fill exactly as many bytes as Read added to size, so that memory reserved by that size
// fits the value.
TEST(RecordMemory, DumpMatchesReadSize) {
  struct Case {
    bool nullable;
    bool isNull;
    bool withFlag;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {true, false, true, Bytes({0, 7, 0, 0, 0})},
      {true, true, true, Bytes({1})},
      {true, false, false, Bytes({7, 0, 0, 0})},
      {true, true, false, ""},
      {false, false, true, Bytes({7, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    TestIntField f("i", c.nullable);
    // The stream has the flag whenever the field is nullable, whatever withFlag says. Without the
    // flag, a present value takes five stream bytes but counts and dumps as four, and a NULL as
    // none.
    const std::string stream = c.nullable ? (c.isNull ? Bytes({1}) : Bytes({0, 7, 0, 0, 0}))
                                          : Bytes({7, 0, 0, 0});
    MemoryInput in(false, stream.data(), stream.size());
    unsigned long size = 0;
    bool isNull = c.withFlag;
    ASSERT_EQ(f.Read(in, size, isNull), 0);
    char buffer[8] = {};
    void* cursor = buffer;
    f.Dump(cursor, c.withFlag);
    const size_t written = static_cast<char*>(cursor) - buffer;
    EXPECT_EQ(std::string(buffer, written), c.bytes);
    EXPECT_EQ(written, size);
  }
}

TEST(RecordMemory, NullCountsFlagWhenWanted) {
  TestIntField f("i", true);
  // Starting from 10 shows that Null adds to size and does not overwrite it.
  unsigned long size = 10;
  f.Null(size, true);
  EXPECT_EQ(size, 11u);
  EXPECT_TRUE(f.IsNull());
  f.Null(size, false);
  EXPECT_EQ(size, 11u);
}

}  // namespace
}  // namespace kiv
