/*
 * Checks the detection and splitting functions with tables of sample lines, where an absent or
 * empty result stands for no match. Separator and quote detection are tested on several lines at
 * once, header parsing and line splitting on one line each. The ParseHeader tests call Boot first,
 * since that function can write to the global logger, and the last test reads what it logs.
 */
#include "tools/inference/lib/csv_detection.h"

#include <gtest/gtest.h>

#include <tuple>

#include "common/runtime/boot.h"

namespace kiv {
namespace {

using Lines = std::vector<std::string>;

TEST(DetectSeparator, Table) {
  struct Case {
    Lines lines;
    char quote;
    // The number of fields wanted, 0 for none.
    size_t expected;
    std::optional<char> result;
  };
  // Two semicolons make three fields, so a;b;c is refused when 2 are expected and accepted with 3.
  // In the quoted case 'a;b','c' the semicolon lies inside a value and is not counted, which
  // leaves the comma.
  const Case cases[] = {
      {{"a,b;c", "d,e;f"}, 0, 0, ','},   // tie: the earlier candidate
      {{"a;b;c", "d;e;f"}, 0, 2, std::nullopt},
      {{"a;b;c", "d;e;f"}, 0, 3, ';'},
      {{"a b,c d", "e f,g h"}, 0, 0, ','},  // the blank yields to another candidate
      {{"a b c", "d e f"}, 0, 0, ' '},
      {{"a|b|c", "d|e"}, 0, 0, std::nullopt},
      {{"a\tb", "c\td"}, 0, 0, '\t'},
      {{"a:b,c:d", "e:f,g:h"}, 0, 0, ':'},  // the larger count wins
      {{"'a';'b'", "'c';'d'"}, '\'', 0, ';'},
      {{"'a;b','c'", "'d','e;f'"}, '\'', 0, ','},
      {{"abc"}, 0, 0, std::nullopt},
  };
  // The case number in the message counts from 0.
  for (size_t n = 0; n < std::size(cases); ++n)
    EXPECT_EQ(DetectSeparator(cases[n].lines, cases[n].quote, cases[n].expected), cases[n].result)
        << "case " << n;
}

TEST(SeparatorMismatches, EveryCandidateOfTheFirstLineWithItsFirstDifferingLine) {
  using M = std::vector<std::tuple<std::string, unsigned long, size_t, unsigned long>>;
  struct Case {
    Lines lines;
    char quote;
    M result;  // pattern, count in line 1, line number, count there
  };
  const Case cases[] = {
      {{"a b,c", "d,e", "f g,h,i"}, 0, {{",", 1, 3, 2}, {" ", 1, 2, 0}}},
      {{"a;b", "c;d"}, 0, {}},  // same count everywhere: not a mismatch
      {{"abc", "a,b"}, 0, {}},  // nothing in the first line
      {{"'a','b'", "'c','d','e'"}, '\'', {{"','", 1, 2, 2}}},
      {{}, 0, {}},
  };
  for (size_t n = 0; n < std::size(cases); ++n) {
    M got;
    // SeparatorMismatch has no comparison operator, so its members are copied into tuples, which
    // can be compared.
    for (const SeparatorMismatch& m : SeparatorMismatches(cases[n].lines, cases[n].quote))
      got.emplace_back(m.pattern, m.count, m.line, m.lineCount);
    EXPECT_EQ(got, cases[n].result) << "case " << n;
  }
}

TEST(DetectQuote, Table) {
  struct Case {
    Lines lines;
    char separator;
    size_t expected;
    std::optional<QuoteSetting> result;
  };
  // One "," in the line makes two fields, so an expected count of 3 finds nothing. With separator
  // ; nothing is found either, although every line is quoted, because the separator must occur.
  // With separator 0 the outer quotes are enough, and the comma in "a,b" does not matter.
  const Case cases[] = {
      {{"'1','2'", "'3','4'"}, ',', 0, QuoteSetting{'\'', false}},
      {{"'a','b'", "'c',d"}, ',', 0, std::nullopt},
      {{"\"a\",\"b\"", "\"c\",\"d\""}, ',', 0, QuoteSetting{'"', false}},
      {{"\"a\",\"b\"", "\"c\",\"d\""}, ',', 3, std::nullopt},
      {{"\"a\",\"b\"", "\"c\",\"d\""}, ';', 0, std::nullopt},
      {{"\"a,b\"", "\"c\""}, 0, 0, QuoteSetting{'"', false}},
      {{"'x'", "y"}, 0, 0, std::nullopt},
  };
  for (size_t n = 0; n < std::size(cases); ++n)
    EXPECT_EQ(DetectQuote(cases[n].lines, cases[n].separator, cases[n].expected), cases[n].result)
        << "case " << n;
}

TEST(ParseHeader, Table) {
  Boot("csv_detection_test");
  struct Case {
    std::string line;
    char separator;
    QuoteSetting quote;
    // Empty when the line is expected not to parse.
    Lines names;
  };
  // The first two cases differ in the quote setting alone: the bare b fails when quotes are
  // mandatory and is a name when they are optional. In '''''' the outer quotes enclose two doubled
  // ones, which gives two quotes. The last '' of that line stays as an empty name, since the line
  // ends with a quote and not with the separator.
  const Case cases[] = {
      {"'a',b,'c'", ',', {'\'', false}, {}},
      {"'a',b,'c'", ',', {'\'', true}, {"a", "b", "c"}},
      {"'a','b',", ',', {'\'', true}, {"a", "b"}},
      {"'a' 'b'", ',', {'\'', true}, {}},
      {"'a','b", ',', {'\'', true}, {}},
      {" id , name ", ',', {}, {"id", "name"}},
      {"a,,b,", ',', {}, {"a", "", "b", ""}},
      {"whole line", 0, {}, {"whole line"}},
      {"' x '", 0, {'\'', false}, {"x"}},
      {"'a''b'", ',', {'\'', false}, {"a'b"}},  // a doubled quote is one quote
      {"'''''',x,'y''',''", ',', {'\'', true}, {"''", "x", "y'", ""}},
      {"'a'''b'", ',', {'\'', true}, {}},  // a closing quote followed by b
  };
  for (size_t n = 0; n < std::size(cases); ++n)
    EXPECT_EQ(ParseHeader(cases[n].line, cases[n].separator, cases[n].quote), cases[n].names)
        << "case " << n;
}

// Every field the text read of the definition finds is a field: an empty one
// before or after a separator, quoted or not, and the one of an empty line.
TEST(SplitQuotedLine, EmptyFieldsAsTheDefinitionReadsThem) {
  struct Case {
    std::string line;
    QuoteSetting quote;
    std::optional<Lines> fields;  // none: the line does not split
  };
  const QuoteSetting optional{'"', true};
  const QuoteSetting mandatory{'"', false};
  // A pair of quotes with nothing inside is an empty field under either setting, while a bare x
  // needs the optional quote.
  const Case cases[] = {
      {"2,", optional, Lines{"2", ""}},
      {",x", optional, Lines{"", "x"}},
      {",,", optional, Lines{"", "", ""}},
      {"", optional, Lines{""}},
      {"\"\",", optional, Lines{"", ""}},
      {"\"a\",\"b\",", optional, Lines{"a", "b", ""}},
      {"\"\",\"\"", mandatory, Lines{"", ""}},
      {"\"a\",\"\"", mandatory, Lines{"a", ""}},
      {"\"a\",x", mandatory, std::nullopt},
  };
  // Shared by the cases, so fields left over from one line would show up as a failure in the next.
  std::vector<std::string> fields;
  for (const Case& c : cases) {
    const bool split = SplitQuotedLine(c.line, ',', c.quote, fields);
    EXPECT_EQ(split, c.fields.has_value()) << c.line;
    // The fields are compared just when the line did split and a result is expected; reading an
    // absent c.fields would be undefined.
    if (split && c.fields) {
      EXPECT_EQ(fields, *c.fields) << c.line;
    }
  }
}

TEST(ParseHeader, MissingMandatoryQuoteIsLogged) {
  Boot("csv_detection_test");
  ::testing::internal::CaptureStderr();
  // This line starts with the quote but ends with the separator, so the check of the beginning
  // passes and the one of the end logs; the next line lacks its opening quote.
  EXPECT_TRUE(ParseHeader("'a','b',", ',', {'\'', false}).empty());
  EXPECT_TRUE(ParseHeader("a','b'", ',', {'\'', false}).empty());
  const std::string log = ::testing::internal::GetCapturedStderr();
  // Searching for a part of the log leaves whatever stands before |FAIL| in the line unchecked.
  EXPECT_NE(log.find("|FAIL|||Quote at line end not found (header).\n"), std::string::npos);
  EXPECT_NE(log.find("|FAIL|||Quote at line beginning not found (header).\n"), std::string::npos);
}

}  // namespace
}  // namespace kiv
