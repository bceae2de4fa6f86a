// json_to_qrd run as a process: definitions of python-written JSON read back
// by kiv_cat, the input forms, the builder's fallbacks with their comments and
// WARNING lines, and every failure with exit status 20 and nothing printed.
#include <gtest/gtest.h>

#include "common/definitions/definitions.h"
#include "common/runtime/boot.h"
#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

// Python writes objects with values at the type boundaries as JSON lines and
// the same records as '|'-separated text with NULL for null.
constexpr const char* kFixture = R"PY(
import json
rows = [
    {"i": 2147483647, "l": 2147483648, "u": 9223372036854775808, "d": 1.5,
     "dec": "12.25", "day": "2024-01-31", "dt": "2024-01-31 10:00:00", "t": "10:00:00",
     "b": True, "n": None, "s": "x"},
    {"i": -2147483648, "l": -9223372036854775808, "u": 18446744073709551615, "d": 2,
     "dec": "-3.15", "day": "2023-12-01", "dt": "2023-12-01 23:59:59", "t": "23:59:59",
     "b": False, "n": None, "s": "y z"},
    {"i": 0, "l": 9223372036854775807, "u": 0, "d": None, "dec": None, "day": None,
     "dt": None, "t": None, "b": None, "n": None, "s": None},
]
with open("j.json", "w") as f:
    for r in rows:
        f.write(json.dumps(r) + "\n")
with open("j.json.array", "w") as f:
    f.write(json.dumps(rows, indent=2))
def text(v):
    if v is None: return "NULL"
    if v is True: return "1"
    if v is False: return "0"
    return str(v)
with open("j.txt", "w") as f:
    for r in rows:
        f.write("|".join(text(v) for v in r.values()) + "\n")
)PY";

// The WARNING on a member null or missing in some objects.
std::string SometimesNull(const std::string& path) {
  // The text leaves out the "WARNING|||" in front, so it compares directly with what WarningsOf
  // returns; cases checked against Messages(), which keeps the prefix, add it themselves.
  return "'" + path +
         "': value is null or missing in some objects; fields are nullable only with --null.";
}

// The WARNING on objects whose members come in another order.
std::string OrderDiffers(const std::string& member, const std::string& after,
                         const std::string& objects) {
  // The first argument is the member the definition puts earlier, the second the one it came after
  // in the input. For {"a":1,"b":2} {"b":3,"a":4} the definition is a, b and the second object has
  // a after b, which makes OrderDiffers("a", "b", "object no. 2").
  return "'" + member + "' follows '" + after + "' in " + objects +
         " but comes before it in the definition; kiv_read_json reads such objects only with -m "
         "(--match-fields).";
}

// The WARNING lines' messages.
std::vector<std::string> WarningsOf(const RunResult& r) {
  // Keeps the order in which the lines were printed, and the tests compare whole vectors, so an
  // extra, missing or moved WARNING fails them.
  std::vector<std::string> out;
  // rfind with position 0 matches only at the start of the line, and 10 is the length of
  // "WARNING|||", so what remains is the bare message.
  for (const std::string& l : r.Lines())
    if (l.rfind("WARNING|||", 0) == 0) out.push_back(l.substr(10));
  return out;
}

// Goes the whole way round: python writes the objects both as JSON and as text, json_to_qrd infers
// the definition from the JSON, and kiv_cat uses that definition to turn the text into binary and
// back. A type too narrow for one of the boundary values would show up as a changed line at the
// end.
TEST(JsonToQrd, PythonJsonTypesAndKivCatReadsTheText) {
  ScratchDir dir;
  dir.Put("fixture.py", kFixture);
  // ASSERT rather than EXPECT, because every later step reads the files this script writes.
  ASSERT_EQ(dir.Run(std::string(KIV_PYTHON) + " fixture.py").status, 0);

  // The separator and the null text have to be those of the fixture's j.txt, since the definition
  // made here is what kiv_cat later parses that file with.
  const RunResult r = dir.Run("$BIN/json_to_qrd -s '|' --null NULL < j.json > j.qrd");
  ASSERT_EQ(r.status, 0) << r.err;
  // Settings shared by all fields but the last. The last one, s, ends the record, so its separator
  // is "\n" instead of "|" and its line is spelled out in full below.
  const std::string common = R"( null="NULL" sep="|")";
  // One object alone does not decide a type: d is double although its second value is the integer
  // 2, u is ulong because 9223372036854775808 is one past the signed 64-bit maximum, and l is long
  // because 2147483648 is one past that of int. The values 12.25 and -3.15 give dec its scale of
  // 2.
  EXPECT_EQ(ReadFile(dir / "j.qrd"),
            "i int" + common + "\n" +                                              //
                "l long" + common + "\n" +                                         //
                "u ulong" + common + "\n" +                                        //
                "d double" + common + "\n" +                                       //
                "dec decimal(38,2)" + common + " decimal_sep=\".\" thousands_sep=\"\"\n" +
                "day date(\"%Y-%m-%d\")" + common + "\n" +                          //
                "dt datetime(\"%Y-%m-%d %H:%M:%S\")" + common + "\n" +              //
                "t time(\"%H:%M:%S\")" + common + "\n" +                            //
                "b uchar" + common + "\n" +                                        //
                "n string" + common +
                " // json_to_qrd: always null, can't determine data type\n" +  //
                "s string null=\"NULL\" sep=\"\\n\"\n");
  // In "INFO|separator|||" the middle bar is the value itself, the separator '|', between the bars
  // that delimit it. The WARNING on n stays even with --null, as being nullable does not tell its
  // type.
  EXPECT_EQ(r.Messages(), (std::vector<std::string>{
                              "INFO|separator|||",
                              "INFO|null|NULL|",
                              "WARNING|||'n': value is always null, can't determine data type.",
                          }));
  // The definition must also be accepted by the loader within this process; nullopt is the result
  // expected when there is no error to report.
  Boot("json_to_qrd_test");
  TypeTraitsCollection fields;
  EXPECT_EQ(LoadAndParseFields(dir / "j.qrd", fields), std::nullopt);

  // Without --null every member that python wrote as null in some objects
  // is named, the one always null keeps its own WARNING.
  std::vector<std::string> warnings;
  // The names follow the order of the members in the objects, which is the order the warnings are
  // expected in. The members i, l and u are left out because none of the three rows has a null for
  // them.
  for (const char* name : {"d", "dec", "day", "dt", "t", "b", "n", "s"})
    warnings.push_back(std::string(name) == "n"
                           ? "'n': value is always null, can't determine data type."
                           : SometimesNull(name));
  // Same input without --null. Only the warnings are compared here, as the definition text was
  // checked above.
  const RunResult plain = dir.Run("$BIN/json_to_qrd -s '|' < j.json");
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(WarningsOf(plain), warnings);

  // The same objects as one top-level array give the same definition.
  const RunResult a = dir.Run("$BIN/json_to_qrd -s '|' --null NULL < j.json.array");
  // Indentation and line breaks of the array form must make no difference, so the output is
  // compared byte for byte with the definition made from the JSON lines.
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.out, ReadFile(dir / "j.qrd"));

  // Here -x takes the text to binary and -y below takes the binary back to text. Both runs use the
  // inferred definition, so the result equals j.txt only if each field's type, null text and
  // separator suit what python wrote.
  const RunResult bin = dir.Run("$BIN/kiv_cat j.qrd -x < j.txt > j.bin");
  ASSERT_EQ(bin.status, 0) << bin.err;
  const RunResult text = dir.Run("$BIN/kiv_cat j.qrd -y < j.bin");
  ASSERT_EQ(text.status, 0) << text.err;
  // One line for each of the three rows. The count gives a clearer failure than the full
  // comparison when records are lost or split.
  EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 3);
  EXPECT_EQ(text.out, ReadFile(dir / "j.txt"));
}

// One run of the program: the input and arguments given to it, and the exact status, standard
// output and messages expected. A case that fails has status 20 and an empty out, which checks
// that no partial definition was printed.
struct Case {
  const char* name;
  std::string input;
  std::string args;
  int status;
  std::string out;
  std::vector<std::string> messages;  // INFO, WARNING and FAIL lines
};

// Runs the cases one after another in a single scratch directory, overwriting in.json each time,
// so no case may rely on files of another. The checks are EXPECTs that carry the case's name, so
// one failing case does not hide the ones after it.
void RunCases(const std::vector<Case>& cases) {
  ScratchDir dir;
  for (const Case& c : cases) {
    // The path returned by Put goes to Run as its second argument, which supplies the program's
    // input; the command line itself names no file.
    const std::string in = dir.Put("in.json", c.input);
    const RunResult r = dir.Run("$BIN/json_to_qrd " + c.args, in);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.Messages(), c.messages) << c.name;
  }
}

// Checks that a row of objects and one array of objects are equivalent, that inputs without any
// member give an empty definition with status 0, and that the last value of a repeated member is
// the one that counts.
TEST(JsonToQrd, InputForms) {
  // Shared by the first three cases. The second object lacks a and the first lacks c, so both are
  // warned about, in definition order, while b is in both objects and is not.
  const std::string abc = "a int\nb int\nc int\n";
  const std::vector<std::string> ac = {"WARNING|||" + SometimesNull("a"),
                                       "WARNING|||" + SometimesNull("c")};
  // A value replaced by a later one of the same name must leave no trace in the type:
  // {"a":1,"a":"x"} is a string and not an incompatible pair. In the nested case the "x" is
  // likewise gone, but the sequence a, b, a still leaves its mark on the struct's member order.
  // Text after the closing bracket of an array is ignored even when it is malformed.
  RunCases({
      {"objects in a row", R"({"a":1,"b":2} {"b":3,"c":4})", "", 0, abc, ac},
      {"one array", R"([{"a":1,"b":2},{"b":3,"c":4}])", "", 0, abc, ac},
      {"nothing read after the array", R"([{"a":1,"b":2},{"b":3,"c":4}] 5 {"x":"y"} {)", "", 0,
       abc, ac},
      {"empty input", "", "", 0, "", {}},
      {"white space only", " \n\t\n", "", 0, "", {}},
      {"empty array", "[]", "", 0, "", {}},
      {"objects without members", "{} {}", "", 0, "", {}},
      {"nulls merge into later values", R"({"a":null} {"a":1})", "", 0, "a int\n",
       {"WARNING|||" + SometimesNull("a")}},
      {"repeated member keeps the second", R"({"a":1,"a":"x"})", "", 0, "a string\n", {}},
      {"repeated member: the first does not merge", R"({"a":"x"} {"a":1,"a":"y"})", "", 0,
       "a string\n", {}},
      {"repeated member: an object replaced", R"({"a":{"x":1},"a":2} {"a":3})", "", 0, "a int\n",
       {}},
      {"repeated member: an array replaced", R"({"a":[[1]],"b":1,"a":null})", "", 0,
       "a string // json_to_qrd: always null, can't determine data type\nb int\n",
       {"WARNING|||'a': value is always null, can't determine data type."}},
      {"repeated member within a nested object", R"({"s":{"a":1,"b":2,"a":3}} {"s":{"a":"x","a":4}})",
       "", 0,
       "s struct // json_to_qrd: can't determine field order (conflicting order after '')\n"
       "  a int\n  b int\n",
       {"WARNING|||" + SometimesNull("s.b"),
        "WARNING|||'s': can't determine field order (conflicting order after '')."}},
      {"names cut at an escaped NUL", R"({"a\u0000b":1})", "", 0, "a int\n", {}},
  });
}

// Each case must end with status 20, exactly one FAIL line and no output. That holds even when a
// valid object came before the bad one, so the definition can be printed only after all input has
// been read.
TEST(JsonToQrd, Failures) {
  // Values are numbered from 1, counting the elements when the top level is an array. Offsets are
  // in bytes from 0: {"a":1} {"a": is 7 + 1 + 5 = 13 bytes long, so the error lies at 13, the end
  // of the input. In paths a dot enters an object and [] an array, so m[][] is an element of an
  // array within the array m.
  RunCases({
      {"object then array", R"({"a":1} [{"a":1}])", "", 20, "",
       {"FAIL|||JSON value is not an object (value no. 2)."}},
      {"top-level number", "5", "", 20, "", {"FAIL|||JSON value is not an object (value no. 1)."}},
      {"top-level string", R"("x")", "", 20, "",
       {"FAIL|||JSON value is not an object (value no. 1)."}},
      {"top-level true", "true", "", 20, "", {"FAIL|||JSON value is not an object (value no. 1)."}},
      {"top-level null", R"({"a":1} null)", "", 20, "",
       {"FAIL|||JSON value is not an object (value no. 2)."}},
      {"array element", R"([{"a":1}, 2])", "", 20, "",
       {"FAIL|||JSON value is not an object (value no. 2)."}},
      {"array element array", R"([[{"a":1}]])", "", 20, "",
       {"FAIL|||JSON value is not an object (value no. 1)."}},
      {"object then malformed text", R"({"a":1} {"a":)", "", 20, "",
       {"FAIL|||Error reading JSON: 'Invalid value.' (offset 13)."}},
      {"truncated object", R"({"a":1)", "", 20, "",
       {"FAIL|||Error reading JSON: 'Missing a comma or '}' after an object member.' (offset 6)."}},
      {"number too big", R"({"a":1e400})", "", 20, "",
       {"FAIL|||Error reading JSON: 'Number too big to be stored in double.' (offset 5)."}},
      {"unterminated array", R"([{"a":1})", "", 20, "",
       {"FAIL|||Error reading JSON: 'Missing a comma or ']' after an array element.' (offset 8)."}},
      // The merge's message, then the member, the object and the two kinds.
      {"incompatible array elements", R"({"a":[1,"x"]})", "", 20, "",
       {"FAIL|||Incompatible types. 'a[]' is a string in object no. 1 but a number before."}},
      {"incompatible across objects", R"({"a":1} {"a":"x"})", "", 20, "",
       {"FAIL|||Incompatible types. 'a' is a string in object no. 2 but a number before."}},
      {"incompatible member not named again", R"({"a":1} {"a":"x","b":2})", "", 20, "",
       {"FAIL|||Incompatible types. 'a' is a string in object no. 2 but a number before."}},
      {"incompatible nested object", R"({"k":0} {"a":{"x":1}} {"a":{"x":"y"}})", "", 20, "",
       {"FAIL|||Incompatible types. 'a.x' is a string in object no. 3 but a number before."}},
      {"object into a number", R"({"a":1} {"a":{"x":1}})", "", 20, "",
       {"FAIL|||Incompatible types. 'a' is an object in object no. 2 but a number before."}},
      {"struct with vector", R"({"a":{"x":1}} {"a":[1]})", "", 20, "",
       {"FAIL|||Incompatible types. 'a' is an array in object no. 2 but an object before."}},
      {"boolean then number", R"({"op":"add","value":true} {"op":"replace","value":1})", "", 20,
       "",
       {"FAIL|||Incompatible types. 'value' is a number in object no. 2 but a boolean before."}},
      {"member of objects in an array, elements of the top-level array",
       R"([{"v":[{"x":1}]}, {"v":[{"x":2},{"x":"3"}]}])", "", 20, "",
       {"FAIL|||Incompatible types. 'v[].x' is a string in object no. 2 but a number before."}},
      {"arrays in an array", R"({"m":[[1],[2]]} {"m":[[3],[{}]]})", "", 20, "",
       {"FAIL|||Incompatible types. 'm[][]' is an object in object no. 2 but a number before."}},
      {"empty object", R"({"s":{}} {"s":{}})", "", 20, "", {"FAIL|||Empty object."}},
      {"name the loader rejects", R"({"":1})", "", 20, "",
       {"FAIL|||Field definition parse error: 'int'."}},
      {"short date option", "{}", "-d %Y", 20, "", {"FAIL|||Unrecognized option: '-d'."}},
      {"missing argument", "{}", "--null", 20, "",
       {"FAIL|||Option '--null' requires an argument."}},
  });
}

// Text that is not UTF-8 fails, raw bytes or the escape of a lone low
// surrogate, in a value or a member name, nested or not; the offset is the
// end of the string. Multi-byte characters up to U+10FFFF pass.
TEST(JsonToQrd, TextThatIsNotUtf8) {
  // The offset is the one just behind the closing quote of the bad string, not that of the bad
  // byte. In the first case {"a":" takes 6 bytes, x and the bad byte make 8, and the quote makes
  // 9.
  const auto fail = [](int offset) {
    return std::vector<std::string>{
        "FAIL|||Error reading JSON: 'Invalid encoding in string.' (offset " +
        std::to_string(offset) + ")."};
  };
  RunCases({
      {"Latin-1 value", "{\"a\":\"x\xFF\"}", "", 20, "", fail(9)},
      {"overlong member name", "{\"a\":1} {\"b\xC0\xAF\":1}", "", 20, "", fail(14)},
      {"surrogate in a nested value", "{\"a\":{\"b\":[\"\xED\xA0\x80\"]}}", "", 20, "", fail(16)},
      {"above U+10FFFF", "{\"a\":\"\xF4\x90\x80\x80\"}", "", 20, "", fail(11)},
      {"cut short", "{\"a\":\"\xE2\x82\"}", "", 20, "", fail(9)},
      {"escaped lone low surrogate", R"({"a":"\udc00"})", "", 20, "", fail(13)},
      {"escaped lone low surrogate as a name", R"({"\udfff":1})", "", 20, "", fail(9)},
      {"escaped surrogate pair", R"({"a":"\ud800\udc00"})", "", 0, "a string\n", {}},
      {"2, 3 and 4 bytes",
       "{\"a\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\"}",
       "",
       0,
       "a string\n",
       {}},
  });
}

// Checks both sides of the limit: 1000 levels are read, 1001 are refused with the place where the
// limit was passed.
TEST(JsonToQrd, NestingLimit) {
  ScratchDir dir;
  // The object itself is the first level, so only depth - 1 brackets follow. nested(3) is
  // {"a":[[1]]}.
  const auto nested = [](int depth) {
    std::string s = "{\"a\":";
    for (int i = 1; i < depth; ++i) s += "[";
    s += "1";
    for (int i = 1; i < depth; ++i) s += "]";
    return s + "}";
  };
  const RunResult deep = dir.Run("$BIN/json_to_qrd", dir.Put("deep.json", nested(1001)));
  EXPECT_EQ(deep.status, 20);
  EXPECT_EQ(deep.out, "");
  // The text before the brackets, {"a":, takes offsets 0 to 4, so the 1000 brackets are at 5 to
  // 1004. The last of them opens level 1001, and its offset is the one reported.
  EXPECT_EQ(deep.Failures(),
            std::vector<std::string>{"JSON nesting deeper than 1000 levels (offset 1004)."});
  // Far deeper input fails the same way without exhausting the stack.
  EXPECT_EQ(dir.Run("$BIN/json_to_qrd", dir.Put("deeper.json", nested(200000))).status, 20);

  // At the limit there are 999 arrays, each giving a vector line, and one int line for the number
  // inside, hence 1000 lines.
  const RunResult ok = dir.Run("$BIN/json_to_qrd", dir.Put("ok.json", nested(1000)));
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(std::count(ok.out.begin(), ok.out.end(), '\n'), 1000);
}

// Covers what the definition falls back to when the objects do not settle it, and the settings and
// patterns taken from the options. An undecided struct is still printed, with the reason both in a
// comment on its line and in a WARNING.
TEST(JsonToQrd, BuilderFallbacksAndMemberOrder) {
  // Where the order of a struct's members stays open, the fields come in the order first seen:
  // {"b":1} then {"a":1} gives b, a. Sequences that fit together are merged instead, so a, c and
  // a, b, c give a, b, c. At top level a different order brings only the WARNING with the object's
  // number, without a comment. The last top-level field has "\n" as its separator, whatever
  // separator is asked for, as t does after s in the case with ';x'.
  RunCases({
      {"conflicting order", R"({"s":{"a":1,"b":2}} {"s":{"b":3,"a":4}})", "", 0,
       "s struct // json_to_qrd: can't determine field order (conflicting order after '')\n"
       "  a int\n  b int\n",
       {"WARNING|||'s': can't determine field order (conflicting order after '').",
        "WARNING|||" + OrderDiffers("s.a", "s.b", "some objects")}},
      {"a member named twice is in no other order", R"({"a":1,"b":2} {"a":1,"b":2,"a":3})", "", 0,
       "a int\nb int\n", {}},
      {"other order at top level", R"({"a":1,"b":2} {"b":3,"a":4})", "", 0, "a int\nb int\n",
       {"WARNING|||" + OrderDiffers("a", "b", "object no. 2")}},
      {"ambiguous after a", R"({"s":{"a":1,"b":2}} {"s":{"a":1,"c":3}})", "", 0,
       "s struct // json_to_qrd: can't determine field order ('a' can be followed by 'b', 'c')\n"
       "  a int\n  b int\n  c int\n",
       {"WARNING|||" + SometimesNull("s.b"), "WARNING|||" + SometimesNull("s.c"),
        "WARNING|||'s': can't determine field order ('a' can be followed by 'b', 'c')."}},
      {"ambiguous first", R"({"s":{"b":1}} {"s":{"a":1}})", "", 0,
       "s struct // json_to_qrd: can't determine field order (first field can be 'a', 'b')\n"
       "  b int\n  a int\n",
       {"WARNING|||" + SometimesNull("s.b"), "WARNING|||" + SometimesNull("s.a"),
        "WARNING|||'s': can't determine field order (first field can be 'a', 'b')."}},
      {"sequences decide", R"({"s":{"a":1,"c":3}} {"s":{"a":1,"b":2,"c":3}})", "", 0,
       "s struct\n  a int\n  b int\n  c int\n", {"WARNING|||" + SometimesNull("s.b")}},
      {"text dropped by date reads, named by path",
       R"({"s":{"at":"2024-05-01T10:30"},"v":["2024-05-02","2024-05-01 noon"]})"
       R"( {"s":{"at":"2024-05-03"},"v":[]})",
       "", 0, "s struct\n  at date(\"%Y-%m-%d\")\nv vector\n  date(\"%Y-%m-%d\")\n",
       {"WARNING|||'s.at': reading '2024-05-01T10:30' as date drops 'T10:30'; to keep it, "
        "declare the field timestamp(\"%Y-%m-%dT%H:%M\") or string.",
        "WARNING|||'v[]': reading '2024-05-01 noon' as date drops ' noon'; to keep it, declare "
        "the field string."}},
      {"white space after a date is no text dropped",
       R"({"d":"2024-05-01 \t","t":"2024-05-01 10:00:00 "})", "", 0,
       "d date(\"%Y-%m-%d\")\nt datetime(\"%Y-%m-%d %H:%M:%S\")\n", {}},
      {"repeated member is a cycle", R"({"s":{"a":1,"b":2,"a":3}})", "", 0,
       "s struct // json_to_qrd: can't determine field order (conflicting order after '')\n"
       "  a int\n  b int\n",
       {"WARNING|||'s': can't determine field order (conflicting order after '')."}},
      {"decimal precision 38 and 39",
       R"({"p":")" + std::string(36, '9') + R"(.5","q":")" + std::string(39, '9') + R"("})", "", 0,
       "p decimal(38,1) decimal_sep=\".\" thousands_sep=\"\"\nq string\n", {}},
      {"array always empty with settings", R"({"v":[]} {"v":[]})", "-s , -q \"'\" --null N", 0,
       "v vector null=\"N\" sep=\"\\n\" quote=\"'\" // json_to_qrd: empty array, can't determine "
       "its content\n  string\n",
       {"INFO|separator|,|", "INFO|quote|'|", "INFO|null|N|",
        "WARNING|||'v': array is empty, can't determine its content."}},
      {"nested fields carry the settings", R"({"s":{"x":[1]},"t":"10:00:00.5"})",
       "--separator ';x' --quote '\"' --null N --output-separator '\t'", 0,
       "s\tstruct\tnull=\"N\"\tsep=\";\"\tquote=\"\\\"\"\n"
       "  x\tvector\tnull=\"N\"\tsep=\";\"\tquote=\"\\\"\"\n"
       "    int\tnull=\"N\"\tsep=\";\"\tquote=\"\\\"\"\n"
       "t\ttime_ns(\"%H:%M:%E*S\")\tnull=\"N\"\tsep=\"\\n\"\tquote=\"\\\"\"\n",
       {"WARNING|||Separator contains 2 characters, using first character.", "INFO|separator|;|",
        "INFO|quote|\"|", "INFO|null|N|", "INFO|output-separator|\\t|"}},
      {"empty separator ignored", R"({"a":1})", "--separator '' -q ''", 0, "a int\n", {}},
      {"patterns from the options", R"({"d":"31.01.2024","t":"10h00"})",
       "--date %d.%m.%Y --time %Hh%M", 0, "d date(\"%d.%m.%Y\")\nt time(\"%Hh%M\")\n",
       {"INFO|date|%d.%m.%Y|", "INFO|time|%Hh%M|"}},
  });
}

// The WARNINGs on the element of an array name it by its path, as the file
// of ISO 639-3 codes shows: {"639-3": [ {...}, ... ]}, the objects' members in
// orders that leave the struct's member order open.
TEST(JsonToQrd, ArrayElementsNamedByTheirPath) {
  // The member name follows alpha_3 directly in the first object, inverted_name in the second and
  // common_name in the third. So name can come after both others, but nothing orders those two
  // between themselves, and the struct falls back to the order first seen: alpha_3, name,
  // inverted_name, common_name.
  const std::string codes =
      R"({"639-3": [{"alpha_3": "aaa", "name": "Ghotuo"},)"
      R"( {"alpha_3": "aae", "inverted_name": "Albanian, Arbereshe",)"
      R"( "name": "Arbereshe Albanian"},)"
      R"( {"alpha_3": "aam", "common_name": "Aramanik", "name": "Aramanik"}]})";
  // An element has no name of its own, so its path is that of the array with [] added. In
  // {"s":{"w":[[]]}} the inner array is s.w[], and it is that one, not s.w, whose content is
  // unknown.
  RunCases({
      {"struct element, member order open", codes, "--null NULL", 0,
       "639-3 vector null=\"NULL\"\n"
       "  struct null=\"NULL\" // json_to_qrd: can't determine field order ('alpha_3' can be "
       "followed by 'common_name', 'inverted_name')\n"
       "    alpha_3 string null=\"NULL\"\n    name string null=\"NULL\"\n"
       "    inverted_name string null=\"NULL\"\n    common_name string null=\"NULL\"\n",
       {"INFO|null|NULL|",
        "WARNING|||'639-3[]': can't determine field order ('alpha_3' can be followed by "
        "'common_name', 'inverted_name').",
        "WARNING|||" + OrderDiffers("639-3[].name", "639-3[].common_name", "some objects")}},
      {"element always null", R"({"v":[null]})", "--null NULL", 0,
       "v vector null=\"NULL\"\n  string null=\"NULL\" // json_to_qrd: always null, can't "
       "determine data type\n",
       {"INFO|null|NULL|", "WARNING|||'v[]': value is always null, can't determine data type."}},
      {"element always an empty array", R"({"s":{"w":[[]]}})", "--null NULL", 0,
       "s struct null=\"NULL\"\n  w vector null=\"NULL\"\n    vector null=\"NULL\" // "
       "json_to_qrd: empty array, can't determine its content\n      string\n",
       {"INFO|null|NULL|", "WARNING|||'s.w[]': array is empty, can't determine its content."}},
  });

  // The file itself, where the machine has it.
  const char* path = "/usr/share/iso-codes/json/iso_639-3.json";
  // GTEST_SKIP returns from the test, so it must stay behind RunCases: the fixed cases above run
  // on every machine, and only the check of the installed file is skipped.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " not present";
  ScratchDir dir;
  const RunResult r = dir.Run("$BIN/json_to_qrd < " + std::string(path));
  EXPECT_EQ(r.status, 0) << r.err;
  // Only the beginning of the line is given, as the rest depends on the contents of the installed
  // file.
  EXPECT_TRUE(r.HasLine("WARNING|||'639-3[]': can't determine field order (")) << r.err;
  // An empty path between the quotes would mean that an element was reported without the array it
  // belongs to.
  EXPECT_FALSE(r.HasLine("WARNING|||''")) << r.err;
}

// A member null or missing in some objects is not nullable without --null,
// so kiv_read_json cannot read the sample back: a WARNING names each such
// field (by its path), and none is given where the sample reads back.
TEST(JsonToQrd, MembersNullOrMissingInSomeObjectsAreNamed) {
  const auto some = SometimesNull;
  // The warnings decide more than the comparison of messages: an empty list also means that
  // kiv_read_json must read the sample back with the definition made without --null, and a filled
  // one that it must fail.
  struct NullCase {
    const char* name;
    std::string input;
    std::vector<std::string> warnings;  // without --null
  };
  // An array holding a null has its own wording, and names the array v instead of v[]. The last
  // case has an empty array in its second object, which counts neither as null nor as missing.
  const NullCase cases[] = {
      {"null in some objects", R"({"a":1,"b":"x"} {"a":null,"b":"y"})", {some("a")}},
      {"missing in some objects", R"({"a":1,"b":2} {"b":3} {"a":4,"b":5})", {some("a")}},
      {"first seen in a later object", R"([{"b":1},{"b":3,"a":2.5}])", {some("a")}},
      {"null and missing", R"({"a":null,"b":1,"c":2} {"a":3,"b":2})", {some("a"), some("c")}},
      {"nested member missing", R"({"s":{"x":1,"y":2}} {"s":{"x":3}})", {some("s.y")}},
      {"nested object null", R"({"k":1,"s":{"x":1}} {"k":2,"s":null})", {some("s")}},
      {"array element null", R"({"v":[1,null]} {"v":[2]})",
       {"'v': array element is null in some arrays; fields are nullable only with --null."}},
      {"member of objects in an array", R"({"v":[{"x":1},{"x":null}]})", {some("v[].x")}},
      {"never null nor missing",
       R"({"a":1,"s":{"x":"2024-01-31"},"v":[1]} {"a":2,"s":{"x":"2024-02-01"},"v":[]})", {}},
  };
  ScratchDir dir;
  for (const NullCase& c : cases) {
    const std::string in = dir.Put("in.json", c.input);
    // Only standard output goes to plain.qrd, so the warnings stay in the result and the file
    // holds nothing but the definition, ready for kiv_read_json below.
    const RunResult plain = dir.Run("$BIN/json_to_qrd > plain.qrd", in);
    EXPECT_EQ(plain.status, 0) << c.name << "\n" << plain.err;
    EXPECT_EQ(WarningsOf(plain), c.warnings) << c.name;
    const RunResult readPlain = dir.Run("$BIN/kiv_read_json plain.qrd -y", in);
    // Ties the warnings to what really happens: status 0 exactly when none was given. Checking the
    // warnings alone would not show one that is given needlessly.
    EXPECT_EQ(readPlain.status, c.warnings.empty() ? 0 : 20) << c.name << "\n" << readPlain.err;
    if (!c.warnings.empty()) {
      // Status 20 could come from some other failure, so the message has to show that a null was
      // the cause.
      EXPECT_NE(readPlain.err.find("Can't assign null value to non-nullable field"),
                std::string::npos)
          << c.name << "\n" << readPlain.err;
    }

    // With --null the same input must give no WARNING at all and must read back, which shows that
    // the option the warnings mention is enough.
    const RunResult nullable = dir.Run("$BIN/json_to_qrd --null NULL > null.qrd", in);
    EXPECT_EQ(nullable.status, 0) << c.name;
    EXPECT_EQ(WarningsOf(nullable), std::vector<std::string>{}) << c.name;
    const RunResult readNullable = dir.Run("$BIN/kiv_read_json null.qrd -y", in);
    EXPECT_EQ(readNullable.status, 0) << c.name << "\n" << readNullable.err;
  }
}

// kiv_read_json takes members in definition order unless told to match them
// by name, so objects whose members come in another order than the fields
// fail it: a WARNING names the first such member and the option; with it the
// sample reads back as python's json module reads it.
TEST(JsonToQrd, MemberOrderThatReadsOnlyByName) {
  // The warning also sets what is expected of the run without -m: it must succeed when the warning
  // is empty and fail otherwise. With -m each case must succeed and print the values.
  struct OrderCase {
    const char* name;
    std::string input;
    std::string warning;  // empty: none, the sample reads in definition order
    std::string values;   // the records kiv_read_json prints with -m
  };
  // In the first case the definition is a, b, c, because c is first seen in the second object,
  // where b comes after c. The values are in definition order, so {"a":2,"c":"y","b":"z"} prints
  // 2|z|y. Leaving a member out does not change the order: a, c against a, b, c needs no WARNING
  // and reads b as NULL.
  const OrderCase cases[] = {
      {"member moved in a later object", R"({"a":1,"b":"x"} {"a":2,"c":"y","b":"z"})",
       OrderDiffers("b", "c", "object no. 2"), "1|x|NULL\n2|z|y\n"},
      {"member first seen later comes first", R"([{"b":1},{"b":2},{"a":3,"b":4}])",
       OrderDiffers("b", "a", "object no. 3"), "1|NULL\n2|NULL\n4|3\n"},
      {"members in the order of the fields, some missing", R"({"a":1,"c":3} {"a":1,"b":2,"c":3})",
       OrderDiffers("c", "b", "object no. 2"), "1|3|NULL\n1|3|2\n"},
      {"a later member before a missing one", R"({"a":1,"b":2,"c":3} {"a":4,"c":6})", "",
       "1|2|3\n4|NULL|6\n"},
      {"nested members, conflicting order", R"({"s":{"x":1,"y":2}} {"s":{"y":3,"x":4}})",
       OrderDiffers("s.x", "s.y", "some objects"), "STRUCT;1|2|\nSTRUCT;4|3|\n"},
      {"nested members, ambiguous order",
       R"({"s":{"b":1}} {"s":{"c":2}} {"s":{"a":3,"b":4}})",
       OrderDiffers("s.b", "s.a", "some objects"),
       "STRUCT;1|NULL|NULL|\nSTRUCT;NULL|2|NULL|\nSTRUCT;4|NULL|3|\n"},
      {"objects in an array", R"({"v":[{"x":1,"y":2},{"y":3,"x":4}]})",
       OrderDiffers("v[].x", "v[].y", "some objects"), "2;STRUCT;1|2||STRUCT;4|3||\n"},
  };
  ScratchDir dir;
  for (const OrderCase& c : cases) {
    const std::string in = dir.Put("in.json", c.input);
    const RunResult infer = dir.Run("$BIN/json_to_qrd -s '|' --null NULL > o.qrd", in);
    // ASSERT ends the test here on a failure, since o.qrd is needed by both reads below and could
    // otherwise be the one left by the case before.
    ASSERT_EQ(infer.status, 0) << c.name << "\n" << infer.err;
    std::vector<std::string> order;
    // The nested cases also warn that the order of the struct's members can't be determined. The
    // phrase on the option picks out the warnings on reading, so that the others do not disturb
    // the comparison.
    for (const std::string& w : WarningsOf(infer))
      if (w.find("-m (--match-fields)") != std::string::npos) order.push_back(w);
    EXPECT_EQ(order, c.warning.empty() ? std::vector<std::string>{}
                                       : std::vector<std::string>{c.warning})
        << c.name;
    // Without -m the members must come in the order of the fields, and this run has to fail
    // exactly for the cases with a WARNING.
    const RunResult positional = dir.Run("$BIN/kiv_read_json o.qrd -y", in);
    EXPECT_EQ(positional.status, c.warning.empty() ? 0 : 20) << c.name << "\n" << positional.err;
    if (!c.warning.empty()) {
      // A member out of its place is reported as an unknown name, which tells this failure from
      // others with the same status.
      EXPECT_NE(positional.err.find("Unrecognized field name"), std::string::npos)
          << c.name << "\n" << positional.err;
    }
    // Same definition and same input, now matched by name. Besides the status the values are
    // compared, as a read that succeeds could still put values into the wrong fields.
    const RunResult byName = dir.Run("$BIN/kiv_read_json o.qrd -m -y", in);
    EXPECT_EQ(byName.status, 0) << c.name << "\n" << byName.err;
    EXPECT_EQ(byName.out, c.values) << c.name;
  }

  // The first case against python's json: every member's value by its name.
  dir.Put("in.json", cases[0].input);
  // raw_decode reads one value and returns where it ended, which lets the script walk through
  // objects that follow each other without an enclosing array; white space in between is skipped
  // by hand. The keys "abc" are the definition order of the first case, so the case at index 0
  // must keep exactly these members.
  dir.Put("by_name.py", R"PY(
import json
d, s, i = json.JSONDecoder(), open("in.json").read(), 0
while i < len(s):
    o, i = d.raw_decode(s, i)
    print("|".join(str(o.get(k, "NULL")) for k in "abc"))
    while i < len(s) and s[i].isspace(): i += 1
)PY");
  const RunResult py = dir.Run(std::string(KIV_PYTHON) + " by_name.py");
  ASSERT_EQ(py.status, 0) << py.err;
  // The expected text is the one kiv_read_json was held to above, so two independent readers agree
  // on it.
  EXPECT_EQ(py.out, cases[0].values);
}

// On Linux /dev/full opens normally but every write to it fails for lack of space. The failure may
// come up only when buffered output is flushed, so the program has to check for it at the end and
// not report success.
TEST(JsonToQrd, OutputWritingFailure) {
  ScratchDir dir;
  const RunResult r = dir.Run("$BIN/json_to_qrd > /dev/full", dir.Put("in.json", R"({"a":1})"));
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.Failures(), std::vector<std::string>{"Output writing failed: 'standard output'."});
}

}  // namespace
}  // namespace kiv::testing
