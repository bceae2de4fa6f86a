// Text reads that take only the front of a token: which conversions ignore a
// rest, what they read, what the field keeps for the report, and the WARNING
// text; the same for XML element texts and JSON strings.
#include <cstdio>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/io/json_io.h"
#include "common/runtime/io/json_reader.h"
#include "common/runtime/logger.h"
#include "common/types/classes/read_context.h"
#include "common/types/classes/struct_type_traits.h"
#include "common/types/classes/vector_type_traits.h"
#include "common/types/text/text_drops.h"
#include "common/types/xml/xml_io.h"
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

// The field read `token` and keeps it with `rest` for the report; an empty
// rest: it keeps nothing.
void ExpectKept(const TypeTraits& field, const std::string& token, const std::string& rest) {
  EXPECT_EQ(field.droppedTextPending, !rest.empty());
  if (rest.empty()) {
    EXPECT_EQ(field.droppedText, nullptr);
    return;
  }
  ASSERT_NE(field.droppedText, nullptr);
  EXPECT_EQ(field.droppedText->token, token);
  EXPECT_EQ(field.droppedText->token.substr(field.droppedText->used), rest);
}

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
    for (TypeTraits* field : {f.get(), g.get()}) ExpectKept(*field, c.token, c.rest);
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

// An XML reader standing on an element that holds `text`.
class ElementText : public XmlReaderBase {
 public:
  explicit ElementText(std::string text) : XmlReaderBase(false, true), text_(std::move(text)) {}
  bool NextElement() override { return false; }
  bool ExpectElement(const char*) override { return false; }
  bool EndElement() override { return true; }
  bool SkipElement() override { return false; }
  const char* ElementName() override { return "f"; }
  bool ReadValue(const char*& text) override {
    text = text_.c_str();
    return true;
  }

 private:
  std::string text_;
};

// Reads `text` into f as its XML element text; whether the read succeeded.
bool ReadXml(TypeTraits& f, const std::string& text) {
  ElementText reader(text);
  unsigned long size = 0;
  bool isNull = false;
  return f.Read(reader, size, isNull);
}

// Reads `json` (a member value) into f; whether the read succeeded.
bool ReadJsonValue(TypeTraits& f, const std::string& json) {
  std::string doc = "{\"f\":" + json + "}";
  FILE* file = fmemopen(doc.data(), doc.size(), "rb");
  auto input = JsonInput::Create(file, false, false);
  JsonReader reader(*input, false, true, false);
  EXPECT_TRUE(reader.StartRecord() && reader.ReadKey());
  uint64_t counter = 0;
  ReadContext ctx(counter);
  unsigned long size = 0;
  bool isNull = false;
  f.Read(reader, size, isNull, ctx);
  input.reset();
  std::fclose(file);
  return ctx.status == 0;
}

// Reads `text` into f as a JSON string; whether the read succeeded.
bool ReadJson(TypeTraits& f, const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    if (c == '\r')
      json += "\\r";
    else if (c == '\t')
      json += "\\t";
    else
      json += c;
  }
  return ReadJsonValue(f, json + "\"");
}

// The token table read as XML element texts and, for the temporal types
// (whose JSON form is a string), as JSON strings: the same values and the
// same rests, except that XML white space around a value is no rest.
TEST(DroppedText, XmlAndJsonValuesKeepTheRestsOfTheTextStream) {
  const std::set<std::string> jsonText = {"date",      "datetime", "time",        "time_ns",
                                          "timestamp", "interval", "interval_ns", "timestamp_tz"};
  for (const DropCase& c : kDropCases) {
    for (const bool json : {false, true}) {
      if (json && jsonText.count(c.type) == 0) continue;
      SCOPED_TRACE(std::string(json ? "JSON " : "XML ") + c.type + " '" + c.token + "'");
      auto f = MakeField(c.type, false, c.pattern);
      const bool read = json ? ReadJson(*f, c.token) : ReadXml(*f, c.token);
      if (*c.printed == 0) {
        EXPECT_FALSE(read);
        EXPECT_FALSE(f->droppedTextPending);
        continue;
      }
      ASSERT_TRUE(read);
      EXPECT_EQ(PrintHeld(*f), std::string(c.printed) + ",");
      std::string rest(c.rest);
      if (!json && rest.find_first_not_of(" \t\r\n") == std::string::npos) rest.clear();
      ExpectKept(*f, c.token, rest);
    }
  }
}

// Indented element texts: the white space around a value is no rest, and
// the token kept for the message is the value without it.
TEST(DroppedText, XmlWhiteSpaceAroundAValue) {
  struct Case {
    const char* type;
    const char* text;
    const char* printed;
    const char* message;  // empty: nothing kept
  } cases[] = {
      {"int", "\n    42\n  ", "42", ""},
      {"int", "\r\n\t0.25 \r\n", "0",
       "Field 'f' (record no. 4): \"0.25\" read as 0; the rest of the token ('.25') was "
       "ignored."},
      {"double", "\n  2.5 x\n", "2.5",
       "Field 'f' (record no. 4): \"2.5 x\" read as 2.5; the rest of the token (' x') was "
       "ignored."},
      {"date", "\n  2024-01-15\n  ", "2024-01-15", ""},
      {"date", "\n  2024-01-15T10:00:00\n", "2024-01-15",
       "Field 'f' (record no. 4): \"2024-01-15T10:00:00\" read as 2024-01-15; the rest of the "
       "token ('T10:00:00') was ignored."},
      {"timestamp", "2024-01-15 10:20:30.5\r\n", "2024-01-15 10:20:30.5", ""},
      {"time", "\t23:59:59\n", "23:59:59", ""},
      {"interval", "1:02:03 \n", "1:02:03", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " '" + c.text + "'");
    auto f = MakeField(c.type, false);
    // The line feed of the text stream's record end: no hint about it here.
    f->parseSeparator = Separator{{'\n', 0}, 1};
    ASSERT_TRUE(ReadXml(*f, c.text));
    EXPECT_EQ(PrintHeld(*f), std::string(c.printed) + ",");
    if (*c.message == 0) {
      EXPECT_FALSE(f->droppedTextPending);
      continue;
    }
    ASSERT_TRUE(f->droppedTextPending);
    EXPECT_EQ(DroppedTextMessage(*f, 4), c.message);
  }
}

// A JSON string's CR is a rest as in the text stream, without the hint
// about the text stream's line ends.
TEST(DroppedText, JsonReportNamesNoLineEnd) {
  auto f = MakeField("time", false);
  f->parseSeparator = Separator{{'\n', 0}, 1};
  ASSERT_TRUE(ReadJson(*f, "23:59:59\r"));
  ASSERT_TRUE(f->droppedTextPending);
  EXPECT_EQ(DroppedTextMessage(*f, 2),
            "Field 'f' (record no. 2): \"23:59:59\r\" read as 23:59:59; the rest of the token "
            "('\r') was ignored.");
  ::testing::internal::CaptureStderr();
  Logger logger("kiv_test");
  Logger* saved = g_Logger;
  g_Logger = &logger;
  ReportDroppedTextOf(*f, 2);
  g_Logger = saved;
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("|WARNING|||Field 'f' (record no. 2): "), std::string::npos) << err;
  EXPECT_EQ(err.find("--text-input-dos-eol"), std::string::npos) << err;
  EXPECT_FALSE(f->droppedTextPending);
  EXPECT_TRUE(f->droppedTextReported);
}

// JSON members and vector elements keep their rests, named by their path,
// and mark their top-level field.
TEST(DroppedText, JsonMembersAndElementsMarkTheirTopLevelField) {
  testing::EnsureOptions();
  TypeTraitsCollection fields;
  ASSERT_FALSE(
      TypeTraitsParser::ParseFields("f struct\n  a date\n  v vector\n    interval\n", fields));
  TypeTraits& f = *fields[0];
  f.Prepare();
  ASSERT_TRUE(ReadJsonValue(f, "{\"a\":\"2024-01-15x\",\"v\":[\"1:00:00\",\"2:00:00z\"]}"));
  EXPECT_TRUE(f.droppedTextPending);
  StructTypeTraits& s = *f.AsStruct();
  TypeTraits& element = *s.members[1]->AsVector()->element;
  ASSERT_NE(s.members[0]->droppedText, nullptr);
  ASSERT_NE(element.droppedText, nullptr);
  EXPECT_EQ(DroppedTextMessage(*s.members[0], 3),
            "Field 'f.a' (record no. 3): \"2024-01-15x\" read as 2024-01-15; the rest of the "
            "token ('x') was ignored.");
  EXPECT_EQ(DroppedTextMessage(element, 3),
            "Field 'f.v[]' (record no. 3): \"2:00:00z\" read as 2:00:00; the rest of the token "
            "('z') was ignored.");
  ReportDroppedTextOf(f, 3);
  EXPECT_FALSE(f.droppedTextPending);
  EXPECT_TRUE(s.members[0]->droppedTextReported);
  EXPECT_TRUE(element.droppedTextReported);
}

}  // namespace
}  // namespace kiv
