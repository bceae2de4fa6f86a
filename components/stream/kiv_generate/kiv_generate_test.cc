// kiv_generate as a process: records for a definition of every field type,
// narrowed by a constraints file, read back by kiv_cat.
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/scratch_dir.h"

namespace {

using Result = kiv::testing::RunResult;

// Drives the built binary through a shell in a scratch directory and judges it by exit status,
// captured output and log lines. The main test writes a definition and a constraints file, stores
// the generated binary records, has kiv_cat turn them into text and splits that by '|' so that
// each column can be checked alone. Nulls are counted along the way and compared with the expected
// probabilities after the last record. The remaining tests use a single int field for record
// counts, null tokens and constraints that can't be read or are nested very deeply.
class KivGenerateTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ / name; }

  std::string Write(const std::string& name, const std::string& text) const {
    return dir_.Put(name, text);
  }

  // Runs a shell command in the scratch directory with standard output and
  // error captured.
  Result Run(const std::string& command) const { return dir_.Run(command); }

  // KIV_BINARY_DIR must expand to a string literal, because it is joined to "/bin/" by literal
  // concatenation.
  static std::string Bin(const char* name) { return std::string(KIV_BINARY_DIR "/bin/") + name; }

  kiv::testing::ScratchDir dir_;
};

// Keeps empty parts, which the callers rely on: "a||b" gives "a", "", "b", so a null column shows
// as an empty string. Text that ends with the separator yields a last empty part, and empty text
// yields one empty part.
std::vector<std::string> Split(const std::string& text, char c) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    // The end of the text counts as a separator, so the index runs one past the last character and
    // the test for the end must come before text[i].
    if (i == text.size() || text[i] == c) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// An empty string passes, so callers that need characters check the length as well. The cast
// matters because std::isalnum is undefined for negative values, which a plain char above 127 can
// be.
bool Alphanumeric(const std::string& s) {
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// Counts the bytes that are not continuation bytes (10xxxxxx): the two bytes c3 a4 count as one
// character. The text is not validated.
size_t Utf8Chars(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The sign is taken off before scanning and applied to the total, because "%d" would read the "-0"
// of "-0:30:00" as plain 0. That text gives 0, 30, 0, hence 1800 and then -1800. A fraction after
// the seconds is ignored.
long IntervalSeconds(const std::string& s) {
  int h = 0, m = 0, sec = 0;
  const bool negative = !s.empty() && s[0] == '-';
  std::sscanf(s.c_str() + negative, "%d:%d:%d", &h, &m, &sec);
  const long v = h * 3600L + m * 60L + sec;
  return negative ? -v : v;
}

// The order of the fields fixes the column indexes used in the test: i8 is t[0], vu is t[24] and
// st starts at t[25]. Only the last field, v, ends with a newline, so one record makes one line. A
// new field has to be added with its index shifts in mind.
constexpr const char* kDefinition = R"(i8 char null sep="|"
u8 uchar sep="|"
i16 short sep="|"
u16 ushort sep="|"
i32 int null sep="|"
u32 uint sep="|"
i64 long null sep="|"
u64 ulong sep="|"
i128 int128 sep="|"
u128 uint128 sep="|"
f float null sep="|"
d double sep="|"
dec decimal(10,2) null sep="|"
day date sep="|"
dt datetime sep="|"
ts timestamp null sep="|"
tz timestamp_tz sep="|"
t time sep="|"
tn time_ns sep="|"
iv interval sep="|"
ivn interval_ns sep="|"
fs string(4) null sep="|"
vs string sep="|"
fu ustring(3) sep="|"
vu ustring null sep="|"
st struct null sep="|"
  a int sep="|"
  b string sep="|"
v vector null sep="\n"
  int sep=","
)";

// Several entries are there for their edge. The value 7 of i16 lies outside its range, and both
// are accepted; the bounds of iv are given with the larger first; "toolong" does not fit string(4)
// and must not appear; "nosuchfield" matches no field and must not fail the run. The explicit
// "null": 0 of i64 and v overrides the default of 0.4 from the environment, so these columns are
// checked without a null case.
constexpr const char* kConstraints = R"({
 "i8": {"values": [-3, 5], "null": 0.5},
 "u8": {"range": {"min": 10, "max": 20}},
 "i16": {"values": [7], "range": {"min": -100, "max": -90}},
 "u16": {"range": {"min": 65530, "max": 65535}},
 "i32": {"values": [null, 1, 2, 3]},
 "u32": {"values": [4000000000]},
 "i64": {"range": {"min": -5, "max": 5}, "null": 0},
 "u64": {"values": [18446744073709551615, 0]},
 "i128": {"range": {"min": -9223372036854775808, "max": -9223372036854775800}},
 "u128": {"values": [1, 2]},
 "f": {"range": {"min": -1.5, "max": 1.5}, "null": 0.2},
 "d": {"values": [0.25, 1e300]},
 "dec": {"values": ["12.50", "-0.01"], "range": {"min": "100", "max": "200"}, "null": 0.1},
 "day": {"range": {"min": "2020-01-01", "max": "2020-12-31"}},
 "dt": {"values": ["2021-06-01 12:00:00"]},
 "ts": {"range": {"min": "2020-01-01 00:00:00", "max": "2020-01-01 00:00:01"}},
 "tz": {"values": ["2022-02-02 02:02:02.5"]},
 "t": {"range": {"min": "08:00:00", "max": "09:00:00"}},
 "tn": {"values": ["12:00:00.000000001"]},
 "iv": {"range": {"min": "1:00:00", "max": "-1:00:00"}},
 "ivn": {"values": ["-0:00:01.000000005"]},
 "fs": {"values": ["abcd", "toolong", "wxyz"], "null": 0.3},
 "vs": {"min-length": 2, "max-length": 4},
 "fu": {"values": ["\u00e4\u00f6\u00fc"]},
 "vu": {"min-length": 1, "max-length": 3},
 "st": {"null": 0.5},
 "st.a": {"values": [42]},
 "st.b": {"values": ["x", "y"]},
 "v": {"min-elements": 1, "max-elements": 3, "null": 0},
 "v[]": {"values": [9]},
 "nosuchfield": {"values": [1]}
})";

// Nulls counted per column of the text records.
struct Nulls {
  // Holds the nullable fields that are expected to produce nulls. The fields i64 and v are
  // nullable too but have probability 0, so they need no counter.
  int i8 = 0, i32 = 0, f = 0, dec = 0, ts = 0, fs = 0, vu = 0, st = 0;
};

TEST_F(KivGenerateTest, EveryTypeStaysInsideItsConstraintsAndReadsBack) {
  const std::string def = Write("all.qrd", kDefinition);
  const std::string json = Write("all.json", kConstraints);
  constexpr int kRecords = 2000;
  Result g = Run("KIV_GENERATE_NULL_PROBABILITY=0.4 " + Bin("kiv_generate") + " -n " +
                 std::to_string(kRecords) + " '" + def + "' '" + json + "'");
  ASSERT_EQ(g.status, 0) << g.err;
  const std::string bin = Write("all.bin", g.out);
  EXPECT_NE(g.err.find("|INFO|constraints|" + json + "|"), std::string::npos);
  EXPECT_NE(g.err.find("|SUCC|2000|"), std::string::npos) << g.err;

  Result cat = Run(Bin("kiv_cat") + " -y '" + def + "' '" + bin + "'");
  ASSERT_EQ(cat.status, 0) << cat.err;
  std::vector<std::string> lines = Split(cat.out, '\n');
  // The text ends with a newline, which leaves one empty part after the last record. It has to go
  // before the lines are counted.
  ASSERT_EQ(lines.back(), "");
  lines.pop_back();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kRecords));

  Nulls nulls;
  std::set<std::string> i8s, vectors;
  for (const std::string& line : lines) {
    const std::vector<std::string> t = Split(line, '|');
    // 27 is the width of a record whose struct is NULL, the narrowest form. Asserting it first
    // keeps the indexes up to t[26] valid; the exact width is asserted in the struct branches
    // below.
    ASSERT_GE(t.size(), 27u) << line;
    SCOPED_TRACE(line);
    // std::stol throws on an empty string, so columns that may be null are tested for emptiness
    // before they get here.
    auto in = [](const std::string& v, long lo, long hi) {
      const long x = std::stol(v);
      return lo <= x && x <= hi;
    };
    if (t[0].empty()) ++nulls.i8; else i8s.insert(t[0]);
    EXPECT_TRUE(in(t[1], 10, 20));
    EXPECT_TRUE(t[2] == "7" || in(t[2], -100, -90));
    EXPECT_TRUE(in(t[3], 65530, 65535));
    if (t[4].empty()) ++nulls.i32; else EXPECT_TRUE(in(t[4], 1, 3));
    EXPECT_EQ(t[5], "4000000000");
    EXPECT_TRUE(in(t[6], -5, 5));
    EXPECT_TRUE(t[7] == "0" || t[7] == "18446744073709551615");
    // Compared as text: with a minus sign and equal length, the string that sorts later is the
    // more negative number. "-9223372036854775805" sorts after the bound ending in 800 and passes,
    // while one ending in 799 fails.
    EXPECT_TRUE(t[8].size() == 20 && t[8].compare("-9223372036854775800") >= 0) << t[8];
    EXPECT_TRUE(t[9] == "1" || t[9] == "2");
    if (t[10].empty()) ++nulls.f; else EXPECT_TRUE(std::abs(std::stod(t[10])) <= 1.5);
    EXPECT_TRUE(std::stod(t[11]) == 0.25 || std::stod(t[11]) == 1e300);
    if (t[12].empty()) ++nulls.dec;
    else EXPECT_TRUE(t[12] == "12.50" || t[12] == "-0.01" || (std::stod(t[12]) >= 100 && std::stod(t[12]) <= 200));
    // Dates and times are zero-padded with the largest unit first, so text order is time order,
    // here and for t[15] and t[17].
    EXPECT_TRUE(t[13] >= "2020-01-01" && t[13] <= "2020-12-31");
    EXPECT_EQ(t[14], "2021-06-01 12:00:00");
    if (t[15].empty()) ++nulls.ts;
    else EXPECT_TRUE(t[15] >= "2020-01-01 00:00:00" && t[15] <= "2020-01-01 00:00:01");
    EXPECT_EQ(t[16], "2022-02-02 02:02:02.5");
    EXPECT_TRUE(t[17] >= "08:00:00" && t[17] <= "09:00:00");
    EXPECT_EQ(t[18], "12:00:00.000000001");
    EXPECT_LE(std::abs(IntervalSeconds(t[19])), 3600);
    EXPECT_EQ(t[20], "-0:00:01.000000005");
    if (t[21].empty()) ++nulls.fs; else EXPECT_TRUE(t[21] == "abcd" || t[21] == "wxyz");
    EXPECT_TRUE(t[22].size() >= 2 && t[22].size() <= 4 && Alphanumeric(t[22]));
    EXPECT_EQ(t[23], "\xc3\xa4\xc3\xb6\xc3\xbc");
    if (t[24].empty()) ++nulls.vu; else EXPECT_TRUE(Utf8Chars(t[24]) >= 1 && Utf8Chars(t[24]) <= 3);
    std::string vector;
    // A NULL struct takes one column, a present one takes three: "STRUCT;42", the value of b, and
    // an empty one between the separator of b and that of the struct itself. The vector therefore
    // moves from t[26] to t[28].
    if (t[25] == ";") {  // NULL struct
      ++nulls.st;
      ASSERT_EQ(t.size(), 27u);
      vector = t[26];
    } else {
      ASSERT_EQ(t.size(), 29u);
      EXPECT_EQ(t[25], "STRUCT;42");
      EXPECT_TRUE(t[26] == "x" || t[26] == "y");
      vector = t[28];
    }
    vectors.insert(vector);
  }
  EXPECT_EQ(i8s, (std::set<std::string>{"-3", "5"}));
  // A vector is written as its element count, a semicolon and each element followed by a comma.
  // Set equality demands that lengths 1, 2 and 3 all turn up and nothing else does.
  EXPECT_EQ(vectors, (std::set<std::string>{"1;9,", "2;9,9,", "3;9,9,9,"}));
  // Probabilities: per field, from the null-in-values rule, and the default
  // from KIV_GENERATE_NULL_PROBABILITY (ts, vu). Generous bounds.
  auto near = [](int count, double p) { return std::abs(count - p * kRecords) < 0.25 * p * kRecords + 60; };
  // A count passes within 25 percent of the expected number plus 60: for 0.5 that is 1000 give or
  // take 310, for 0.1 it is 200 give or take 110.
  EXPECT_TRUE(near(nulls.i8, 0.5)) << nulls.i8;
  // i32 has no "null" key; null is one of its four listed values, hence one in four.
  EXPECT_TRUE(near(nulls.i32, 0.25)) << nulls.i32;
  EXPECT_TRUE(near(nulls.f, 0.2)) << nulls.f;
  EXPECT_TRUE(near(nulls.dec, 0.1)) << nulls.dec;
  EXPECT_TRUE(near(nulls.ts, 0.4)) << nulls.ts;
  EXPECT_TRUE(near(nulls.fs, 0.3)) << nulls.fs;
  EXPECT_TRUE(near(nulls.vu, 0.4)) << nulls.vu;
  EXPECT_TRUE(near(nulls.st, 0.5)) << nulls.st;
}

TEST_F(KivGenerateTest, RecordCountsAndTextOutput) {
  const std::string gen = Bin("kiv_generate");
  // No records option: exactly one record (a 4-byte int).
  Result one = Run(gen + " -d 'a int sep=\"\\n\"'");
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out.size(), 4u);

  // Text without a number, zero and a negative number all mean zero records, and the run still
  // succeeds.
  for (const char* count : {"abc", "0", "-5"}) {
    Result none = Run(gen + " -d 'a int sep=\"\\n\"' --records " + count);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("|INFO|records|0|"), std::string::npos) << none.err;
    EXPECT_NE(none.err.find("|SUCC|0|"), std::string::npos) << none.err;
  }
  // Leading white space and trailing characters are tolerated: " 3x" is 3, and three 4-byte ints
  // make 12 bytes.
  Result three = Run(gen + " -d 'a int sep=\"\\n\"' -n ' 3x'");
  EXPECT_EQ(three.out.size(), 12u);

  // Both null tokens of a field appear for NULL values in text output.
  const std::string json = Write("null.json", R"({"a": {"null": 1}})");
  Result tokens = Run(gen + " -y -n 200 -d 'a int null=[\"N1\",\"N2\"] sep=\"\\n\"' '" + json + "'");
  ASSERT_EQ(tokens.status, 0) << tokens.err;
  std::vector<std::string> lines = Split(tokens.out, '\n');
  lines.pop_back();
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), (std::set<std::string>{"N1", "N2"}));

  // A root that is not an object applies nothing.
  const std::string array = Write("array.json", R"([{"a": {"values": [1]}}])");
  Result defaults = Run(gen + " -y -n 50 -d 'a int sep=\"\\n\"' '" + array + "'");
  ASSERT_EQ(defaults.status, 0) << defaults.err;
  EXPECT_NE(defaults.out.substr(0, 50), std::string(50, '1'));
}

TEST_F(KivGenerateTest, UnreadableConstraintsFailBeforeAnyRecord) {
  const std::string gen = Bin("kiv_generate") + " -n 5 -d 'a int sep=\"\\n\"' ";
  struct Case {
    std::string file;
    std::string message;
  } cases[] = {
      {Write("empty.json", ""),
       "|FAIL|||Error reading JSON constraints: 'The document is empty.'."},
      {Write("two.json", "{} {}"),
       "|FAIL|||Error reading JSON constraints: 'The document root must not be followed by other "
       "values.'."},
      {Write("bad.json", R"({"a": {"values": [1,]}})"),
       "|FAIL|||Error reading JSON constraints: 'Invalid value.'."},
      {Path("missing.json"), "|FAIL|||Can't open file: '" + Path("missing.json") + "'."},
      {Path(""), "|FAIL|||Can't open file: '" + Path("") + "'."},
  };
  for (const Case& c : cases) {
    Result r = Run(gen + "'" + c.file + "'");
    EXPECT_EQ(r.status, 20) << c.file;
    // Empty output shows that the constraints are rejected before the first of the five records is
    // written.
    EXPECT_EQ(r.out, "") << c.file;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("|SUCC|"), std::string::npos) << r.err;
  }
}

TEST_F(KivGenerateTest, DeeplyNestedConstraintsDoNotExhaustTheStack) {
  // A parser or walker that used a stack frame per level would need 200000 of them here. The key
  // "b" is not a field of the definition, so all five records must still come out.
  const std::string deep = "{\"b\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
  Result r = Run(Bin("kiv_generate") + " -n 5 -d 'a int sep=\"\\n\"' '" + Write("deep.json", deep) + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("|SUCC|5|"), std::string::npos) << r.err;
}

}  // namespace
