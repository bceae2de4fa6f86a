/*
 * Runs vectors of ints, strings, structs and other vectors through the text, binary and
 * record-memory forms and compares exact bytes and status codes. Ints builds a prepared vector and
 * ParsePrint parses a text value into it; the tables of cases then write, dump and re-read that
 * held value. Parse and Read are expected to give 0 for a value, 1 for a clean end of input before
 * it and 2 for a failure, whereas Write gives 1 for success and 0 for failure. Two tests change
 * public members directly, to reach a count past 32 bits and a NULL that text output cannot print.
 */
#include "common/types/classes/vector_type_traits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/types/classes/integral_type_traits.h"
#include "common/records/output_error.h"
#include "testing/string_test_support.h"
#include "common/types/classes/string_type_traits.h"
#include "common/types/classes/struct_type_traits.h"

namespace kiv {
namespace {

using testing::Bytes;

// The case tables fill this by position, so {true} makes the vector nullable and {false, true} its
// elements. Reordering the members would silently change what those cases test.
struct VectorSetup {
  bool nullable = false;
  bool elementNullable = false;
  char sep = ',';
  char elementSep = '|';
};

// A vector of int.
std::unique_ptr<VectorTypeTraits> Ints(const VectorSetup& s = {}) {
  auto v = std::make_unique<VectorTypeTraits>("v", "vector");
  v->nullable = s.nullable;
  if (s.nullable) v->AddNullToken("");
  v->SetSeparator(s.sep);
  auto e = std::make_unique<IntegralTypeTraits<int>>("");
  e->SetSeparator(s.elementSep);
  e->nullable = s.elementNullable;
  if (s.elementNullable) e->AddNullToken("");
  // The vector takes ownership and e is null afterwards, so the element's settings are made first.
  // Prepare comes last, once vector and element are complete.
  v->SetElement(std::move(e));
  v->Prepare();
  return v;
}

// Parses one value: its status, and the printed form when it was read.
std::pair<int, std::string> ParsePrint(VectorTypeTraits& v, const std::string& text,
                                       unsigned long* size = nullptr) {
  MemoryInput in(false, text.data(), text.size());
  unsigned long s = 0;
  bool isNull = true;
  const int r = v.Parse(in, s, isNull);
  // Copied before the status check, so the caller gets the size Parse reported even when it
  // failed.
  if (size != nullptr) *size = s;
  if (r != 0) return {r, ""};
  return {r, testing::PrintHeld(v)};
}

TEST(VectorTest, TextForms) {
  struct Case {
    const char* name;
    VectorSetup setup;
    std::string text;
    int status;
    std::string printed;
  };
  // Each '|' ends an element and the final ',' ends the vector. "3abc;" counts as 3 because digits
  // are read up to the first other character, and 18446744073709551616 is 2^64, one more than a
  // 64-bit count can hold.
  const std::vector<Case> cases = {
      {"two ints", {}, "2;1|2|,", 0, "2;1|2|,"},
      {"empty", {}, "0;,", 0, "0;,"},
      {"nullable NULL", {true}, ";,", 0, ";,"},
      {"nullable empty is not NULL", {true}, "0;,", 0, "0;,"},
      {"nullable elements", {false, true}, "2;1||,", 0, "2;1||,"},
      {"count read like stoull", {}, "3abc;1|2|3|,", 0, "3;1|2|3|,"},
      {"count with blanks and plus", {}, " +1;5|,", 0, "1;5|,"},
      {"count without digits", {}, "x;,", 2, ""},
      {"negative count", {}, "-1;,", 2, ""},
      {"count beyond 64 bits", {}, "18446744073709551616;,", 2, ""},
      {"missing element", {}, "3;1|2|", 2, ""},
      {"missing closing separator", {}, "1;1|", 2, ""},
      {"clean end", {}, "", 1, ""},
      {"clean end, nullable", {true}, "", 1, ""},
  };
  for (const Case& c : cases) {
    auto v = Ints(c.setup);
    const auto [status, printed] = ParsePrint(*v, c.text);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(printed, c.printed) << c.name;
  }
}

TEST(VectorTest, BinaryForms) {
  struct Case {
    const char* name;
    VectorSetup setup;
    std::string text;
    std::string binary;
    std::string memory;  // with the flag
  };
  // The stream has a 4-byte count and record memory an 8-byte one, so two plain ints take 4 + 8 =
  // 12 and 8 + 8 = 16 bytes. With nullable elements each has a flag byte and a NULL is the flag
  // alone: 4 + 5 + 1 = 10 and 8 + 5 + 1 = 14.
  const std::vector<Case> cases = {
      {"two ints", {}, "2;1|2|,", Bytes({2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}),
       Bytes({2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0})},
      {"nullable NULL", {true}, ";,", Bytes({1}), Bytes({1})},
      {"nullable empty", {true}, "0;,", Bytes({0, 0, 0, 0, 0}),
       Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"nullable elements", {false, true}, "2;1||,", Bytes({2, 0, 0, 0, 0, 1, 0, 0, 0, 1}),
       Bytes({2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1})},
  };
  for (const Case& c : cases) {
    auto v = Ints(c.setup);
    unsigned long size = 0;
    ASSERT_EQ(ParsePrint(*v, c.text, &size).first, 0) << c.name;
    EXPECT_EQ(size, c.memory.size()) << c.name;
    EXPECT_EQ(testing::WriteHeld(*v), c.binary) << c.name;

    // The expected bytes contain many zeros, so the buffer starts with another value; a byte that
    // Dump failed to write would then show up.
    std::string memory(c.memory.size(), '\x7F');
    void* cursor = memory.data();
    v->Dump(cursor, true);
    EXPECT_EQ(memory, c.memory) << c.name;

    // Back from the binary stream, and from record memory.
    int end = 0;
    EXPECT_EQ(testing::BinaryToText({v.get()}, c.binary, end), c.text) << c.name;
    EXPECT_EQ(end, 1) << c.name;
    const void* p = memory.data();
    testing::Capture printed;
    v->Print(printed.file(), p, memory.size(), true);
    EXPECT_EQ(printed.str(), c.text) << c.name;
    EXPECT_EQ(p, memory.data() + memory.size()) << c.name;
    testing::Capture written;
    {
      BufferedFileOutput out(written.file(), false);
      // Print has moved p to the end of the value, so it must go back to the start before Write
      // reads the same bytes.
      p = memory.data();
      EXPECT_EQ(v->Write(out, p, memory.size(), true), 1) << c.name;
      out.flush();
    }
    EXPECT_EQ(written.str(), c.binary) << c.name;
  }
}

TEST(VectorTest, BinaryEndOfInput) {
  struct Case {
    const char* name;
    bool nullable;
    std::string input;
    int status;
  };
  // Once a byte has been consumed, running out is a failure and no longer a clean end: the lone
  // flag byte and the two bytes of a four-byte count both give 2.
  const std::vector<Case> cases = {
      {"clean end", false, "", 1},
      {"clean end, nullable", true, "", 1},
      {"end after the flag", true, Bytes({0}), 2},
      {"short count", false, Bytes({1, 0}), 2},
      {"end inside the elements", false, Bytes({2, 0, 0, 0, 1, 0, 0, 0}), 2},
      {"count beyond the input", false, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}), 2},
  };
  for (const Case& c : cases) {
    VectorSetup setup;
    setup.nullable = c.nullable;
    auto v = Ints(setup);
    MemoryInput in(false, c.input.data(), c.input.size());
    unsigned long size = 0;
    bool isNull = true;
    EXPECT_EQ(v->Read(in, size, isNull), c.status) << c.name;
    // A count larger than the input never reserves memory for it.
    EXPECT_LE(v->value.GetCapacity(), 1u << 18) << c.name;
  }
}

TEST(VectorTest, CountsBeyond32BitsAreNotWritten) {
  auto v = Ints();
  // Build the held value directly: a count the binary stream cannot carry.
  v->value.Clear();
  // One more than the largest 32-bit count. Cut down to 32 bits it would become 0 and pass for an
  // empty vector, so the write has to fail without output.
  const uint64_t count = 1ull << 32;
  v->value.AddData(&count, sizeof count);
  // IsNull looks only at valuePtr, so filling the buffer alone would leave the vector NULL.
  v->valuePtr = &v->value;
  int result = -1;
  EXPECT_EQ(testing::WriteHeld(*v, &result), "");
  EXPECT_EQ(result, 0);
  unsigned long size = 0;
  v->Null(size, false);
  EXPECT_EQ(testing::WriteHeld(*v, &result), "");  // NULL, but not nullable
  EXPECT_EQ(result, 0);
}

TEST(VectorTest, VectorOfStructs) {
  auto v = std::make_unique<VectorTypeTraits>("v", "vector");
  v->SetSeparator('|');
  auto s = std::make_unique<StructTypeTraits>("", "struct");
  s->SetSeparator('|');
  auto a = std::make_unique<IntegralTypeTraits<int>>("a");
  a->SetSeparator('|');
  auto b = std::make_unique<VariableStringTypeTraits>("b", "string");
  b->SetSeparator('|');
  s->AddMember(std::move(a));
  s->AddMember(std::move(b));
  v->SetElement(std::move(s));
  v->Prepare();
  // After the count, "1|x|" are the first struct's members and the next '|' ends that struct;
  // "2|y|" and '|' form the second, and the last '|' ends the vector.
  const std::string text = "2;1|x||2|y|||";
  int end = 0;
  const std::string binary = testing::TextToBinary({v.get()}, text, end);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(binary, Bytes({2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}) + "x" +
                        Bytes({2, 0, 0, 0, 1, 0, 0, 0}) + "y");
  EXPECT_EQ(testing::BinaryToText({v.get()}, binary, end), text);
  EXPECT_EQ(end, 1);
}

TEST(VectorTest, NestedRoundTripOfARecord) {
  testing::ScopedOptions options;
  // No field here is given a separator of its own; '|' and the newline come from these options,
  // which are set before Prepare runs.
  options.options.fieldSeparator = testing::Sep('|');
  options.options.recordSeparator = testing::Sep('\n');
  // id int, tags vector of nullable string(2), m vector of vector of int (last).
  IntegralTypeTraits<int> id("id");
  VectorTypeTraits tags("tags", "vector");
  tags.nullable = true;
  tags.AddNullToken("NULL");
  // Values are two bytes long, yet the one-byte "-" is accepted because it is the null token.
  auto tag = std::make_unique<FixedStringTypeTraits>("", "string", 2);
  tag->nullable = true;
  tag->AddNullToken("-");
  tags.SetElement(std::move(tag));
  VectorTypeTraits m("m", "vector");
  // As the last field, m ends with the record separator. In "1;3;7|8|9||" the outer count is 1 and
  // the inner 3, the second '|' after 9 ends the inner vector, and the newline ends m.
  m.lastField = true;
  auto inner = std::make_unique<VectorTypeTraits>("", "vector");
  inner->SetElement(std::make_unique<IntegralTypeTraits<int>>(""));
  m.SetElement(std::move(inner));
  const testing::Fields fields{&id, &tags, &m};
  for (TypeTraits* f : fields) f->Prepare();
  const std::string text =
      "1|3;ab|-|cd||2;1;5||0;|\n"
      "2|NULL;|0;\n"
      "3|0;|1;3;7|8|9||\n";
  int end = 0;
  const std::string binary = testing::TextToBinary(fields, text, end);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(testing::BinaryToText(fields, binary, end), text);
  EXPECT_EQ(end, 1);
}

TEST(VectorTest, OutputErrorPaths) {
  // v: vector of vector of nullable int without null tokens.
  VectorTypeTraits v("v", "vector");
  auto inner = std::make_unique<VectorTypeTraits>("", "vector");
  auto e = std::make_unique<IntegralTypeTraits<int>>("");
  e->nullable = true;
  e->AddNullToken("N");
  e->SetSeparator(',');
  inner->SetSeparator(',');
  inner->SetElement(std::move(e));
  v.SetElement(std::move(inner));
  v.SetSeparator(',');
  v.Prepare();
  // Parsing must come before the null tokens are cleared, while "N" is still recognised. It gives
  // the inner vectors {1} and {5, NULL}, so the NULL is at index 1 of the vector at index 1,
  // counting from 0.
  ASSERT_EQ(ParsePrint(v, "2;1;1,,2;5,N,,,").first, 0);
  v.element->AsVector()->element->nullTokens.clear();  // NULLs can no longer be printed
  OutputErrorContext ctx;
  ctx.textOutput = true;
  v.FindOutputErrors(ctx);
  ASSERT_EQ(ctx.errors.size(), 1u);
  EXPECT_EQ(ctx.errors[0].field->GetFullName(ctx.errors[0].path), "v[1][1]");
  // The walk must take back each index it added to the path, or later errors would be reported
  // under a wrong name.
  EXPECT_TRUE(ctx.path.empty());
}

TEST(VectorTest, TypeComparisons) {
  auto a = Ints();
  auto b = Ints();
  VectorSetup nullableElements;
  nullableElements.elementNullable = true;
  auto c = Ints(nullableElements);
  EXPECT_TRUE(a->MemoryEqual(*b));
  // A nullable element carries a flag byte in record memory, so the same ints are laid out
  // differently and the bytes cannot be exchanged.
  EXPECT_FALSE(a->MemoryEqual(*c));
  EXPECT_FALSE(a->MemoryComparable(*b));
  EXPECT_FALSE(a->IsKeyCandidate());
  EXPECT_EQ(a->fixedSize, 0u);
  EXPECT_EQ(a->GetTypeDesc(), "vector");
  // The element's own name is empty; its full name comes from the parent that SetElement gave it,
  // plus the index in the path.
  EXPECT_EQ(a->element->GetFullName({3}), "v[3]");
}

}  // namespace
}  // namespace kiv
