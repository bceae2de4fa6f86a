// Field types from descriptions and back, in process: the settings each kind
// takes, the limits of decimals, and the descriptions of parsed definitions.
#include "tools/definitions/lib/field_description.h"

#include <gtest/gtest.h>

#include "common/definitions/type_traits_parser.h"
#include "common/definitions/writer.h"
#include "common/runtime/boot.h"
#include "common/types/classes/decimal_type_traits.h"
#include "common/types/classes/string_type_traits.h"
#include "common/types/classes/timestamp_type_traits.h"

namespace kiv {
namespace {

// GoogleTest calls SetUp before each test, so every test body starts after a Boot call.
class FieldDescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot("field_description_test"); }
};

// The smallest description of a kind: all optional settings stay disengaged until a test sets
// them.
FieldDescription Described(const std::string& type) {
  FieldDescription d;
  d.name = "f";
  d.type = type;
  return d;
}

// Renders the field as a definition line, so a test can compare all written settings with one
// string.
std::string Written(const TypeTraits& field) {
  TypeTraitsToStringContext context;
  return ToString(field, context);
}

TEST_F(FieldDescriptionTest, DecimalLimitsAndSeparators) {
  // The first two rows go past the decimal bounds on either side. The last two tell an empty
  // separator, which is written as "", from a two-character one, of which only the quote character
  // remains.
  struct Case {
    uint8_t precision, scale;
    std::optional<std::string> thousands;
    const char* written;
  } cases[] = {
      {0, 5, std::nullopt, "f decimal(1,1)"},
      {50, 40, std::nullopt, "f decimal(38,38)"},
      {10, 2, std::string(), "f decimal(10,2) thousands_sep=\"\""},
      {10, 2, std::string("'x"), "f decimal(10,2) thousands_sep=\"'\""},
  };
  for (const Case& c : cases) {
    FieldDescription d = Described("decimal");
    d.decimal = DecimalDescription{c.precision, c.scale, std::nullopt, c.thousands, false};
    auto field = CreateTypeTraits(d);
    // A fatal assertion, because the next line dereferences the pointer.
    ASSERT_TRUE(field);
    EXPECT_EQ(Written(*field), c.written);
  }
  // An empty decimal_sep text arrives as NUL: the process default stays.
  FieldDescription d = Described("decimal");
  d.decimal = DecimalDescription{10, 2, '\0', std::nullopt, true};
  auto field = CreateTypeTraits(d);
  EXPECT_EQ(field->AsDecimal()->decimalSeparator, 0);
  // An engaged NUL means the default is still in place; a disengaged value would mean no separator
  // at all.
  EXPECT_EQ(field->AsDecimal()->thousandsSeparator, std::optional<char>('\0'));
  EXPECT_TRUE(field->AsDecimal()->pgMoney);
}

TEST_F(FieldDescriptionTest, SettingsByKind) {
  // Covers two rules at once: "ab" shrinks to 'a', and a null list without tokens is written as a
  // bare null.
  FieldDescription sep = Described("int");
  sep.sep = "ab";
  sep.null.emplace();
  sep.asn1_choice = true;
  FieldDescription noSep = Described("int");
  noSep.sep = "";
  // With both flags set, only the interval may remain.
  FieldDescription both = Described("datetime");
  both.temporal = TemporalDescription{std::nullopt, std::nullopt, true, true};
  // The same flags on a date must vanish, since only datetime reads them.
  FieldDescription dateQvd = Described("date");
  dateQvd.temporal = TemporalDescription{std::nullopt, std::nullopt, true, true};
  // Length 0 still selects the fixed class, which ignores the two limits of 5.
  FieldDescription fixed0 = Described("string");
  fixed0.string = StringDescription{0, std::nullopt, std::nullopt, 5, 5};
  FieldDescription ustring = Described("ustring");
  ustring.ustring = StringDescription{std::nullopt, std::nullopt, std::nullopt, 100, 20};
  // An encoding without a locale name must be kept and must not cause a warning.
  FieldDescription utf8 = Described("string");
  utf8.string = StringDescription{std::nullopt, std::nullopt, "utf8", std::nullopt, std::nullopt};
  // The rows hold references, so the descriptions above must stay alive until the loop ends.
  struct Case {
    const FieldDescription& description;
    const char* written;
  } cases[] = {
      {sep, "f int null sep=\"a\" asn1:choice"},
      {noSep, "f int sep=\"\""},
      {both, "f datetime qvd:interval"},
      {dateQvd, "f date"},
      {fixed0, "f string(0)"},
      {ustring, "f ustring max_bytes=\"100\" max_chars=\"20\""},
      {utf8, "f string enc=\"utf8\""},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    auto field = CreateTypeTraits(c.description);
    // Ends the capture begun in this round, which must happen before the next one starts, and
    // shows that no case logs anything.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(field);
    EXPECT_EQ(Written(*field), c.written);
  }
  EXPECT_TRUE(CreateTypeTraits(fixed0)->AsFixedString());
  // Keywords are case-sensitive, and an empty type is as unknown as a misspelt one.
  EXPECT_FALSE(CreateTypeTraits(Described("Long")));
  EXPECT_FALSE(CreateTypeTraits(Described("")));
}

TEST_F(FieldDescriptionTest, TimePatternsCarryTheirPrecision) {
  FieldDescription d = Described("timestamp");
  // %E3S fixes three fractional digits, hence precision 3; %E*S below leaves the number open,
  // hence no precision.
  d.temporal.emplace().format = "%Y-%m-%d %H:%M:%E3S";
  auto field = CreateTypeTraits(d);
  ASSERT_TRUE(field->AsTimeStamp()->format);
  EXPECT_EQ(field->AsTimeStamp()->format->precision, std::optional<uint8_t>(3));
  d.temporal->format = "%H:%M:%E*S";
  field = CreateTypeTraits(d);
  EXPECT_EQ(field->AsTimeStamp()->format->precision, std::nullopt);
  EXPECT_EQ(field->AsTimeStamp()->format->format, "%H:%M:%E*S");
}

TEST_F(FieldDescriptionTest, LocaleProblemIsAWarning) {
  FieldDescription d = Described("string");
  d.string =
      StringDescription{std::nullopt, "no_such_locale", "ISO-8859-1", std::nullopt, std::nullopt};
  ::testing::internal::CaptureStderr();
  auto field = CreateTypeTraits(d);
  // Read before the assertion, so the capture is closed even if the field is null.
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(field);
  // The warning joins both names with a dot, although the description holds them apart.
  EXPECT_NE(log.find("|WARNING|||Unknown locale 'no_such_locale.ISO-8859-1'."), std::string::npos)
      << log;
  // The names are written back unchanged even though the locale could not be found.
  EXPECT_EQ(Written(*field), "f string locale=\"no_such_locale\" enc=\"ISO-8859-1\"");
}

TEST_F(FieldDescriptionTest, DescriptionsOfParsedFields) {
  TypeTraitsCollection fields;
  ASSERT_EQ(TypeTraitsParser::ParseFields(
                "s struct\n  a int sep=\"\"\n  m vector\n    int\n"
                "d decimal thousands_sep=\"\" decimal_sep=\",\"\n"
                "e decimal\nu ustring(4) max_bytes=\"9\"\nw ustring max_chars=\"3\"\n",
                fields),
            std::nullopt);
  std::vector<FieldDescription> s = DescribeField(*fields[0]);
  // Four records in preorder: s, its member a, its member m, and the unnamed int element of m.
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[1].sep, std::optional<std::string>(""));
  EXPECT_EQ(s[3].path, (std::vector<std::string>{"s", "m"}));
  EXPECT_EQ(s[3].name, "");
  // False but engaged, because the element is an integral kind.
  EXPECT_EQ(s[3].parquet_bool, std::optional<bool>(false));
  const auto d = DescribeField(*fields[1])[0].decimal;
  EXPECT_EQ(d->thousands_sep, std::optional<std::string>(""));
  EXPECT_EQ(d->decimal_sep, std::optional<char>(','));
  const auto e = DescribeField(*fields[2])[0].decimal;
  // A decimal without arguments takes precision 38, and its untouched separators are not reported.
  EXPECT_EQ(e->precision, 38);
  EXPECT_EQ(e->thousands_sep, std::nullopt);
  EXPECT_EQ(e->decimal_sep, std::nullopt);
  const auto u = DescribeField(*fields[3])[0].ustring;
  EXPECT_EQ(u->length, std::optional<uint64_t>(4));
  // The limit of 9 is left out because the field has a length.
  EXPECT_EQ(u->max_bytes, std::nullopt);
  EXPECT_EQ(DescribeField(*fields[4])[0].ustring->max_chars, std::optional<int64_t>(3));
}

}  // namespace
}  // namespace kiv
