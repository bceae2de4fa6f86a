/*
 * Checks the column classes through four one-field columns: an integer and a string, each with and
 * without NULL. The fixture parses the field definitions, fills sets from text and prints them
 * back, so most checks compare a round trip or the addresses and sizes that GetRecord returns. The
 * remaining tests drive a set directly to watch the window slide and to see what a truncated
 * binary value leaves behind.
 */
#include "common/records/flow_data_set.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/boot.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/io/memory_input.h"

namespace kiv {
namespace {

class FlowDataSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Boot("flow_data_set_test");
    // The tests pick fields by position: 0 is the nullable int, 1 the plain int, 2 the nullable
    // string and 3 the plain string. N is the text of NULL.
    ASSERT_EQ(TypeTraitsParser::ParseInlineFields(
                  "n int null=\"N\" i int s string null=\"N\" t string", fields),
              std::nullopt);
    for (auto& f : fields) {
      // With a newline as separator, each line of a test's text is one value.
      f->SetSeparator('\n');
      f->Prepare();
    }
  }

  // Reads every line of the text into a data set of field k.
  std::unique_ptr<FlowDataSet> ReadAll(size_t k, const std::string& text, bool textOutput = true) {
    auto set = FlowDataSet::Create(*fields[k], true, textOutput);
    auto input = IMemoryInput::Create(false, text.data(), text.size());
    unsigned long held = 0;
    while (set->ReadRecord(*input, held) == 0) held = 0;
    // Status 1 is the normal end of the input; a value cut short gives 2, as the last test shows.
    EXPECT_EQ(set->status, 1);
    return set;
  }

  static std::string Text(const FlowDataSet& set, unsigned long from, unsigned long to) {
    char* data = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&data, &size);
    {
      // The inner block ends the output object's life before its FILE is closed.
      auto out = IFileOutput::Create(file, false);
      for (unsigned long i = from; i < to; ++i) EXPECT_NE(set.WriteRecord(i, *out), 0);
    }
    // open_memstream guarantees the data pointer and size only after a flush or close, so they are
    // read after this; the caller then frees the buffer.
    std::fclose(file);
    std::string text(data, size);
    std::free(data);
    return text;
  }

  TypeTraitsCollection fields;
};

TEST_F(FlowDataSetTest, CreateChoosesTheClass) {
  EXPECT_NE(dynamic_cast<FlowFixedSizeNullableDataSet*>(
                FlowDataSet::Create(*fields[0], true, true).get()),
            nullptr);
  auto fixed = FlowDataSet::Create(*fields[1], true, true);
  EXPECT_NE(dynamic_cast<FlowFixedSizeDataSet*>(fixed.get()), nullptr);
  // The nullable class derives from the plain one, so the cast above would succeed for both; only
  // this check tells them apart.
  EXPECT_EQ(dynamic_cast<FlowFixedSizeNullableDataSet*>(fixed.get()), nullptr);
  EXPECT_NE(dynamic_cast<FlowVariableSizeNullableDataSet*>(
                FlowDataSet::Create(*fields[2], true, true).get()),
            nullptr);
  auto variable = FlowDataSet::Create(*fields[3], true, true);
  EXPECT_EQ(dynamic_cast<FlowVariableSizeNullableDataSet*>(variable.get()), nullptr);
  EXPECT_NE(dynamic_cast<FlowVariableSizeDataSet*>(variable.get()), nullptr);
}

TEST_F(FlowDataSetTest, NullsBetweenValues) {
  // Both ways of filling a set, reading text and adding from memory, must give the same layout.
  for (bool added : {false, true}) {
    std::unique_ptr<FlowDataSet> fixed;
    std::unique_ptr<FlowDataSet> variable;
    if (added) {
      const int a = 5, b = 7;
      fixed = FlowDataSet::Create(*fields[0], true, true);
      fixed->AddRecord(&a, 4);
      fixed->AddRecord(nullptr, 0);
      fixed->AddRecord(&b, 4);
      variable = FlowDataSet::Create(*fields[2], true, true);
      variable->AddRecord("ab", 2);
      variable->AddRecord(nullptr, 0);
      variable->AddRecord("cde", 3);
    } else {
      fixed = ReadAll(0, "5\nN\n7\n");
      variable = ReadAll(2, "ab\nN\ncde\n");
    }
    unsigned long size = 0;
    const char* first = static_cast<const char*>(fixed->GetRecord(0, size));
    EXPECT_EQ(fixed->GetRecord(1, size), nullptr);
    EXPECT_EQ(size, 4u);
    const char* third = static_cast<const char*>(fixed->GetRecord(2, size));
    // The NULL in between still occupies 4 bytes, so the third integer starts 2 x 4 = 8 bytes
    // after the first.
    EXPECT_EQ(third - first, 8);
    int value;
    std::memcpy(&value, third, 4);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(Text(*fixed, 0, 3), "5\nN\n7\n");

    EXPECT_EQ(variable->GetRecord(1, size), nullptr);
    EXPECT_EQ(size, 0u);
    const char* newest = static_cast<const char*>(variable->GetRecord(2, size));
    EXPECT_EQ(std::string(newest, size), "cde");
    // Record 0 ends at the offset stored for the NULL, which is 2, so the NULL does not disturb
    // its size.
    variable->GetRecord(0, size);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(Text(*variable, 0, 3), "ab\nN\ncde\n");
  }
}

TEST_F(FlowDataSetTest, SlidingWindowAndRelease) {
  // A null type works here because adding, getting and releasing in this class never touch it.
  FlowVariableSizeDataSet raw(nullptr, true, true);
  const void* first = nullptr;
  std::string record(50, 'r');
  for (uint64_t i = 0; i < 20000; ++i) {
    record[0] = static_cast<char>('a' + i % 26);
    raw.AddRecord(record.data(), record.size());
    unsigned long n = 0;
    if (i == 0) first = raw.GetRecord(0, n);
    // Two records stay live after each later step, so 1,000,000 bytes pass through a window of at
    // most 150.
    if (i >= 2) raw.ReleaseRecords(1);
  }
  unsigned long size = 0;
  const char* last = static_cast<const char*>(raw.GetRecord(19999, size));
  EXPECT_EQ(size, 50u);
  // 19999 % 26 is 5, so the expected letter is 'f'.
  EXPECT_EQ(last[0], static_cast<char>('a' + 19999 % 26));
  EXPECT_EQ(raw.data.Capacity(), 65536u);
  EXPECT_EQ(raw.count, 20000u);
  // Releasing every live record restarts the windows at the front.
  raw.ReleaseRecords(2);
  EXPECT_EQ(raw.data.Length(), 0u);
  raw.AddRecord("z", 1);
  // The index goes on to 20000 although the storage address is the first one again. `first` is
  // only compared, not read.
  EXPECT_EQ(raw.GetRecord(20000, size), first);
}

TEST_F(FlowDataSetTest, FailedReadLeavesNoRecord) {
  auto set = FlowDataSet::Create(*fields[1], false, true);
  // The explicit length keeps the zero bytes: one whole 4-byte integer, then 2 bytes of a second.
  const std::string bytes("\x01\x00\x00\x00\x02\x00", 6);
  auto input = IMemoryInput::Create(false, bytes.data(), bytes.size());
  unsigned long held = 0;
  EXPECT_EQ(set->ReadRecord(*input, held), 0);
  EXPECT_EQ(held, 4u);
  EXPECT_EQ(set->ReadRecord(*input, held), 2);
  auto* fixed = dynamic_cast<FlowFixedSizeDataSet*>(set.get());
  // The failed read reserved 4 bytes and gave them back, so count and length still describe the
  // first integer alone.
  EXPECT_EQ(fixed->count, 1u);
  EXPECT_EQ(fixed->data.Length(), 4u);
}

}  // namespace
}  // namespace kiv
