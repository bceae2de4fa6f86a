// csv_to_qrd run as a process: separator, quote and header names against
// python's csv module on files written by csv.writer, column types of
// real-world values, kiv_cat reading the data with the definition, every
// failure of the program (exit 20, nothing written) and the sample limit.
#include <gtest/gtest.h>

#include <sstream>

#include "common/definitions/definitions.h"
#include "common/runtime/boot.h"
#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

// Writes one file per delimiter, quoting mode, line end and byte-order mark,
// and a manifest line per file: name, delimiter, quote csv.Sniffer finds ("-"
// when it finds none and only defaults to '"'), dos flag, and the first row
// of csv.reader.
constexpr const char* kFixtures = R"PY(
import csv, json
def rows(delim, quoting):
    amount = ["1.25", "10.5"] if delim == "," else ["1,25", "10,5"]
    text = ["a" + delim + "b", "c"] if quoting == csv.QUOTE_ALL else ["ab", "c"]
    return [
        ["code", " name ", "iso", "de", "mixed", "ts", "tm", "iv", "ivn", "amount", "big", "f", "d", "text"],
        ["001", "x", "2024-01-31", "31.01.2024", "2024-01-31", "2024-01-31 10:00:00.123456",
         "10:00:00", "123:04:05", "123:04:05.5", amount[0], "1" * 40, "1" + "0" * 37, "1234567" + "0" * 33, text[0]],
        ["010", "y", "2023-12-01", "01.12.2023", "01.12.2023", "2023-12-01 23:59:59.5",
         "23:59:59", "1:02:03", "0:00:01.25", amount[1], "2" * 40, "0.5", "2.5", text[1]],
    ]
names = {",": "comma", ";": "semicolon", "|": "bar", "\t": "tab"}
modes = {"all": csv.QUOTE_ALL, "minimal": csv.QUOTE_MINIMAL, "none": csv.QUOTE_NONE}
manifest = open("manifest.txt", "w")
for delim, dname in names.items():
    for mname, quoting in modes.items():
        for eol in ("\n", "\r\n"):
            for bom in (False, True):
                name = "%s_%s_%s%s.csv" % (dname, mname, "crlf" if eol == "\r\n" else "lf",
                                           "_bom" if bom else "")
                enc = "utf-8-sig" if bom else "utf-8"
                with open(name, "w", newline="", encoding=enc) as f:
                    csv.writer(f, delimiter=delim, quoting=quoting, lineterminator=eol,
                               escapechar="\\").writerows(rows(delim, quoting))
                sample = open(name, newline="", encoding="utf-8-sig").read()
                sniffer = csv.Sniffer()
                dialect = sniffer.sniff(sample, delimiters=",;|\t")
                found = sniffer._guess_quote_and_delimiter(sample, ",;|\t")[0]
                header = next(csv.reader(open(name, newline="", encoding="utf-8-sig"),
                                         delimiter=dialect.delimiter))
                manifest.write(json.dumps([name, dialect.delimiter,
                                           dialect.quotechar if found else "-",
                                           eol == "\r\n", [h.strip() for h in header]]) + "\n")
# QUOTE_MINIMAL quoting a value that holds the separator.
with open("minimal_quoted_separator.csv", "w", newline="") as f:
    csv.writer(f, lineterminator="\n").writerows([["id", "text"], ["1", "a,b"], ["2", "c"]])
print(csv.Sniffer().sniff(open("minimal_quoted_separator.csv").read(), delimiters=",;|\t").delimiter)
)PY";

// One manifest line. ReadManifest() fills the members by position, so their order has to follow
// the order in which the script writes the values; the header comes last because its length
// varies.
struct Fixture {
  std::string name;
  std::string delimiter;
  std::string quote;  // "-": none
  bool dos = false;
  std::vector<std::string> header;
};

// The manifest lines, read with python's json.
std::vector<Fixture> ReadManifest(const ScratchDir& dir) {
  // Python decodes the JSON and prints the values joined by the byte 0x01, which occurs in none of
  // the delimiters or names, so the C++ side can split the line without a JSON parser. A tab or a
  // bar as delimiter passes through unharmed. The dos flag is printed as 1 or 0.
  const RunResult r = dir.Run(std::string(KIV_PYTHON) +
                              " -c 'import json,sys\nfor l in open(\"manifest.txt\"):\n"
                              "  n,d,q,dos,h=json.loads(l)\n"
                              "  print(\"\\x01\".join([n,d,q,str(int(dos))]+h))'");
  std::vector<Fixture> out;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream fields(line);
    while (std::getline(fields, part, '\x01')) parts.push_back(part);
    Fixture f{parts[0], parts[1], parts[2], parts[3] == "1", {}};
    // The first four parts are name, delimiter, quote and dos flag; what follows is the header,
    // one part per column.
    f.header.assign(parts.begin() + 4, parts.end());
    out.push_back(f);
  }
  return out;
}

// Returns the value of the first INFO line with this key, or "-" without one, which is also the
// manifest's mark for a file without a quote. That lets the test compare the two directly.
std::string InfoValue(const RunResult& r, const std::string& key) {
  for (const std::string& l : r.Lines())
    if (l.rfind("INFO|" + key + "|", 0) == 0) {
      // The 6 is "INFO|" plus the bar after the key. Cutting at the last bar keeps a value that is
      // itself a bar: from "INFO|detected separator|||" the rest is "||", and the part before its
      // last bar is "|".
      const std::string rest = l.substr(6 + key.size());
      return rest.substr(0, rest.rfind('|'));
    }
  return "-";
}

TEST(CsvToQrd, PythonCsvFilesDetectedAsCsvSnifferDoesAndReadByKivCat) {
  ScratchDir dir;
  dir.Put("fixtures.py", kFixtures);
  const RunResult py = dir.Run(std::string(KIV_PYTHON) + " fixtures.py");
  ASSERT_EQ(py.status, 0) << py.err;
  const std::vector<Fixture> fixtures = ReadManifest(dir);
  // Four delimiters, three quoting modes, two line ends, with and without a byte-order mark: 4 * 3
  // * 2 * 2 = 48. The check keeps the loop from passing on a manifest that came out short or
  // empty.
  ASSERT_EQ(fixtures.size(), 48u);
  // This test parses definitions within its own process, beside the programs it starts, so the
  // runtime is booted before the first LoadAndParseFields().
  Boot("csv_to_qrd_test");
  for (const Fixture& f : fixtures) {
    const std::string eol = f.dos ? " --dos-eol" : "";
    const RunResult r = dir.Run("$BIN/csv_to_qrd -i " + f.name + " -o f.qrd" + eol);
    ASSERT_EQ(r.status, 0) << f.name << "\n" << r.err;
    // The log writes a tab as \t.
    EXPECT_EQ(InfoValue(r, "detected separator"), f.delimiter == "\t" ? "\\t" : f.delimiter)
        << f.name;
    // In the minimal mode no value of these rows needs quotes, so those files hold none, just as
    // in the mode without quoting; "-" is then expected, because InfoValue() finds no such line.
    EXPECT_EQ(InfoValue(r, "detected quote"), f.quote) << f.name;

    TypeTraitsCollection fields;
    ASSERT_EQ(LoadAndParseFields(dir / "f.qrd", fields), std::nullopt) << f.name;
    std::vector<std::string> names;
    for (const auto& field : fields) names.push_back(field->name);
    // The second column is written as " name " and expected as "name": the script strips the names
    // in the manifest, and the definition has to hold them trimmed too.
    EXPECT_EQ(names, f.header) << f.name;

    // The two programs name the option for CR LF differently: csv_to_qrd takes --dos-eol, kiv_cat
    // takes --text-input-dos-eol.
    const std::string in = f.dos ? " --text-input-dos-eol" : "";
    // Dropping the first line removes the header and, where there is one, the byte-order mark in
    // front of it, so kiv_cat needs no --skip-bom here. The data goes through a binary file to
    // show that the definition works in both directions.
    const RunResult bin = dir.Run("tail -n +2 " + f.name + " | $BIN/kiv_cat f.qrd -x" + in + " > f.bin");
    EXPECT_EQ(bin.status, 0) << f.name << "\n" << bin.err << ReadFile(dir / "f.qrd");
    const RunResult text = dir.Run("$BIN/kiv_cat f.qrd -y < f.bin");
    EXPECT_EQ(text.status, 0) << f.name << "\n" << text.err;
    // The fixtures have two data rows, and neither holds a line break within a value, so two line
    // feeds mean that no row was lost, split or joined.
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 2) << f.name;
  }

  // Where the detection decides otherwise: a separator inside one quoted
  // value makes the counts differ, so no separator fits (csv.Sniffer: ',').
  EXPECT_EQ(py.out, ",\n");
  const RunResult q = dir.Run("$BIN/csv_to_qrd -i minimal_quoted_separator.csv");
  EXPECT_EQ(q.status, 0);
  EXPECT_EQ(InfoValue(q, "detected separator"), "-");
  EXPECT_EQ(q.out, "id,text string sep=\"\\n\"\n");
}

TEST(CsvToQrd, RealWorldColumnTypes) {
  ScratchDir dir;
  dir.Put("fixtures.py", kFixtures);
  ASSERT_EQ(dir.Run(std::string(KIV_PYTHON) + " fixtures.py").status, 0);
  // With a semicolon as delimiter the script writes the amounts with a decimal comma, so this file
  // also covers decimal_sep.
  const RunResult r = dir.Run("$BIN/csv_to_qrd -i semicolon_minimal_lf.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  // The values behind the less obvious types: "001" would lose its zeros as a number; "mixed" has
  // two date patterns; 123 hours do not fit a time of day, and a fraction makes the interval an
  // interval_ns; "big" has 40 digits, more than decimal(38) holds. A 1 with 37 zeros beside 0.5
  // needs 39 digits in all and becomes float, while 1234567 with 33 zeros, about 1.2e39, lies
  // beyond the float range and becomes double.
  EXPECT_EQ(r.out,
            "code string sep=\";\"\n"
            "name string sep=\";\"\n"
            "iso date(\"%Y-%m-%d\") sep=\";\"\n"
            "de date(\"%d.%m.%Y\") sep=\";\"\n"
            "mixed string sep=\";\"\n"
            "ts timestamp(\"%Y-%m-%d %H:%M:%S.%E*f\") sep=\";\"\n"
            "tm time(\"%H:%M:%S\") sep=\";\"\n"
            "iv interval sep=\";\"\n"
            "ivn interval_ns sep=\";\"\n"
            "amount decimal(38,2) sep=\";\" decimal_sep=\",\"\n"
            "big string sep=\";\"\n"
            "f float sep=\";\"\n"
            "d double sep=\";\"\n"
            "text string sep=\"\\n\"\n");
  // The log shows the header line as it stands in the file, with the blanks around " name ", while
  // the definition above has the trimmed name. The three sample lines include the header.
  EXPECT_EQ(r.Messages(), (std::vector<std::string>{
                              "INFO|input|semicolon_minimal_lf.csv|",
                              "INFO|sample lines|3|",
                              "INFO|detected separator|;|",
                              "INFO|header|code, name ,iso,de,mixed,ts,tm,iv,ivn,amount,big,f,d,text|",
                          }));

  // Gaps: null with --null '', an ordinary value (so string) without.
  dir.Put("gaps.csv", "a,b\n1,x\n,y\n3,\n");
  // Column a holds 1, nothing and 3. With the empty text as null token the gap is NULL and the
  // rest are integers; without it the gap is an ordinary value that no integer can be. The inline
  // form ends without a line feed, so the expected text has none.
  const RunResult gaps = dir.Run("$BIN/csv_to_qrd -i gaps.csv --null '' --inline");
  EXPECT_EQ(gaps.out, "a int null=\"\" sep=\",\", b string null=\"\" sep=\"\\n\"");
  EXPECT_EQ(dir.Run("$BIN/csv_to_qrd -i gaps.csv --inline").out,
            "a string sep=\",\", b string sep=\"\\n\"");
}

// One run of the program. Whether the run has to fail is not stated separately: RunCases() derives
// the expected exit status from the FAIL lines of the log, and those are compared with the
// messages given here.
struct Case {
  const char* name;
  std::string input;
  std::string args;
  std::string out;  // expected standard output ("" for failures)
  std::vector<std::string> messages;  // WARNING and FAIL lines, and the INFO lines named
};

// Runs the cases; a case with a FAIL line must exit 20 and write nothing to
// standard output or to out.qrd.
void RunCases(const std::vector<Case>& cases) {
  // The cases share one directory, so out.qrd is removed before each run; otherwise a file left by
  // an earlier case would make the check for a failed one meaningless.
  ScratchDir dir;
  for (const Case& c : cases) {
    std::remove((dir / "out.qrd").c_str());
    // The input is also passed to the command as its standard input, so a case needs no -i. The
    // case of the missing file names its own path.
    const std::string in = dir.Put("in.csv", c.input);
    const RunResult r = dir.Run("$BIN/csv_to_qrd " + c.args, in);
    std::vector<std::string> messages;
    // Of the INFO lines just the detected values and the header are kept, so a case need not list
    // the echoed options or the number of sample lines. The kept lines are compared in order,
    // which also fixes the sequence of the program's steps.
    for (const std::string& m : r.Messages())
      if (m.rfind("INFO|detected", 0) == 0 || m.rfind("INFO|header|", 0) == 0 ||
          m.rfind("INFO", 0) != 0)
        messages.push_back(m);
    EXPECT_EQ(messages, c.messages) << c.name << "\n" << r.err;
    const bool failed = !r.Failures().empty();
    EXPECT_EQ(r.status, failed ? 20 : 0) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    // The check has weight for the cases that pass -o out.qrd: they fail at different stages,
    // before and after the type detection, and none may leave a file behind.
    if (failed) {
      EXPECT_FALSE(std::filesystem::exists(dir / "out.qrd")) << c.name;
    }
  }
}

TEST(CsvToQrd, Failures) {
  // Input that reads without trouble, so a case that uses it fails because of its options or its
  // output path and not because of the data.
  const std::string ok = "a,b\n1,2\n";
  // The FAIL line on an empty header name: the column and the -h option to
  // give, when one can.
  const auto emptyName = [](int column, const std::string& option) {
    // Columns in the message count from 1 and generated names from 0, so an empty second column is
    // proposed as field_001. An empty option stands for the message without a proposal.
    return "FAIL|||Column " + std::to_string(column) +
           " has an empty name in the header line; name the columns with -h" +
           (option.empty() ? "" : ", such as -h " + option) + ".";
  };
  // The INFO lines show how far a run got: a header given with -h is logged while the options are
  // parsed, so it precedes any failure in the data. "Line no." counts the header line and "record
  // no." does not: in the case of differing field counts the short line is the fifth of the input
  // and record 4. The name "a,b" gets no proposal because -h splits its argument at commas. A
  // carriage return followed by x ends no dos line, so that line fails.
  RunCases({
      {"missing argument", ok, "-s", "", {"FAIL|||Option '-s' requires an argument."}},
      {"long-only option as short", ok, "-j", "", {"FAIL|||Unrecognized option: '-j'."}},
      {"unknown long option", ok, "--nope", "", {"FAIL|||Unrecognized option: '--nope'."}},
      {"empty optional quote", ok, "--optional-quote ''", "",
       {"FAIL|||Optional quote doesn't contain any character."}},
      {"empty header option", ok, "-h ''", "", {"FAIL|||Error parsing header: ''."}},
      {"optional quote without separator", ok, "--optional-quote \"'\"", "",
       {"FAIL|||Can't detect field separator if optional quote is specified."}},
      {"both end-of-line options", ok, "--dos-eol --mac-eol", "",
       {"FAIL|||--dos-eol can't be used with --mac-eol option."}},
      {"input file missing", ok, "-i missing.csv", "",
       {"FAIL|||Can't open input file: 'missing.csv' (No such file or directory)."}},
      {"missing end of line disallowed", "a,b\n1,2", "--disallow-missing-separator-at-eof -o out.qrd",
       "", {"FAIL|||Line reading failed (line no. 2)."}},
      {"carriage return inside a dos line", "a,b\r\n1,2\rx\r\n", "--dos-eol", "",
       {"FAIL|||Line reading failed (line no. 2)."}},
      {"header only", "a,b\n", "", "", {"FAIL|||No input data."}},
      {"empty input", "", "-n", "", {"FAIL|||No input data."}},
      {"provided and file header", "a,b,c\n1,2,3\n", "-s , -h x,y", "",
       {"INFO|header|x,y|", "FAIL|||Different number of fields in provided header and file header: 2:3."}},
      {"provided and parsed header", "\"a\",\"b\",\"c\"\n\"1\",\"2\",\"3\"\n", "-s , -q '\"' -h x,y",
       "", {"INFO|header|x,y|", "FAIL|||Different number of fields in provided header and file header: 2:3."}},
      {"header line rejected", "a,b\n\"1\",\"2\"\n", "-s , -q '\"'", "",
       {"FAIL|||Quote at line beginning not found (header).", "FAIL|||Error parsing header: 'a,b'."}},
      {"quote at line beginning", "\"a\",\"b\"\nc,\"d\"\n", "-n -s , -q '\"'", "",
       {"FAIL|||Quote at line beginning not found (record no. 2)."}},
      {"quote at line end", "\"a\",\"b\",\n", "-n -s , -q '\"'", "",
       {"FAIL|||Quote at line end not found (record no. 1)."}},
      {"quote inside a quoted field not doubled", "\"a\"x\",\"b\"\n", "-n -s , -q '\"'", "",
       {"FAIL|||Parsing error (record no. 1)."}},
      {"header and data counts", "1,2,3\n", "-n -s , -h a,b", "",
       {"INFO|header|a,b|", "FAIL|||Different number of fields in header and data: 2:3."}},
      {"record field counts", "a,b,c\n1,2,3\n4,5,6\n7,8,9\n10,11\n", "-s ,", "",
       {"INFO|header|a,b,c|", "FAIL|||Different number of fields: 3:2 (record no. 1, 4)."}},
      {"output file cannot be opened", ok, "-o /nonexistent/out.qrd", "",
       {"INFO|detected separator|,|", "INFO|header|a,b|",
        "FAIL|||Can't open output file: '/nonexistent/out.qrd'."}},
      {"duplicate header names", "a, a\n1,2\n", "-o out.qrd", "",
       {"INFO|detected separator|,|", "INFO|header|a, a|",
        "FAIL|||Duplicate field name defined: 'a'."}},
      // An empty name names no field: the column and the names to give.
      {"empty header name", "a,,b\n1,2,3\n", "-o out.qrd", "",
       {"INFO|detected separator|,|", "INFO|header|a,,b|", emptyName(2, "a,field_001,b")}},
      {"row names written by R", "\"\",\"mpg\",\"cyl\"\n\"Mazda RX4\",21,6\n", "-o out.qrd", "",
       {"INFO|detected separator|,|", "INFO|header|\"\",\"mpg\",\"cyl\"|",
        emptyName(1, "field_000,mpg,cyl")}},
      {"separator at the end of the header line", "a,b,\n1,2,\n", "-o out.qrd", "",
       {"INFO|detected separator|,|", "INFO|header|a,b,|", emptyName(3, "a,b,field_002")}},
      {"blank name, others in quotes for the shell", "first name; ;x y\n1;2;3\n", "", "",
       {"INFO|detected separator|;|", "INFO|header|first name, ,x y|",
        emptyName(2, "'first name,field_001,x y'")}},
      {"empty name with separator and quote given", "'a';'';'b'\n'1';'2';'3'\n",
       "-s ';' -q \"'\"", "",
       {"INFO|header|a,,b|", emptyName(2, "a,field_001,b")}},
      {"empty name beside one -h cannot give", "a,b;;c\n1;2;3\n", "", "",
       {"INFO|detected separator|;|", "INFO|header|a,b,,c|", emptyName(2, "")}},
      // The inline form is checked as printed: a field beyond the inline
      // parser's 512 characters fails (the multi-line form takes it).
      {"inline field too long to read back", std::string(520, 'n') + ",b\n1,2\n",
       "--inline -o out.qrd", "",
       {"INFO|detected separator|,|", "INFO|header|" + std::string(520, 'n') + ",b|",
        "FAIL|||Field definition parse error: '" + std::string(512, 'n') + "'."}},
  });
}

// These runs fix how options, quoting and line ends shape the fields. Apart from the CR LF case
// with separator and quote given, they succeed, so the printed definition is compared in full.
// Generated names start at field_000, and the last field ends with a line feed in the definition
// whatever the line end of the file is, since that is given by an option and not by the
// definition.
TEST(CsvToQrd, SplittingHeaderAndOptions) {
  // Some expectations need a closer look. Without --dos-eol the carriage return stays in the last
  // column: the name becomes b\r, and "2\r" is no integer, so the field is string. With --dos-eol
  // a bare line feed is data, so "1,x\ny" is one record of two fields. The six quotes in a row are
  // an outer pair around two doubled ones, a value of two quotes. A line "a,b," has three fields,
  // the last one empty.
  RunCases({
      {"optional quote splits", "'a;b';c\nx;'y'\n", "-n -s ';' --optional-quote \"'\"",
       "field_000 string sep=\";\" optional_quote=\"'\"\n"
       "field_001 string sep=\"\\n\" optional_quote=\"'\"\n",
       {}},
      // An empty field is a field wherever the definition reads one.
      {"optional quote: final separator, an empty last field", "\"a\",\"b\",\n\"c\",\"d\",\n",
       "-n -s , --optional-quote '\"' --inline",
       "field_000 string sep=\",\" optional_quote=\"\\\"\", field_001 string sep=\",\" "
       "optional_quote=\"\\\"\", field_002 string sep=\"\\n\" optional_quote=\"\\\"\"",
       {}},
      {"optional quote: an empty last value", "a,b\n1,x\n2,\n",
       "-s , --optional-quote '\"' --inline",
       "a int sep=\",\" optional_quote=\"\\\"\", b string sep=\"\\n\" optional_quote=\"\\\"\"",
       {"INFO|header|a,b|"}},
      {"optional quote: empty first, only separators, quoted empty",
       "a,b,c\n5,x,1\n,,\n6,\"\",2\n", "-s , --optional-quote '\"' --null '' --inline",
       "a int null=\"\" sep=\",\" optional_quote=\"\\\"\", b string null=\"\" sep=\",\" "
       "optional_quote=\"\\\"\", c int null=\"\" sep=\"\\n\" optional_quote=\"\\\"\"",
       {"INFO|header|a,b,c|"}},
      {"an empty line is one empty field", "x\n1\n\n2\n", "-s , --inline", "x string sep=\"\\n\"",
       {"INFO|header|x|",
        "WARNING|||'x': some values are empty, so the field is string; with --null '' they are "
        "NULL and it is int."}},
      {"unquoted final separator: empty last field", "a,b,\nc,d,\n", "-n -s , --null '' --inline",
       "field_000 string null=\"\" sep=\",\", field_001 string null=\"\" sep=\",\", "
       "field_002 string null=\"\" sep=\"\\n\"",
       {"WARNING|||'field_002': value is always null, can't determine data type."}},
      {"doubled quotes are one quote", "\"a\"\"x\",\"b\"\n\"\"\"\"\"\",\"1\"\n",
       "-s , -q '\"' --inline",
       "a\"x string sep=\",\" quote=\"\\\"\", b int sep=\"\\n\" quote=\"\\\"\"",
       {"INFO|header|a\"x,b|"}},
      {"CR LF with a separator found", "a,b\r\n1,2\r\n3,4\r\n", "",
       "a int sep=\",\"\nb\\r string sep=\"\\n\"\n",
       {"WARNING|||Lines end with CR LF; use --dos-eol.", "INFO|detected separator|,|",
        "INFO|header|a,b\\r|"}},
      {"CR LF with the separator given", "a,b\r\n1,2\r\n", "-s , --inline",
       "a int sep=\",\", b\\r string sep=\"\\n\"",
       {"WARNING|||Lines end with CR LF; use --dos-eol.", "INFO|header|a,b\\r|"}},
      {"CR LF with separator and quote given", "a,\"b\"\r\n1,\"2\"\r\n",
       "-s , --optional-quote '\"' -o out.qrd", "",
       {"WARNING|||Lines end with CR LF; use --dos-eol.",
        "FAIL|||Error parsing header: 'a,\"b\"\\r'."}},
      {"double-quoted names without a quote in effect", "\"id\",\" name\"\n1,2\n", "-s ,",
       "id int sep=\",\"\nname int sep=\"\\n\"\n", {"INFO|header|\"id\",\" name\"|"}},
      {"empty separator: one field per line", "'a,b'\n'c,d'\n", "-n -s ''",
       "field_000 string sep=\"\\n\" quote=\"'\"\n", {"INFO|detected quote|'|"}},
      {"empty quote: separator still detected", "'a','b'\n'c','d'\n", "-n -q ''",
       "field_000 string sep=\",\"\nfield_001 string sep=\"\\n\"\n", {"INFO|detected separator|,|"}},
      {"separator candidate order with quotes", "'a';'b'\n'c';'d'\n", "-n",
       "field_000 string sep=\";\" quote=\"'\"\nfield_001 string sep=\"\\n\" quote=\"'\"\n",
       {"INFO|detected separator|;|", "INFO|detected quote|'|"}},
      {"long separator", "a;b\n1;2\n", "-s ';;' -o out.qrd", "",
       {"WARNING|||Separator contains 2 characters, using first character.", "INFO|header|a,b|"}},
      {"mac end of line", "a,b\r1,2\r", "--mac-eol", "a int sep=\",\"\nb int sep=\"\\n\"\n",
       {"INFO|detected separator|,|", "INFO|header|a,b|"}},
      {"dos end of line keeps a bare line feed", "a,b\r\n1,x\ny\r\n", "--dos-eol --inline",
       "a int sep=\",\", b string sep=\"\\n\"", {"INFO|detected separator|,|", "INFO|header|a,b|"}},
      {"missing final end of line allowed", "a,b\n1,2", "--inline", "a int sep=\",\", b int sep=\"\\n\"",
       {"INFO|detected separator|,|", "INFO|header|a,b|"}},
      {"names given, trimmed", "1;2\n", "-n -h ' x , y ' --inline", "x int sep=\";\", y int sep=\"\\n\"",
       {"INFO|header|x,y|", "INFO|detected separator|;|"}},
      {"tab output separator", "a\n1\n", "-s '' --output-separator '\t'", "a\tint\tsep=\"\\n\"\n",
       {"INFO|header|a|"}},
      {"patterns from the options", "d;t\n2024/01/31;10h00\n",
       "-s ';' --date %Y/%m/%d --time %Hh%M --inline",
       "d date(\"%Y/%m/%d\") sep=\";\", t time(\"%Hh%M\") sep=\"\\n\"", {"INFO|header|d,t|"}},
  });
}

// What the detection leaves in the values is said with the options that
// read them: quotes kept in values, empty values that make a column string,
// a byte-order mark that the readers do not skip by themselves.
TEST(CsvToQrd, WarningsNameTheOptionsThatReadTheSample) {
  // Two cases expect this text, one with the separator detected and one with it given, so the
  // advice has to be the same whichever way the separator was found.
  const std::string quoted = "Values of 'name', 'city' are quoted and the quotes are read as part "
                             "of them; use -s , --optional-quote '\"' to read them without.";
  // The numbers are bare while the strings are quoted, so a quote required around every value
  // cannot fit and the optional one does. The doubled quotes in the last line have to be accepted
  // as part of a quoted value for the advice to hold.
  const std::string r = "\"name\",\"city\",\"n\"\n\"Ann\",\"Oslo\",1\n\"Bo\",\"X \"\"y\"\"\",2\n";
  // Several cases show when to stay silent: with -q '' the quotes were chosen to be data; in "Ann"
  // Lee text follows the closing quote, so the optional quote would not read it; a text column
  // gains no other type from --null ''; and a null token already given brings no advice about
  // another. In the case of lines in quotes the commas number 2 and 3, so no separator is found.
  // The literal before "1\n" is split because a hex escape would otherwise take in the digit 1.
  RunCases({
      {"strings quoted, numbers bare", r, "--inline",
       "name string sep=\",\", city string sep=\",\", n int sep=\"\\n\"",
       {"INFO|detected separator|,|", "INFO|header|\"name\",\"city\",\"n\"|",
        "WARNING|||" + quoted}},
      {"strings quoted, separator given", r, "-s , --inline",
       "name string sep=\",\", city string sep=\",\", n int sep=\"\\n\"",
       {"INFO|header|\"name\",\"city\",\"n\"|", "WARNING|||" + quoted}},
      // The one-field definition would not read the data line: it fails.
      {"every line in quotes, not every value", "\"id\",\"n\",\"name\"\n\"a\",1,\"x,y\"\n",
       "--inline", "",
       {"WARNING|||Only some values are quoted; use -s , --optional-quote '\"' (every line then "
        "has 3 fields).",
        "INFO|detected quote|\"|", "INFO|header|id\",\"n\",\"name|",
        "FAIL|||Line 2 of the sample does not read with the definition found ('id\",\"n\",\"name': "
        "\"a\" is not 'string'); use -s , --optional-quote '\"' (every line then has 3 fields)."}},
      {"strings in single quotes", "id;name\n1;'Ann'\n2;''\n", "--inline",
       "id int sep=\";\", name string sep=\"\\n\"",
       {"INFO|detected separator|;|", "INFO|header|id,name|",
        "WARNING|||Values of 'name' are quoted and the quotes are read as part of them; use -s "
        "';' --optional-quote \"'\" to read them without."}},
      {"quoting switched off", r, "-q '' --inline",
       "name string sep=\",\", city string sep=\",\", n int sep=\"\\n\"",
       {"INFO|detected separator|,|", "INFO|header|\"name\",\"city\",\"n\"|"}},
      {"a quote that the optional quote does not read", "name,n\n\"Ann\" Lee,1\n\"Bo\",2\n",
       "--inline", "name string sep=\",\", n int sep=\"\\n\"",
       {"INFO|detected separator|,|", "INFO|header|name,n|"}},
      {"numbers with gaps", "d,co2\n1,316.1\n2,\n3,317.5\n", "--inline",
       "d int sep=\",\", co2 string sep=\"\\n\"",
       {"INFO|detected separator|,|", "INFO|header|d,co2|",
        "WARNING|||'co2': some values are empty, so the field is string; with --null '' they are "
        "NULL and it is decimal."}},
      {"dates and integers with gaps", "id;day;n\n1;2024-01-31;\n;;7\n", "--inline",
       "id string sep=\";\", day string sep=\";\", n string sep=\"\\n\"",
       {"INFO|detected separator|;|", "INFO|header|id,day,n|",
        "WARNING|||'id': some values are empty, so the field is string; with --null '' they are "
        "NULL and it is int.",
        "WARNING|||'day': some values are empty, so the field is string; with --null '' they are "
        "NULL and it is date.",
        "WARNING|||'n': some values are empty, so the field is string; with --null '' they are "
        "NULL and it is int."}},
      {"gaps in text, or nothing but gaps", "a,b,c\n1,x,\n2,,\n", "--inline",
       "a int sep=\",\", b string sep=\",\", c string sep=\"\\n\"",
       {"INFO|detected separator|,|", "INFO|header|a,b,c|"}},
      {"gaps with another null token", "a,b\n1,\n2,NA\n", "--null NA --inline",
       "a int null=\"NA\" sep=\",\", b string null=\"NA\" sep=\"\\n\"",
       {"INFO|detected separator|,|", "INFO|header|a,b|"}},
      {"byte-order mark", "\xEF\xBB\xBFid,n\n1,2\n", "--inline",
       "id int sep=\",\", n int sep=\"\\n\"",
       {"WARNING|||The sample begins with a UTF-8 byte-order mark (skipped here); programs that "
        "read the file from its start need --skip-bom.",
        "INFO|detected separator|,|", "INFO|header|id,n|"}},
      {"byte-order mark, unbuffered", "\xEF\xBB\xBF" "1\n", "-n --unbuffered --inline",
       "field_000 int sep=\"\\n\"",
       {"WARNING|||The sample begins with a UTF-8 byte-order mark (skipped here); programs that "
        "read the file from its start need --skip-bom."}},
  });
}

// The definition is checked on the sample lines as kiv_cat -x reads them:
// one that does not read its own sample is a failure, naming the line and
// the options that split every line. Every value quoted, one of them the
// separator itself, defeats the separator detection.
TEST(CsvToQrd, DefinitionThatDoesNotReadItsSampleFails) {
  // The commas number 1, 2 and 1 per line, so counting them finds no separator. Counting the
  // sequence quote, comma, quote does not help either: in the second line it starts at the third
  // and again at the fifth character, sharing the quote between them, which is the "2 time(s)" of
  // the warning below.
  const std::string allQuoted = "\"a\",\"b\"\n\"1\",\",\"\n\"2\",\"x\"\n";
  // Read as one quoted field, the header loses its outer quotes and the name becomes a","b. In the
  // second line the value already ends after "1", where the definition expects the end of the
  // line. The line number counts the header line.
  const std::string fail = "FAIL|||Line 2 of the sample does not read with the definition found "
                           "('a\",\"b': \"1\" is not 'string'); use -s , -q '\"' (every line then "
                           "has 2 fields).";
  RunCases({
      {"every value quoted, one is the separator", allQuoted, "-o out.qrd", "",
       {"INFO|detected quote|\"|", "INFO|header|a\",\"b|", fail}},
      {"the quote given", allQuoted, "-q '\"' -o out.qrd", "",
       {"WARNING|||No field separator detected: '\",\"' is found 1 time(s) in line 1 but 2 "
        "time(s) in line 2.",
        "INFO|header|a\",\"b|", fail}},
      {"no header line", allQuoted, "-n -o out.qrd", "",
       {"INFO|detected quote|\"|",
        "FAIL|||Line 1 of the sample does not read with the definition found ('field_000': "
        "\"a\" is not 'string'); use -s , -q '\"' (every line then has 2 fields)."}},
      {"the options named read it", allQuoted, "-s , -q '\"' --inline",
       "a int sep=\",\" quote=\"\\\"\", b string sep=\"\\n\" quote=\"\\\"\"", {"INFO|header|a,b|"}},
      {"no options split it", "\"a\"\n\"1\"x\"\n", "", "",
       {"INFO|detected quote|\"|", "INFO|header|a|",
        "FAIL|||Line 2 of the sample does not read with the definition found ('a': \"1\" is "
        "not 'string')."}},
  });
}

// Columns that the sample leaves open: ',' taken as the decimal separator
// where it may group thousands, and a column of nothing but null tokens (the
// WARNING json_to_qrd gives for a member always null). The definition stays.
TEST(CsvToQrd, ColumnsTheSampleLeavesOpen) {
  // The text quotes the first value of the column that looks grouped, here 100,000, and shows what
  // it means under the reading chosen.
  const std::string thousands =
      "WARNING|||'amount': ',' is read as the decimal separator, so '100,000' is 100.000; if it "
      "groups thousands, declare the field decimal(38,0) thousands_sep=\",\".";
  // The scale counts the fraction digits that matter: 2,083 needs three, while -100,000 beside 932
  // needs none and 0,500 beside 1,000 needs one. The warning stays away where the column cannot be
  // grouped thousands: 1,25 has two digits after the comma, 1234,567 has four before it, and 0,500
  // would be a group led by a lone zero.
  RunCases({
      {"groups of three digits after a comma", "id;amount\n1;100,000\n2;2,083\n3;932\n",
       "--inline", "id int sep=\";\", amount decimal(38,3) sep=\"\\n\" decimal_sep=\",\"",
       {"INFO|detected separator|;|", "INFO|header|id,amount|", thousands}},
      {"negative and null values beside them", "id;amount\nNA;NA\n1;-100,000\n2;932\n",
       "--null NA --inline",
       "id int null=\"NA\" sep=\";\", amount decimal(38,0) null=\"NA\" sep=\"\\n\" "
       "decimal_sep=\",\"",
       {"INFO|detected separator|;|", "INFO|header|id,amount|",
        "WARNING|||'amount': ',' is read as the decimal separator, so '-100,000' is -100.000; if "
        "it groups thousands, declare the field decimal(38,0) thousands_sep=\",\"."}},
      {"other digit counts after a comma", "a;b;c\n1,25;0,500;1234,567\n2,083;1,000;1,000\n",
       "--inline",
       "a decimal(38,3) sep=\";\" decimal_sep=\",\", b decimal(38,1) sep=\";\" decimal_sep=\",\", "
       "c decimal(38,3) sep=\"\\n\" decimal_sep=\",\"",
       {"INFO|detected separator|;|", "INFO|header|a,b,c|"}},
      {"a column of null tokens", "a,b\n1,NA\n2,NA\n", "--null NA --inline",
       "a int null=\"NA\" sep=\",\", b string null=\"NA\" sep=\"\\n\"",
       {"INFO|detected separator|,|", "INFO|header|a,b|",
        "WARNING|||'b': value is always null, can't determine data type."}},
      {"empty values NULL, one column all empty", "a,b,c\n1,,\n,2,\n", "--null '' --inline",
       "a int null=\"\" sep=\",\", b int null=\"\" sep=\",\", c string null=\"\" sep=\"\\n\"",
       {"INFO|detected separator|,|", "INFO|header|a,b,c|",
        "WARNING|||'c': value is always null, can't determine data type."}},
  });
}

// The other reading of a column with groups of three digits after a comma
// reads the sample and prints it back unchanged.
TEST(CsvToQrd, ThousandsReadingNamedReadsTheSample) {
  ScratchDir dir;
  // Holds groups with one and three leading digits, a number without a group and a negative one,
  // so the comparison at the end covers the forms that grouping can take in this column.
  const std::string sample = "id;amount\n1;100,000\n2;2,083\n3;932\n4;-1,500\n";
  dir.Put("t.csv", sample);
  const RunResult infer = dir.Run("$BIN/csv_to_qrd -i t.csv -o t.qrd");
  ASSERT_EQ(infer.status, 0) << infer.err;
  EXPECT_TRUE(infer.HasLine("WARNING|||'amount': ',' is read as the decimal separator, so "
                            "'100,000' is 100.000; if it groups thousands, declare the field "
                            "decimal(38,0) thousands_sep=\",\"."))
      << infer.err;
  // Replaces the inferred definition by the one the warning proposes, written out by hand; the
  // rest of the test is about that reading and no longer about the output of csv_to_qrd.
  dir.Put("t.qrd", "id int sep=\";\"\namount decimal(38,0) sep=\"\\n\" thousands_sep=\",\"\n");
  const RunResult back =
      dir.Run("tail -n +2 t.csv | $BIN/kiv_cat t.qrd -x | $BIN/kiv_cat t.qrd -y");
  EXPECT_EQ(back.status, 0) << back.err;
  // The header line was cut off before the conversion, so the sample is compared from its second
  // line on. Equal text means the commas were read as grouping and printed again in the same
  // places.
  EXPECT_EQ(back.out, sample.substr(sample.find('\n') + 1));
}

// A file that python writes with a byte-order mark ("utf-8-sig"): the
// WARNING's option makes kiv_cat read it from its start as python does.
TEST(CsvToQrd, ByteOrderMarkReadWithTheOptionNamed) {
  // The file has no header line, so the byte-order mark stands directly before the first integer,
  // and csv_to_qrd gets -n. The script also writes want.txt from what python reads back, which
  // makes python's view of the file the expectation.
  ScratchDir dir;
  dir.Put("bom.py", R"PY(
import csv
with open("bom.csv", "w", newline="", encoding="utf-8-sig") as f:
    csv.writer(f, lineterminator="\n").writerows([[1, "Köln"], [2, "x"]])
with open("want.txt", "w", newline="") as f:
    csv.writer(f, lineterminator="\n").writerows(csv.reader(open("bom.csv", encoding="utf-8-sig")))
)PY");
  ASSERT_EQ(dir.Run(std::string(KIV_PYTHON) + " bom.py").status, 0);
  const RunResult infer = dir.Run("$BIN/csv_to_qrd -i bom.csv -n -o bom.qrd");
  ASSERT_EQ(infer.status, 0) << infer.err;
  EXPECT_TRUE(infer.HasLine("WARNING|||The sample begins with a UTF-8 byte-order mark (skipped "
                            "here); programs that read the file from its start need --skip-bom."))
      << infer.err;
  // The mark leaves no trace in the definition: had it been kept as part of the first value, that
  // column could not be int.
  EXPECT_EQ(ReadFile(dir / "bom.qrd"), "field_000 int sep=\",\"\nfield_001 string sep=\"\\n\"\n");
  const RunResult plain = dir.Run("$BIN/kiv_cat bom.qrd -x < bom.csv > /dev/null");
  // Read from its start without the option, the first value is the mark followed by 1, which is no
  // integer. The failure shows that the warning is needed and that the success below comes from
  // --skip-bom.
  EXPECT_EQ(plain.status, 20) << plain.err;
  const RunResult skip =
      dir.Run("$BIN/kiv_cat bom.qrd -x --skip-bom < bom.csv | $BIN/kiv_cat bom.qrd -y");
  EXPECT_EQ(skip.status, 0) << skip.err;
  EXPECT_EQ(skip.out, ReadFile(dir / "want.txt"));
}

// python's csv module writes an empty last value as nothing after the last
// separator: read with --optional-quote, the definition reads such a file
// and prints back the values python reads from it.
TEST(CsvToQrd, PythonEmptyLastValuesRoundTrip) {
  ScratchDir dir;
  dir.Put("write.py", R"PY(
import csv
rows = [["id", "note", "tail"], ["1", "a,b", ""], ["2", "", ""], ["3", 'x "y"', "z"]]
with open("e.csv", "w", newline="") as f:
    csv.writer(f, lineterminator="\n").writerows(rows)
)PY");
  dir.Put("compare.py", R"PY(
import csv
want = list(csv.reader(open("e.csv", newline="")))[1:]
got = list(csv.reader(open("back.txt", newline="")))
print("same" if got == want else "want %r\ngot  %r" % (want, got))
)PY");
  ASSERT_EQ(dir.Run(std::string(KIV_PYTHON) + " write.py").status, 0);
  // Fixes the bytes the test depends on: records 1 and 2 end directly after a separator, and
  // quotes appear just around the values that need them. If python wrote the file otherwise, the
  // rest would test something else.
  EXPECT_EQ(ReadFile(dir / "e.csv"), "id,note,tail\n1,\"a,b\",\n2,,\n3,\"x \"\"y\"\"\",z\n");
  // The separator is given because detection is refused together with an optional quote. A comma
  // within a value and a final separator then have to be told apart by the quotes alone.
  const RunResult infer = dir.Run("$BIN/csv_to_qrd -i e.csv -s , --optional-quote '\"' -o e.qrd");
  ASSERT_EQ(infer.status, 0) << infer.err;
  // The pipeline has the status of its last command; a failure of the first kiv_cat would show in
  // the comparison of the rows, since records would then be missing.
  const RunResult back =
      dir.Run("tail -n +2 e.csv | $BIN/kiv_cat e.qrd -x | $BIN/kiv_cat e.qrd -y > back.txt");
  ASSERT_EQ(back.status, 0) << back.err;
  // The rows are compared after parsing and not as bytes, because the printed text may quote
  // values that python left bare. The script prints both lists when they differ, so the failure
  // output shows the values.
  EXPECT_EQ(dir.Run(std::string(KIV_PYTHON) + " compare.py").out, "same\n");
}

TEST(CsvToQrd, SampleLimit) {
  ScratchDir dir;
  // Only the sample is read: an endless input ends at once.
  const RunResult yes = dir.Run("yes 'a,1' | timeout 20 $BIN/csv_to_qrd -n --inline");
  // If the program went on reading, timeout would stop it after 20 seconds and the status would
  // not be 0.
  EXPECT_EQ(yes.status, 0) << yes.err;
  EXPECT_EQ(yes.out, "field_000 string sep=\",\", field_001 int sep=\"\\n\"");

  // A malformed line after the 1001st changes nothing.
  std::string lines = "id,v\n";
  // Together with the header line this makes 1001 lines, exactly the limit, so the same text
  // serves as the largest input that is read whole and as the start of the longer one.
  for (int i = 0; i < 1000; ++i) lines += std::to_string(i) + "," + std::to_string(i * 2) + "\n";
  // Put() is evaluated as an argument, so a.csv exists before the command runs and opens it by
  // name.
  const RunResult limit = dir.Run("$BIN/csv_to_qrd -i a.csv", dir.Put("a.csv", lines));
  std::string more = lines + "x\"y,z,,w\n";
  for (int i = 0; i < 500; ++i) more += "text,9.5\n";
  const RunResult longer = dir.Run("$BIN/csv_to_qrd -i b.csv", dir.Put("b.csv", more));
  EXPECT_EQ(limit.status, 0);
  EXPECT_EQ(longer.status, 0);
  EXPECT_EQ(longer.out, limit.out);
  EXPECT_EQ(limit.out, "id int sep=\",\"\nv int sep=\"\\n\"\n");

  // The log tells the lines of the sample, and that later lines are not
  // looked at when there are more.
  const std::string later =
      "WARNING|||Only the first 1001 lines of the input are the sample; later lines are not "
      "looked at.";
  EXPECT_TRUE(limit.HasLine("INFO|sample lines|1001|")) << limit.err;
  // The limit is reached here as well, but the one byte looked for after the sample is not there,
  // so reaching the limit alone must not cause the warning.
  EXPECT_FALSE(limit.HasLine("WARNING")) << limit.err;
  EXPECT_TRUE(longer.HasLine("INFO|sample lines|1001|")) << longer.err;
  EXPECT_TRUE(longer.HasLine(later)) << longer.err;
  // Without a header line the limit is 1000, so the number of data lines is the same in both
  // forms.
  EXPECT_TRUE(yes.HasLine("INFO|sample lines|1000|")) << yes.err;
  EXPECT_TRUE(yes.HasLine("WARNING|||Only the first 1000 lines of the input are the sample; later "
                          "lines are not looked at."))
      << yes.err;
  // The second line lacks its line feed, which is allowed by default: it counts as a sample line
  // and marks the end of the input, far below the limit.
  const RunResult few = dir.Run("$BIN/csv_to_qrd -n", dir.Put("c.csv", "1\n2"));
  EXPECT_TRUE(few.HasLine("INFO|sample lines|2|")) << few.err;
  EXPECT_FALSE(few.HasLine("WARNING")) << few.err;
}

TEST(CsvToQrd, DebugDumpOfTheLineThatCannotBeRead) {
  ScratchDir dir;
  dir.Put("in.csv", "a,b\n1,2");
  const RunResult r = dir.Run(
      "$BIN/csv_to_qrd -i in.csv --disallow-missing-separator-at-eof --debug-file dump.txt");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.Failures(), std::vector<std::string>{"Line reading failed (line no. 2)."});
  // The search is for the text of the failing line and not for the whole dump, so the layout of
  // the dump can change without breaking the test.
  EXPECT_NE(ReadFile(dir / "dump.txt").find("1,2"), std::string::npos);
}

TEST(CsvToQrd, PartlyWrittenOutputIsRemoved) {
  // Covers a definition that was inferred well but cannot be written: first to a file, which must
  // not remain, then to standard output, where nothing can be removed.
  ScratchDir dir;
  dir.Put("in.csv", "a,b\n1,2\n");
  // No file may grow: the log and the status go through a pipe.
  const RunResult r = dir.Run(
      "{ (trap '' XFSZ; ulimit -f 0; $BIN/csv_to_qrd -i in.csv -o out.qrd; echo \"status $?\") "
      "2>&1; } | cat");
  // With the signal for the size limit ignored, a write beyond it returns an error instead of
  // ending the process, so the program can log the failure. The pipeline itself has the status of
  // cat, so the program's own status is echoed into the text and looked for right after the FAIL
  // line.
  EXPECT_NE(r.out.find("|FAIL|||Output writing failed: 'out.qrd'.\nstatus 20\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.qrd"));
  // Writing to /dev/full fails with "no space left", so the failure comes from the write or the
  // flush and not from opening a file. The message then names standard output in place of a path.
  const RunResult full = dir.Run("$BIN/csv_to_qrd -i in.csv > /dev/full");
  EXPECT_EQ(full.Failures(), std::vector<std::string>{"Output writing failed: 'standard output'."});
  EXPECT_EQ(full.status, 20);
}

}  // namespace
}  // namespace kiv::testing
