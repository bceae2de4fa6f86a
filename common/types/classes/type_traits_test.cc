/*
 * Checks the behaviour that concrete field types inherit from TypeTraits, using a small integer
 * field and a container field as the concrete types. The tests follow the life of a field:
 * construction, settings, Prepare, then values, with copies, names and compatibility checks on the
 * way. Input comes from memory and header output goes to a memory stream, so no real file is
 * involved. Each test builds its own fields, so the tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <rapidjson/document.h>

#include "common/runtime/io/file_output.h"
#include "common/runtime/io/memory_input.h"
#include "common/types/classes/read_context.h"
#include "testing/test_field.h"

namespace kiv {
namespace {

using testing::TestContainerField;
using testing::TestIntField;

TEST(TypeTraits, ConstructionDefaults) {
  TestIntField f("name");
  EXPECT_EQ(f.name, "name");
  EXPECT_EQ(f.typeName, "int");
  EXPECT_EQ(f.GetTypeDesc(), "int");
  EXPECT_EQ(f.status, 0);
  EXPECT_FALSE(f.hasOwnSeparator || f.quoted || f.lastField || f.asn1Choice);
  EXPECT_EQ(f.objectAlignment, 1u);
  EXPECT_EQ(f.generator, nullptr);
  EXPECT_FALSE(f.AsIntegral().has_value());
  EXPECT_EQ(f.AsStruct(), nullptr);
  // The cast to const selects the const overload of the downcast, which is a separate virtual
  // method.
  EXPECT_EQ(static_cast<const TypeTraits&>(f).AsDecimal(), nullptr);
  // No engine state until a null token is first picked.
  EXPECT_EQ(f.nullTokenRandom, nullptr);
}

TEST(TypeTraits, CopyKeepsSettingsAndResetsState) {
  TestIntField f("a", true);
  f.AddNullToken("NULL");
  f.SetSeparator(';');
  f.quoted = true;
  f.quote = '"';
  f.orderDirection = 1;
  f.comment = "c";
  f.asn1Tag = 5;
  // Prepare has to run before the copy is made: it gives the source the derived state that the
  // checks below tell apart, settings that travel and state that starts anew.
  f.Prepare();
  // Token, status and engine get values that differ from a new object's, so a copy that took them
  // over would show.
  f.token = "tok";
  f.status = 2;
  f.nullTokenRandom = std::make_unique<TypeTraits::NullTokenRandom>();

  TestIntField copy(f);
  EXPECT_EQ(copy.name, "a");
  EXPECT_TRUE(copy.nullable);
  ASSERT_EQ(copy.nullTokens.size(), 1u);
  EXPECT_EQ(copy.nullTokens[0].printText, "NULL");
  EXPECT_EQ(copy.parseSeparator, f.parseSeparator);
  EXPECT_EQ(copy.orderDirection, 1u);
  EXPECT_EQ(copy.comment, "c");
  EXPECT_EQ(copy.asn1Tag, 5u);
  EXPECT_EQ(copy.status, 0);
  EXPECT_EQ(copy.token, "");
  EXPECT_EQ(copy.fixedSize, 0u);
  EXPECT_EQ(copy.generator, nullptr);
  for (const CompareFunctor& c : copy.cachedFunctors) EXPECT_TRUE(c.empty());
  EXPECT_EQ(copy.nullTokenRandom, nullptr);
}

TEST(TypeTraits, FullAndAvroNames) {
  TestContainerField s("s", false), v("v", true), unnamed("", true);
  TestIntField member("m"), element("");
  v.parent = &s;
  // A member keeps its own name in the path, while an element of a vector is written as the
  // vector's path plus an index in brackets.
  member.parent = &s;
  element.parent = &v;
  EXPECT_EQ(s.GetFullName({}), "s");
  EXPECT_EQ(member.GetFullName({}), "s.m");
  EXPECT_EQ(element.GetFullName({3}), "s.v[3]");
  // With no index at hand the brackets stay empty instead of failing.
  EXPECT_EQ(element.GetFullName({}), "s.v[]");

  // A vector of vectors: the outer index belongs to the outer vector.
  TestContainerField inner("", true);
  TestIntField leaf("");
  inner.parent = &v;
  leaf.parent = &inner;
  EXPECT_EQ(leaf.GetFullName({1, 4}), "s.v[1][4]");

  EXPECT_EQ(member.GetAvroName(), "m");
  // Each unnamed level adds "nested_" until a named ancestor is reached: leaf and inner add one
  // each, v ends the walk, and s does not appear.
  EXPECT_EQ(leaf.GetAvroName(), "nested_nested_v");
  TestIntField orphan("");
  // An unnamed field without a named ancestor gets the empty name, with no prefix.
  EXPECT_EQ(orphan.GetAvroName(), "");
}

TEST(TypeTraits, MemoryAndObjectCompatibility) {
  TestIntField a("a", true), b("b", true), c("c", false);
  EXPECT_TRUE(a.MemoryEqual(b));
  EXPECT_TRUE(a.MemoryComparable(b));
  EXPECT_FALSE(a.MemoryEqual(c));
  b.orderDirection = 1;
  // The order direction changes how values compare but not how they lie in memory, so only
  // MemoryComparable turns false.
  EXPECT_TRUE(a.MemoryEqual(b));
  EXPECT_FALSE(a.MemoryComparable(b));
  // b still has its order direction here, which MemoryEqual ignores, so it is the size, 8 against
  // 0, that makes this check fail.
  b.fixedSize = 8;
  EXPECT_FALSE(a.MemoryEqual(b));

  // False only when this field is nullable and the other is not.
  TestIntField n1("n1", true), n2("n2", true), p1("p1", false), p2("p2", false);
  EXPECT_TRUE(n1.ObjectPtrAssignable(n2));
  EXPECT_FALSE(n1.ObjectPtrAssignable(p1));
  EXPECT_TRUE(p1.ObjectPtrAssignable(n1));
  EXPECT_TRUE(p1.ObjectPtrAssignable(p2));
  EXPECT_TRUE(n1.ObjectComparable(p1));
}

TEST(TypeTraits, BaseBodiesOfUnsupportedForms) {
  TestIntField f("f", true);
  MemoryInput in(false, "abc", 3);
  void* dst = nullptr;
  EXPECT_EQ(f.ParseFixedSize(in, dst), 2);
  // The base body left 2 in status. Clearing it before each further call makes the next 2 the work
  // of that call.
  f.status = 0;
  EXPECT_EQ(f.ReadTeradata(in, false), 2);
  f.status = 0;
  EXPECT_EQ(f.ReadPostgre(in), 2);
  EXPECT_FALSE(f.IsJsonSupported() || f.IsXmlSupported() || f.IsAvroSupported() ||
               f.IsParquetSupported() || f.IsTeradataSupported() || f.IsPostgreSupported() ||
               f.IsQvxSupported() || f.IsQvdSupported() || f.IsXlsxSupported() || f.IsAsn1Supported());
  EXPECT_EQ(f.GetAvroScheme(), "");
  bool isNull = true;
  EXPECT_EQ(f.GetTeradataWriteSize(isNull), 0u);
  EXPECT_FALSE(f.GetXlsxFormat().has_value());
  f.xlsxFormat = "0.00";
  EXPECT_EQ(f.GetXlsxFormat(), "0.00");
  const void* data = nullptr;
  unsigned long size = 0;
  EXPECT_FALSE(f.ReadFromInteger(static_cast<__int128>(1), data, size));
  EXPECT_FALSE(f.ReadFromInteger(static_cast<unsigned __int128>(1), data, size));

  uint64_t records = 0;
  ReadContext ctx(records);
  // The context starts with details of another problem, so the checks show that the base replaces
  // them with this field and an error status instead of adding to them.
  ctx.fieldName = "x";
  ctx.problem = 1;
  ctx.message = "detail";
  unsigned long asnSize = 0;
  bool asnNull = true;
  alignas(16) char storage[64] = {};
  f.ReadAsn1(*reinterpret_cast<Asn1Reader*>(storage), asnSize, asnNull, ctx);
  EXPECT_EQ(ctx.status, 2);
  EXPECT_EQ(ctx.field, &f);
  EXPECT_EQ(ctx.fieldName, "");
  EXPECT_FALSE(ctx.problem.has_value());
  EXPECT_EQ(ctx.message, "");
}

TEST(TypeTraits, QvxAndQvdHeaderLines) {
  auto header = [](const TypeTraits& f, bool qvx) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* out = open_memstream(&buf, &len);
    {
      // The inner scope ends the buffered output before the stream under it is closed, so its last
      // bytes still have a stream to go to.
      BufferedFileOutput o(out, false);
      EXPECT_EQ(qvx ? f.WriteQvxHeader(o) : f.WriteQvdHeader(o), 1);
    }
    // The buffer and length of open_memstream are final only after a flush or close, so the string
    // is built after this, and the buffer is then ours to free.
    std::fclose(out);
    std::string s(buf, len);
    std::free(buf);
    return s;
  };
  TestIntField n("amount", true), p("id", false);
  EXPECT_EQ(header(n, true),
            "      <FieldName>amount</FieldName>\n"
            "      <NullRepresentation>QVX_NULL_FLAG_SUPPRESS_DATA</NullRepresentation>\n"
            "      <BigEndian>0</BigEndian>\n");
  EXPECT_EQ(header(p, true),
            "      <FieldName>id</FieldName>\n"
            "      <NullRepresentation>QVX_NULL_NEVER</NullRepresentation>\n"
            "      <BigEndian>0</BigEndian>\n");
  EXPECT_EQ(header(p, false), "      <FieldName>id</FieldName>\n");
}

TEST(TypeTraits, GeneratorPlumbing) {
  TestIntField f("g", true);
  f.Prepare();
  ASSERT_NE(f.generator, nullptr);
  rapidjson::Document spec;
  // A "null" of 0 rules out NULL, so the nullable field must give the value on both passes.
  spec.Parse(R"({"value": 42, "null": 0})");
  f.SetupGenerator(spec);
  for (bool flagWanted : {true, false}) {
    unsigned long size = 0;
    // On entry isNull asks for the flag byte to be counted: 1 + 4 = 5 bytes with it, 4 for the
    // bare int without it.
    bool isNull = flagWanted;
    f.Generate(size, isNull);
    EXPECT_FALSE(isNull);
    EXPECT_EQ(f.Value(), 42);
    EXPECT_EQ(size, flagWanted ? 5u : 4u);
  }
  spec.Parse(R"({"null": 0.5, "null": 7})");  // the last "null" wins, clamped to 1
  f.SetupGenerator(spec);
  unsigned long size = 0;
  bool isNull = true;
  f.Generate(size, isNull);
  EXPECT_TRUE(isNull);
  // A NULL takes only its flag byte, with no value bytes after it.
  EXPECT_EQ(size, 1u);

  // Keys of the wrong type are ignored; a non-nullable field never gives NULL.
  TestIntField g("h", false);
  g.Prepare();
  spec.Parse(R"({"null": "often", "value": 3})");
  g.SetupGenerator(spec);
  // This specification has no "value", and the 3 set by the one before must stay: a later
  // specification changes only the keys it names.
  spec.Parse(R"({"null": 1})");
  g.SetupGenerator(spec);
  // NULL is a matter of probability, so one draw would prove little. The loop asks repeatedly.
  for (int i = 0; i < 20; ++i) {
    size = 0;
    isNull = false;
    g.Generate(size, isNull);
    EXPECT_FALSE(isNull);
    EXPECT_EQ(g.Value(), 3);
  }
  spec.Parse("[1, 2]");
  g.SetupGenerator(spec);  // not an object: nothing happens

  EXPECT_EQ(Generator::ClampProbability(-2), 0.0);
  EXPECT_EQ(Generator::ClampProbability(7), 1.0);
  // NaN compares false with every number, so a clamp needs a settled answer for it. Here it counts
  // as 1.
  EXPECT_EQ(Generator::ClampProbability(std::nan("")), 1.0);
  EXPECT_EQ(Generator::ClampProbability(0.25), 0.25);
}

TEST(TypeTraits, ParseDiscardOverwritesHeldValue) {
  TestIntField f("d");
  f.SetSeparator(',');
  f.Prepare();
  // The input holds two tokens: "5" parses and replaces the held value, "x" is not a number and
  // gives status 2. The failed token stays in the field afterwards.
  MemoryInput in(false, "5,x,", 4);
  EXPECT_EQ(f.ParseDiscard(in), 0);
  EXPECT_EQ(f.Value(), 5);
  EXPECT_EQ(f.ParseDiscard(in), 2);
  EXPECT_EQ(f.token, "x");
}

}  // namespace
}  // namespace kiv
