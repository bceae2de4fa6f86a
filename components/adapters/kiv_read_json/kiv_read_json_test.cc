// kiv_read_json and kiv_write_json run as processes: the round trip of every
// JSON type through both programs against python3's json values and jq, the
// matching modes, and the failures of malformed input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/dropped_text_check.h"
#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

// Every type with a JSON form, nested structs and vectors included.
const char* const kDefinition =
    "c char null\n"
    "uc uchar null\n"
    "s short null\n"
    "us ushort null\n"
    "i int null\n"
    "ui uint null\n"
    "l long null\n"
    "ul ulong null\n"
    "f float null\n"
    "d double null\n"
    "dec decimal(38,10) null\n"
    "dt date null\n"
    "dtm datetime null\n"
    "ts timestamp null\n"
    "tz timestamp_tz(\"%Y-%m-%d %H:%M:%E*S%Ez\") null\n"
    "t time null\n"
    "tn time_ns null\n"
    "iv interval null\n"
    "ivn interval_ns null\n"
    "fs string(4) null\n"
    "vs string null\n"
    "st struct null\n"
    "  v vector\n"
    "    int null\n"
    "  inner struct\n"
    "    x double null\n"
    "vst vector\n"
    "  struct\n"
    "    a long\n"
    "    b string null\n"
    "vl vector\n"
    "  long null\n";

// J0: range extremes, doubles of 17 digits, -0.0, 1e21, strings with quotes,
// backslashes, control bytes, \u0000, surrogate pairs and raw UTF-8, nulls and
// empty vectors; every other record with ASCII escapes only.
const char* const kMakeJ0 = R"PY(
import json
recs = [
 dict(c=-128, uc=0, s=-32768, us=0, i=-2**31, ui=0, l=-2**63, ul=0, f=-3.4028234663852886e38,
      d=0.1+0.2, dec="-9999999999999999999999999999.9999999999", dt="2024-02-29",
      dtm="1969-07-20 20:17:40", ts="1969-12-31 23:59:59.25",
      tz="2000-06-30 23:59:59.123456789-05:30", t="00:00:00", tn="23:59:59.999999999",
      iv="-596522:00:00", ivn="-0:00:01.000000005", fs="ab\"c",
      vs="q\" b\\ c\x01\x1f n\x00 e\U0001F600 \u00e9\u20ac",
      st=dict(v=[1, None, -2**31], inner=dict(x=None)),
      vst=[dict(a=2**63-1, b=None), dict(a=-1, b="x")], vl=[None, 2**63-1, -2**63]),
 dict(c=None, uc=None, s=None, us=None, i=None, ui=None, l=None, ul=None, f=None, d=None,
      dec=None, dt=None, dtm=None, ts=None, tz=None, t=None, tn=None, iv=None, ivn=None,
      fs=None, vs=None, st=None, vst=[], vl=[]),
 dict(c=127, uc=255, s=32767, us=65535, i=2**31-1, ui=2**32-1, l=2**63-1, ul=2**64-1,
      f=0.15625, d=-0.0, dec="0.0000000001", dt="1970-01-01", dtm="2038-01-19 03:14:08",
      ts="2024-01-15 10:20:30.5", tz="2024-01-15 10:00:00+02:00", t="12:34:56",
      tn="00:00:00.000000001", iv="596522:59:59", ivn="0:00:00.000000000", fs="\u00e9\u00e9",
      vs="", st=dict(v=[], inner=dict(x=1e21)), vst=[], vl=[None]),
 dict(c=0, uc=1, s=0, us=1, i=0, ui=1, l=0, ul=1, f=1.5, d=1.7976931348623157e308,
      dec="12.5000000000", dt="1900-03-01", dtm="1900-01-01 00:00:00",
      ts="1900-01-01 00:00:00", tz="1969-12-31 23:00:00-01:00", t="23:59:59",
      tn="01:02:03.4", iv="-0:30:00", ivn="1:00:00.500000000", fs="abcd", vs="\\u0041",
      st=dict(v=[None], inner=dict(x=2.2250738585072014e-308)), vst=[dict(a=0, b="")],
      vl=[-1]),
]
with open('j0.json', 'w', encoding='utf-8') as out:
    for n, r in enumerate(recs):
        out.write(json.dumps(r, ensure_ascii=(n % 2 == 1)) + '\n')
)PY";

// Compares the values of two JSON files (records one per line, or one array)
// with floats compared by their bits; checks options: nonull (no null member
// in any object), count=N.
const char* const kCompare = R"PY(
import json, sys
def load(p):
    t = open(p, encoding='utf-8').read()
    if t.lstrip().startswith('['): return json.loads(t)
    dec, pos, out = json.JSONDecoder(), 0, []
    while True:
        while pos < len(t) and t[pos] in ' \r\n\t': pos += 1
        if pos == len(t): return out
        v, pos = dec.raw_decode(t, pos); out.append(v)
def canon(v):
    if isinstance(v, float): return ('float', v.hex())
    if isinstance(v, dict): return {k: canon(x) for k, x in v.items()}
    if isinstance(v, list): return [canon(x) for x in v]
    return v
def nulls(v):
    if isinstance(v, dict): return any(x is None or nulls(x) for x in v.values())
    if isinstance(v, list): return any(nulls(x) for x in v)
    return False
a, b = load(sys.argv[1]), load(sys.argv[2])
opts = sys.argv[3:]
if 'nonull' in opts:
    if any(nulls(r) for r in b): sys.exit('null member in ' + sys.argv[2])
    def drop(v):
        if isinstance(v, dict): return {k: drop(x) for k, x in v.items() if x is not None}
        if isinstance(v, list): return [drop(x) for x in v]
        return v
    a = [drop(r) for r in a]
if canon(a) != canon(b): sys.exit('values differ')
print(len(b))
)PY";

// Rewrites J0 with the members of every object in another order.
const char* const kShuffle = R"PY(
import json, random
random.seed(7)
def shuffle(v):
    if isinstance(v, dict):
        items = list(v.items()); random.shuffle(items)
        return {k: shuffle(x) for k, x in items}
    if isinstance(v, list): return [shuffle(x) for x in v]
    return v
with open('j0.json', encoding='utf-8') as f, open('shuffled.json', 'w', encoding='utf-8') as out:
    for line in f: out.write(json.dumps(shuffle(json.loads(line)), ensure_ascii=False) + '\n')
)PY";

class KivJsonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Put("d.qrd", kDefinition);
    dir.Put("make_j0.py", kMakeJ0);
    dir.Put("compare.py", kCompare);
    dir.Put("shuffle.py", kShuffle);
    ASSERT_EQ(Run(std::string(KIV_PYTHON) + " make_j0.py").status, 0);
  }
  RunResult Run(const std::string& cmd, const std::string& in = "") {
    return dir.Run(cmd, in, false, kTextEnv);
  }
  // python3 compare.py a b [options]: passes and prints the record count.
  void ExpectSameValues(const std::string& a, const std::string& b, const std::string& options,
                        const std::string& count) {
    RunResult r = Run(std::string(KIV_PYTHON) + " compare.py " + a + " " + b + " " + options);
    EXPECT_EQ(r.status, 0) << a << " " << b << " " << options << ": " << r.err;
    EXPECT_EQ(r.out, count + "\n") << a << " " << b;
  }
  ScratchDir dir;
};

TEST_F(KivJsonTest, RoundTripOfEveryType) {
  RunResult read = Run("$BIN/kiv_read_json d.qrd < j0.json > r1.bin");
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_TRUE(read.HasLine("SUCC|4|"));
  RunResult write = Run("$BIN/kiv_write_json d.qrd < r1.bin > j1.json");
  ASSERT_EQ(write.status, 0) << write.err;
  EXPECT_TRUE(write.HasLine("SUCC|4|"));
  ExpectSameValues("j0.json", "j1.json", "", "4");
  // J1 reads back to the same bytes and writes back to the same text.
  EXPECT_EQ(Run("$BIN/kiv_read_json d.qrd < j1.json > r2.bin && cmp r1.bin r2.bin").status, 0);
  EXPECT_EQ(Run("$BIN/kiv_write_json d.qrd < r2.bin > j2.json && cmp j1.json j2.json").status, 0);
  EXPECT_EQ(Run("jq -c . j1.json > /dev/null").status, 0);
  // One object per line.
  EXPECT_EQ(Run("wc -l < j1.json").out, "4\n");

  // One array.
  ASSERT_EQ(Run("$BIN/kiv_write_json --array-output d.qrd < r1.bin > ja.json").status, 0);
  EXPECT_EQ(Run("jq length ja.json").out, "4\n");
  ExpectSameValues("j0.json", "ja.json", "", "4");
  EXPECT_EQ(Run("$BIN/kiv_read_json d.qrd < ja.json > ra.bin && cmp r1.bin ra.bin").status, 0);

  // No null member anywhere; missing members read back as NULL.
  ASSERT_EQ(Run("$BIN/kiv_write_json --omit-null-fields d.qrd < r1.bin > jo.json").status, 0);
  ExpectSameValues("j0.json", "jo.json", "nonull", "4");
  EXPECT_EQ(Run("$BIN/kiv_read_json d.qrd < jo.json > ro.bin && cmp r1.bin ro.bin").status, 0);

  // Members in any order, matched by name.
  ASSERT_EQ(Run(std::string(KIV_PYTHON) + " shuffle.py").status, 0);
  EXPECT_EQ(Run("$BIN/kiv_read_json -m d.qrd < shuffled.json > rs.bin && cmp r1.bin rs.bin").status,
            0);
  // The same through the unbuffered and debug-keeping inputs and outputs.
  EXPECT_EQ(Run("$BIN/kiv_read_json --unbuffered d.qrd < j0.json > ru.bin && cmp r1.bin ru.bin")
                .status,
            0);
  EXPECT_EQ(Run("$BIN/kiv_read_json --debug-file dump d.qrd < j0.json > rd.bin && cmp r1.bin rd.bin")
                .status,
            0);
  EXPECT_EQ(Run("$BIN/kiv_write_json --unbuffered d.qrd < r1.bin > ju.json && cmp j1.json ju.json")
                .status,
            0);
}

TEST_F(KivJsonTest, TextOutputAndOptions) {
  dir.Put("ab.qrd", "a int null=\"N\"\nb string null=\"N\"\n");
  dir.Put("ab.json", "[{\"a\":1,\"b\":\"x\"},{\"b\":\"y\"},{\"a\":3}]");
  RunResult r = Run("$BIN/kiv_read_json -y ab.qrd", dir / "ab.json");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1,x\nN,y\n3,N\n");
  EXPECT_EQ(r.Messages(), (Strings{"INFO|text-output||", "INFO|fields|2|"}));
  RunResult echo = Run("$BIN/kiv_read_json -maiy --unbuffered --debug-file dump -d 'a int b string'",
                       dir / "ab.json");
  EXPECT_EQ(echo.Messages(),
            (Strings{"INFO|match-fields||", "INFO|all-fields-exist||",
                     "INFO|ignore-nonexisting-fields||", "INFO|text-output||", "INFO|unbuffered||",
                     "INFO|debug-file|dump|", "INFO|fields|2|",
                     "FAIL|||No data for field: 'a' (record no. 2, offset: 26)."}));
  // The dump holds the last records, the failing one included.
  EXPECT_EQ(ReadFile(dir / "dump"), "[{\"a\":1,\"b\":\"x\"},{\"b\":\"y\"},");
}

TEST_F(KivJsonTest, MatchingModes) {
  dir.Put("abc.qrd", "a int null=\"N\"\nb int null=\"N\"\nc int null=\"N\"\n");
  dir.Put("abc_b.qrd", "a int null=\"N\"\nb int\nc int null=\"N\"\n");
  dir.Put("nest.qrd",
          "id int null=\"N\" sep=\",\"\nv vector sep=\"\\n\"\n  struct sep=\";\"\n"
          "    p int null=\"N\" sep=\";\"\n    q int null=\"N\" sep=\";\"\n");
  // A member of a field that members in definition order have passed.
  const auto passed = [](const std::string& field, const std::string& later) {
    return " '" + field + "' is a field of the definition, before '" + later +
           "': members are read in the definition's order; -m reads them by name.";
  };
  struct Case {
    std::string args;
    std::string json;
    std::string out;
    Strings failures;  // empty: success
    Strings warnings = {};
  } cases[] = {
      {"abc.qrd", "{\"a\":1,\"c\":3}", "1,N,3\n", {}},
      {"abc_b.qrd", "{\"a\":1,\"c\":3}", "",
       {"Can't assign null value to non-nullable field: 'b' (record no. 1, offset: 10)."}},
      // A field passed (made NULL) is named as such; a field given twice is not.
      {"abc.qrd", "{\"c\":3,\"a\":1}", "",
       {"Unrecognized field name: 'a' (record no. 1, offset: 10)." + passed("a", "c")}},
      {"-i abc.qrd", "{\"c\":3,\"a\":1}", "N,N,3\n", {},
       {"Unrecognized field name: 'a' (record no. 1, offset: 10)." + passed("a", "c")}},
      {"abc.qrd", "{\"a\":1,\"a\":2}", "",
       {"Unrecognized field name: 'a' (record no. 1, offset: 10)."}},
      {"nest.qrd", "{\"id\":1,\"v\":[{\"p\":1},{\"q\":2,\"p\":3}]}", "",
       {"Unrecognized field name: 'v[1].p' (record no. 1, offset: 31)." +
        passed("v[1].p", "v[1].q")}},
      {"-i nest.qrd", "{\"v\":[{\"q\":2,\"p\":3,\"q\":4}]}", "N,1;N;2;;\n", {},
       {"Unrecognized field name: 'v[0].p' (record no. 1, offset: 16)." +
            passed("v[0].p", "v[0].q"),
        "Unrecognized field name: 'v[0].q' (record no. 1, offset: 22)."}},
      {"-i abc.qrd", "{\"z\":1}", "N,N,N\n", {},
       {"Unrecognized field name: 'z' (record no. 1, offset: 4)."}},
      // A skipped member that is not valid JSON is named, not a key inside it.
      {"-i abc.qrd", "{\"z\":{\"q\":1,}}", "",
       {"Parser error: Missing a name for object member.",
        "Field skipping failed: 'z' (record no. 1, offset: 12)."},
       {"Unrecognized field name: 'z' (record no. 1, offset: 4)."}},
      {"-a abc.qrd", "{\"x\":1,\"y\":2,\"z\":3}", "1,2,3\n", {}},
      {"-a abc.qrd", "{\"x\":1,\"y\":2}", "",
       {"No data for field: 'c' (record no. 1, offset: 13)."}},
      {"-a abc.qrd", "{\"x\":1,\"y\":2,\"z\":3,\"w\":4}", "",
       {"Unrecognized field name: 'w' (record no. 1, offset: 22)."}},
      {"-m abc.qrd", "{\"c\":3,\"a\":1}\n{\"b\":2}", "1,N,3\nN,2,N\n", {}},
      {"-m abc.qrd", "{\"c\":3,\"c\":1}", "",
       {"Unrecognized field name: 'c' (record no. 1, offset: 10)."}},
      {"-m -i abc.qrd", "{\"c\":3,\"z\":[1,{}],\"c\":1}", "N,N,3\n", {},
       {"Unrecognized field name: 'z' (record no. 1, offset: 10).",
        "Unrecognized field name: 'c' (record no. 1, offset: 21)."}},
      {"-m -a abc.qrd", "{\"c\":3,\"a\":1}", "",
       {"No data for field: 'b' (record no. 1, offset: 13)."}},
      {"-m abc.qrd", "{\"a\\u0000x\":1}", "",
       {"Unrecognized field name: 'a' (record no. 1, offset: 11)."}},  // not field a
      {"-m abc_b.qrd", "{}", "", {"Can't assign null value to non-nullable field: 'b' (record no. 1, offset: 2)."}},
  };
  for (const Case& c : cases) {
    dir.Put("in.json", c.json);
    RunResult r = Run("$BIN/kiv_read_json -y " + c.args, dir / "in.json");
    EXPECT_EQ(r.status, c.failures.empty() ? 0 : 20) << c.args << " " << c.json;
    EXPECT_EQ(r.out, c.out) << c.args << " " << c.json;
    EXPECT_EQ(r.Failures(), c.failures) << c.args << " " << c.json;
    Strings warnings;
    for (const std::string& l : r.Lines())
      if (l.rfind("WARNING|||", 0) == 0) warnings.push_back(l.substr(10));
    EXPECT_EQ(warnings, c.warnings) << c.args << " " << c.json;
    EXPECT_EQ(r.HasLine("SUCC"), c.failures.empty()) << c.args << " " << c.json;
  }
}

TEST_F(KivJsonTest, MalformedInputFails) {
  dir.Put("a.qrd", "a int\n");
  dir.Put("s.qrd", "a int\ns struct\n  v vector\n    int\n");
  struct Case {
    std::string qrd;
    std::string json;
    std::string out;  // text output before the failure
    Strings failures;
  } cases[] = {
      {"a.qrd", "{\"a\":1,}", "",
       {"Parser error: Missing a name for object member.", "Read error (record no. 1, offset: 7)."}},
      {"a.qrd", "[{\"a\":1} {\"a\":2}]", "1\n",
       {"Parser error: Missing a comma or ']' after an array element.",
        "Read error (record no. 2, offset: 9)."}},
      {"a.qrd", "[{\"a\":1}][{\"a\":2}]", "1\n",
       {"Parser error: The document root must not be followed by other values.",
        "Read error (record no. 2, offset: 9)."}},
      {"a.qrd", "{\"a\":1} x", "1\n",
       {"Parser error: Invalid value.", "Read error (record no. 2, offset: 8)."}},
      {"a.qrd", std::string("{\"a\":1}\0", 8), "1\n",
       {"Parser error: Invalid value.", "Read error (record no. 2, offset: 7)."}},
      // A byte-order mark (Windows tools write one) is named; another
      // character of the same first byte is not.
      {"a.qrd", "\xEF\xBB\xBF{\"a\":1}", "",
       {"Parser error: Invalid value. The input begins with a UTF-8 byte-order mark, which "
        "kiv_read_json does not skip; remove it (for example with tail -c +4).",
        "Read error (record no. 1, offset: 0)."}},
      {"a.qrd", "{\"a\":1}\n\xEF\xBB\xBF{\"a\":2}", "1\n",
       {"Parser error: Invalid value. A UTF-8 byte-order mark stands at offset 8, which "
        "kiv_read_json does not skip; remove it.",
        "Read error (record no. 2, offset: 8)."}},
      {"a.qrd", "\xEF\xBC\x9B", "",
       {"Parser error: Invalid value.", "Read error (record no. 1, offset: 0)."}},
      {"a.qrd", "\xEF\xBB", "",
       {"Parser error: Invalid value.", "Read error (record no. 1, offset: 0)."}},
      // A value of another kind than an object or array is named.
      {"a.qrd", "{\"a\":1} 5", "1\n",
       {"Read error (record no. 2, offset: 9). Expected a record object, found a number."}},
      {"a.qrd", "[{\"a\":1},[]]", "1\n",
       {"Read error (record no. 2, offset: 10). Expected a record object, found an array."}},
      {"a.qrd", "[1]", "",
       {"Read error (record no. 1, offset: 2). Expected a record object, found a number."}},
      {"a.qrd", "{\"a\":1}\n\"x\"", "1\n",
       {"Read error (record no. 2, offset: 11). Expected a record object, found a string."}},
      {"a.qrd", "null", "",
       {"Read error (record no. 1, offset: 4). Expected a record object, found null."}},
      {"s.qrd", "{\"a\":1,\"s\":[1]}", "",
       {"Field reading failed: 's' (record no. 1, offset: 12). Expected an object, found an "
        "array."}},
      {"s.qrd", "{\"a\":1,\"s\":{\"v\":{\"0\":1}}}", "",
       {"Field reading failed: 's.v' (record no. 1, offset: 17). Expected an array, found an "
        "object."}},
      {"s.qrd", "{\"a\":1,\"s\":{\"v\":true}}", "",
       {"Field reading failed: 's.v' (record no. 1, offset: 20). Expected an array, found true."}},
      {"a.qrd", "{\"a\":\"1\"}", "", {"Field reading failed: 'a' (record no. 1, offset: 8)."}},
      {"a.qrd", "{\"a\":2147483648}", "",
       {"Field reading failed: 'a' (record no. 1, offset: 15)."}},
      {"a.qrd", "{\"a\":1e999}", "",
       {"Parser error: Number too big to be stored in double.",
        "Field reading failed: 'a' (record no. 1, offset: 10)."}},
      {"a.qrd", "{\"z\":1}", "", {"Unrecognized field name: 'z' (record no. 1, offset: 4)."}},
      {"s.qrd", "{\"a\":1,\"s\":{\"v\":[1,null]}}", "",
       {"Can't assign null value to non-nullable field: 's.v[1]' (record no. 1, offset: 23)."}},
      {"s.qrd", "{\"a\":1,\"s\":{\"v\":[1,2],\"w\":0}}", "",
       {"Unrecognized field name: 's.w' (record no. 1, offset: 25)."}},
  };
  for (const Case& c : cases) {
    dir.Put("in.json", c.json);
    RunResult r = Run("$BIN/kiv_read_json -y " + c.qrd, dir / "in.json");
    EXPECT_EQ(r.status, 20) << c.json;
    EXPECT_EQ(r.out, c.out) << c.json;
    EXPECT_EQ(r.Failures(), c.failures) << c.json;
    EXPECT_FALSE(r.HasLine("SUCC")) << c.json;
  }
  // Fields without a JSON form, also nested, fail before any record.
  for (const std::string& def : {std::string("u ustring\n"), std::string("s struct\n  h int128\n"),
                                 std::string("v vector\n  uint128\n")}) {
    dir.Put("bad.qrd", def);
    for (const char* program : {"kiv_read_json", "kiv_write_json"}) {
      RunResult r = Run(std::string("$BIN/") + program + " bad.qrd", dir / "in.json");
      EXPECT_EQ(r.status, 20) << def;
      ASSERT_EQ(r.Failures().size(), 1u) << def;
      EXPECT_NE(r.Failures()[0].find("field data type is not supported"), std::string::npos)
          << r.Failures()[0];
    }
  }
}

// JSON text is UTF-8: bytes that are not fail the record that holds them,
// in a value, a member name or a member that is skipped, with the record,
// the field (or the offset alone) and status 20; the records before it are
// written whole. python3 refuses every such input too (decoding it as UTF-8
// first: its json module lets surrogates through).
TEST_F(KivJsonTest, TextThatIsNotUtf8Fails) {
  dir.Put("u.qrd", "id int\nname string null\n");
  // Prints the files it reads.
  dir.Put("accepts.py",
          "import json, sys\n"
          "for name in sys.argv[1:]:\n"
          "    try: json.loads(open(name, 'rb').read().decode('utf-8')); print(name)\n"
          "    except UnicodeDecodeError: pass\n");
  // 2, 3 and 4 bytes, U+10FFFF among them, pass unchanged.
  const std::string valid = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF";
  const std::string first = "{\"id\":1,\"name\":\"" + valid + "\"}\n";
  struct Sequence {
    std::string bytes;
    size_t taken;  // bytes read before the one that shows the fault
  } sequences[] = {
      {"\x80", 0},              // stray continuation byte
      {"\xC0\xAF", 0},          // overlong '/'
      {"\xE0\x80\xAF", 1},      // overlong, three bytes
      {"\xF0\x8F\xBF\xBF", 1},  // overlong, four bytes
      {"\xED\xA0\x80", 1},      // surrogate U+D800
      {"\xED\xBF\xBF", 1},      // surrogate U+DFFF
      {"\xF4\x90\x80\x80", 1},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0},  // lead above F4
      {"\xFF", 0},              // Latin-1 text
      {"\xE2\x82", 2},          // cut short by the closing quote or by ASCII
      {"\xC3(", 1},             // cut short
  };
  struct Place {
    std::string args;
    std::string before, after;  // the second record around the sequence
    std::string warning;        // with "%lu": the offset of the member name
    std::string failure;        // with "%lu": the offset
  } places[] = {
      {"u.qrd", "{\"id\":2,\"name\":\"ab", "\"}", "",
       "Field reading failed: 'name' (record no. 2, offset: %lu)."},
      {"-m u.qrd", "{\"id\":2,\"na", "me\":\"x\"}", "", "Read error (record no. 2, offset: %lu)."},
      {"-i u.qrd", "{\"id\":2,\"zz\":[{\"q\":\"", "\"}],\"name\":\"x\"}",
       "Unrecognized field name: 'zz' (record no. 2, offset: %lu).",
       "Field skipping failed: 'zz' (record no. 2, offset: %lu)."},
  };
  const auto format = [](const std::string& f, size_t offset) {
    char text[200];
    std::snprintf(text, sizeof text, f.c_str(), static_cast<unsigned long>(offset));
    return std::string(text);
  };
  std::string inputs;
  int count = 0;
  for (const Place& place : places) {
    for (const Sequence& seq : sequences) {
      const std::string json = first + place.before + seq.bytes + place.after + "\n{\"id\":3}\n";
      const std::string input = "in" + std::to_string(count++) + ".json";
      inputs += " " + input;
      dir.Put(input, json);
      const std::string what = place.args + " " + ::testing::PrintToString(seq.bytes);
      RunResult r = Run("$BIN/kiv_read_json -y " + place.args, dir / input);
      EXPECT_EQ(r.status, 20) << what;
      EXPECT_EQ(r.out, "1," + valid + "\n") << what;
      const size_t offset = first.size() + place.before.size() + seq.taken;
      EXPECT_EQ(r.Failures(), (Strings{"Parser error: Invalid encoding in string.",
                                       format(place.failure, offset)}))
          << what;
      if (!place.warning.empty()) {
        const size_t name = first.size() + place.before.find("\"zz\"") + 4;
        EXPECT_TRUE(r.HasLine("WARNING|||" + format(place.warning, name))) << what << r.err;
      }
      EXPECT_FALSE(r.HasLine("SUCC")) << what;
    }
  }
  EXPECT_EQ(Run(std::string(KIV_PYTHON) + " accepts.py" + inputs).out, "");

  // Every kind of field whose value comes from a string names the field.
  dir.Put("k.qrd",
          "id int\nday date null\ninner struct null\n  x string\nraw string null\n"
          "v vector null\n  string\n");
  struct Case {
    std::string member;
    std::string field;
  } cases[] = {
      {"\"day\":\"2024-01-0\xFF\"", "day"},
      {"\"inner\":{\"x\":\"\xFF\"}", "inner.x"},
      {"\"raw\":{\"k\":[\"\xFF\"]}", "raw"},  // nested JSON read as text
      {"\"v\":[\"a\",\"\xFF\"]", "v[1]"},
  };
  for (const Case& c : cases) {
    const std::string second = "{\"id\":2," + c.member;
    dir.Put("in.json", "{\"id\":1}\n" + second + "}\n");
    RunResult r = Run("$BIN/kiv_read_json -y k.qrd", dir / "in.json");
    EXPECT_EQ(r.status, 20) << c.field;
    EXPECT_EQ(r.out.substr(0, 2), "1,") << c.field;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.field;
    EXPECT_EQ(r.Failures(),
              (Strings{"Parser error: Invalid encoding in string.",
                       "Field reading failed: '" + c.field + "' (record no. 2, offset: " +
                           std::to_string(9 + second.find('\xFF')) + ")."}))
        << c.field;
  }

  // The valid text reads as python3 reads it.
  dir.Put("in.json", first);
  RunResult ok = Run("$BIN/kiv_read_json -y u.qrd", dir / "in.json");
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "1," + valid + "\n");
  EXPECT_EQ(Run(std::string(KIV_PYTHON) +
                " -c \"import json,sys; sys.stdout.buffer.write(json.loads(open('in.json','rb')"
                ".read())['name'].encode())\"")
                .out,
            valid);
}

// Strings of which a temporal value takes only the front: one WARNING per
// field at its first such record, with no hint about the text stream's line
// ends (t is the last field, read up to a line feed in the text stream);
// the records, the output and the status stay those of the same input with
// blanks for the rests, which are no rest, as pretty-printed JSON is none.
TEST_F(KivJsonTest, DroppedTextWarnedOncePerField) {
  dir.Put("f.qrd", "n int\nd date\nt time\n");
  struct Value {
    const char* clean;
    const char* dirty;
  };
  // d, t per record; record 4 drops text in both fields again. The clean
  // texts end in blanks, so that both inputs have the same offsets.
  const Value records[][2] = {
      {{"2024-01-01", "2024-01-01"}, {"10:00:01", "10:00:01"}},
      {{"2024-01-02   ", "2024-01-02xyz"}, {"10:00:02", "10:00:02"}},
      {{"2024-01-03", "2024-01-03"}, {"10:00:03  ", "10:00:03\\r"}},
      {{"2024-01-04      ", "2024-01-04 10:00"}, {"10:00:04\\t", "10:00:04\\r"}},
      {{"2024-01-05", "2024-01-05"}, {"10:00:05", "10:00:05"}},
  };
  auto input = [&](bool dirty, bool pretty, bool bad) {
    const std::string nl = pretty ? "\n  " : "";
    std::string json;
    int n = 0;
    for (const auto& r : records) {
      const std::string number = bad && n == 4 ? "\"x\"" : std::to_string(++n);
      json += "{" + nl + "\"n\": " + number + "," + nl + "\"d\": \"" +
              (dirty ? r[0].dirty : r[0].clean) + "\"," + nl + "\"t\": \"" +
              (dirty ? r[1].dirty : r[1].clean) + "\"" + (pretty ? "\n" : "") + "}\n";
    }
    return json;
  };
  const Strings warnings = {
      "WARNING|||Field 'd' (record no. 2): \"2024-01-02xyz\" read as 2024-01-02; the rest of the "
      "token ('xyz') was ignored.",
      "WARNING|||Field 't' (record no. 3): \"10:00:03\\r\" read as 10:00:03; the rest of the "
      "token ('\\r') was ignored.",
  };
  for (const char* args : {"-y", "", "-y -m", "-y -a"}) {
    for (const bool bad : {false, true}) {
      for (const bool pretty : {false, true}) {
        SCOPED_TRACE(std::string(args) + (bad ? " bad" : "") + (pretty ? " pretty" : ""));
        dir.Put("clean.json", input(false, pretty, bad));
        dir.Put("dirty.json", input(true, pretty, bad));
        const std::string command = std::string("$BIN/kiv_read_json ") + args + " f.qrd";
        RunResult clean = Run(command, dir / "clean.json");
        RunResult dirty = Run(command, dir / "dirty.json");
        EXPECT_EQ(clean.status, bad ? 20 : 0) << clean.err;
        ExpectOnlyDroppedTextWarnings(dirty, clean, warnings);
      }
    }
  }
}

}  // namespace
}  // namespace kiv::testing
