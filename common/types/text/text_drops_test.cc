// Text reads that take only the front of a token: which conversions ignore a
// rest, what they read, what the field keeps for the report, and the WARNING
// text.
#include <string>

#include <gtest/gtest.h>

#include "common/types/classes/struct_type_traits.h"
#include "common/types/text/text_drops.h"
#include "testing/numeric_fields.h"

namespace kiv {
namespace {

using testing::MakeField;
using testing::ParseText;
using testing::PrintHeld;

// A token read by a field of `type` (own pattern when given): the value
// printed back (empty: the read fails) and the rest the field keeps for the
// report (empty: none, a rest of blanks included).
struct DropCase {
  const char* type;
  const char* pattern;
  const char* token;
  const char* printed;
  const char* rest;
};

const DropCase kDropCases[] = {
    {"int", "", "0.23837975086644292", "0", ".23837975086644292"},
    {"int", "", "42abc", "42", "abc"},
    {"int", "", "0x10", "0", "x10"},
    {"int", "", "7\r", "7", "\r"},
    {"int", "", " 42", "42", ""},
    {"int", "", "42 \t ", "42", ""},
    {"int", "", "42", "42", ""},
    {"char", "", "5;", "5", ";"},
    {"uchar", "", "-0x", "0", "x"},
    {"short", "", "-12.5", "-12", ".5"},
    {"ushort", "", "12e3", "12", "e3"},
    {"uint", "", "4294967295.0", "4294967295", ".0"},
    {"long", "", "-9223372036854775808 rows", "-9223372036854775808", " rows"},
    {"ulong", "", "18446744073709551615%", "18446744073709551615", "%"},
    {"int128", "", "12x", "12", "x"},
    {"int128", "", "-170141183460469231731687303715884105728.",
     "-170141183460469231731687303715884105728", "."},
    {"uint128", "", "7.5", "7", ".5"},
    {"uint128", "", "7  ", "7", ""},
    {"float", "", "1.5x", "1.5", "x"},
    {"double", "", "1e5e", "100000", "e"},
    {"double", "", "0.25\r", "0.25", "\r"},
    {"double", "", "nan", "nan", ""},
    {"double", "", "2.5 ", "2.5", ""},
    {"decimal(7,2)", "", "1.5x", "", ""},
    {"decimal(7,2)", "", "1.5", "1.50", ""},
    {"date", "", "2024-01-15xyz", "2024-01-15", "xyz"},
    {"date", "", "2024-01-15 10:20:30", "2024-01-15", " 10:20:30"},
    {"date", "", "2024-01-15", "2024-01-15", ""},
    {"date", "", "2024-01-15\t", "2024-01-15", ""},
    {"date", "%m/%d", "07/04/2024", "07/04", "/2024"},
    {"datetime", "", "2024-02-01 10:20:30.5", "2024-02-01 10:20:30", ".5"},
    {"datetime", "", "2024-02-01 10:20:30", "2024-02-01 10:20:30", ""},
    {"time", "", "23:59:59\r", "23:59:59", "\r"},
    {"time", "", "23:59:59 ", "23:59:59", ""},
    {"time", "", "23:59:59x", "", ""},
    {"time_ns", "", "10:00:00.5\r", "10:00:00.5", "\r"},
    {"timestamp", "", "2024-01-15 10:20:30.5\r", "2024-01-15 10:20:30.5", "\r"},
    {"timestamp", "", "2024-01-15 10:20:30.5 ", "2024-01-15 10:20:30.5", ""},
    {"timestamp", "", "2024-01-15 10:20:30.5x", "", ""},
    {"timestamp_tz", "", "2024-01-15 10:20:30\r", "2024-01-15 10:20:30", "\r"},
    {"interval", "", "1:02:03xyz", "1:02:03", "xyz"},
    {"interval", "", "1:02:034", "1:02:03", "4"},
    {"interval", "", "-0:30:00", "-0:30:00", ""},
    {"interval_ns", "", "0:00:01.0000000051", "0:00:01.000000005", "1"},
    {"interval_ns", "", "0:00:01.5 ", "0:00:01.000000005", ""},
};

TEST(DroppedText, ConversionsThatReadTheFrontOfAToken) {
  for (const DropCase& c : kDropCases) {
    SCOPED_TRACE(std::string(c.type) + " '" + c.token + "'");
    auto f = MakeField(c.type, false, c.pattern);
    ASSERT_TRUE(f);
    const auto r = ParseText(*f, std::string(c.token) + ",");
    if (*c.printed == 0) {
      EXPECT_EQ(r.status, 2);
      EXPECT_FALSE(f->droppedTextPending);
      continue;
    }
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(PrintHeld(*f), std::string(c.printed) + ",");
    // ParseFixedSize reads the same and keeps the same rest.
    auto g = MakeField(c.type, false, c.pattern);
    char memory[16];
    void* cursor = memory;
    const std::string text = std::string(c.token) + ",";
    MemoryInput in(false, text.data(), text.size());
    ASSERT_EQ(g->ParseFixedSize(in, cursor), 0);
    for (TypeTraits* field : {f.get(), g.get()}) {
      const std::string rest(c.rest);
      EXPECT_EQ(field->droppedTextPending, !rest.empty());
      if (rest.empty()) {
        EXPECT_EQ(field->droppedText, nullptr);
        continue;
      }
      ASSERT_NE(field->droppedText, nullptr);
      EXPECT_EQ(field->droppedText->token, c.token);
      EXPECT_EQ(field->droppedText->token.substr(field->droppedText->used), rest);
    }
  }
}

TEST(DroppedText, FirstTokenKeptAndReportedOncePerField) {
  auto f = MakeField("int", false);
  ASSERT_EQ(ParseText(*f, "1.5,").status, 0);
  ASSERT_EQ(ParseText(*f, "2x,").status, 0);
  ASSERT_NE(f->droppedText, nullptr);
  EXPECT_EQ(f->droppedText->token, "1.5");
  EXPECT_EQ(DroppedTextMessage(*f, 3),
            "Field 'f' (record no. 3): \"1.5\" read as 1; the rest of the token ('.5') was "
            "ignored.");
  EXPECT_EQ(DroppedTextMessage(*f, 3, 2),
            "Field 'f' (input no. 2, record no. 3): \"1.5\" read as 1; the rest of the token "
            "('.5') was ignored.");
  EXPECT_EQ(DroppedTextMessage(*f, 3, 0, "left"),
            "(left) Field 'f' (record no. 3): \"1.5\" read as 1; the rest of the token ('.5') "
            "was ignored.");
  ReportDroppedTextOf(*f, 3);
  EXPECT_FALSE(f->droppedTextPending);
  EXPECT_EQ(f->droppedText, nullptr);
  // Reported: later rests are not kept.
  ASSERT_EQ(ParseText(*f, "4y,").status, 0);
  EXPECT_FALSE(f->droppedTextPending);
  EXPECT_EQ(f->droppedText, nullptr);
}

TEST(DroppedText, MessageNamesTheFrontLongTokensAndTheLineEnd) {
  auto f = MakeField("double", false);
  f->parseSeparator = Separator{{'\n', 0}, 1};
  const std::string longToken = "  2.5" + std::string(40, 'x') + "\r";
  ASSERT_EQ(ParseText(*f, longToken + "\n").status, 0);
  EXPECT_EQ(DroppedTextMessage(*f, 7),
            "Field 'f' (record no. 7): \"  2.5xxxxxxxxxxxxxxxxxxxxxxxxxxx...\" read as 2.5; the "
            "rest of the token ('xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...') was ignored; CR LF line "
            "ends need --text-input-dos-eol.");
}

TEST(DroppedText, MemberNamedByItsPathAndReportedThroughItsTopLevelField) {
  testing::EnsureOptions();
  StructTypeTraits s("s", "struct");
  s.SetSeparator('|');
  for (const char* name : {"a", "b"}) {
    auto m = std::make_unique<IntegralTypeTraits<int>>(name);
    m->SetSeparator('|');
    s.AddMember(std::move(m));
  }
  s.Prepare();
  ASSERT_EQ(ParseText(s, "1|2.5||").status, 0);
  EXPECT_TRUE(s.droppedTextPending);
  TypeTraits& b2 = *s.members[1];
  ASSERT_NE(b2.droppedText, nullptr);
  EXPECT_EQ(DroppedTextMessage(b2, 1),
            "Field 's.b' (record no. 1): \"2.5\" read as 2; the rest of the token ('.5') was "
            "ignored.");
  ReportDroppedTextOf(s, 1);
  EXPECT_FALSE(s.droppedTextPending);
  EXPECT_EQ(b2.droppedText, nullptr);
  EXPECT_TRUE(b2.droppedTextReported);
}

}  // namespace
}  // namespace kiv
