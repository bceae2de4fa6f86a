#include <gtest/gtest.h>

#include "common/definitions/type_traits_parser.h"

namespace kiv {
namespace {

struct CommentCase {
  const char* input;
  const char* expected;
};

class RemoveCommentsTest : public ::testing::TestWithParam<CommentCase> {};

TEST_P(RemoveCommentsTest, RemovesCommentsOutsideQuotes) {
  EXPECT_EQ(TypeTraitsParser::RemoveComments(GetParam().input, "//", "/*", "*/"),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveCommentsTest,
    ::testing::Values(CommentCase{"a int // note\nb long", "a int \nb long\n"},
                      CommentCase{"a string null=\"//\" // c", "a string null=\"//\" \n"},
                      CommentCase{"a/*x*/b", "ab\n"},
                      CommentCase{"a /* one\ntwo\nthree */ b\nc", "a  b\nc\n"},
                      CommentCase{"a /* x **/b", "a b\n"}, CommentCase{"a/b", "a/b\n"},
                      CommentCase{"\"open // kept\nb // cut", "\"open // kept\nb \n"},
                      CommentCase{"a /* never closed\nb\n", "a "},
                      CommentCase{"\n\nx\n", "\n\nx\n"},
                      // A double quote opens quoted text even after a backslash outside quotes.
                      CommentCase{"a \\\"b // c", "a \\\"b // c\n"},
                      CommentCase{"\"a\\\"//\" b // c", "\"a\\\"//\" b \n"}, CommentCase{"", ""},
                      // A marker is never formed across a line end.
                      CommentCase{"a /\n/ b", "a /\n/ b\n"}));

TEST(RemoveComments, CustomMarkersMatchByTheirWholeText) {
  struct Case {
    const char *text, *line, *start, *end, *expected;
  } cases[] = {
      {"a -- b\nc {- d -} e", "--", "{-", "-}", "a \nc  e\n"},
      // One character.
      {"a # b\nc ; d ; e", "#", ";", ";", "a \nc  e\n"},
      // Longer than two: a prefix of a marker is text.
      {"a <! b <!-- c --> d\ne <!-- f\ng --> h", "#", "<!--", "-->", "a <! b  d\ne  h\n"},
      {"x REM y\nREMARK z", "REMARK", "(*", "*)", "x REM y\n\n"},
      // Empty markers match nothing.
      {"a // b /* c */", "", "", "", "a // b /* c */\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TypeTraitsParser::RemoveComments(c.text, c.line, c.start, c.end), c.expected)
        << c.text;
}

}  // namespace
}  // namespace kiv
