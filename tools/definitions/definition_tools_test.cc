// kiv_read_qrd, kiv_write_qrd and qrd_remove_comments run as processes: binary
// and text round trips over the definition test files, the byte layout of the
// records decoded by python's struct module, the building of the definition
// from records in any order, and every failure with exit status 20.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

// Runs the programs through shell command lines in a scratch directory and compares exit status,
// output and log messages with expected literals. Input for kiv_write_qrd comes either from
// kiv_read_qrd or from Record objects, which Top and Nested create and Lines prints.
// HandWrittenRecordsMatchTheProgramsText ties that printed form to what kiv_read_qrd -y writes, so
// later tests can build records by hand, invalid ones included.
const std::string kRecordQrd = std::string(KIV_SOURCE_DIR) + "/tools/definitions/record.qrd";

// A scratch directory holding record.qrd, where the programs find it.
class DefinitionTools : public ::testing::Test {
 protected:
  // The programs look for the layout under the bare name record.qrd, so the copy has to be in
  // place before a test starts a command.
  void SetUp() override { dir.Put("record.qrd", ReadFile(kRecordQrd)); }
  RunResult Run(const std::string& shell, const std::string& in = "",
                const std::string& env = "") const {
    return dir.Run(shell, in.empty() ? in : dir / in, false, env);
  }
  ScratchDir dir;
};

// record.qrd lies outside the two testdata directories and is listed by itself. The directories
// are scanned without their subdirectories, and a .qrd file added there joins the round-trip test
// without a change here.
std::vector<std::string> DefinitionFiles() {
  std::vector<std::string> files = {kRecordQrd};
  for (const char* d : {"/common/definitions/testdata", "/tools/definitions/testdata"})
    for (const auto& entry : std::filesystem::directory_iterator(std::string(KIV_SOURCE_DIR) + d))
      if (entry.path().extension() == ".qrd") files.push_back(entry.path().string());
  return files;
}

TEST_F(DefinitionTools, BinaryAndTextRoundTrips) {
  for (const std::string& file : DefinitionFiles()) {
    SCOPED_TRACE(file);
    const std::string d = Quote(file);
    // r1 and r2 are binary records, D2 and D3 definition text. The source file itself is not
    // compared, since the first pass may change it, for instance by losing comments; from D2 on,
    // another pass must change nothing.
    RunResult r = Run("$BIN/kiv_read_qrd < " + d + " > r1 && $BIN/kiv_write_qrd < r1 > D2 && " +
                      "$BIN/kiv_read_qrd < D2 > r2 && $BIN/kiv_write_qrd < r2 > D3");
    ASSERT_EQ(r.status, 0) << r.err;
    // kiv_write_qrd drops a description without a parent with a mere warning and still exits with
    // 0, so the status alone would not reveal a lost field.
    EXPECT_FALSE(r.HasLine("WARNING")) << r.err;
    const std::string r1 = ReadFile(dir / "r1"), d2 = ReadFile(dir / "D2");
    EXPECT_FALSE(r1.empty());
    EXPECT_EQ(r1, ReadFile(dir / "r2"));
    EXPECT_EQ(d2, ReadFile(dir / "D3"));

    r = Run("$BIN/kiv_read_qrd -y < " + d + " | $BIN/kiv_write_qrd -x");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, d2);
    // The records are ordinary records of record.qrd.
    r = Run("$BIN/kiv_cat record.qrd < r1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, r1);
  }
}

// Every byte in a name and a null token (as \xHH), every separator character,
// and a pattern of every printable character but the double quote.
TEST_F(DefinitionTools, EveryByteRoundTripsThroughText) {
  std::string name, pattern;
  // Byte 0 is left out. The name becomes 255 escapes, while the pattern gets 94 characters, 0x20
  // to 0x7E without the double quote that would end the argument.
  for (int b = 1; b < 256; ++b) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", b);
    name += hex;
    if (b >= 0x20 && b < 0x7F && b != '"') pattern += static_cast<char>(b);
  }
  std::string definition = name + " time(\"" + pattern + "\") null=[\"" + name + "\", \"\"]\n";
  // Separator and quote are the same character in each of these 126 fields; for b = 44 the line
  // reads s44 int sep="\x2C" quote="\x2C".
  for (int b = 1; b < 0x7F; ++b) {
    char line[64];
    std::snprintf(line, sizeof line, "s%d int sep=\"\\x%02X\" quote=\"\\x%02X\"\n", b, b, b);
    definition += line;
  }
  dir.Put("d.qrd", definition);
  const RunResult r =
      Run("$BIN/kiv_read_qrd < d.qrd > r1 && $BIN/kiv_write_qrd < r1 > D2 && "
          "$BIN/kiv_read_qrd -y < d.qrd | $BIN/kiv_write_qrd -x > D3 && $BIN/kiv_read_qrd < D3");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ReadFile(dir / "r1"));
  EXPECT_EQ(ReadFile(dir / "D3"), ReadFile(dir / "D2"));
  EXPECT_NE(r.out.find(pattern), std::string::npos);
  const std::string d2 = ReadFile(dir / "D2");
  // One line for the time field and 126 for s1 to s126. Byte 10 occurs in the name and in s10, so
  // a newline written raw would raise the count.
  EXPECT_EQ(std::count(d2.begin(), d2.end(), '\n'), 127) << d2;
}

// The bytes of each record as the layout table gives them, decoded by python.
constexpr const char* kDecoder = R"PY(
import struct, sys
data = open(sys.argv[1], "rb").read()
pos = 0
def take(fmt):
    global pos
    v = struct.unpack_from("<" + fmt, data, pos)[0]
    pos += struct.calcsize("<" + fmt)
    return v
def text():
    global pos
    n = take("I")
    v = data[pos:pos + n].decode("latin-1")
    pos += n
    return v
def nullable(read):
    return None if take("B") == 1 else read()
def texts():
    return [text() for _ in range(take("I"))]
def strings():
    return (nullable(lambda: take("q")), nullable(text), nullable(text),
            nullable(lambda: take("q")), nullable(lambda: take("q")))
while pos < len(data):
    print([nullable(texts), text(), text(), nullable(text), nullable(text), nullable(texts),
           nullable(text), nullable(lambda: (text(), take("B"))),
           [(text(), nullable(text)) for _ in range(take("I"))],
           nullable(lambda: (take("B"), take("B"), nullable(text), nullable(text))),
           nullable(strings), nullable(strings)])
)PY";

// Values are little-endian without padding. A nullable value starts with a flag byte, and 1 means
// that nothing follows; texts and lists start with a four-byte count. The record of "a int" thus
// takes 25 bytes: 5 for the name, 7 for the type, 4 for the attribute count and 1 for each of the
// nine null members.
TEST_F(DefinitionTools, BinaryLayoutDecodedByPythonStruct) {
  dir.Put("decode.py", kDecoder);
  dir.Put("d.qrd",
          "a int\nd decimal(5,9) decimal_sep=\",\"\ns struct null\n  t string(12) enc=\"utf8\"\n"
          "  v vector\n    ustring max_chars=\"7\"\nday date(\"%E3S\") asn1:tag=\"007\" "
          "qvd:format=\"D\" null=[\"-\", \"\"]\n");
  const RunResult r =
      Run("$BIN/kiv_read_qrd < d.qrd > r1 && " + std::string(KIV_PYTHON) + " decode.py r1");
  ASSERT_EQ(r.status, 0) << r.err;
  // Some values come out normalized: decimal(5,9) gives 5,5 and the tag 007 gives 7. A bare null
  // yields an empty list, distinct from None for a field without null.
  EXPECT_EQ(r.out,
            "[None, 'a', 'int', None, None, None, None, None, [], None, None, None]\n"
            "[None, 'd', 'decimal', '5,5', None, None, None, None, [], (5, 5, ',', None), None, "
            "None]\n"
            "[None, 's', 'struct', None, None, [], None, None, [], None, None, None]\n"
            "[['s'], 't', 'string', '12', None, None, None, None, [], None, (12, None, 'utf8', "
            "None, None), None]\n"
            "[['s'], 'v', 'vector', None, None, None, None, None, [], None, None, None]\n"
            "[['s', 'v'], '', 'ustring', None, None, None, None, None, [], None, None, (None, "
            "None, None, None, 7)]\n"
            "[None, 'day', 'date', '%E3S', None, ['-', ''], None, None, [('asn1:tag', '7'), "
            "('qvd:format', 'D')], None, None, None]\n");
}

// One text record of record.qrd: the fields in order, each already in its
// printed form (helpers below).
std::string Text(const std::string& s) {
  // A double quote inside the value is doubled and a tab ends the field: a"b becomes "a""b" and a
  // tab.
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"\t";
}
// A null string is the text "NULL" with its own quotes, doubled as in Text; a value of the four
// letters NULL has only the outer quotes and stays distinct.
const std::string kNullText = "\"\"\"NULL\"\"\"\t";
const std::string kNull = "N;\t";

// The defaults describe a top-level field without arguments or attributes. typeArgs, quote,
// decimal and string hold printed text including the closing tab, while path, name, type and
// attributes hold plain values that Line prints.
struct Record {
  // Names of the enclosing fields from the outermost inwards; an unnamed vector element adds an
  // empty string.
  std::vector<std::string> path;
  bool topLevel = true;
  std::string name;
  std::string type;
  std::string typeArgs = kNullText;
  std::string quote = kNull;
  std::vector<std::pair<std::string, std::optional<std::string>>> attributes;
  std::string decimal = kNull;
  std::string string = kNull;

  // Members follow in the order in which kDecoder reads them. A list is its count and a semicolon,
  // its elements, then one more tab; the path of a field in the unnamed element of v prints as
  // 2;"v", tab, "", tab, tab.
  std::string Line() const {
    std::string out;
    if (topLevel) {
      out += kNull;
    } else {
      out += std::to_string(path.size()) + ";";
      for (const auto& p : path) out += Text(p);
      out += "\t";
    }
    out += Text(name) + Text(type) + typeArgs + kNullText + kNull + kNullText + quote;
    out += std::to_string(attributes.size()) + ";";
    // An attribute is a key and a value, each with its tab, plus a closing tab: other with value x
    // prints as "other", tab, "x", tab, tab.
    for (const auto& [key, value] : attributes)
      out += Text(key) + (value ? Text(*value) : kNullText) + "\t";
    // The leading tab closes the attribute list, even an empty one. The last member ends in a
    // newline in place of a tab, which ends the record.
    out += "\t" + decimal + string + "N;\n";
    return out;
  }
};

Record Top(const std::string& name, const std::string& type) {
  Record r;
  r.name = name;
  r.type = type;
  return r;
}
Record Nested(std::vector<std::string> path, const std::string& name, const std::string& type) {
  Record r = Top(name, type);
  r.path = std::move(path);
  r.topLevel = false;
  return r;
}

std::string Lines(const std::vector<Record>& records) {
  std::string out;
  for (const Record& r : records) out += r.Line();
  return out;
}

TEST_F(DefinitionTools, HandWrittenRecordsMatchTheProgramsText) {
  dir.Put("d.qrd", "id long\nv vector\n  struct\n    k string\n");
  const RunResult r = Run("$BIN/kiv_read_qrd -y < d.qrd");
  ASSERT_EQ(r.status, 0) << r.err;
  Record k = Nested({"v", ""}, "k", "string");
  k.string = "STRUCT;N\t" + kNullText + kNullText + "N\tN\t\t";
  EXPECT_EQ(r.out, Lines({Top("id", "long"), Top("v", "vector"), Nested({"v"}, "", "struct"), k}));
  for (auto* line : {"INFO|text-output||", "INFO|qrd-file|record.qrd|"})
    EXPECT_TRUE(r.HasLine(line)) << r.err;
}

// kiv_write_qrd attaches descriptions by path length, not by input order. In the first case s and
// x are placed first, then b and a in the order of their records, and last the element of b.
TEST_F(DefinitionTools, BuildingFromRecordsInAnyOrder) {
  struct Case {
    const char* what;
    std::vector<Record> records;
    const char* text;
    // Complete and in order. For a.b.c, level 0 places a, level 1 finds no description and ends
    // the building, so a path of two names is dropped; l.x is dropped because a long takes no
    // members.
    std::vector<std::string> warnings;
  } cases[] = {
      {"members before their struct, element before its vector",
       {Nested({"s", "b"}, "", "int"), Nested({"s"}, "b", "vector"), Nested({"s"}, "a", "long"),
        Top("s", "struct"), Top("x", "int")},
       "s struct\n  b vector\n    int\n  a long\nx int\n",
       {}},
      {"a vector whose element is a struct",
       {Top("v", "vector"), Nested({"v"}, "", "struct"), Nested({"v", ""}, "k", "string"),
        Nested({"v", ""}, "w", "int")},
       "v vector\n  struct\n    k string\n    w int\n",
       {}},
      {"unknown parent name: top level, after the others",
       {Nested({"nobody"}, "n", "int"), Top("a", "int")},
       "a int\nn int\n",
       {}},
      {"the later of two structs of one name",
       {Top("s", "struct"), Top("s", "struct"), Nested({"s"}, "m", "int")},
       "s struct\ns struct\n  m int\n",
       {}},
      {"a struct without members", {Top("s", "struct")}, "s struct\n", {}},
      {"under a scalar: dropped with a warning",
       {Top("l", "long"), Nested({"l"}, "x", "int")},
       "l long\n",
       {"WARNING|||Field description dropped, no parent: 'l.x' (record no. 2)."}},
      {"below the last level built: dropped with a warning",
       {Top("a", "int"), Nested({"a", "b"}, "c", "int")},
       "a int\n",
       {"WARNING|||Field description dropped, no parent: 'a.b.c' (record no. 2)."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Put("r.txt", Lines(c.records));
    const RunResult r = Run("$BIN/kiv_write_qrd -x", "r.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.text);
    std::vector<std::string> warnings;
    for (const std::string& m : r.Messages())
      if (m.rfind("WARNING", 0) == 0) warnings.push_back(m);
    EXPECT_EQ(warnings, c.warnings);
    // The count is of records read, taken before the fields are built, so dropped descriptions are
    // included.
    EXPECT_TRUE(r.HasLine("SUCC|" + std::to_string(c.records.size()) + "|")) << r.err;
  }
}

TEST_F(DefinitionTools, AttributesAndArgumentsByKind) {
  Record tagged = Top("a", "long");
  // Of a tag value the leading digits count, so 12abc becomes 12 and, for b below, abc becomes 0.
  // The key other vanishes from the output.
  tagged.attributes = {{"asn1:tag", "12abc"}, {"asn1:choice", std::nullopt}, {"other", "x"}};
  Record noDigits = Top("b", "int");
  noDigits.attributes = {{"asn1:tag", "abc"}, {"parquet:bool", std::nullopt}};
  Record ignored = Top("c", "double");
  // parquet:bool is kept on the int above yet dropped on a double, without failure; the time field
  // likewise loses both qvd attributes.
  ignored.attributes = {{"parquet:bool", std::nullopt}, {"qvd:format", "X"}};
  Record time = Top("t", "time");
  time.attributes = {{"qvd:format", "X"}, {"qvd:time", std::nullopt}};
  Record interval = Top("i", "interval");
  interval.typeArgs = Text("%H");
  Record first = Top("f", "int");
  // Of two attributes with the same key the first wins.
  first.attributes = {{"xlsx:format", "0"}, {"xlsx:format", "1"}};
  dir.Put("r.txt", Lines({tagged, noDigits, ignored, time, interval, first}));
  const RunResult r = Run("$BIN/kiv_write_qrd -x", "r.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "a long asn1:tag=\"12\" asn1:choice\nb int asn1:tag=\"0\" parquet:bool\nc double\n"
            "t time\ni interval\nf int xlsx:format=\"0\"\n");
}

TEST_F(DefinitionTools, InvalidDescriptionsFailWithNothingPrinted) {
  Record unknown = Top("a", "Long");
  Record emptyQuote = Top("q", "int");
  emptyQuote.quote = "STRUCT;" + Text("") + "0\t\t";
  Record negative = Top("s", "string");
  negative.string = "STRUCT;-1\t" + kNullText + kNullText + "N\tN\t\t";
  Record nullFormat = Top("x", "int");
  nullFormat.attributes = {{"xlsx:format", std::nullopt}};
  Record signedTag = Top("t", "int");
  // A sign is rejected, although a value without leading digits is read as 0.
  signedTag.attributes = {{"asn1:tag", "-5"}};
  Record nullQvd = Top("d", "date");
  nullQvd.attributes = {{"qvd:format", std::nullopt}};
  struct Case {
    std::vector<Record> records;
    // The last case has no record number, since a missing element shows only when the whole
    // definition has been built.
    const char* failure;
  } cases[] = {
      {{Top("ok", "int"), unknown}, "Unknown field type: 'Long' (record no. 2)."},
      {{emptyQuote}, "Invalid field description: 'quote.char' (record no. 1)."},
      {{negative}, "Invalid field description: 'string.length' (record no. 1)."},
      {{nullFormat}, "Invalid field description: 'attributes[].value' (record no. 1)."},
      {{signedTag}, "Invalid field description: 'attributes[].value' (record no. 1)."},
      {{nullQvd}, "Invalid field description: 'attributes[].value' (record no. 1)."},
      {{Top("s", "struct"), Nested({"s"}, "v", "vector")}, "Vector field has no element: 's.v'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    dir.Put("r.txt", Lines(c.records));
    const RunResult r = Run("$BIN/kiv_write_qrd -x", "r.txt");
    EXPECT_EQ(r.status, 20);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.Failures(), std::vector<std::string>{c.failure}) << r.err;
  }
}

// The messages show the order of work: options first, then the definition, and the layout last, so
// a wrong definition fails without a qrd-file message. KIV_QRD_QRD names the layout file, and an
// empty value counts as a file name, not as unset. The rejected number is 2^63, one more than a
// signed 64-bit integer can hold.
TEST_F(DefinitionTools, ReadQrdEdgeCases) {
  struct Case {
    const char* shell;
    const char* definition;
    int status;
    std::vector<std::string> messages;
  } cases[] = {
      {"$BIN/kiv_read_qrd", "", 20, {"FAIL|||No fields defined."}},
      {"$BIN/kiv_read_qrd", "a int\na long\n", 20, {"FAIL|||Duplicate field name defined: 'a'."}},
      {"KIV_QRD_QRD= $BIN/kiv_read_qrd",
       "a int\n",
       20,
       {"INFO|qrd-file||", "FAIL|||Can't open file: ''."}},
      {"KIV_QRD_QRD=bad.qrd $BIN/kiv_read_qrd",
       "a int\n",
       20,
       {"INFO|qrd-file|bad.qrd|",
        "FAIL|||Unexpected layout of field-description definition: 'bad.qrd'."}},
      {"$BIN/kiv_read_qrd",
       "t timestamp(\"%Y\") bogus\n",
       20,
       {"FAIL|||Field definition parse error: 't timestamp(\"%Y\") bogus'."}},
      {"$BIN/kiv_read_qrd -m", "a int\n", 20, {"FAIL|||Unrecognized option: '-m'."}},
      {"$BIN/kiv_read_qrd",
       "s struct\n  u string max_bytes=\"9223372036854775808\"\n",
       20,
       {"FAIL|||Number out of range in field definition: '9223372036854775808'."}},
      {"$BIN/kiv_read_qrd -y --text-output x",
       "a int // note\n",
       0,
       {"INFO|text-output||", "INFO|text-output||", "INFO|qrd-file|record.qrd|"}},
  };
  // record.qrd with one member of another kind.
  std::string bad = ReadFile(kRecordQrd);
  // If record.qrd no longer holds this text, find gives npos and replace throws, so the case
  // cannot pass by accident.
  bad.replace(bad.find("optional uchar"), 14, "optional int  ");
  dir.Put("bad.qrd", bad);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shell + std::string(" ") + c.definition);
    dir.Put("d.qrd", c.definition);
    const RunResult r = Run(c.shell, "d.qrd");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.Messages(), c.messages) << r.err;
    if (c.status != 0) {
      EXPECT_EQ(r.out, "");
    }
  }
  // The comment of a definition is not a field's comment.
  dir.Put("d.qrd", "a int // note\n");
  EXPECT_EQ(Run("$BIN/kiv_read_qrd -y", "d.qrd").out, Top("a", "int").Line());
}

// The layout is loaded before the check that --allow-missing-separator-at-eof comes with -x, which
// explains the qrd-file message ahead of that failure.
TEST_F(DefinitionTools, WriteQrdEdgeCases) {
  std::string bad = ReadFile(kRecordQrd);
  bad.replace(bad.find("name string"), 11, "name string null");
  dir.Put("bad.qrd", bad);
  struct Case {
    const char* shell;
    int status;
    std::vector<std::string> messages;
  } cases[] = {
      {"$BIN/kiv_write_qrd", 0, {"INFO|qrd-file|record.qrd|"}},
      {"$BIN/kiv_write_qrd -m", 20, {"FAIL|||Unrecognized option: '-m'."}},
      {"$BIN/kiv_write_qrd -f x", 20, {"FAIL|||Unrecognized option: '-f'."}},
      {"$BIN/kiv_write_qrd --debug-file",
       20,
       {"FAIL|||Option '--debug-file' requires an argument."}},
      {"$BIN/kiv_write_qrd --allow-missing-separator-at-eof",
       20,
       {"INFO|allow-missing-separator-at-eof||", "INFO|qrd-file|record.qrd|",
        "FAIL|||--allow-missing-separator-at-eof option can be used with --text-input option "
        "only."}},
      {"KIV_QRD_QRD= $BIN/kiv_write_qrd", 20, {"INFO|qrd-file||", "FAIL|||Can't open file: ''."}},
      {"KIV_QRD_QRD=bad.qrd $BIN/kiv_write_qrd",
       20,
       {"INFO|qrd-file|bad.qrd|",
        "FAIL|||Unexpected layout of field-description definition: 'bad.qrd'."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shell);
    const RunResult r = Run(c.shell);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.Messages(), c.messages) << r.err;
  }
  // Empty input is valid here, unlike for kiv_read_qrd. The success line is not among the messages
  // compared above, so it is looked up separately.
  EXPECT_TRUE(Run("$BIN/kiv_write_qrd").HasLine("SUCC|0|"));
}

TEST_F(DefinitionTools, ReadFailuresNameTheRecordField) {
  dir.Put("d.qrd", "a int\nb long\n");
  // The first record takes 25 bytes. The 30 bytes kept therefore end 5 bytes into the second,
  // after the null flag of its path and the length of its name, and reading fails where the letter
  // b should follow.
  RunResult r =
      Run("$BIN/kiv_read_qrd < d.qrd | head -c 30 > cut && "
          "$BIN/kiv_write_qrd --debug-file dump < cut");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.out, "");
  ASSERT_EQ(r.Failures().size(), 1u) << r.err;
  EXPECT_EQ(r.Failures()[0].rfind("Field reading failed: '", 0), 0u) << r.err;
  EXPECT_NE(r.Failures()[0].find("(record no. 2)."), std::string::npos) << r.err;

  dir.Put("r.txt", "N;\t\"a\"\t\"int\"\t5\n");
  r = Run("$BIN/kiv_write_qrd -x", "r.txt");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(
      r.Failures(),
      std::vector<std::string>{"Field reading failed: 'type_args' (record no. 1), \"5\" is not "
                               "'string'."})
      << r.err;
}

// The arguments replace the markers: start of a line comment, start and end of a block comment; a
// fourth is ignored. A line comment leaves its newline, a block comment takes the newlines within
// it, and a last line without newline gets one. Quoted text is left alone, and empty markers
// switch their comments off.
TEST_F(DefinitionTools, RemoveComments) {
  struct Case {
    const char* args;
    const char* in;
    const char* out;
  } cases[] = {
      {"", "", ""},
      {"", "a int", "a int\n"},
      {"", "a // b\n// c\n", "a \n\n"},
      {"", "x /* y\nz */ w\n", "x  w\n"},
      {"", "s string null=\"//\"\n", "s string null=\"//\"\n"},
      {"-- '(*' '*)'", "a -- b\nc (* d\ne *) f // g\n", "a \nc  f // g\n"},
      {"'#' '<!--' END", "a # b\nc <! d <!-- e\nf END g\n", "a \nc <! d  g\n"},
      {"'' '' ''", "a // b /* c */\n", "a // b /* c */\n"},
      {"- x y z", "a x b y c - d\n", "a  c \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args + std::string(" | ") + c.in);
    dir.Put("in", c.in);
    const RunResult r = Run("$BIN/qrd_remove_comments " + std::string(c.args), "in");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
  // An option is recognized after an operand too. A leading -- serves as the line marker and also
  // ends the options, so the -a after it is taken as a marker.
  for (const char* args : {"-a", "'#' -a", "-- -a"}) {
    const RunResult r = Run(std::string("$BIN/qrd_remove_comments ") + args);
    if (std::string(args) == "-- -a") {
      EXPECT_EQ(r.status, 0) << r.err;
    } else {
      EXPECT_EQ(r.status, 20);
      EXPECT_EQ(r.Failures(), std::vector<std::string>{"Unrecognized option: '-a'."}) << args;
    }
  }
}

}  // namespace
}  // namespace kiv::testing
