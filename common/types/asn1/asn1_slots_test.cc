// The ASN.1 BER slots of the field types: integer and string contents, and
// the problems struct and vector reads leave in the kiv::ReadContext.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/io/asn1_reader.h"
#include "common/runtime/io/memory_input.h"
#include "common/types/classes/read_context.h"
#include "testing/numeric_fields.h"

namespace kiv {
namespace {

using testing::Unhex;

std::unique_ptr<TypeTraits> Field(const std::string& definition) {
  testing::EnsureOptions();
  TypeTraitsCollection fields;
  EXPECT_EQ(TypeTraitsParser::ParseFields(definition + "\n", fields), std::nullopt) << definition;
  if (fields.size() != 1) return nullptr;
  fields[0]->Prepare();
  return std::move(fields[0]);
}

struct Outcome {
  bool ok = false;
  unsigned long size = 0;
  bool isNull = true;
  std::string value;    // binary stream of the held value when ok
  std::string problem;  // "full name|kind|detail" when not ok
  uint64_t consumed = 0;
};

// Reads the field from BER bytes (hex) that start after its identifier.
Outcome ReadBer(TypeTraits& f, const std::string& hex) {
  const std::string bytes = Unhex(hex);
  MemoryInput in(false, bytes.data(), bytes.size());
  Asn1Reader reader(in);
  uint64_t records = 0;
  ReadContext ctx(records);
  Outcome o;
  f.ReadAsn1(reader, o.size, o.isNull, ctx);
  o.consumed = reader.GetPosition();
  o.ok = ctx.status == 0;
  if (o.ok) {
    o.value = testing::Hex(testing::WriteHeld(f));
  } else {
    o.problem = (ctx.field ? ctx.field->GetFullName(ctx.path) : "-") + "|" +
                (ctx.problem ? std::to_string(*ctx.problem) : "") + "|" + ctx.message;
  }
  return o;
}

struct Case {
  std::string definition;
  const char* ber;       // after the identifier: length and contents
  const char* expected;  // binary stream of the value, or "full name|kind|detail"
};

// Reads each case with a new field of its definition.
void ExpectReads(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    auto f = Field(c.definition);
    ASSERT_TRUE(f);
    const Outcome o = ReadBer(*f, c.ber);
    EXPECT_EQ(o.ok ? o.value : o.problem, c.expected) << c.definition << "\n" << c.ber;
  }
}

TEST(Asn1Slots, Integers) {
  ExpectReads({
      {"x int", "02 01 00", "00 01 00 00"},
      {"x int", "01 FF", "FF FF FF FF"},  // sign-extended: -1
      {"x int", "01 7F", "7F 00 00 00"},
      {"x int", "04 FF FF FF FF", "FF FF FF FF"},
      {"x int", "04 80 00 00 00", "00 00 00 80"},
      {"x int", "05 00 00 00 00 00", "x||"},
      {"x short", "00", "00 00"},
      {"x short", "01 FF", "FF FF"},
      {"x char", "01 80", "80"},
      {"x char", "02 00 80", "x||"},
      {"x char", "02 FF 80", "80"},  // -128 as pyasn1 writes it
      {"x char", "02 FF 7F", "x||"},
      {"x int", "05 FF 80 00 00 00", "00 00 00 80"},
      {"x uchar", "01 FF", "FF"},
      {"x uchar", "02 00 FF", "FF"},  // 255 as BER writes it
      {"x uchar", "02 00 7F", "7F"},
      {"x uchar", "02 01 FF", "x||"},
      {"x uchar", "03 00 00 FF", "x||"},
      {"x ushort", "03 00 FF FF", "FF FF"},
      {"x ulong", "09 00 FF FF FF FF FF FF FF FF", "FF FF FF FF FF FF FF FF"},
      {"x long", "09 00 00 00 00 00 00 00 00 01", "x||"},
      {"x long", "02 FF 7F", "7F FF FF FF FF FF FF FF"},
      {"x uint128", "10 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF",
       "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
      {"x int128", "01 FE", "FE FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
      {"x int", "80 01 01 00 00", "x||"},  // indefinite length
      {"x int", "02 01", "x||"},           // input ends inside
      {"x int", "81 02 01 00", "00 01 00 00"},
  });

  // The flag byte counts when asked for, in a nullable field only.
  auto n = Field("x int null");
  Outcome o = ReadBer(*n, "01 05");
  EXPECT_TRUE(o.ok);
  EXPECT_FALSE(o.isNull);
  EXPECT_EQ(o.size, 5u);
  auto u = Field("x uint");
  o = ReadBer(*u, "01 05");
  EXPECT_EQ(o.size, 4u);
  // A failure keeps the flag byte counted and the value held before.
  o = ReadBer(*n, "05 00 00 00 00 00");
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.size, 1u);
  EXPECT_EQ(testing::Hex(testing::WriteHeld(*n)), "00 05 00 00 00");
}

TEST(Asn1Slots, Strings) {
  ExpectReads({
      {"x string", "03 61 62 63", "03 00 00 00 61 62 63"},
      {"x string", "00", "00 00 00 00"},
      {"x string", "81 03 61 62 63", "03 00 00 00 61 62 63"},
      {"x string(2)", "03 61 62 63", "61 62"},
      {"x string(4)", "02 61 62", "x||"},
      {"x string", "80 61 62 00 00", "x||"},
      {"x string", "05 61 62", "x||"},
      {"x string", "84 FF FF FF FF 61", "x||"},
  });
  auto f = Field("x string null");
  const Outcome o = ReadBer(*f, "02 61 62");
  EXPECT_EQ(o.size, 1u + 8u + 2u);  // flag, length, bytes
}

// Struct and vector contents: where a read ends and what problem it leaves.
TEST(Asn1Slots, StructsAndVectors) {
  const std::string definition =
      "r struct\n"
      "  a int asn1:tag=\"1\"\n"
      "  b string null asn1:tag=\"2\"\n"
      "  c struct null asn1:tag=\"3\"\n"
      "    d short asn1:tag=\"4\"\n"
      "  v vector null asn1:tag=\"5\"\n"
      "    int asn1:tag=\"6\"";
  ExpectReads({
      // members in any order, optional ones omitted
      {definition, "06 42 01 78 41 01 07", "07 00 00 00 00 01 00 00 00 78 01 01"},
      // indefinite lengths
      {definition, "80 63 80 44 01 02 00 00 41 01 01 65 80 46 01 05 46 01 06 00 00 00 00",
       "01 00 00 00 01 00 02 00 00 02 00 00 00 05 00 00 00 06 00 00 00"},
      // definite vector
      {definition, "0B 41 01 01 65 06 46 01 05 46 01 06",
       "01 00 00 00 01 01 00 02 00 00 00 05 00 00 00 06 00 00 00"},
      // empty vector
      {definition, "05 41 01 01 65 00", "01 00 00 00 01 01 00 00 00 00 00"},
      // missing member
      {definition, "03 42 01 78", "r.a|3|"},
      // missing member of a nested struct
      {definition, "05 41 01 01 63 00", "r.c.d|3|"},
      // context-specific tag
      {definition, "03 81 01 01", "r|0|2"},
      // private tag
      {definition, "03 C1 01 01", "r|0|3"},
      // universal tag
      {definition, "03 02 01 01", "r|1|2"},
      // unknown tag
      {definition, "03 47 01 01", "r|2|7"},
      // unknown tag inside a tagged struct
      {definition, "08 41 01 01 63 03 47 01 01", "r.c|2|7"},
      // member given twice
      {definition, "06 41 01 01 41 01 02", "r|2|1"},
      // integer of indefinite length
      {definition, "06 41 80 01 00 00 00", "r.a||"},
      // constructed string
      {definition, "08 41 01 01 62 03 04 01 78", "r.b||"},
      // member past the struct's end
      {definition, "03 41 02 01 00", "r.a||"},
      // nested indefinite struct past the end
      {definition, "09 41 01 01 63 80 44 01 02 00 00", "r||"},
      // end of contents inside a definite length
      {definition, "05 41 01 01 00 00", "r||"},
      // bad element of a vector
      {definition, "08 41 01 01 65 03 86 01 05", "r.v|0|2"},
      // vector element past the vector's end
      {definition, "09 41 01 01 65 02 46 02 00 05", "r.v[0]||"},
      // input shorter than the length
      {definition, "06 41 01", "r||"},
  });
}

TEST(Asn1Slots, Choices) {
  const std::string definition =
      "r struct\n"
      "  c struct asn1:choice asn1:tag=\"1\"\n"
      "    i int null asn1:tag=\"2\"\n"
      "    s string null asn1:tag=\"3\"\n"
      "  l vector asn1:tag=\"4\"\n"
      "    struct asn1:choice\n"
      "      i int null asn1:tag=\"2\"\n"
      "      s string null asn1:tag=\"3\"";
  ExpectReads({
      // tagged choice and a vector of choices
      {definition, "0F 61 03 43 01 78 64 08 42 01 05 43 01 79 42 00",
       "01 00 01 00 00 00 78 03 00 00 00 00 05 00 00 00 01 01 00 01 00 00 00 79 00 00 00 00 00 01"},
      // indefinite choice and vector
      {definition, "80 61 80 42 01 07 00 00 64 80 43 00 00 00 00 00",
       "00 07 00 00 00 01 01 00 00 00 01 00 00 00 00 00"},
      // empty choice: every alternative NULL
      {definition, "04 61 00 64 00", "01 01 00 00 00 00"},
      // two alternatives
      {definition, "0A 61 06 42 01 01 43 01 78 64 00", "r.c||"},
      // choice element with a context tag
      {definition, "09 61 03 42 01 01 64 02 82 00", "r.l[0]|0|2"},
  });

  // A CHOICE without its alternative that is not nullable.
  auto f = Field("r struct asn1:choice\n  i int asn1:tag=\"2\"\n  s string null asn1:tag=\"3\"");
  ASSERT_TRUE(f);
  EXPECT_EQ(ReadBer(*f, "03 43 01 78").problem, "r.i|4|");
  EXPECT_EQ(ReadBer(*f, "03 42 01 05").value, "05 00 00 00 01");
}

}  // namespace
}  // namespace kiv
