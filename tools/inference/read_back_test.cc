// Inferred definitions read their own sample back: zero-padded codes, signed
// values and date-times without an offset keep every character, compared with
// what python's csv and json modules read from the sample; samples where no
// separator fits say why in WARNING lines.
#include <gtest/gtest.h>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

// compare.py csv SAMPLE READBACK SEP: the data rows of the sample (header
// dropped) against the rows kiv_cat printed. compare.py lines SAMPLE READBACK:
// each data line of the sample, its end of line included, as one value.
// compare.py json SAMPLE READBACK: each object's values against the '|'
// separated values kiv_read_json printed. Prints every difference.
constexpr const char* kCompare = R"PY(
import csv, io, json, sys
mode, sample, back = sys.argv[1], sys.argv[2], sys.argv[3]
got_text = open(back, newline="").read()
if mode == "csv":
    sep = sys.argv[4]
    want = list(csv.reader(io.StringIO(open(sample, newline="").read()), delimiter=sep))[1:]
    got = list(csv.reader(io.StringIO(got_text), delimiter=sep))
elif mode == "lines":
    want = [[l] for l in open(sample, newline="").read().split("\n")[1:] if l]
    got = [[l] for l in got_text.split("\n") if l]
else:
    want = [[str(v) for v in json.loads(l).values()] for l in open(sample) if l.strip()]
    got = [l.split("|") for l in got_text.split("\n") if l]
if got != want:
    print("want", want)
    print("got ", got)
)PY";

// json_to_qrd or csv_to_qrd of the sample into s.qrd.
RunResult Infer(ScratchDir& dir, bool json, const std::string& sample, const std::string& args) {
  // The csv branch ignores `sample` and opens s.csv by name, so the caller must have put the file
  // there first. The json tool gets the sample through Run and prints the definition, which the
  // shell redirects.
  return json ? dir.Run("$BIN/json_to_qrd " + args + " > s.qrd", sample)
              : dir.Run("$BIN/csv_to_qrd -i s.csv " + args + " -o s.qrd");
}

// The texts of a run's WARNING lines.
std::vector<std::string> Warnings(const RunResult& run) {
  std::vector<std::string> warnings;
  // The prefix "WARNING|||" is 10 characters long, so substr(10) leaves just the message; other
  // messages are passed over and the order is kept.
  for (const std::string& m : run.Messages())
    if (m.rfind("WARNING|||", 0) == 0) warnings.push_back(m.substr(10));
  return warnings;
}

// One sample with the definition and the warnings inferred from it. The format also selects the
// tools that run and the mode of compare.py.
struct Case {
  const char* name;
  const char* format;  // csv, lines (a one-field definition) or json
  // Only the csv mode of compare.py reads it; for the other formats it stays empty.
  const char* sep;     // the separator of csv
  // For csv and lines the first line must be a header, since the read-back cuts off one line
  // before reading.
  std::string sample;
  // Pasted into a shell command as it stands, so values such as '|' or an empty null text carry
  // their own shell quotes.
  std::string args;
  std::string definition;             // expected
  // Compared as a whole list: order and number count, and an empty list demands that no warning is
  // printed.
  std::vector<std::string> warnings;  // expected WARNING lines
};

// The common CSV style: only values holding the separator or a quote are
// quoted, a quote inside doubled.
constexpr const char* kMinimallyQuoted =
    "id,name,city,elevation\n"
    "1,\"W. H. \"\"Bud\"\" Barron\",Eastland,1576\n"
    "2,\"Abbeville, Chris Crusta\",Abbeville,140\n"
    "3,Plain,\"Say \"\"hi\"\"\",-5\n"
    "4,,\"x,y\",0\n";

// R's write.csv: strings quoted, numbers bare, the row names' column
// unnamed.
constexpr const char* kQuotedStrings =
    "\"\",\"model\",\"mpg\",\"cyl\"\n"
    "\"Mazda RX4\",\"a \"\"b\"\"\",21.5,6\n"
    "\"Datsun 710\",\"\",22.8,4\n";

// Numbers with gaps (empty values).
constexpr const char* kGaps = "d,co2,n\n1,316.1,\n2,,7\n3,317.5,-1\n";

TEST(InferenceReadBack, EveryValueComesBackUnchanged) {
  // One directory serves all cases, so s.csv, s.json, s.qrd and back.txt are overwritten from case
  // to case, while compare.py is written once.
  ScratchDir dir;
  dir.Put("compare.py", kCompare);
  // A std::string rather than a literal, so that the definitions below can be joined to it with +.
  const std::string ts = R"(timestamp("%Y-%m-%dT%H:%M:%E*S"))";
  const Case cases[] = {
      {"csv zero-padded codes",
       "csv",
       ",",
       "code,zip,amount,n\n007,00042,00.50,0\n0150,12345,1.25,-1\n",
       "-s ,",
       "code string sep=\",\"\nzip string sep=\",\"\namount string sep=\",\"\nn int sep=\"\\n\"\n",
       {}},
      {"csv numbers without padding",
       "csv",
       ",",
       "n,d\n0,0.5\n-10,-0.5\n",
       "-s ,",
       "n int sep=\",\"\nd decimal(38,1) sep=\"\\n\" decimal_sep=\".\"\n",
       {}},
      {"csv plus-signed",
       "csv",
       ";",
       "n;x;iv\n+5;+1.5;+1:02:03\n-3;2;1:02:03\n",
       "",
       "n string sep=\";\"\nx string sep=\";\"\niv string sep=\"\\n\"\n",
       {}},
      {"csv date-times without offset",
       "csv",
       ";",
       "at;sp;day\n2024-05-01T10:30:00;2024-05-01 10:30:00;2024-05-01\n"
       "2024-12-31T23:59:59.25;2024-12-31 23:59:59;2024-12-31\n",
       "",
       "at " + ts +
           " sep=\";\"\nsp datetime(\"%Y-%m-%d %H:%M:%S\") sep=\";\"\nday date(\"%Y-%m-%d\") "
           "sep=\"\\n\"\n",
       {}},
      {"csv separator inside a quoted value",
       "lines",
       "",
       "id,text\n1,\"a,b\"\n2,c\n",
       "",
       "id,text string sep=\"\\n\"\n",
       {"No field separator detected: ',' is found 1 time(s) in line 1 but 2 time(s) in line 2.",
        "Only some values are quoted; use -s , --optional-quote '\"' (every line then has 2 "
        "fields)."}},
      {"csv quoted only where needed, doubled quotes",
       "lines",
       "",
       kMinimallyQuoted,
       "",
       "id,name,city,elevation string sep=\"\\n\"\n",
       {"No field separator detected: ',' is found 3 time(s) in line 1 but 4 time(s) in line 3.",
        "Only some values are quoted; use -s , --optional-quote '\"' (every line then has 4 "
        "fields)."}},
      {"csv quoted only where needed, read with the options named",
       "csv",
       ",",
       kMinimallyQuoted,
       "-s , --optional-quote '\"'",
       "id int sep=\",\" optional_quote=\"\\\"\"\nname string sep=\",\" optional_quote=\"\\\"\"\n"
       "city string sep=\",\" optional_quote=\"\\\"\"\n"
       "elevation int sep=\"\\n\" optional_quote=\"\\\"\"\n",
       {}},
      {"csv strings quoted, numbers bare, row names unnamed",
       "csv",
       ",",
       kQuotedStrings,
       "-h field_000,model,mpg,cyl",
       "field_000 string sep=\",\"\nmodel string sep=\",\"\n"
       "mpg decimal(38,1) sep=\",\" decimal_sep=\".\"\ncyl int sep=\"\\n\"\n",
       {"Values of 'field_000', 'model' are quoted and the quotes are read as part of them; use "
        "-s , --optional-quote '\"' to read them without."}},
      {"csv strings quoted, numbers bare, row names unnamed, read with the options named",
       "csv",
       ",",
       kQuotedStrings,
       "-h field_000,model,mpg,cyl -s , --optional-quote '\"'",
       "field_000 string sep=\",\" optional_quote=\"\\\"\"\n"
       "model string sep=\",\" optional_quote=\"\\\"\"\n"
       "mpg decimal(38,1) sep=\",\" optional_quote=\"\\\"\" decimal_sep=\".\"\n"
       "cyl int sep=\"\\n\" optional_quote=\"\\\"\"\n",
       {}},
      {"csv numbers with gaps",
       "csv",
       ",",
       kGaps,
       "",
       "d int sep=\",\"\nco2 string sep=\",\"\nn string sep=\"\\n\"\n",
       {"'co2': some values are empty, so the field is string; with --null '' they are NULL and "
        "it is decimal.",
        "'n': some values are empty, so the field is string; with --null '' they are NULL and it "
        "is int."}},
      {"csv numbers with gaps, empty values NULL",
       "csv",
       ",",
       kGaps,
       "--null ''",
       "d int null=\"\" sep=\",\"\nco2 decimal(38,1) null=\"\" sep=\",\" decimal_sep=\".\"\n"
       "n int null=\"\" sep=\"\\n\"\n",
       {}},
      {"csv ragged rows",
       "lines",
       "",
       "a;b;c\n1;2;3\n4;5;6\n7;8\n",
       "",
       "a;b;c string sep=\"\\n\"\n",
       {"No field separator detected: ';' is found 2 time(s) in line 1 but 1 time(s) in line 4."}},
      {"csv CR LF with a quoted separator",
       "lines",
       "",
       "id|name\r\n1|\"x|y\"\r\n2|z\r\n",
       "",
       "id|name\\r string sep=\"\\n\"\n",
       {"Lines end with CR LF; use --dos-eol.",
        "No field separator detected: '|' is found 1 time(s) in line 1 but 2 time(s) in line 2.",
        "Only some values are quoted; use -s '|' --optional-quote '\"' (every line then has 2 "
        "fields)."}},
      {"json zero-padded and plus-signed",
       "json",
       "",
       "{\"code\":\"007\",\"zip\":\"00042\",\"n\":\"+5\",\"iv\":\"+1:02:03\",\"d\":\"0.5\"}\n"
       "{\"code\":\"0150\",\"zip\":\"12345\",\"n\":\"6\",\"iv\":\"1:02:03\",\"d\":\"-0.5\"}\n",
       "-s '|'",
       "code string sep=\"|\"\nzip string sep=\"|\"\nn string sep=\"|\"\niv string sep=\"|\"\n"
       "d decimal(38,1) sep=\"\\n\" decimal_sep=\".\" thousands_sep=\"\"\n",
       {}},
      {"json date-times without offset",
       "json",
       "",
       "{\"at\":\"2024-05-01T10:30:00\",\"sp\":\"2024-05-01 10:30:00\",\"day\":\"2024-05-01\"}\n"
       "{\"at\":\"2024-12-31T23:59:59.25\",\"sp\":\"2024-12-31 "
       "23:59:59\",\"day\":\"2024-12-31\"}\n",
       "-s '|'",
       "at " + ts +
           " sep=\"|\"\nsp datetime(\"%Y-%m-%d %H:%M:%S\") sep=\"|\"\n"
           "day date(\"%Y-%m-%d\") sep=\"\\n\"\n",
       {}},
  };
  // Each case goes the full way: infer a definition, check its text and the warnings, read the
  // sample with it, then let python compare the rows read with those of the sample.
  for (const Case& c : cases) {
    // Held as a std::string so that == compares characters, not pointers.
    const std::string format = c.format;
    const bool json = format == "json";
    // The file names are fixed because the commands here and in Infer spell them out.
    const std::string sample = dir.Put(json ? "s.json" : "s.csv", c.sample);
    const RunResult infer = Infer(dir, json, sample, c.args);
    // Stops the test, since the later steps would have no definition of this case to work with.
    ASSERT_EQ(infer.status, 0) << c.name << "\n" << infer.err;
    // An exact text comparison, so the order of attributes and the final end of line matter too.
    EXPECT_EQ(ReadFile(dir / "s.qrd"), c.definition) << c.name;
    const std::vector<std::string> warnings = Warnings(infer);
    // Only an EXPECT: the read-back below still tells something when just the wording of a warning
    // differs.
    EXPECT_EQ(warnings, c.warnings) << c.name;

    // For csv, tail drops the header, the first kiv_cat feeds the second, and both get the
    // inferred definition. The json tool reads the sample and prints the values in one step.
    const RunResult back =
        json ? dir.Run("$BIN/kiv_read_json s.qrd -y > back.txt", sample)
             : dir.Run(
                   "tail -n +2 s.csv | $BIN/kiv_cat s.qrd -x | $BIN/kiv_cat s.qrd -y > back.txt");
    ASSERT_EQ(back.status, 0) << c.name << "\n" << back.err;
    // KIV_PYTHON is a macro for a string literal, which the compiler joins to the literal after
    // it.
    std::string compare = KIV_PYTHON " compare.py ";
    // The separator goes between single quotes, opened here and closed below; a bare ';' or '|'
    // would end the command or start a pipe.
    compare.append(format).append(json ? " s.json" : " s.csv").append(" back.txt '");
    compare.append(c.sep).append("'");
    const RunResult cmp = dir.Run(compare);
    // The script ends with status 0 even when rows differ, so a non-zero status means that the
    // script itself failed.
    EXPECT_EQ(cmp.status, 0) << c.name << "\n" << cmp.err;
    // The real verdict: compare.py prints nothing when the rows agree, and both lists when they
    // don't.
    EXPECT_EQ(cmp.out, "") << c.name << "\n" << ReadFile(dir / "back.txt");
  }
}

// compare_instants.py csv|json SAMPLE READBACK: as compare.py (csv with
// ';'), a value also equal when both are ISO date-times of the same instant
// (a UTC offset printed as +00:00 where the sample has Z).
constexpr const char* kCompareInstants = R"PY(
import csv, io, json, sys
from datetime import datetime
mode, sample, back = sys.argv[1], sys.argv[2], sys.argv[3]
got_text = open(back, newline="").read()
if mode == "csv":
    want = list(csv.reader(io.StringIO(open(sample, newline="").read()), delimiter=";"))[1:]
    got = list(csv.reader(io.StringIO(got_text), delimiter=";"))
else:
    want = [[str(v) for v in json.loads(l).values()] for l in open(sample) if l.strip()]
    got = [l.split("|") for l in got_text.split("\n") if l]
def instant(v):
    try:
        return datetime.fromisoformat(v)
    except ValueError:
        return None
def same(a, b):
    return a == b or (instant(a) is not None and instant(a) == instant(b))
if len(got) != len(want) or any(len(g) != len(w) or not all(map(same, g, w))
                                for g, w in zip(got, want)):
    print("want", want)
    print("got ", got)
)PY";

// The definition with the type of field `name` (a top-level field whose
// type has a pattern) replaced.
std::string WithType(const std::string& definition, const std::string& name,
                     const std::string& type) {
  // Finds where the field's line starts. A match at 0 is the first line; otherwise the search
  // includes the preceding end of line, so that a name ending in the same letters is not taken,
  // and + 1 steps over it. The field must exist, as a failed search wraps around to 0.
  const size_t line =
      definition.rfind(name + " ", 0) == 0 ? 0 : definition.find("\n" + name + " ") + 1;
  // Skips the name and the blank after it. With `n int sep=";"` as the first line, the line of t
  // starts at 14 and its type at 16.
  const size_t start = line + name.size() + 1;
  // The type ends with the first `")` after its start, which is why it needs a pattern: a plain
  // int has no such end, and a later one would be found.
  const size_t end = definition.find("\")", start) + 2;
  // What follows the type, such as the separator, is kept, so that only the type differs between
  // the two reads.
  return definition.substr(0, start) + type + definition.substr(end);
}

// A date or datetime field reads only the start of a value that goes on: the
// WARNING names the value, what is dropped and the type that reads it whole
// (for csv, every value of the column) or string; the definition as printed
// loses the rest, with the type named every value reads back.
TEST(InferenceReadBack, TextDroppedByDateOrDatetimeIsNamedWithATypeThatKeepsIt) {
  // Works in two rounds per case: the inferred definition must lose text, and the same definition
  // with the type of t replaced must not.
  ScratchDir dir;
  dir.Put("compare.py", kCompareInstants);
  // The field under test is called t in every sample, as the warning and the replacement below
  // rely on that name.
  struct DropCase {
    const char* name;
    const char* format;  // csv (';') or json
    std::string sample;
    std::string args;
    // Not always the value of the first row: where row 1 is a plain date, the warning names row 2,
    // the first value that goes on.
    std::string value;    // the value named in the WARNING
    const char* type;     // date or datetime
    // The tail of `value` after the part the type reads: a date takes 10 characters of
    // "2024-05-01T10:30:00Z", which leaves "T10:30:00Z".
    std::string dropped;  // what its read drops
    // Empty when no single pattern fits; the warning then offers string alone, and string is also
    // what the second round uses.
    std::string whole;    // the type named that reads every value whole, if any
  };
  // 11 + 60 = 71 characters. The warning shows the first 64 and "...", and as the date takes 10 of
  // them, the dropped part shows 64 - 10 = 54.
  const std::string longText = "2024-05-01 " + std::string(60, 'x');
  // The types named have the form WholeValuePatterns builds: "%Y-%m-%d" with "T%H:%M:%E*S" and
  // "%Ez" reads both "2024-05-01T10:30:00Z" and "2024-05-01T11:00:00.5+02:00". In the case with
  // 2024-05-02 the column mixes a bare date with one that has a time, so no such pattern reads
  // both values.
  const DropCase cases[] = {
      {"csv ISO date-times in UTC and with an offset", "csv",
       "n;t\n1;2024-05-01T10:30:00Z\n2;2024-05-01T11:00:00.5+02:00\n", "", "2024-05-01T10:30:00Z",
       "date", "T10:30:00Z", "timestamp_tz(\"%Y-%m-%dT%H:%M:%E*S%Ez\")"},
      {"csv fractions of a second in some values", "csv",
       "n;t\n1;2024-05-01 10:30:00.123\n2;2024-05-01 23:59:59\n", "", "2024-05-01 10:30:00.123",
       "datetime", ".123", "timestamp(\"%Y-%m-%d %H:%M:%E*S\")"},
      {"csv fraction and offset", "csv",
       "n;t\n1;2024-05-01 23:59:59-05:30\n2;2024-05-01 10:30:00.123+02\n", "",
       "2024-05-01 23:59:59-05:30", "datetime", "-05:30",
       "timestamp_tz(\"%Y-%m-%d %H:%M:%E*S%Ez\")"},
      {"csv day first with minutes", "csv", "n;t\n1;01.02.2024 10:30\n2;31.12.2024 23:05\n", "",
       "01.02.2024 10:30", "date", " 10:30", "timestamp(\"%d.%m.%Y %H:%M\")"},
      {"csv a value the time of day does not fit", "csv",
       "n;t\n1;2024-05-02\n2;2024-05-01 10:30\n3;NA\n", "--null NA", "2024-05-01 10:30", "date",
       " 10:30", ""},
      {"json fraction of a second", "json",
       "{\"t\":\"2024-05-01 10:30:00.123\",\"n\":1}\n{\"t\":\"2024-05-01 23:59:59\",\"n\":2}\n",
       "-s '|'", "2024-05-01 10:30:00.123", "datetime", ".123",
       "timestamp(\"%Y-%m-%d %H:%M:%E*S\")"},
      {"json minutes after a date", "json", "{\"t\":\"2024-05-01T10:30\"}\n", "",
       "2024-05-01T10:30", "date", "T10:30", "timestamp(\"%Y-%m-%dT%H:%M\")"},
      {"json offset without T", "json",
       "{\"t\":\"2024-05-01 10:30:00+02\",\"n\":1}\n{\"t\":\"2024-05-01 10:30:00Z\",\"n\":2}\n",
       "-s '|'", "2024-05-01 10:30:00+02", "datetime", "+02",
       "timestamp_tz(\"%Y-%m-%d %H:%M:%E*S%Ez\")"},
      {"json value longer than the sample kept", "json", "{\"t\":\"" + longText + "\"}\n", "",
       longText.substr(0, 64) + "...", "date", longText.substr(10, 54) + "...", ""},
  };
  // The steps depend on each other through s.qrd: inferred first, read with as it is, then
  // overwritten with the replaced type and read with again.
  for (const DropCase& c : cases) {
    const std::string format = c.format;
    const bool json = format == "json";
    const std::string sample = dir.Put(json ? "s.json" : "s.csv", c.sample);
    const RunResult infer = Infer(dir, json, sample, c.args);
    ASSERT_EQ(infer.status, 0) << c.name << "\n" << infer.err;
    const std::vector<std::string> warnings = Warnings(infer);
    // With `whole` set the sentence ends in "declare the field timestamp(...) or string.", without
    // it in "declare the field string."
    const std::string warning = "'t': reading '" + c.value + "' as " + c.type + " drops '" +
                                c.dropped + "'; to keep it, declare the field " +
                                (c.whole.empty() ? "" : c.whole + " or ") + "string.";
    // Exactly one warning is expected, so a second one, say for the field n, fails the case as
    // well.
    ASSERT_EQ(warnings, std::vector<std::string>{warning}) << c.name;

    // Kept as a text because it runs twice; s.qrd is opened anew on each run, so the second run
    // picks up the replaced type.
    const std::string readBack =
        json ? "$BIN/kiv_read_json s.qrd -y > back.txt"
             : "tail -n +2 s.csv | $BIN/kiv_cat s.qrd -x | $BIN/kiv_cat s.qrd -y > back.txt";
    // No separator is passed: this script has ';' for csv and '|' for json built in, and the
    // samples and options are chosen to suit.
    const std::string compare = std::string(KIV_PYTHON) + " compare.py " + format + " " +
                                (json ? "s.json" : "s.csv") + " back.txt";
    ASSERT_EQ(dir.Run(readBack, sample).status, 0) << c.name;
    // Here a difference is wanted. It shows that the warning is justified, as the inferred type
    // really does lose text.
    EXPECT_NE(dir.Run(compare).out, "") << c.name << ": the text is not dropped\n"
                                        << ReadFile(dir / "back.txt");

    // Without a type that reads the values whole, string takes its place, which the warning offers
    // in every case.
    dir.Put("s.qrd", WithType(ReadFile(dir / "s.qrd"), "t", c.whole.empty() ? "string" : c.whole));
    const RunResult back = dir.Run(readBack, sample);
    // The definition is printed along with the error, since a replacement gone wrong would show up
    // here first.
    ASSERT_EQ(back.status, 0) << c.name << "\n" << back.err << ReadFile(dir / "s.qrd");
    const RunResult cmp = dir.Run(compare);
    EXPECT_EQ(cmp.status, 0) << c.name << "\n" << cmp.err;
    // With the type named in the warning the rows must agree, where an offset spelled differently
    // for the same instant counts as equal.
    EXPECT_EQ(cmp.out, "") << c.name << "\n" << ReadFile(dir / "s.qrd");
  }
}

// A timestamp read keeps the instant of a text with a UTC offset and loses
// the offset: the WARNING names the first value whose offset is not 0 and
// timestamp_tz, which keeps it. The definition printed is unchanged.
TEST(InferenceReadBack, TimestampOffsetLostIsNamedWithTimestampTz) {
  // No python script is needed here: the expected output is written out in the cases and compared
  // as text.
  ScratchDir dir;
  // Ends in %Ez, so the offset is parsed with either type; the types differ in whether they keep
  // it.
  const std::string pattern = "%Y-%m-%dT%H:%M:%E*S%Ez";
  // Shared by two cases, because in both the first value with an offset other than 0 is the same.
  // The later "-05:30" in the json sample gets no warning of its own.
  const std::string warning =
      "'t': reading '2024-05-01T10:30:00+02:00' as timestamp drops '+02:00'; to keep it, declare "
      "the field timestamp_tz(\"" +
      pattern + "\") or string.";
  // Holds two expected outputs for one sample, so that the loss and its remedy are both pinned
  // down.
  struct OffsetCase {
    const char* name;
    bool json;
    std::string sample;
    std::string args;
    std::string definition;
    std::vector<std::string> warnings;
    // Instants printed in UTC: 10:30:00+02:00 becomes 08:30:00+00:00, and 10:30:00.5-05:30 becomes
    // 16:00:00.5+00:00.
    std::string read;    // the values read back with the definition printed
    // Local time and offset as in the sample, except that Z and -00:00 are printed as +00:00.
    std::string readTz;  // with timestamp_tz
  };
  // The second case holds only Z and -00:00. Both are offset 0, so nothing is lost, no warning may
  // appear, and the two types print the same.
  const OffsetCase cases[] = {
      {"json offsets",
       true,
       "{\"t\":\"2024-05-01T10:30:00Z\",\"n\":1}\n"
       "{\"t\":\"2024-05-01T10:30:00+02:00\",\"n\":2}\n"
       "{\"t\":\"2024-05-01T10:30:00.5-05:30\",\"n\":3}\n",
       "-s '|'",
       "t timestamp(\"" + pattern + "\") sep=\"|\"\nn int sep=\"\\n\"\n",
       {warning},
       "2024-05-01T10:30:00+00:00|1\n2024-05-01T08:30:00+00:00|2\n"
       "2024-05-01T16:00:00.5+00:00|3\n",
       "2024-05-01T10:30:00+00:00|1\n2024-05-01T10:30:00+02:00|2\n"
       "2024-05-01T10:30:00.5-05:30|3\n"},
      {"json offsets 0 only",
       true,
       "{\"t\":\"2024-05-01T10:30:00Z\"}\n{\"t\":\"2024-05-01T10:30:00-00:00\"}\n",
       "-s '|'",
       "t timestamp(\"" + pattern + "\") sep=\"\\n\"\n",
       {},
       "2024-05-01T10:30:00+00:00\n2024-05-01T10:30:00+00:00\n",
       "2024-05-01T10:30:00+00:00\n2024-05-01T10:30:00+00:00\n"},
      {"csv offsets with the pattern given",
       false,
       "t|n\n2024-05-01T10:30:00Z|1\n2024-05-01T10:30:00+02:00|2\n",
       "--timestamp '" + pattern + "'",
       "t timestamp(\"" + pattern + "\") sep=\"|\"\nn int sep=\"\\n\"\n",
       {warning},
       "2024-05-01T10:30:00+00:00|1\n2024-05-01T08:30:00+00:00|2\n",
       "2024-05-01T10:30:00+00:00|1\n2024-05-01T10:30:00+02:00|2\n"},
  };
  // Reads back twice as in the test above, but s.qrd is also checked against its expected text
  // before it is overwritten.
  for (const OffsetCase& c : cases) {
    const std::string sample = dir.Put(c.json ? "s.json" : "s.csv", c.sample);
    const RunResult infer = Infer(dir, c.json, sample, c.args);
    ASSERT_EQ(infer.status, 0) << c.name << "\n" << infer.err;
    EXPECT_EQ(ReadFile(dir / "s.qrd"), c.definition) << c.name;
    EXPECT_EQ(Warnings(infer), c.warnings) << c.name;
    // Prints to standard output instead of back.txt, as the text is compared here directly.
    const std::string readBack = c.json ? "$BIN/kiv_read_json s.qrd -y"
                                        : "tail -n +2 s.csv | $BIN/kiv_cat s.qrd -x | "
                                          "$BIN/kiv_cat s.qrd -y";
    const RunResult back = dir.Run(readBack, sample);
    ASSERT_EQ(back.status, 0) << c.name << "\n" << back.err;
    // Shows the loss itself: the instant is right, but +02:00 is gone.
    EXPECT_EQ(back.out, c.read) << c.name;
    // The pattern stays the same and only the type name changes, so a difference between the two
    // outputs comes from the type alone.
    dir.Put("s.qrd", WithType(ReadFile(dir / "s.qrd"), "t", "timestamp_tz(\"" + pattern + "\")"));
    const RunResult tz = dir.Run(readBack, sample);
    ASSERT_EQ(tz.status, 0) << c.name << "\n" << tz.err;
    // The type the warning names must bring the offsets back, otherwise its advice would be wrong.
    EXPECT_EQ(tz.out, c.readTz) << c.name;
  }
}

}  // namespace
}  // namespace kiv::testing
