// The ASN.1 BER slots of the field types: integer and string contents, and
// the problems struct and vector reads leave in the kiv::ReadContext.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/io/asn1_reader.h"
#include "common/runtime/io/memory_input.h"
#include "common/types/numeric_test_util.h"
#include "common/types/read_context.h"

namespace kiv {
namespace {

using testing::Unhex;

// Builds one field from its definition text. The parser works on lines, so the final newline is
// added here and callers leave it out. A definition giving zero or several top-level fields
// returns null, which callers check before dereferencing. Prepare runs before the field is handed
// over for reading.
std::unique_ptr<TypeTraits> Field(const std::string& definition) {
  testing::EnsureOptions();
  TypeTraitsCollection fields;
  EXPECT_EQ(TypeTraitsParser::ParseFields(definition + "\n", fields), std::nullopt) << definition;
  if (fields.size() != 1) return nullptr;
  fields[0]->Prepare();
  return std::move(fields[0]);
}

// isNull must start as true. ReadAsn1 takes it as the request to count the flag byte and clears it
// once a value is read.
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
  // ReadAsn1 returns nothing, so success is judged from ctx.status alone. The context is new for
  // each call, so a problem from an earlier read cannot carry over.
  f.ReadAsn1(reader, o.size, o.isNull, ctx);
  o.consumed = reader.GetPosition();
  o.ok = ctx.status == 0;
  if (o.ok) {
    o.value = testing::Hex(testing::WriteHeld(f));
  } else {
    // The path supplies vector indexes for the name, as in r.v[0]. A failure recorded without kind
    // or detail leaves both parts empty, so a bad integer in field x gives "x||".
    o.problem = (ctx.field ? ctx.field->GetFullName(ctx.path) : "-") + "|" +
                (ctx.problem ? std::to_string(*ctx.problem) : "") + "|" + ctx.message;
  }
  return o;
}

TEST(Asn1Slots, Integers) {
  // BER content is big-endian while the expected stream is little-endian: 02 01 00 holds 256 and
  // is written as 00 01 00 00. For the char content FF 80, the length 2 exceeds the width 1, the
  // FF is dropped as redundant and 80 remains. FF 7F in a char fails because the top bit of 7F is
  // clear, yet a long has room for both octets and gives -129.
  struct Case {
    const char* type;
    const char* ber;       // length and content octets
    const char* expected;  // binary stream of the value, or null for a failure
  } cases[] = {
      {"int", "02 01 00", "00 01 00 00"},
      {"int", "01 FF", "FF FF FF FF"},  // sign-extended: -1
      {"int", "01 7F", "7F 00 00 00"},
      {"int", "04 FF FF FF FF", "FF FF FF FF"},
      {"int", "04 80 00 00 00", "00 00 00 80"},
      {"int", "05 00 00 00 00 00", nullptr},
      {"short", "00", "00 00"},
      {"short", "01 FF", "FF FF"},
      {"char", "01 80", "80"},
      {"char", "02 00 80", nullptr},
      {"char", "02 FF 80", "80"},  // -128 as pyasn1 writes it
      {"char", "02 FF 7F", nullptr},
      {"int", "05 FF 80 00 00 00", "00 00 00 80"},
      {"uchar", "01 FF", "FF"},
      {"uchar", "02 00 FF", "FF"},  // 255 as BER writes it
      {"uchar", "02 00 7F", "7F"},
      {"uchar", "02 01 FF", nullptr},
      {"uchar", "03 00 00 FF", nullptr},
      {"ushort", "03 00 FF FF", "FF FF"},
      {"ulong", "09 00 FF FF FF FF FF FF FF FF", "FF FF FF FF FF FF FF FF"},
      {"long", "09 00 00 00 00 00 00 00 00 01", nullptr},
      {"long", "02 FF 7F", "7F FF FF FF FF FF FF FF"},
      {"uint128", "10 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF",
       "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
      {"int128", "01 FE", "FE FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
      {"int", "80 01 01 00 00", nullptr},  // indefinite length
      {"int", "02 01", nullptr},           // input ends inside
      {"int", "81 02 01 00", "00 01 00 00"},
  };
  for (const Case& c : cases) {
    auto f = Field(std::string("x ") + c.type);
    ASSERT_TRUE(f);
    const Outcome o = ReadBer(*f, c.ber);
    EXPECT_EQ(o.ok, c.expected != nullptr) << c.type << " " << c.ber;
    // Each failing case must name the field itself and carry no kind, since the integer read calls
    // Fail with the field alone.
    EXPECT_EQ(o.ok ? o.value : o.problem, c.expected ? c.expected : "x||")
        << c.type << " " << c.ber;
  }

  // The flag byte counts when asked for, in a nullable field only.
  auto n = Field("x int null");
  Outcome o = ReadBer(*n, "01 05");
  EXPECT_TRUE(o.ok);
  EXPECT_FALSE(o.isNull);
  // One flag byte plus the four bytes of the int. The uint below is not nullable, so it adds only
  // its four bytes although isNull also starts as true there.
  EXPECT_EQ(o.size, 5u);
  auto u = Field("x uint");
  o = ReadBer(*u, "01 05");
  EXPECT_EQ(o.size, 4u);
  // A failure keeps the flag byte counted and the value held before.
  o = ReadBer(*n, "05 00 00 00 00 00");
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.size, 1u);
  // Five octets are within the read limit of width plus one, but the leading 00 is not redundant
  // for a signed type, so the read fails before value is assigned. The 5 from the first read is
  // still held, after a 00 flag. This needs the same field object as that read.
  EXPECT_EQ(testing::Hex(testing::WriteHeld(*n)), "00 05 00 00 00");
}

TEST(Asn1Slots, Strings) {
  // A plain string is written with a four-byte length. A sized one is written without it:
  // string(2) keeps the first two of three bytes, and string(4) refuses two.
  struct Case {
    const char* type;
    const char* ber;
    const char* expected;
  } cases[] = {
      {"string", "03 61 62 63", "03 00 00 00 61 62 63"},
      {"string", "00", "00 00 00 00"},
      {"string", "81 03 61 62 63", "03 00 00 00 61 62 63"},
      {"string(2)", "03 61 62 63", "61 62"},
      {"string(4)", "02 61 62", nullptr},
      {"string", "80 61 62 00 00", nullptr},
      {"string", "05 61 62", nullptr},
      {"string", "84 FF FF FF FF 61", nullptr},
  };
  for (const Case& c : cases) {
    auto f = Field(std::string("x ") + c.type);
    ASSERT_TRUE(f);
    const Outcome o = ReadBer(*f, c.ber);
    EXPECT_EQ(o.ok, c.expected != nullptr) << c.type << " " << c.ber;
    EXPECT_EQ(o.ok ? o.value : o.problem, c.expected ? c.expected : "x||")
        << c.type << " " << c.ber;
  }
  auto f = Field("x string null");
  const Outcome o = ReadBer(*f, "02 61 62");
  // The length counts as eight bytes here, although the binary stream writes it in four, so size
  // is not the stream's length.
  EXPECT_EQ(o.size, 1u + 8u + 2u);  // flag, length, bytes
}

// Struct and vector contents: where a read ends and what problem it leaves.
TEST(Asn1Slots, StructsAndVectors) {
  // Identifiers in the cases combine the application class 40, the constructed bit 20 and the tag:
  // 41 is member a, 63 is struct c and 65 is vector v.
  const std::string definition =
      "r struct\n"
      "  a int asn1:tag=\"1\"\n"
      "  b string null asn1:tag=\"2\"\n"
      "  c struct null asn1:tag=\"3\"\n"
      "    d short asn1:tag=\"4\"\n"
      "  v vector null asn1:tag=\"5\"\n"
      "    int asn1:tag=\"6\"";
  // The name shows which level detected the problem. In the nested indefinite struct, c reads to
  // its own end of contents, and r then finds the position beyond its nine octets, so r is named.
  // With length 06 and two octets left, r is named rather than r.a, so the length is refused
  // before a member is read.
  struct Case {
    const char* what;
    const char* ber;       // after the struct's identifier
    const char* expected;  // binary stream, or "name|kind|detail" of the problem
  } cases[] = {
      {"members in any order, optional ones omitted", "06 42 01 78 41 01 07",
       "07 00 00 00 00 01 00 00 00 78 01 01"},
      {"indefinite lengths", "80 63 80 44 01 02 00 00 41 01 01 65 80 46 01 05 46 01 06 00 00 00 00",
       "01 00 00 00 01 00 02 00 00 02 00 00 00 05 00 00 00 06 00 00 00"},
      {"definite vector", "0B 41 01 01 65 06 46 01 05 46 01 06",
       "01 00 00 00 01 01 00 02 00 00 00 05 00 00 00 06 00 00 00"},
      {"empty vector", "05 41 01 01 65 00", "01 00 00 00 01 01 00 00 00 00 00"},
      {"missing member", "03 42 01 78", "r.a|3|"},
      {"missing member of a nested struct", "05 41 01 01 63 00", "r.c.d|3|"},
      {"context-specific tag", "03 81 01 01", "r|0|2"},
      {"private tag", "03 C1 01 01", "r|0|3"},
      {"universal tag", "03 02 01 01", "r|1|2"},
      {"unknown tag", "03 47 01 01", "r|2|7"},
      {"unknown tag inside a tagged struct", "08 41 01 01 63 03 47 01 01", "r.c|2|7"},
      {"member given twice", "06 41 01 01 41 01 02", "r|2|1"},
      {"integer of indefinite length", "06 41 80 01 00 00 00", "r.a||"},
      {"constructed string", "08 41 01 01 62 03 04 01 78", "r.b||"},
      {"member past the struct's end", "03 41 02 01 00", "r.a||"},
      {"nested indefinite struct past the end", "09 41 01 01 63 80 44 01 02 00 00", "r||"},
      {"end of contents inside a definite length", "05 41 01 01 00 00", "r||"},
      {"bad element of a vector", "08 41 01 01 65 03 86 01 05", "r.v|0|2"},
      {"vector element past the vector's end", "09 41 01 01 65 02 46 02 00 05", "r.v[0]||"},
      {"input shorter than the length", "06 41 01", "r||"},
  };
  for (const Case& c : cases) {
    auto f = Field(definition);
    ASSERT_TRUE(f);
    const Outcome o = ReadBer(*f, c.ber);
    EXPECT_EQ(o.ok ? o.value : o.problem, c.expected) << c.what;
  }
}

TEST(Asn1Slots, Choices) {
  // The vector's element is a CHOICE without a tag of its own, so tags 2 and 3 stand directly in
  // the vector's contents. Struct c can use the same tags because each struct looks them up among
  // its own members.
  const std::string definition =
      "r struct\n"
      "  c struct asn1:choice asn1:tag=\"1\"\n"
      "    i int null asn1:tag=\"2\"\n"
      "    s string null asn1:tag=\"3\"\n"
      "  l vector asn1:tag=\"4\"\n"
      "    struct asn1:choice\n"
      "      i int null asn1:tag=\"2\"\n"
      "      s string null asn1:tag=\"3\"";
  // A CHOICE reads one alternative and sets the others to NULL. In 61 06 42 01 01 43 01 78 it
  // stops after the first three octets, and the unread rest of the definite length makes Close
  // fail for r.c. A bad tag in a vector of choices names r.l[0], because the choice element reads
  // the identifier, not the vector. The content 42 00 is an int with no octets, which reads as 0.
  struct Case {
    const char* what;
    const char* ber;
    const char* expected;
  } cases[] = {
      {"tagged choice and a vector of choices", "0F 61 03 43 01 78 64 08 42 01 05 43 01 79 42 00",
       "01 00 01 00 00 00 78 03 00 00 00 00 05 00 00 00 01 01 00 01 00 00 00 79 00 00 00 00 00 01"},
      {"indefinite choice and vector", "80 61 80 42 01 07 00 00 64 80 43 00 00 00 00 00",
       "00 07 00 00 00 01 01 00 00 00 01 00 00 00 00 00"},
      {"empty choice: every alternative NULL", "04 61 00 64 00", "01 01 00 00 00 00"},
      {"two alternatives", "0A 61 06 42 01 01 43 01 78 64 00", "r.c||"},
      {"choice element with a context tag", "09 61 03 42 01 01 64 02 82 00", "r.l[0]|0|2"},
  };
  for (const Case& c : cases) {
    auto f = Field(definition);
    ASSERT_TRUE(f);
    const Outcome o = ReadBer(*f, c.ber);
    EXPECT_EQ(o.ok ? o.value : o.problem, c.expected) << c.what;
  }

  // A CHOICE without its alternative that is not nullable.
  auto f = Field("r struct asn1:choice\n  i int asn1:tag=\"2\"\n  s string null asn1:tag=\"3\"");
  ASSERT_TRUE(f);
  // Alternative s is present, but i was not seen and cannot be NULL, so the read fails with the
  // kind for a missing choice.
  EXPECT_EQ(ReadBer(*f, "03 43 01 78").problem, "r.i|4|");
  // The field is reused after a failed read, which works because each read resets the marks of the
  // members seen. The stream is 5 without a flag byte, then 01 for the NULL s.
  EXPECT_EQ(ReadBer(*f, "03 42 01 05").value, "05 00 00 00 01");
}

}  // namespace
}  // namespace kiv
