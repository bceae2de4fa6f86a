/*
 * Checks the parsing of key lists and the rules applied to them afterwards. Texts are parsed into
 * keys and mostly judged by printing them again, which shows names, order and direction in one
 * string. Errors are compared as optional texts, where no value means success.
 */
#include <gtest/gtest.h>

#include "common/definitions/type_traits_parser.h"

namespace kiv {
namespace {

// Pins down the lenient side of the syntax: repeated commas and blanks count as one separator, a
// bare blank separates names too, and an empty list is no error at this stage.
TEST(SortKeys, ParseTable) {
  struct Case {
    const char* text;
    const char* printed;
  } cases[] = {
      {"id", "id"},
      {",id desc,,name ASC", "id desc,name"},
      {"id Desc", "id,Desc"},
      {"amount DESC, id", "amount desc,id"},
      {"x DESC,y asc", "x desc,y"},
      {"a DESCENDING", "a desc,ENDING"},
      {"", ""},
      {" , ", ""},
      {"a\tb\nc", "a,b,c"},
  };
  for (const auto& c : cases) {
    std::vector<TypeTraitsParser::Key> keys;
    EXPECT_EQ(TypeTraitsParser::ParseSortKeys(c.text, keys), std::nullopt) << c.text;
    EXPECT_EQ(ToString(keys), c.printed) << c.text;
  }
}

TEST(SortKeys, MalformedListIsAnErrorNotAShorterList) {
  // In each text at least one valid key comes before the bad character, so a parser that merely
  // stopped there would look successful.
  for (const char* text : {"a,b-c,d", "a;b", "a, \"b\"", "a desc x-y"}) {
    std::vector<TypeTraitsParser::Key> keys;
    const auto error = TypeTraitsParser::ParseSortKeys(text, keys);
    ASSERT_TRUE(error.has_value()) << text;
    EXPECT_NE(error->find("Key list parse error: '"), std::string::npos) << *error;
  }
  std::vector<TypeTraitsParser::Key> keys;
  EXPECT_EQ(TypeTraitsParser::ParseSortKeys("a,b-c,d", keys),
            std::optional<std::string>("Key list parse error: '-c,d'."));
}

TEST(UniqueKeys, ParseAndJoin) {
  std::vector<std::string> names;
  EXPECT_EQ(TypeTraitsParser::ParseUniqueKeys(" id, region ", names), std::nullopt);
  EXPECT_EQ(ToString(names, ','), "id,region");
  // `id` and `desc` are both read as names; the hyphen then causes the error.
  EXPECT_TRUE(TypeTraitsParser::ParseUniqueKeys("id desc-x", names).has_value());
}

TEST(KeyChecks, UniquenessAndPresence) {
  std::vector<TypeTraitsParser::Key> keys;
  // Parsing accepts the repeated name; it is CheckUniqueness that rejects it, although the
  // directions differ.
  ASSERT_EQ(TypeTraitsParser::ParseSortKeys("a, a desc", keys), std::nullopt);
  EXPECT_EQ(CheckUniqueness(keys), std::optional<std::string>("Duplicate key defined: 'a'."));
  // The empty list is spelled with its type because CheckPresenceAndUniqueness also has an
  // overload for field collections.
  EXPECT_EQ(CheckPresenceAndUniqueness(std::vector<TypeTraitsParser::Key>{}),
            std::optional<std::string>("No keys defined."));
  EXPECT_EQ(CheckUniqueness(std::vector<std::string>{"x", "y", "x"}),
            std::optional<std::string>("Duplicate key defined: 'x'."));
  ASSERT_EQ(TypeTraitsParser::ParseSortKeys("a desc, b", keys), std::nullopt);
  // Here the keys are the known set and the names are looked up in it, regardless of direction.
  EXPECT_EQ(CheckExistence(keys, {"b"}), std::nullopt);
  EXPECT_EQ(CheckExistence(keys, {"b", "c"}), std::optional<std::string>("Unknown key: 'c'."));
}

}  // namespace
}  // namespace kiv
