// kiv::ObjectRecord and the object-mode reads of the field types: starting
// values, NULLs, end-of-input statuses, text and binary framing of structs
// and vectors, filling from memory records and data sets, and no allocation
// once the pools are warm.
#include "common/records/object_record.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "common/definitions/type_traits_parser.h"
#include "common/records/flow_data_set.h"
#include "common/records/memory_record.h"
#include "common/runtime/object_cache.h"
#include "common/runtime/boot.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/io/memory_input.h"
#include "common/runtime/temporal/date.h"
#include "testing/count_allocations.h"

namespace kiv {
namespace {

// The bytes of a literal, NULs included.
template <size_t N>
std::string B(const char (&s)[N]) {
  return std::string(s, N - 1);
}

class ObjectRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot("object_record_test"); }

  // A new definition and a record bound to it.
  void Define(const std::string& text) {
    record.reset();
    fields.clear();
    ASSERT_EQ(TypeTraitsParser::ParseFields(text, fields), std::nullopt);
    for (auto& f : fields) f->Prepare();
    record = std::make_unique<ObjectRecord>();
    record->Init(fields);
  }

  // Reads one record; the status of the last field read.
  int Read(const std::string& bytes, bool text) {
    MemoryInput input(false, bytes.data(), bytes.size());
    int status = 0;
    for (unsigned long i = 0; i < fields.size() && status == 0; ++i)
      status = record->ReadField(cache, input, i, text);
    return status;
  }

  std::string Write(bool text) {
    char* buffer = nullptr;
    size_t length = 0;
    FILE* file = open_memstream(&buffer, &length);
    {
      auto out = IFileOutput::Create(file, false);
      EXPECT_FALSE(record->Write(*out, text));
      out->Finish();
    }
    fclose(file);
    std::string bytes(buffer, length);
    free(buffer);
    return bytes;
  }

  TypeTraitsCollection fields;
  ObjectCache cache;
  std::unique_ptr<ObjectRecord> record;
};

TEST_F(ObjectRecordTest, ResetGivesStartingValuesNeverNull) {
  Define(
      "i int null\nd date null\ns string null\nu ustring null\nt struct null\n  a long null\n"
      "v vector null\n  int\n");
  record->Reset(cache);
  for (void* v : record->values) ASSERT_NE(v, nullptr);
  EXPECT_EQ(*static_cast<int*>(record->values[0]), 0);
  EXPECT_EQ(static_cast<date*>(record->values[1])->to_string(), "1970-01-01");
  EXPECT_EQ(*static_cast<std::string*>(record->values[2]), "");
  EXPECT_TRUE(static_cast<icu::UnicodeString*>(record->values[3])->isEmpty());
  EXPECT_EQ(*static_cast<long*>(static_cast<void**>(record->values[4])[0]), 0);
  EXPECT_TRUE(static_cast<std::vector<void*>*>(record->values[5])->empty());
  // The top-level objects are the record's own storage.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(record->values[i], record->storages[i]);
}

TEST_F(ObjectRecordTest, NullsAndEndsOfInput) {
  Define("i int null\ns string null\n");
  // A NULL int leaves its storage as it was and writes the flag byte 1.
  *static_cast<int*>(record->storages[0]) = 7;
  EXPECT_EQ(Read(std::string("\1\0\2\0\0\0ab", 8), false), 0);
  EXPECT_EQ(record->values[0], nullptr);
  EXPECT_EQ(*static_cast<int*>(record->storages[0]), 7);
  EXPECT_EQ(*static_cast<std::string*>(record->values[1]), "ab");
  EXPECT_EQ(Write(false), std::string("\1\0\2\0\0\0ab", 8));
  EXPECT_EQ(Read("", false), 1);
  EXPECT_EQ(Read(std::string("\0\1\0\0\0", 5), false), 2);  // ends inside field 1
}

// Text and binary framing read as the held-value codecs read it.
TEST_F(ObjectRecordTest, ParseAndReadFraming) {
  struct Case {
    const char* definition;
    std::string input;
    bool text;
    int status;
    std::string output;  // written back, same stream; empty: not checked
  } cases[] = {
      {"s string(3) sep=\",\"\n", "abcdef,", true, 0, "abc,"},
      {"u ustring(3) sep=\",\"\n", "x\xC3\xA9yz,", true, 0, "x\xC3\xA9y,"},
      {"u ustring(3) sep=\",\"\n", "xy,", true, 2, ""},
      {"t struct null null=\"N\" sep=\";\"\n  a int sep=\",\"\n", "STRUCT;5,;", true, 0,
       "STRUCT;5,;"},
      {"t struct null null=\"N\" sep=\";\"\n  a int sep=\",\"\n", "N;;", true, 0, "N;;"},
      {"v vector sep=\"\\n\"\n  int sep=\",\"\n", "3x;1,2,3,\n", true, 0, "3;1,2,3,\n"},
      {"v vector sep=\"\\n\"\n  int sep=\",\"\n", ";\n", true, 2, ""},
      {"v vector sep=\"\\n\"\n  int sep=\",\"\n", "-1;\n", true, 2, ""},
      {"v vector sep=\"\\n\"\n  int sep=\",\"\n", "99999999999;1,\n", true, 2, ""},
      {"v vector null\n  int\n", std::string("\0", 1), false, 2, ""},
      {"v vector\n  int\n", "", false, 1, ""},
      {"v vector\n  int\n", std::string("\xFF\xFF\xFF\xFF\1\0\0\0", 8), false, 2, ""},
      {"v vector null\n  struct null\n    a string\n", B("\0\2\0\0\0\1\0\1\0\0\0z"), false, 0,
       B("\0\2\0\0\0\1\0\1\0\0\0z")},
  };
  for (const Case& c : cases) {
    Define(c.definition);
    EXPECT_EQ(Read(c.input, c.text), c.status) << c.definition << c.input;
    if (!c.output.empty()) {
      EXPECT_EQ(Write(c.text), c.output) << c.definition;
    }
  }
}

TEST_F(ObjectRecordTest, FromMemoryAndDataSets) {
  Define("i int null\ns string null\nv vector\n  struct\n    a int null\n    b string\n");
  MemoryRecord memory;
  memory.Init(fields);
  const std::string binary =
      B("\1"
        "\0\3\0\0\0abc"
        "\2\0\0\0"
        "\1\0\0\0\0"
        "\0\7\0\0\0\1\0\0\0z");
  MemoryInput input(false, binary.data(), binary.size());
  for (unsigned long i = 0; i < fields.size(); ++i) ASSERT_EQ(memory.ReadField(input, i, false), 0);
  record->FromMemory(cache, memory);
  EXPECT_EQ(record->values[0], nullptr);
  EXPECT_EQ(*static_cast<std::string*>(record->values[1]), "abc");
  EXPECT_EQ(Write(false), binary);

  std::vector<std::unique_ptr<FlowDataSet>> sets;
  for (auto& f : fields) sets.push_back(FlowDataSet::Create(*f, false, false));
  MemoryInput again(false, binary.data(), binary.size());
  unsigned long held = 0;
  for (auto& set : sets) ASSERT_EQ(set->ReadRecord(again, held), 0);
  record->Reset(cache);
  for (unsigned long i = 0; i < sets.size(); ++i) sets[i]->FillObject(0, cache, *record, i);
  EXPECT_EQ(record->values[0], nullptr);
  EXPECT_EQ(Write(false), binary);
}

TEST_F(ObjectRecordTest, NewStructArraysStartNull) {
  void** a = cache.GetStruct(3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], nullptr);
}

// Once the pools and buffers have grown, reading and writing records through
// an ObjectRecord allocates nothing.
TEST_F(ObjectRecordTest, SteadyStateAllocatesNothing) {
  Define(
      "a int null\nb decimal(20,3) null\nc string null\nd string(4)\ne ustring null\n"
      "f timestamp_tz\ng date null\nh struct null\n  x double\n  y string null\n"
      "i vector null\n  vector\n    struct null\n      z long null\n");
  // 10,000 generated records in the binary stream.
  char* buffer = nullptr;
  size_t length = 0;
  FILE* file = open_memstream(&buffer, &length);
  {
    auto out = IFileOutput::Create(file, false);
    for (int r = 0; r < 10000; ++r) {
      for (auto& f : fields) {
        unsigned long size = 0;
        bool isNull = true;
        f->Generate(size, isNull);
        ASSERT_NE(f->Write(*out), 0);
      }
    }
    out->Finish();
  }
  fclose(file);
  const std::string data(buffer, length);
  free(buffer);
  FILE* sink = fopen("/dev/null", "wb");
  ASSERT_NE(sink, nullptr);
  auto out = IFileOutput::Create(sink, false);
  auto pass = [&](bool text) {
    MemoryInput input(false, data.data(), data.size());
    unsigned long records = 0;
    for (;; ++records) {
      cache.Recycle();
      int status = 0;
      for (unsigned long i = 0; i < fields.size() && status == 0; ++i)
        status = record->ReadField(cache, input, i, false);
      if (status != 0) break;
      if (record->Write(*out, text)) break;
    }
    return records;
  };
  for (int warm = 0; warm < 3; ++warm) {
    ASSERT_EQ(pass(false), 10000u);
    ASSERT_EQ(pass(true), 10000u);
  }
  g_newCalls = 0;
  g_countNew = true;
  void* volatile probe = ::operator new(8);  // the counter counts
  ::operator delete(probe);
  ASSERT_EQ(g_newCalls.load(), 1u);
  g_newCalls = 0;
  const unsigned long binaryRecords = pass(false);
  const unsigned long textRecords = pass(true);
  g_countNew = false;
  EXPECT_EQ(binaryRecords, 10000u);
  EXPECT_EQ(textRecords, 10000u);
  EXPECT_EQ(g_newCalls.load(), 0u);
  out->Finish();
  fclose(sink);
}

}  // namespace
}  // namespace kiv
