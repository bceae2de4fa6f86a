/*
 * Checks the struct field type in its text, binary and record-memory forms, mostly on a struct of
 * one int and one string member. IntAndString builds and prepares that field, and a test that
 * changes the field afterwards calls Prepare again before using it. The reading calls return 0 for
 * a value or a NULL, 1 when the input ends before the first byte and 2 when it ends inside a
 * value. The later tests cover sizes, in-place column reads, output errors and layout comparison.
 */
#include "common/types/classes/struct_type_traits.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/types/classes/integral_type_traits.h"
#include "common/records/output_error.h"
#include "testing/string_test_support.h"
#include "common/types/classes/string_type_traits.h"

namespace kiv {
namespace {

using testing::Bytes;

// Struct of a (int) and b (string), every separator '|'.
std::unique_ptr<StructTypeTraits> IntAndString(bool nullable, std::optional<char> sep = '|') {
  // Members and separators have to be in place before Prepare, which works out the struct's size
  // from its members. With sep empty no field gets a separator of its own, and
  // LastFieldTakesTheRecordSeparator relies on the process options filling them in.
  auto s = std::make_unique<StructTypeTraits>("s", "struct");
  s->nullable = nullable;
  if (nullable) s->AddNullToken("");
  if (sep) s->SetSeparator(sep);
  auto a = std::make_unique<IntegralTypeTraits<int>>("a");
  auto b = std::make_unique<VariableStringTypeTraits>("b", "string");
  if (sep) {
    a->SetSeparator(sep);
    b->SetSeparator(sep);
  }
  s->AddMember(std::move(a));
  s->AddMember(std::move(b));
  s->Prepare();
  return s;
}

TEST(StructTest, TextForms) {
  // In "STRUCT;1|x||" the marker ends at ';', the first two '|' close the members a and b, and the
  // third closes the struct itself. A NULL has only the null token, the ';' and the closing
  // separator. Without nullable there is no marker at all.
  struct Case {
    const char* name;
    bool nullable;
    std::string text;
    bool isNull;
    std::string printed;
  };
  const std::vector<Case> cases = {
      {"value", true, "STRUCT;1|x||", false, "STRUCT;1|x||"},
      {"null", true, ";|", true, ";|"},
      {"any marker text is a value", true, "abc;1|x||", false, "STRUCT;1|x||"},
      {"not nullable", false, "1|x||", false, "1|x||"},
  };
  for (const Case& c : cases) {
    auto s = IntAndString(c.nullable);
    MemoryInput in(false, c.text.data(), c.text.size());
    unsigned long size = 0;
    // Starts as true so that the cases expecting false show that Parse really sets it.
    bool isNull = true;
    ASSERT_EQ(s->Parse(in, size, isNull), 0) << c.name;
    EXPECT_EQ(isNull, c.isNull) << c.name;
    EXPECT_EQ(s->IsNull(), c.isNull) << c.name;
    EXPECT_EQ(testing::PrintHeld(*s), c.printed) << c.name;
    char rest;
    EXPECT_EQ(in.Peek(rest), 1) << c.name;  // everything consumed
  }
}

TEST(StructTest, QuotedMarker) {
  auto s = IntAndString(true);
  s->quote = '"';
  s->quoted = true;
  // IntAndString has already prepared the field without quotes, so it is prepared again with the
  // new settings.
  s->Prepare();
  const std::string text = "\"STRUCT\";1|x||";
  MemoryInput in(false, text.data(), text.size());
  unsigned long size = 0;
  bool isNull = true;
  ASSERT_EQ(s->Parse(in, size, isNull), 0);
  EXPECT_EQ(testing::PrintHeld(*s), text);
}

TEST(StructTest, LastFieldTakesTheRecordSeparator) {
  testing::ScopedOptions options;
  options.options.fieldSeparator = testing::Sep('|');
  options.options.recordSeparator = testing::Sep('\n');
  auto s = IntAndString(false, std::nullopt);
  // As the last field the struct closes with the record separator while its members keep the field
  // separator: "1|x|\n" is a, b and then the end of the struct.
  s->lastField = true;
  s->Prepare();
  int end = 0;
  const std::string text = "1|x|\n2|y|\n";
  const std::string binary = testing::TextToBinary({s.get()}, text, end);
  EXPECT_EQ(end, 1);
  // Each record is a four-byte little-endian int, a four-byte string length and the characters. No
  // flag byte appears because the struct is not nullable.
  EXPECT_EQ(binary, Bytes({1, 0, 0, 0, 1, 0, 0, 0}) + "x" + Bytes({2, 0, 0, 0, 1, 0, 0, 0}) + "y");
  EXPECT_EQ(testing::BinaryToText({s.get()}, binary, end), text);
  EXPECT_EQ(end, 1);
}

TEST(StructTest, EndOfInputStatuses) {
  struct Case {
    // Status 1 needs an input that ends before anything was read. Once a marker, a flag byte or a
    // first member has been taken, the same end gives 2, as does a missing closing separator:
    // "1|x|" closes b but not the struct.
    const char* name;
    bool nullable;
    bool text;
    std::string input;
    int status;
  };
  const std::vector<Case> cases = {
      {"text, not nullable, clean end", false, true, "", 1},
      {"text, not nullable, end at second member", false, true, "1|", 2},
      {"text, nullable, clean end", true, true, "", 1},
      {"text, nullable, end at first member", true, true, "STRUCT;", 2},
      {"text, missing closing separator", false, true, "1|x|", 2},
      {"binary, not nullable, clean end", false, false, "", 1},
      {"binary, not nullable, end at second member", false, false, Bytes({1, 0, 0, 0}), 2},
      {"binary, nullable, clean end", true, false, "", 1},
      {"binary, nullable, end at first member", true, false, Bytes({0}), 2},
  };
  for (const Case& c : cases) {
    auto s = IntAndString(c.nullable);
    MemoryInput in(false, c.input.data(), c.input.size());
    unsigned long size = 0;
    bool isNull = true;
    EXPECT_EQ(c.text ? s->Parse(in, size, isNull) : s->Read(in, size, isNull), c.status)
        << c.name;
  }
}

TEST(StructTest, BinaryAndRecordMemory) {
  auto s = IntAndString(true);
  // Only bit 0 of the flag byte decides: 3 is NULL, 2 is a value. Record memory widens the string
  // length from four to eight bytes, so the ten stream bytes of {7, "x"} become 1 + 4 + 8 + 1 =
  // 14.
  struct Case {
    std::string binary;
    bool isNull;
    std::string memory;
  };
  const std::vector<Case> cases = {
      {Bytes({1}), true, Bytes({1})},
      {Bytes({3}), true, Bytes({1})},  // bit 0 set: NULL
      {Bytes({2, 7, 0, 0, 0, 1, 0, 0, 0}) + "x", false,
       Bytes({0, 7, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}) + "x"},
  };
  for (const Case& c : cases) {
    MemoryInput in(false, c.binary.data(), c.binary.size());
    unsigned long size = 0;
    bool isNull = true;
    ASSERT_EQ(s->Read(in, size, isNull), 0);
    EXPECT_EQ(isNull, c.isNull);
    EXPECT_EQ(size, c.memory.size());
    // The filler 0x7F would show up in the comparison if Dump left a byte unwritten.
    std::string memory(c.memory.size(), '\x7F');
    void* cursor = memory.data();
    s->Dump(cursor, true);
    EXPECT_EQ(memory, c.memory);
    // Writing from memory gives the canonical stream form.
    testing::Capture out;
    {
      BufferedFileOutput o(out.file(), false);
      const void* p = memory.data();
      // The size argument is 0, so the extent must come from the record itself; p has to stop
      // exactly behind it.
      EXPECT_EQ(s->Write(o, p, 0, true), 1);
      EXPECT_EQ(p, memory.data() + memory.size());
      o.flush();
    }
    // The flag is written as plain 0 or 1, so an input flag of 2 comes back as 0 and one of 3 as
    // 1.
    EXPECT_EQ(out.str(), c.isNull ? Bytes({1}) : Bytes({0}) + c.binary.substr(1));
    EXPECT_EQ(testing::WriteHeld(*s), out.str());
  }
}

TEST(StructTest, FixedSizeAndTypeDescription) {
  auto fixed = std::make_unique<StructTypeTraits>("s", "struct");
  fixed->AddMember(std::make_unique<IntegralTypeTraits<int>>("a"));
  fixed->AddMember(std::make_unique<IntegralTypeTraits<long>>("b"));
  fixed->Prepare();
  // 4 bytes for the int and 8 for the long. The size falls to 0, meaning not fixed, as soon as a
  // member is nullable or a string, and also for a struct without members.
  EXPECT_EQ(fixed->fixedSize, 12u);
  EXPECT_EQ(fixed->GetTypeDesc(), "struct(2)");
  EXPECT_EQ(fixed->objectSize, 2 * sizeof(void*));
  fixed->members[1]->nullable = true;
  fixed->Prepare();
  EXPECT_EQ(fixed->fixedSize, 0u);
  EXPECT_EQ(IntAndString(false)->fixedSize, 0u);
  StructTypeTraits empty("e", "struct");
  empty.Prepare();
  EXPECT_EQ(empty.GetTypeDesc(), "struct(0)");
  EXPECT_EQ(empty.fixedSize, 0u);
  EXPECT_FALSE(empty.IsKeyCandidate());
  EXPECT_TRUE(fixed->cachedFunctors[0].empty());
}

TEST(StructTest, FixedSizeColumnsReadInPlace) {
  auto s = std::make_unique<StructTypeTraits>("s", "struct");
  s->nullable = true;
  s->AddNullToken("-");
  s->SetSeparator(',');
  for (const char* n : {"a", "b"}) {
    auto m = std::make_unique<IntegralTypeTraits<int>>(n);
    m->SetSeparator(',');
    s->AddMember(std::move(m));
  }
  s->Prepare();
  ASSERT_EQ(s->fixedSize, 8u);
  // Two records: "STRUCT;1,2,," is a value closed by its own comma after those of a and b, and
  // "-;," is a NULL.
  const std::string text = "STRUCT;1,2,,-;,";
  MemoryInput in(false, text.data(), text.size());
  int column[2] = {};
  void* dst = column;
  ASSERT_EQ(s->ParseFixedSize(in, dst), 0);
  EXPECT_EQ(column[0], 1);
  EXPECT_EQ(column[1], 2);
  EXPECT_EQ(dst, column + 2);
  // dst now points behind column, so this record has to be the NULL one: it stores no members and
  // reports itself by setting dst to nullptr.
  ASSERT_EQ(s->ParseFixedSize(in, dst), 0);
  EXPECT_EQ(dst, nullptr);

  const std::string binary = Bytes({0, 3, 0, 0, 0, 4, 0, 0, 0, 1});
  MemoryInput bin(false, binary.data(), binary.size());
  dst = column;
  ASSERT_EQ(s->ReadFixedSize(bin, dst), 0);
  EXPECT_EQ(column[0], 3);
  EXPECT_EQ(column[1], 4);
  ASSERT_EQ(s->ReadFixedSize(bin, dst), 0);
  EXPECT_EQ(dst, nullptr);
}

TEST(StructTest, OutputErrorsAndComparisons) {
  auto s = IntAndString(true);
  s->nullTokens.clear();  // a NULL cannot be printed
  s->members[1]->nullable = true;
  s->Prepare();
  unsigned long size = 0;
  s->Null(size, true);
  EXPECT_EQ(size, 1u);
  OutputErrorContext ctx;
  ctx.textOutput = true;
  s->FindOutputErrors(ctx);
  ASSERT_EQ(ctx.errors.size(), 1u);  // the members are not looked at
  EXPECT_EQ(ctx.errors[0].field, s.get());

  // A NULL member b in record memory: its full name is s.b.
  const std::string memory = Bytes({0, 5, 0, 0, 0, 1});
  OutputErrorContext mctx;
  mctx.textOutput = true;
  const void* p = memory.data();
  s->FindOutputErrors(mctx, p, 0, true);
  ASSERT_EQ(mctx.errors.size(), 1u);
  EXPECT_EQ(mctx.errors[0].field->GetFullName(mctx.errors[0].path), "s.b");
  EXPECT_EQ(p, memory.data() + memory.size());

  auto t = IntAndString(true);
  t->members[1]->nullable = true;
  t->Prepare();
  // The layouts match although s has lost its null tokens; the next line differs only in b not
  // being nullable, which changes the record bytes. MemoryComparable stays false even for equal
  // layouts.
  EXPECT_TRUE(s->MemoryEqual(*t));
  EXPECT_FALSE(s->MemoryEqual(*IntAndString(true)));
  EXPECT_FALSE(s->MemoryComparable(*t));
}

}  // namespace
}  // namespace kiv
