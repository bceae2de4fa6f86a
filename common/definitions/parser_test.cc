/*
 * Checks the definition language from text to fields and back. Most tests parse a text with
 * TypeTraitsParser, in the multi-line or the inline form, and compare the fields or the exact
 * error message; the round-trip tests also write the fields with ToString and parse the result
 * again. Other tests cover loading from files and pipes, sort keys, the conversion of unused
 * fields and the default locale and encoding variables. Each suite calls Boot before it parses.
 * Warnings are checked by capturing stderr around the call.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "common/definitions/definitions.h"
#include "common/definitions/type_traits_parser.h"
#include "common/definitions/writer.h"
#include "common/runtime/boot.h"
#include "common/types/classes/date_time_type_traits.h"
#include "common/types/classes/date_type_traits.h"
#include "common/types/classes/decimal_type_traits.h"
#include "common/types/classes/integral_type_traits.h"
#include "common/types/classes/string_type_traits.h"
#include "common/types/classes/struct_type_traits.h"
#include "common/types/classes/time_type_traits.h"
#include "common/types/classes/timestamp_type_traits.h"
#include "common/types/classes/ustring_type_traits.h"
#include "common/types/classes/vector_type_traits.h"

namespace kiv {
namespace {

class DefinitionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Boot("definitions_test"); }

  // A failed load is recorded with EXPECT, because ASSERT needs a function that returns void; the
  // calling test then goes on with an empty text.
  static std::string fixture(const std::string& name) {
    std::string text;
    EXPECT_EQ(LoadFileToString(std::string(KIV_SOURCE_DIR) + "/common/definitions/testdata/" + name,
                               text),
              std::nullopt);
    return text;
  }

  static std::string write(const TypeTraitsCollection& fields) {
    TypeTraitsToStringContext context;
    return ToString(fields, context);
  }
};

// The text written from the first parse must parse again and then be written identically, so one
// pass through the writer reaches a stable form. That form may differ from the fixture, as the
// writer normalizes some values; WriterForms shows asn1:tag="007" coming back as "7".
TEST_F(DefinitionTest, FixturesParseAndWriteStably) {
  for (const char* name : {"all_types.qrd", "nested.qrd", "escapes.qrd"}) {
    TypeTraitsCollection first;
    ASSERT_EQ(TypeTraitsParser::ParseFields(fixture(name), first), std::nullopt) << name;
    ASSERT_EQ(CheckPresenceAndUniqueness(first), std::nullopt) << name;
    const std::string written = write(first);
    TypeTraitsCollection second;
    ASSERT_EQ(TypeTraitsParser::ParseFields(written, second), std::nullopt) << name << "\n"
                                                                            << written;
    EXPECT_EQ(write(second), written) << name;
    // The loop below indexes both collections with one counter, so a difference in size has to end
    // the test first.
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(first[i]->name, second[i]->name);
      EXPECT_EQ(first[i]->GetTypeDesc(), second[i]->GetTypeDesc());
    }
  }
}

TEST_F(DefinitionTest, AllTypesFixtureSetsMembers) {
  TypeTraitsCollection fields;
  ASSERT_EQ(TypeTraitsParser::ParseFields(fixture("all_types.qrd"), fields), std::nullopt);
  ASSERT_EQ(fields.size(), 27u);
  auto field = [&](const char* name) { return FindField(fields, name); };

  EXPECT_TRUE(field("uc")->nullable);
  EXPECT_TRUE(field("s")->hasOwnSeparator);
  EXPECT_EQ(field("s")->ownSeparator, std::optional<char>(';'));
  ASSERT_EQ(field("l")->nullTokens.size(), 2u);
  EXPECT_EQ(field("l")->nullTokens[1].text, "N/A");
  EXPECT_EQ(field("h")->quote, '\'');
  EXPECT_FALSE(field("h")->optionalQuote);
  EXPECT_EQ(field("uh")->quote, '"');
  EXPECT_TRUE(field("uh")->optionalQuote);
  EXPECT_EQ(field("d")->xlsxFormat, std::optional<std::string>("0.00"));
  // std::get throws when the variant holds another integral class, so this line also pins ui to
  // unsigned int.
  EXPECT_TRUE(std::get<IntegralTypeTraits<unsigned int>*>(*field("ui")->AsIntegral())->parquetBool);

  const DecimalType* dec = field("dec")->AsDecimal();
  ASSERT_TRUE(dec);
  EXPECT_EQ(dec->precision, 10);
  EXPECT_EQ(dec->scale, 2);
  EXPECT_EQ(dec->decimalSeparator, ',');
  EXPECT_EQ(dec->thousandsSeparator, std::optional<char>('.'));
  EXPECT_EQ(field("dec0")->AsDecimal()->precision, 38);
  EXPECT_EQ(field("dec0")->AsDecimal()->scale, 0);
  EXPECT_EQ(field("money")->AsDecimal()->thousandsSeparator, std::nullopt);
  EXPECT_TRUE(field("money")->AsDecimal()->pgMoney);

  EXPECT_EQ(field("day")->AsDate()->format, std::optional<std::string>("%d.%m.%Y"));
  EXPECT_EQ(field("day")->AsDate()->qvdFormat, std::optional<std::string>("DD.MM.YYYY"));
  EXPECT_TRUE(field("moment")->AsDateTime()->qvdTime);
  ASSERT_TRUE(field("ts")->AsTimeStamp()->format);
  EXPECT_EQ(field("ts")->AsTimeStamp()->format->precision, std::optional<uint8_t>(3));
  EXPECT_FALSE(field("tz")->AsTimeStampOffset()->format);
  EXPECT_EQ(field("t")->AsTime()->format->format, "%H%M%S");

  EXPECT_EQ(field("code")->AsFixedString()->size, 12u);
  EXPECT_EQ(field("text")->AsVariableString()->maxBytes, std::optional<uint64_t>(100));
  EXPECT_EQ(field("text")->AsVariableString()->maxChars, std::optional<uint64_t>(40));
  EXPECT_EQ(field("u")->AsUnicodeString()->length, std::optional<uint64_t>(20));
  EXPECT_FALSE(field("uv")->AsUnicodeString()->length);

  // Only the last top-level field is marked. Writing i + 1 < size() instead of i < size() - 1
  // keeps the unsigned bound from wrapping around on an empty collection.
  for (size_t i = 0; i + 1 < fields.size(); ++i) EXPECT_FALSE(fields[i]->lastField);
  EXPECT_TRUE(fields.back()->lastField);
}

TEST_F(DefinitionTest, NestingSetsParentsAndFullNames) {
  TypeTraitsCollection fields;
  ASSERT_EQ(TypeTraitsParser::ParseFields(fixture("nested.qrd"), fields), std::nullopt);
  ASSERT_EQ(fields.size(), 4u);
  const StructTypeTraits* customer = fields[1]->AsStruct();
  ASSERT_TRUE(customer);
  ASSERT_EQ(customer->members.size(), 3u);
  EXPECT_EQ(customer->members[1]->name, "home city");
  EXPECT_EQ(customer->members[1]->parent, customer);
  // The last of the three members stays unmarked: ParseFields sets lastField on the back of the
  // top-level collection and on nothing nested.
  EXPECT_FALSE(customer->members[2]->lastField);
  EXPECT_TRUE(fields[3]->lastField);

  // A full name joins the parents with dots and adds [] for each vector element, whose own name is
  // empty. A member is therefore found as lines[].sku, while the bare sku finds nothing.
  TypeTraits* sku = FindField(fields, "lines[].sku");
  ASSERT_TRUE(sku);
  EXPECT_EQ(sku->AsFixedString()->size, 8u);
  EXPECT_TRUE(FindField(fields, "customer.tags[]"));
  EXPECT_TRUE(FindField(fields, "matrix[][]"));
  EXPECT_EQ(FindField(fields, "sku"), nullptr);
  const VectorTypeTraits* lines = fields[2]->AsVector();
  EXPECT_EQ(lines->element->name, "");
  EXPECT_EQ(lines->element->parent, lines);
}

// Each text must fail with exactly this message. In "s struct\n\ta int\n  b int" the tab counts as
// indentation 1 and the two blanks as 2, so b ends the struct and is then refused at the top
// level, where 0 is expected. In null=["x"] the list form needs at least two tokens, so only the
// word null is taken and the rest is left over. max_bytes is refused on string(4) because a fixed
// string takes no limits.
TEST_F(DefinitionTest, MultiLineErrors) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"// nothing\n\n/* here */\n", "No fields defined."},
      {"  a int", "Field definition wrong indentation: 'a int'."},
      {"a int\n\tb int", "Field definition wrong indentation: 'b int'."},
      {"s struct\n\ta int\n  b int", "Field definition wrong indentation: 'b int'."},
      {"s struct", "Missing struct field definition(s): 's struct'."},
      {"s struct\nx int", "Struct field definition wrong indentation: 'x int'."},
      {"v vector", "Missing vector element definition: 'v vector'."},
      {"v vector\nx int", "Vector element definition wrong indentation: 'x int'."},
      {"v vector\n  int\n  int", "Field definition wrong indentation: 'int'."},
      {"a int bogus", "Field definition parse error: 'a int bogus'."},
      {"a integer", "Field definition parse error: 'a integer'."},
      {"d decimal(10, 2)", "Field definition parse error: 'd decimal(10, 2)'."},
      {"a int null=[\"x\"]", "Field definition parse error: 'a int null=[\"x\"]'."},
      {"a int quote=\"\"", "Field definition parse error: 'a int quote=\"\"'."},
      {"a int sep=\"abcde\"", "Field definition parse error: 'a int sep=\"abcde\"'."},
      {"a string(4) max_bytes=\"3\"",
       "Field definition parse error: 'a string(4) max_bytes=\"3\"'."},
      {"a int\nb int\na int", "Duplicate field name defined: 'a'."},
      {"s struct\n  x int\n  x int", "Duplicate field name defined: 's.x'."},
      {"v vector\n  vector\n    struct\n      x int\n      x long",
       "Duplicate field name defined: 'v[][].x'."},
      {"s string(99999999999999999999999)",
       "Number out of range in field definition: '99999999999999999999999'."},
      {"a int asn1:tag=\"\"", "Number out of range in field definition: ''."},
  };
  for (const auto& c : cases) {
    TypeTraitsCollection fields;
    auto error = TypeTraitsParser::ParseFields(c.text, fields);
    // Duplicates pass the parser and are found by this second check, which compares full names;
    // that is why the message says 's.x' and not 'x'.
    if (!error) error = CheckPresenceAndUniqueness(fields);
    EXPECT_EQ(error, std::optional<std::string>(c.error)) << c.text;
  }
}

// Forms that must stay legal. The carriage return before a newline is trailing white space, and a
// member may carry the name of its struct because the full names s and s.s differ.
TEST_F(DefinitionTest, AcceptedEdgeCases) {
  struct Case {
    const char* text;
    size_t fields;
  } cases[] = {
      {"a int\r\nb long\r\n", 2},
      {"s struct\n\ta int\n b int", 1},  // a tab and a blank count the same
      {"s struct\n  s int", 1},
      {"\"a b\" int", 1},
      {"a int null", 1},
  };
  for (const auto& c : cases) {
    TypeTraitsCollection fields;
    EXPECT_EQ(TypeTraitsParser::ParseFields(c.text, fields), std::nullopt) << c.text;
    EXPECT_EQ(CheckPresenceAndUniqueness(fields), std::nullopt) << c.text;
    EXPECT_EQ(fields.size(), c.fields) << c.text;
  }
}

// Arguments out of range are clamped, not refused. The precision is brought into 1 to 38 first and
// the scale is then cut to it: decimal(50,45) becomes 38 and 38, decimal(5,9) becomes 5 and 5.
TEST_F(DefinitionTest, DecimalAndStringArguments) {
  struct Case {
    const char* text;
    int precision, scale;
  } cases[] = {{"d decimal(300)", 38, 0},
               {"d decimal(5,9)", 5, 5},
               {"d decimal(0)", 1, 0},
               {"d decimal(50,45)", 38, 38},
               {"d decimal(10,2)", 10, 2}};
  for (const auto& c : cases) {
    TypeTraitsCollection fields;
    ASSERT_EQ(TypeTraitsParser::ParseFields(c.text, fields), std::nullopt) << c.text;
    EXPECT_EQ(fields[0]->AsDecimal()->precision, c.precision) << c.text;
    EXPECT_EQ(fields[0]->AsDecimal()->scale, c.scale) << c.text;
  }
  TypeTraitsCollection fields;
  // A size of 0 means the same as no size, so string(0) gives a variable string and string(12) a
  // fixed one.
  ASSERT_EQ(TypeTraitsParser::ParseFields("a string(0)\nb string(12)", fields), std::nullopt);
  EXPECT_TRUE(fields[0]->AsVariableString());
  EXPECT_EQ(fields[1]->AsFixedString()->size, 12u);
}

TEST_F(DefinitionTest, NamesAndTokensAreUnescaped) {
  TypeTraitsCollection fields;
  ASSERT_EQ(TypeTraitsParser::ParseFields(fixture("escapes.qrd"), fields), std::nullopt);
  EXPECT_EQ(fields[0]->name, "first name");
  EXPECT_EQ(fields[0]->nullTokens[0].text, "\"none\"");
  EXPECT_EQ(fields[1]->name, "tab\tname");
  EXPECT_EQ(fields[1]->ownSeparator, std::optional<char>('\t'));
  EXPECT_EQ(fields[2]->name, "a\\b");
  EXPECT_EQ(fields[2]->nullTokens[0].text, "A");
  EXPECT_EQ(fields[2]->nullTokens[1].text, "x\\y");
  EXPECT_EQ(fields[3]->name, "http://x");
}

// An option value of acceptable length that names no usable character is consumed with a warning,
// and the field keeps its earlier setting. \x7F lies one above the highest accepted code 0x7E, and
// a bare quote is not accepted as a quote character unless it is escaped.
TEST_F(DefinitionTest, InvalidCharactersWarnAndKeepTheSetting) {
  testing::internal::CaptureStderr();
  TypeTraitsCollection fields;
  ASSERT_EQ(
      TypeTraitsParser::ParseFields("a int sep=\"\\x7F\" quote=\"\"\" null=\"\\xFG\"", fields),
      std::nullopt);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("|WARNING|||Invalid separator character '\\x7F'."), std::string::npos) << log;
  EXPECT_NE(log.find("|WARNING|||Invalid quote character '\"'."), std::string::npos) << log;
  EXPECT_FALSE(fields[0]->hasOwnSeparator);
  EXPECT_FALSE(fields[0]->quoted);
}

TEST_F(DefinitionTest, InlineForm) {
  // Commas and white space, newlines included, separate inline fields equally, in whatever number
  // and mix.
  for (const char* text : {"a int b long", "a int, b long", "a int ,  b long", "a int\nb long"}) {
    TypeTraitsCollection fields;
    ASSERT_EQ(TypeTraitsParser::ParseInlineFields(text, fields), std::nullopt) << text;
    ASSERT_EQ(fields.size(), 2u) << text;
    EXPECT_EQ(fields[1]->name, "b");
    EXPECT_FALSE(fields[0]->lastField);
    EXPECT_TRUE(fields[1]->lastField);
  }
  struct Case {
    const char* text;
    // Nested types are unknown inline, and text that is no option of the field before it is read
    // as the start of the next one. Comments are not removed either: in "// c" the slashes are
    // taken as a name and c as its type, which doesn't exist.
    const char* error;
  } errors[] = {
      {" , ,", "No fields defined."},
      {"a int, s struct", "Field definition parse error: 's struct'."},
      {"a int bogus", "Field definition parse error: 'bogus'."},
      {"a int // c", "Field definition parse error: '// c'."},
  };
  for (const auto& c : errors) {
    TypeTraitsCollection fields;
    EXPECT_EQ(TypeTraitsParser::ParseInlineFields(c.text, fields),
              std::optional<std::string>(c.error))
        << c.text;
  }
  TypeTraitsCollection fields;
  ASSERT_EQ(TypeTraitsParser::ParseInlineFields("\"a\\\"b\" int d decimal(7,2) null", fields),
            std::nullopt);
  // The inline form keeps the backslash before the quote in the name, because it calls UnEscape
  // with another first argument than the multi-line form does.
  EXPECT_EQ(fields[0]->name, "a\\\"b");
  EXPECT_TRUE(fields[1]->nullable);
}

// Pins the exact text of the writer. Repeated null tokens are written once and a single token
// without brackets, a plain decimal gets its default precision and scale spelled out, and sep=""
// is written although it is empty, since it is a setting of its own.
TEST_F(DefinitionTest, WriterForms) {
  struct Case {
    const char* definition;
    const char* written;
  } cases[] = {
      {"id long", "id long\n"},
      {"id long sep=\",\"", "id long sep=\",\"\n"},
      {"a\\\"b long", "a\\\"b long\n"},
      {"n int null=[\"x\",\"x\"]", "n int null=\"x\"\n"},
      {"s struct\n  a int\n  b string", "s struct\n  a int\n  b string\n"},
      {"v vector\n  double", "v vector\n  double\n"},
      {"d decimal", "d decimal(38,0)\n"},
      {"e int sep=\"\"", "e int sep=\"\"\n"},
      {"q string optional_quote=\"\\\"\" null", "q string null optional_quote=\"\\\"\"\n"},
      {"x double xlsx:format=\"0.00\" asn1:tag=\"007\"",
       "x double xlsx:format=\"0.00\" asn1:tag=\"7\"\n"},
      {"c struct asn1:choice\n  a int", "c struct asn1:choice\n  a int\n"},
  };
  for (const auto& c : cases) {
    TypeTraitsCollection fields;
    ASSERT_EQ(TypeTraitsParser::ParseFields(c.definition, fields), std::nullopt) << c.definition;
    EXPECT_EQ(write(fields), c.written) << c.definition;
  }

  TypeTraitsCollection fields;
  ASSERT_EQ(TypeTraitsParser::ParseFields("a int\nd date\nm decimal(7,2)", fields), std::nullopt);
  // Removing the separator after the parse must show up as thousands_sep="", which the parser
  // reads back as no separator. The inline form also joins fields with a comma and ends without a
  // newline, and defaultFormats makes the writer spell out the date pattern.
  fields[2]->AsDecimal()->thousandsSeparator = std::nullopt;
  TypeTraitsToStringContext context;
  context.inlineForm = true;
  context.defaultFormats = true;
  EXPECT_EQ(ToString(fields, context),
            "a int, d date(\"%Y-%m-%d\"), m decimal(7,2) thousands_sep=\"\"");
}

TEST_F(DefinitionTest, EscapeBytes) {
  // The length 5 covers exactly the newline, the backslash, \x1B, \xE9 and the quote. The second
  // argument decides whether a quote is escaped, as the next call shows.
  EXPECT_EQ(Escape(std::string("\n\\\x1B\xE9\"", 5), true), "\\n\\\\\\x1B\\xE9\\\"");
  EXPECT_EQ(Escape("\"", false), "\"");
}

TEST_F(DefinitionTest, NonAsciiNamesAndTokensRoundTrip) {
  TypeTraitsCollection fields;
  ASSERT_EQ(TypeTraitsParser::ParseFields("x string null", fields), std::nullopt);
  // The name is set on the field directly, so that the writer meets raw bytes and a comment
  // marker. Left bare, the // would be at risk, because ParseFields removes comments before it
  // looks at names.
  fields[0]->name = "pr\xC3\xA9nom//x";
  fields[0]->AddNullToken("\xC3\xB1");
  const std::string written = write(fields);
  TypeTraitsCollection again;
  ASSERT_EQ(TypeTraitsParser::ParseFields(written, again), std::nullopt) << written;
  EXPECT_EQ(again[0]->name, fields[0]->name) << written;
  // The added token sits at index 0 because the bare null of the definition makes the field
  // nullable without adding a token.
  EXPECT_EQ(again[0]->nullTokens[0].text, "\xC3\xB1") << written;
}

// Every name the parser accepts comes back from the writer unchanged, in both
// forms: quotes and backslashes in plain and quoted names, commas inline.
TEST_F(DefinitionTest, OddNamesRoundTrip) {
  // Raw strings, so each backslash and quote below is exactly what the parser sees. Not every text
  // is valid in both forms: ", int" names a field "," in the multi-line form, while the inline
  // form skips the comma as a separator and fails on the lone int.
  const char* const kDefinitions[] = {
      R"(a\"b int)",     R"("a \" b" int)", R"("\"" int)",     R"(\\\" int)",    R"("a\\" int)",
      R"("a \\" int)",   R"(" \\\"" int)",  R"(\"x\" int)",    R"(a\\"b int)",   R"("a\\\" x" int)",
      R"("a\\"x" int)",  R"("\\\\"" int)",  R"(", " int)",     R"(, int)",       R"(",x" int)",
      R"(",," int)",     R"(a,b int)",      R"("a b," int)",   R"(x\, int)",     R"("\"," int)",
      R"("a\"\\" int)",  R"("\\" x" int)",  R"("a\\\\\"" int)", R"("," int)",      R"("\"a\"" int)",
      // Found by the definitions fuzz target: an empty quoted name, now refused.
      "a\\\"b int, ,\"\" long, \"x y\" ustring locale=\"ena\\ long, \n",
  };
  // Counts the pairs of definition and form that parse. Refused pairs are skipped in the loop, so
  // without the check after it a parser that refused everything would pass.
  int accepted = 0;
  for (const char* definition : kDefinitions) {
    for (const bool inlineForm : {false, true}) {
      TypeTraitsCollection fields;
      const auto error = inlineForm ? TypeTraitsParser::ParseInlineFields(definition, fields)
                                    : TypeTraitsParser::ParseFields(definition, fields);
      if (error) continue;  // not a name of this form
      ++accepted;
      TypeTraitsToStringContext context;
      context.inlineForm = inlineForm;
      const std::string written = ToString(fields, context);
      TypeTraitsCollection again;
      ASSERT_EQ(inlineForm ? TypeTraitsParser::ParseInlineFields(written, again)
                           : TypeTraitsParser::ParseFields(written, again),
                std::nullopt)
          << definition << " -> " << written;
      ASSERT_EQ(again.size(), fields.size()) << definition << " -> " << written;
      EXPECT_EQ(again[0]->name, fields[0]->name) << definition << " -> " << written;
    }
  }
  // The 26 definitions are tried in two forms, which makes 52 attempts; at least 40 must have been
  // accepted.
  EXPECT_GE(accepted, 40);
  for (const char* empty : {R"("" long)", "a int\n\"\" long"}) {
    TypeTraitsCollection fields;
    EXPECT_EQ(TypeTraitsParser::ParseInlineFields(empty, fields),
              "Field definition parse error: '\"\" long'.");
    // The inline parse of the second text has already added the field a before it failed, so the
    // collection is emptied for the multi-line run.
    fields.clear();
    EXPECT_EQ(TypeTraitsParser::ParseFields(empty, fields),
              "Field definition parse error: '\"\" long'.");
  }
}

// Inline fields must fit the parser's 512-character window when written back:
// names and tokens near that size that hold backslashes and quotes.
TEST_F(DefinitionTest, LongInlineTextsRoundTrip) {
  // Returns piece repeated n times, to build texts of a known length.
  auto repeat = [](const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  // Each definition fits the window as given but would not if the writer escaped more than it has
  // to. Two hundred times \q makes 400 characters; doubling each backslash would make 600, and the
  // type word would fall outside.
  const std::string kDefinitions[] = {
      "\"" + repeat("\\\"", 200) + "\" int",      // \" kept in a quoted name
      repeat("\\q", 200) + " int",                 // bare backslashes
      "a" + repeat("\"", 300) + " int",             // quotes in a plain name
      "\"" + repeat("\\q//", 100) + "\" int",      // comment marker forces quotes
      "a int null=\"" + repeat("\\q", 200) + "\"",  // a token
      "a int null=[\"" + repeat("\\q", 100) + "\",\"" + repeat("\\\\", 100) + "\"]",
  };
  for (const std::string& definition : kDefinitions) {
    TypeTraitsCollection fields;
    ASSERT_EQ(TypeTraitsParser::ParseInlineFields(definition, fields), std::nullopt) << definition;
    TypeTraitsToStringContext context;
    context.inlineForm = true;
    const std::string written = ToString(fields, context);
    // Not growing is what keeps the written text inside the window, since the definition itself
    // was just parsed within it.
    EXPECT_LE(written.size(), definition.size()) << written;
    TypeTraitsCollection again;
    ASSERT_EQ(TypeTraitsParser::ParseInlineFields(written, again), std::nullopt) << written;
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->name, fields[0]->name);
    ASSERT_EQ(again[0]->nullTokens.size(), fields[0]->nullTokens.size());
    for (size_t i = 0; i < fields[0]->nullTokens.size(); ++i)
      EXPECT_EQ(again[0]->nullTokens[i].text, fields[0]->nullTokens[i].text);
  }
}

// Nesting up to the limit parses; one level more (and far more) fails with a
// message instead of exhausting the stack.
TEST_F(DefinitionTest, NestingLimit) {
  struct Case {
    std::string text;
    bool fails;
  };
  // Builds a chain in which each line is indented one blank more than the one above. For levels 3
  // that is two nested structs and x int with two blanks, so the innermost field sits at depth 3.
  const auto structs = [](uint64_t levels) {
    std::string text;
    for (uint64_t level = 0; level + 1 < levels; ++level)
      text += std::string(level, ' ') + "s struct\n";
    return text + std::string(levels - 1, ' ') + "x int\n";
  };
  // The same chain with vectors. Only the outermost has a name, because an element is written as
  // its bare type; this is why the loop starts at level 1.
  const auto vectors = [](uint64_t levels) {
    std::string text = "v vector\n";
    for (uint64_t level = 1; level + 1 < levels; ++level) text += std::string(level, ' ') + "vector\n";
    return text + std::string(levels - 1, ' ') + "int\n";
  };
  // The limit is tried from both sides, once through struct members and once through vector
  // elements, since the parser recurses in a separate place for each.
  const Case cases[] = {
      {structs(TypeTraitsParser::kMaxNestingDepth), false},
      {vectors(TypeTraitsParser::kMaxNestingDepth), false},
      {structs(TypeTraitsParser::kMaxNestingDepth + 1), true},
      {vectors(TypeTraitsParser::kMaxNestingDepth + 1), true},
      {vectors(5000), true},
  };
  for (const Case& c : cases) {
    TypeTraitsCollection fields;
    const auto error = TypeTraitsParser::ParseFields(c.text, fields);
    if (!c.fails) {
      EXPECT_EQ(error, std::nullopt);
      continue;
    }
    ASSERT_NE(error, std::nullopt);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // name of the offending line open.
    EXPECT_EQ(error->rfind("Field definition nested deeper than 1000 levels: '", 0), 0u) << *error;
  }
}

// Integers that are not named as keys become variable strings. The key k protects only the
// top-level field; the member s.k has another full name and is converted. The name and the
// separator survive the conversion and nullable is reset, while c, already a string, keeps its
// fixed class.
TEST_F(DefinitionTest, ConvertUnusedFieldsToString) {
  TypeTraitsCollection fields;
  ASSERT_EQ(TypeTraitsParser::ParseFields(
                "n int null=\"NULL\" sep=\";\"\nk int\nc string(3)\ns struct\n  k int", fields),
            std::nullopt);
  for (auto& field : fields) field->Prepare();
  testing::internal::CaptureStderr();
  ConvertUnusedTypeTraitsToString(fields, {{"k", false}}, {}, true);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("|INFO|||Field 'n' treated as string."), std::string::npos) << log;
  EXPECT_NE(log.find("|INFO|||Field 's.k' treated as string."), std::string::npos) << log;
  // The message for the member reads 's.k' treated, which doesn't contain 'k' treated with its
  // opening quote, so this search can hit only the top-level k.
  EXPECT_EQ(log.find("'k' treated"), std::string::npos) << log;
  ASSERT_TRUE(fields[0]->AsVariableString());
  EXPECT_FALSE(fields[0]->nullable);
  EXPECT_EQ(fields[0]->name, "n");
  EXPECT_EQ(fields[0]->ownSeparator, std::optional<char>(';'));
  EXPECT_TRUE(fields[1]->AsIntegral());
  EXPECT_TRUE(fields[2]->AsFixedString());
  EXPECT_TRUE(fields[3]->AsStruct()->members[0]->AsVariableString());
}

// Applying the keys also stores the direction on the field: 1 for desc and 0 for b's companion a,
// which names none. A struct exists but can't be a key, so its message differs from the one for x,
// which is only a member and unknown at the top level.
TEST_F(DefinitionTest, KeyCandidatesAndIndices) {
  TypeTraitsCollection fields;
  ASSERT_EQ(TypeTraitsParser::ParseFields("a int\nb string\ns struct\n  x int", fields),
            std::nullopt);
  std::vector<TypeTraitsParser::Key> keys;
  ASSERT_EQ(TypeTraitsParser::ParseSortKeys("b desc, a", keys), std::nullopt);
  EXPECT_EQ(CheckKeyCandidatesAndApplyOrderDirection(fields, keys), std::nullopt);
  EXPECT_EQ(fields[1]->orderDirection, 1u);
  EXPECT_EQ(fields[0]->orderDirection, 0u);
  ASSERT_EQ(TypeTraitsParser::ParseSortKeys("s", keys), std::nullopt);
  EXPECT_EQ(CheckKeyCandidatesAndApplyOrderDirection(fields, keys),
            std::optional<std::string>("Field is not a key candidate: 's'."));
  ASSERT_EQ(TypeTraitsParser::ParseSortKeys("x", keys), std::nullopt);
  EXPECT_EQ(CheckKeyCandidatesAndApplyOrderDirection(fields, keys),
            std::optional<std::string>("Unknown key: 'x'."));
  std::vector<uint64_t> indices;
  // Names that match no top-level field are skipped without an error, and the result follows the
  // order of the keys: b gives 1, x nothing and a gives 0. CheckExistence is the call that reports
  // an unknown name.
  KeysToIndices(fields, std::vector<std::string>{"b", "x", "a"}, indices);
  EXPECT_EQ(indices, (std::vector<uint64_t>{1, 0}));
  EXPECT_EQ(CheckExistence(fields, std::vector<std::string>{"a", "zz"}),
            std::optional<std::string>("Unknown key: 'zz'."));
}

TEST_F(DefinitionTest, LoadErrors) {
  // A directory, and a file that opens but fails to read, are messages too.
  const std::string dir = ::testing::TempDir();
  // On Linux /proc/self/mem can be opened, but reading at offset 0 fails because nothing is mapped
  // there; that separates the read error from the open error.
  const std::pair<std::string, std::string> cases[] = {
      {"/nonexistent/x.qrd", "Can't open file: '/nonexistent/x.qrd'."},
      {dir, "Can't open file: '" + dir + "'."},
      {"/proc/self/mem", "Can't read file: '/proc/self/mem'."},
  };
  for (const auto& [path, message] : cases) {
    TypeTraitsCollection fields;
    // The marker shows that a failed load leaves the caller's string untouched.
    std::string text = "kept";
    EXPECT_EQ(LoadFileToString(path, text), std::optional<std::string>(message)) << path;
    EXPECT_EQ(text, "kept") << path;
    EXPECT_EQ(LoadAndParseFields(path, fields), std::optional<std::string>(message)) << path;
    EXPECT_TRUE(fields.empty()) << path;
  }
}

// A pipe has no size to ask for and can't be rewound, so loading has to read on until the end of
// input. The 15 bytes fit the pipe's buffer, so the write doesn't wait for a reader. The write end
// must be closed before the load, or the end of input would never arrive.
TEST_F(DefinitionTest, LoadFromPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string text = "a int\nb string\n";
  ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fds[1]);
  TypeTraitsCollection fields;
  EXPECT_EQ(LoadAndParseFields("/dev/fd/" + std::to_string(fds[0]), fields), std::nullopt);
  ::close(fds[0]);
  EXPECT_EQ(fields.size(), 2u);
}

}  // namespace
}  // namespace kiv

namespace kiv
{
namespace
{

// Empty locale and encoding names: the same outcome whatever the caller's
// LC_ALL, and the warning for an empty variable.
TEST(DefinitionEnvironment, EmptyLocaleOrEncodingNames) {
  Boot("definitions_env_test");
  const std::string warnLocale =
      "|WARNING|||KIV_DEFAULT_LOCALE variable doesn't contain any characters.";
  const std::string warnEncoding =
      "|WARNING|||KIV_DEFAULT_ENCODING variable doesn't contain any characters.";
  // With one name empty, the message shows the full name that was tried: the locale, a dot and the
  // encoding. An empty default encoding fails a string but only warns for a ustring, which does
  // not use that variable for its locale.
  struct Case {
    const char* definition;
    const char* variable;  // set to "" for the case, or null
    std::optional<std::string> error;
    std::string warning;
  } cases[] = {
      {"s string locale=\"\"", nullptr, "Unknown locale '.'.", ""},
      {"s string enc=\"\"", nullptr, "Unknown locale '.'.", ""},
      {"s string locale=\"C\" enc=\"\"", nullptr, "Unknown locale 'C.'.", ""},
      {"s string", "KIV_DEFAULT_LOCALE", "Unknown locale '.'.", warnLocale},
      {"s string", "KIV_DEFAULT_ENCODING", "Unknown locale '.'.", warnEncoding},
      {"s string locale=\"C\"", "KIV_DEFAULT_ENCODING", "Unknown locale 'C.'.", warnEncoding},
      {"s string locale=\"C\"", nullptr, std::nullopt, ""},
      {"u ustring locale=\"\"", nullptr, "Unknown locale '.'.", ""},
      {"u ustring enc=\"\"", nullptr, "Unknown locale '.'.", ""},
      {"u ustring", "KIV_DEFAULT_LOCALE", "Unknown locale '.'.", warnLocale},
      {"u ustring", "KIV_DEFAULT_ENCODING", std::nullopt, warnEncoding},
  };
  // The value is copied into a string because the pointer from getenv may become invalid once
  // setenv changes the variable.
  const char* callerValue = std::getenv("LC_ALL");
  const std::optional<std::string> caller =
      callerValue ? std::optional<std::string>(callerValue) : std::nullopt;
  for (const char* lcAll : {"C", "C.UTF-8"}) {
    setenv("LC_ALL", lcAll, 1);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(lcAll) + ": " + c.definition);
      if (c.variable) setenv(c.variable, "", 1);
      testing::internal::CaptureStderr();
      TypeTraitsCollection fields;
      const auto error = TypeTraitsParser::ParseFields(c.definition, fields);
      const std::string log = testing::internal::GetCapturedStderr();
      // The variable is removed right after the parse, so that the next case doesn't see it.
      if (c.variable) unsetenv(c.variable);
      EXPECT_EQ(error, c.error);
      if (c.warning.empty())
        EXPECT_EQ(log.find("|WARNING|"), std::string::npos) << log;
      else
        EXPECT_NE(log.find(c.warning), std::string::npos) << log;
    }
  }
  // The environment belongs to the whole process, so later tests would otherwise run under the
  // last value of the loop. A variable that was absent is removed again, not set to an empty text.
  if (caller)
    setenv("LC_ALL", caller->c_str(), 1);
  else
    unsetenv("LC_ALL");
}

}  // namespace
}  // namespace kiv

namespace kiv
{
namespace
{

// The value of sep must end at its own closing quote. A match of up to four characters would run
// on to |, quote and blank, and take the opening quote of "c/d" as the end, losing the next name.
// The same holds for quote="'" before "e f".
TEST(InlineDefinition, QuotedOptionValueBeforeQuotedName)
{
    Boot("definitions_inline_test");
    TypeTraitsCollection fields;
    ASSERT_EQ(TypeTraitsParser::ParseInlineFields(
                  "k int sep=\"|\" \"c/d\" string quote=\"'\" \"e f\" string sep=\"\\\"\"", fields),
              std::nullopt);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0]->ownSeparator, std::optional<char>('|'));
    EXPECT_EQ(fields[1]->name, "c/d");
    EXPECT_EQ(fields[1]->quote, '\'');
    EXPECT_EQ(fields[2]->name, "e f");
    // The escaped quote is one character of the value, and the quote after it closes the option.
    EXPECT_EQ(fields[2]->ownSeparator, std::optional<char>('"'));
}

}  // namespace
}  // namespace kiv

namespace kiv
{
namespace
{

// A matcher that recursed for every character would run out of stack on these 200000-character
// texts. A quoted name, a token in a list, a plain name and sort keys are each tried, as they go
// through different expressions.
TEST(LongDefinitionLines, ParseWithoutExhaustingTheStack)
{
    Boot("definitions_long_test");
    const std::string longName(200000, 'n');
    const std::string longToken(200000, 't');
    TypeTraitsCollection fields;
    // The multi-line form has no window of 512 characters, so names and tokens of this length must
    // arrive whole.
    ASSERT_EQ(TypeTraitsParser::ParseFields("\"" + longName + "\" int null=[\"" + longToken +
                                                "\", \"x\"]\n" + longName + "2 string",
                                            fields),
              std::nullopt);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0]->name, longName);
    EXPECT_EQ(fields[0]->nullTokens[0].text, longToken);
    std::vector<TypeTraitsParser::Key> keys;
    EXPECT_EQ(TypeTraitsParser::ParseSortKeys(longName + " desc," + longName, keys), std::nullopt);
    EXPECT_EQ(keys.size(), 2u);
}

}  // namespace
}  // namespace kiv
