/*
 * Drives TestIntField objects through the token readers, null-token matching and print helpers,
 * with MemoryInput as the source and in-memory FILE streams as the target. Reading is judged by
 * pairs of status and token text, where 0 is a token, 1 the end of input and 2 a failure. Process
 * defaults reach the fields through g_TypeTraitsOptions, so tests that change them hold a
 * ScopedOptions and set its values before the call that reads them. Separators given through
 * SetSeparator take effect with Prepare, while some reader tests assign parseSeparator directly
 * and skip that step. The last two tests exchange CSV text with Python's csv module, one in each
 * direction, with JSON carrying the results back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "common/runtime/io/file_output.h"
#include "common/runtime/io/memory_input.h"
#include "common/runtime/type_traits_options.h"
#include "testing/shell.h"
#include "testing/test_field.h"

namespace kiv {
namespace {

using testing::TestIntField;

// Installs fresh process defaults for one test and restores the old ones.
class ScopedOptions {
 public:
  // The global points into this object, so it must outlive every use of the options. Nested scopes
  // have to end in reverse order, because each one puts back the pointer it found.
  ScopedOptions() : saved_(g_TypeTraitsOptions) { g_TypeTraitsOptions = &options; }
  ~ScopedOptions() { g_TypeTraitsOptions = saved_; }
  // Fields read this through the pointer, not from a copy, so a change made in mid-test counts
  // from the next call that looks at the option.
  TypeTraitsOptions options;

 private:
  TypeTraitsOptions* saved_;
};

// The length tells the reader how many characters to match; the 0 in second place is not compared
// when the length is 1.
Separator Sep(char c) { return Separator{{c, 0}, 1}; }
Separator Sep(char a, char b) { return Separator{{a, b}, 2}; }

// Reader settings of one field, copied by ReadAll into a TestIntField. Only a field with `last`
// set may go without its separator at the end of input, and then only if the option allows it.
struct FieldSetup {
  std::optional<Separator> sep;
  char quote = 0;  // 0: not quoted
  bool optionalQuote = false;
  bool last = false;
};

// One row of the reader table. The last pair of `expected` has a non-zero status, since ReadAll
// stops after recording the first such read.
struct TokenCase {
  const char* name;
  std::vector<FieldSetup> fields;  // read round-robin
  std::string input;
  bool allowMissingAtEof;
  std::vector<std::pair<int, std::string>> expected;  // (status, token) until non-zero
};

// Reads the input as records whose columns are `setups` in order, wrapping to the first after the
// last. With two fields, "a,b\nc,d\n" goes to fields 0, 1, 0, 1, and field 0 then meets the end.
std::vector<std::pair<int, std::string>> ReadAll(const std::vector<FieldSetup>& setups,
                                                 const std::string& input) {
  // The same field objects serve the whole input. Each remembers where its last token ended, and
  // that position tells a clean end of input from an empty last field.
  std::vector<std::unique_ptr<TestIntField>> fields;
  for (const FieldSetup& s : setups) {
    auto f = std::make_unique<TestIntField>();
    // Assigned directly rather than through SetSeparator and Prepare, so the end-of-line options
    // play no part here and a two-character separator is given as such.
    f->parseSeparator = s.sep;
    f->quoted = s.quote != 0;
    f->quote = s.quote;
    f->optionalQuote = s.optionalQuote;
    f->lastField = s.last;
    fields.push_back(std::move(f));
  }
  MemoryInput in(false, input.data(), input.size());
  std::vector<std::pair<int, std::string>> got;
  // The bound of 50 reads ends the test even if a reader kept returning 0 without consuming input.
  for (size_t i = 0; got.size() < 50; i = (i + 1) % fields.size()) {
    const int r = fields[i]->readParseToken(in);
    // The failing read is recorded too, with whatever the token held by then: "ab," under a
    // mandatory quote gives status 2 and "a".
    got.emplace_back(r, fields[i]->token);
    if (r != 0) break;
  }
  return got;
}

TEST(TokenReader, Table) {
  // The setups that end a record, or have no separator, are marked last; those with a comma are
  // not. That is why "a" fails for `comma` even with the option on, while "a,b" passes for `comma`
  // then `lf`.
  const FieldSetup comma{Sep(','), 0, false, false};
  const FieldSetup lf{Sep('\n'), 0, false, true};
  const FieldSetup qComma{Sep(','), '\'', false, false};
  const FieldSetup qLf{Sep('\n'), '\'', false, true};
  const FieldSetup oqComma{Sep(','), '\'', true, false};
  const FieldSetup crlf{Sep('\r', '\n'), 0, false, true};
  const FieldSetup cr{Sep('\r'), 0, false, true};
  const FieldSetup none{std::nullopt, 0, false, true};
  const FieldSetup qNone{std::nullopt, '\'', false, true};
  const FieldSetup oqNone{std::nullopt, '\'', true, true};

  // The end of input is the subtle part. With the option on, "a," gives the second field an empty
  // token, as its record has begun. A lone `lf` field on "a\nb\n" instead returns 1 at position 4,
  // where its own last token ended. For `crlf`, "a\r\n" ends cleanly only because the remembered
  // end is moved past the line feed, from 2 to 3. An unclosed quote fails even when a missing
  // separator is allowed.
  const std::vector<TokenCase> cases = {
      {"two fields", {comma, lf}, "a,b\nc,d\n", false, {{0, "a"}, {0, "b"}, {0, "c"}, {0, "d"}, {1, ""}}},
      {"missing last separator", {comma, lf}, "a,b", false, {{0, "a"}, {2, "b"}}},
      {"missing last separator allowed", {comma, lf}, "a,b", true, {{0, "a"}, {0, "b"}, {1, ""}}},
      {"missing separator in first field", {comma, lf}, "a", true, {{2, "a"}}},
      {"end after first field", {comma, lf}, "a,", false, {{0, "a"}, {1, ""}}},
      {"end after first field allowed", {comma, lf}, "a,", true, {{0, "a"}, {0, ""}, {1, ""}}},
      {"empty token", {comma, lf}, ",x\n", false, {{0, ""}, {0, "x"}, {1, ""}}},
      {"empty input", {comma, lf}, "", false, {{1, ""}}},
      {"doubled quote", {qComma, lf}, "'a''b',c\n", false, {{0, "a'b"}, {0, "c"}, {1, ""}}},
      {"separator inside quotes", {qComma, qLf}, "'a,b','c\nd'\n", false, {{0, "a,b"}, {0, "c\nd"}, {1, ""}}},
      {"empty quoted token", {qComma, lf}, "'',x\n", false, {{0, ""}, {0, "x"}, {1, ""}}},
      {"text after closing quote", {qComma, lf}, "'ab'c,", false, {{2, "ab"}}},
      {"mandatory quote missing", {qComma, lf}, "ab,", false, {{2, "a"}}},
      {"optional quote absent", {oqComma, lf}, "ab,c\n", false, {{0, "ab"}, {0, "c"}, {1, ""}}},
      {"optional quote present", {oqComma, lf}, "'a,b',c\n", false, {{0, "a,b"}, {0, "c"}, {1, ""}}},
      {"quote inside unquoted token", {oqComma, lf}, "a'b,c\n", false, {{0, "a'b"}, {0, "c"}, {1, ""}}},
      {"end inside quotes", {qComma, lf}, "'abc", false, {{2, "abc"}}},
      {"end inside quotes of last field allowed", {comma, qLf}, "x,'abc", true, {{0, "x"}, {2, "abc"}}},
      {"end after closing quote", {comma, qLf}, "x,'abc'", false, {{0, "x"}, {2, "abc"}}},
      {"end after closing quote allowed", {comma, qLf}, "x,'abc'", true, {{0, "x"}, {0, "abc"}, {1, ""}}},
      {"single field ends cleanly", {lf}, "a\nb\n", true, {{0, "a"}, {0, "b"}, {1, ""}}},
      {"single field empty record", {lf}, "a\n\n", true, {{0, "a"}, {0, ""}, {1, ""}}},
      {"single field empty input", {lf}, "", true, {{1, ""}}},
      {"single field missing separator", {lf}, "a\nb", true, {{0, "a"}, {0, "b"}, {1, ""}}},
      {"single quoted field ends cleanly", {qLf}, "'a'\n'b'\n", true, {{0, "a"}, {0, "b"}, {1, ""}}},
      {"single dos field ends cleanly", {crlf}, "a\r\n", true, {{0, "a"}, {1, ""}}},
      {"no separator", {none}, "abc\ndef", false, {{0, "abc\ndef"}, {1, ""}}},
      {"no separator empty", {none}, "", false, {{1, ""}}},
      {"no separator quoted", {qNone}, "'a''b'", false, {{0, "a'b"}, {1, ""}}},
      {"no separator quoted then text", {qNone}, "'ab'x", false, {{0, "ab"}, {2, "x"}}},
      {"no separator quote missing", {qNone}, "ab", false, {{2, "a"}}},
      {"no separator optional quote", {oqNone}, "ab'c", false, {{0, "ab'c"}, {1, ""}}},
      {"no separator end inside quotes", {qNone}, "'ab", false, {{2, "ab"}}},
      {"dos end of line", {crlf}, "a\r\nb\r\n", false, {{0, "a"}, {0, "b"}, {1, ""}}},
      {"dos lone carriage return", {crlf}, "a\rb\r\n", false, {{2, "a"}}},
      {"dos missing line feed at end", {crlf}, "a\r", false, {{2, "a"}}},
      {"dos missing separator allowed", {crlf}, "a\r\nb", true, {{0, "a"}, {0, "b"}, {1, ""}}},
      {"dos line feed only", {crlf}, "a\nb\r\n", false, {{0, "a\nb"}, {1, ""}}},
      {"mac end of line", {cr}, "a\rb\r", false, {{0, "a"}, {0, "b"}, {1, ""}}},
      {"two-character field separator", {FieldSetup{Sep('|', '|'), 0, false, false}, lf}, "a||b\n", false,
       {{0, "a"}, {0, "b"}, {1, ""}}},
      {"two-character separator broken", {FieldSetup{Sep('|', '|'), 0, false, false}, lf}, "a|b\n", false,
       {{2, "a"}}},
  };
  for (const TokenCase& c : cases) {
    // Built anew for every case, so the option of one row can't leak into the next.
    ScopedOptions opts;
    opts.options.allowMissingSeparatorAtEof = c.allowMissingAtEof;
    EXPECT_EQ(ReadAll(c.fields, c.input), c.expected) << c.name;
  }
}

TEST(TokenReader, CharReaderUsesGivenSeparator) {
  ScopedOptions opts;
  TestIntField f;
  f.parseSeparator = Sep(',');
  const std::string input = "2;1,";
  MemoryInput in(false, input.data(), input.size());
  // The separator passed in wins over parseSeparator: ';' ends "2" here, and the following
  // readParseToken goes back to the field's own ','.
  EXPECT_EQ(f.readParseTokenChar(in, ';'), 0);
  EXPECT_EQ(f.token, "2");
  EXPECT_EQ(f.readParseToken(in), 0);
  EXPECT_EQ(f.token, "1");
}

// A width read takes separators and quotes as plain characters, so "a,'b" at width 2 gives "a,"
// and "'b". A short rest is a failure, not an end: "abcde" at width 3 gives "abc", then status 2
// with "de". Input that ends exactly on a width reports 1 only on the next read.
TEST(TokenReader, FixedWidth) {
  struct Case {
    std::string input;
    unsigned long n;
    std::vector<std::pair<int, std::string>> expected;
  };
  const std::vector<Case> cases = {
      {"abcdef", 3, {{0, "abc"}, {0, "def"}, {1, ""}}},
      {"abcde", 3, {{0, "abc"}, {2, "de"}}},
      {"ab", 3, {{2, "ab"}}},
      {"", 3, {{1, ""}}},
      {"a,'b", 2, {{0, "a,"}, {0, "'b"}, {1, ""}}},
  };
  for (const Case& c : cases) {
    TestIntField f;
    MemoryInput in(false, c.input.data(), c.input.size());
    std::vector<std::pair<int, std::string>> got;
    for (int i = 0; i < 10; ++i) {
      const int r = f.readParseToken(in, c.n);
      got.emplace_back(r, f.token);
      if (r != 0) break;
    }
    EXPECT_EQ(got, c.expected) << c.input;
  }
  TestIntField f;
  MemoryInput in(false, "x", 1);
  // Width 0 consumes nothing and returns the current input status, which is still 0 because
  // nothing has tried to read past the end.
  EXPECT_EQ(f.readParseToken(in, 0), 0);
  EXPECT_EQ(f.token, "");
}

TEST(NullTokens, AddAndMatch) {
  ScopedOptions opts;
  TestIntField f("i", true);
  f.AddNullToken("NULL");
  f.AddNullToken("");
  f.AddNullToken("NULL");
  // The repeated "NULL" is dropped and the first order kept. The order matters, because the front
  // token is the one printed when random choice is off.
  ASSERT_EQ(f.nullTokens.size(), 2u);
  EXPECT_EQ(f.nullTokens[0].text, "NULL");
  EXPECT_EQ(f.nullTokens[1].text, "");

  f.quoted = true;
  f.quote = '\'';
  f.optionalQuote = true;
  f.SetSeparator(',');
  f.Prepare();
  // The quoted 'NULL' counts as null as well, because the match is made on the token after its
  // quotes are removed. The empty token between the two commas matches the "" entry.
  const std::string input = "NULL,,'NULL',5,7,";
  MemoryInput in(false, input.data(), input.size());
  std::vector<int> nulls;
  for (int i = 0; i < 5; ++i) {
    unsigned long size = 0;
    // Starts as true, so a Parse that left the flag alone would make 5 and 7 show up as null.
    bool isNull = true;
    ASSERT_EQ(f.Parse(in, size, isNull), 0) << i;
    nulls.push_back(isNull);
  }
  EXPECT_EQ(nulls, (std::vector<int>{1, 1, 1, 0, 0}));
}

// The nullable flag is tested before the token list, so a field that isn't nullable treats even
// listed texts as data. Once it is nullable, the match is exact in length and bytes: "NULL " with
// a trailing space is not null.
TEST(NullTokens, NotNullableNeverNull) {
  TestIntField f("i", false);
  f.AddNullToken("NULL");
  f.AddNullToken("");
  for (const char* t : {"NULL", ""}) {
    f.token = t;
    EXPECT_FALSE(f.isParseTokenNull()) << t;
  }
  f.nullable = true;
  f.token = "NULL ";
  EXPECT_FALSE(f.isParseTokenNull());
}

// `f` must really be a TestIntField, as the cast is unchecked. The field has to be prepared by the
// caller, since its print separator and quoted null text are settled there.
std::string PrintToString(TypeTraits& f, bool isNull, int value = 0) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  auto& field = static_cast<TestIntField&>(f);
  if (isNull) {
    unsigned long size = 0;
    field.Null(size, false);
  } else {
    field.Set(value);
  }
  EXPECT_EQ(field.Print(out), 1);
  // open_memstream settles `buf` and `len` on a flush or close, so the stream is closed before
  // they are read. The buffer then belongs to the caller, hence the free.
  std::fclose(out);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

TEST(Print, QuotesNullTokensAndSeparators) {
  ScopedOptions opts;
  TestIntField plain("a", true);
  plain.AddNullToken("NULL");
  plain.SetSeparator('|');
  plain.Prepare();
  EXPECT_EQ(PrintToString(plain, false, -12), "-12|");
  EXPECT_EQ(PrintToString(plain, true), "NULL|");

  TestIntField q("b", true);
  q.quoted = true;
  q.quote = '\'';
  q.optionalQuote = true;  // output is quoted all the same
  q.AddNullToken("it's");
  q.SetSeparator(std::nullopt);
  q.Prepare();
  // AddNullToken leaves printText empty; after Prepare it holds the text with quotes doubled.
  // Printing puts only the outer quotes around it, so a quoted field that skipped Prepare would
  // print '' for NULL.
  EXPECT_EQ(q.nullTokens[0].printText, "it''s");
  EXPECT_EQ(PrintToString(q, false, 5), "'5'");
  EXPECT_EQ(PrintToString(q, true), "'it''s'");

  // A NULL without null tokens prints the empty text.
  TestIntField bare("c", true);
  bare.SetSeparator(',');
  bare.Prepare();
  EXPECT_EQ(PrintToString(bare, true), ",");
  bare.quoted = true;
  bare.quote = '"';
  bare.Prepare();
  EXPECT_EQ(PrintToString(bare, true), "\"\",");
}

TEST(Print, RandomNullTokensAreDeterministic) {
  ScopedOptions opts;
  opts.options.randomNullToken = true;
  // Each call builds a new field and thus a new generator, so equal results show that the sequence
  // depends only on the field's initial state. The substr keeps the digit of "N1" or "N2", giving
  // a string of 64 digits.
  auto draw = [] {
    TestIntField f("r", true);
    f.AddNullToken("N1");
    f.AddNullToken("N2");
    f.Prepare();
    std::string seq;
    for (int i = 0; i < 64; ++i) seq += f.getOutputNullToken()->text.substr(1);
    return seq;
  };
  const std::string a = draw();
  EXPECT_EQ(a, draw());
  EXPECT_NE(a.find('1'), std::string::npos);
  EXPECT_NE(a.find('2'), std::string::npos);

  // The option is looked up on every getOutputNullToken call; with it off, the first token is
  // returned each time.
  opts.options.randomNullToken = false;
  TestIntField f("r", true);
  f.AddNullToken("N1");
  f.AddNullToken("N2");
  f.Prepare();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(f.getOutputNullToken()->text, "N1");
}

TEST(Print, ParseTokenIsWrittenAgainAsRead) {
  ScopedOptions opts;
  TestIntField f;
  f.quoted = true;
  f.quote = '"';
  f.SetSeparator('\n');
  // Must be set before Prepare, which turns the '\n' separator into "\r\n" for output. The inner
  // quote is doubled, so a"b is written as "a""b" and the two line-end characters.
  opts.options.textOutputEol = 1;
  f.Prepare();
  f.token = "a\"b";
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  {
    // The inner block ends the BufferedFileOutput before fclose takes away the FILE it writes to.
    BufferedFileOutput o(out, false);
    EXPECT_EQ(f.PrintParseToken(o), 1);
  }
  std::fclose(out);
  EXPECT_EQ(std::string(buf, len), "\"a\"\"b\"\r\n");
  std::free(buf);
}

// Shows how Prepare picks the separators: the field's own first, then for a last field the record
// default, then the field default. The end-of-line options replace only a '\n', with 1 giving
// "\r\n" and 2 giving '\r', separately for input and output. So ',' stays ',' under either, while
// '\n' with input 1 and output 0 parses "\r\n" and prints '\n'.
TEST(Prepare, SeparatorsAndEndOfLine) {
  struct Case {
    const char* name;
    // True means SetSeparator is called, even with an empty value. An empty own separator is a
    // choice of none and keeps the defaults out, unlike no call at all.
    bool own;
    std::optional<char> ownSep;
    bool last;
    std::optional<Separator> fieldDefault, recordDefault;
    int inEol, outEol;
    std::optional<Separator> parse, print;
  };
  const std::vector<Case> cases = {
      {"defaults none", false, {}, false, {}, {}, 0, 0, {}, {}},
      {"field default", false, {}, false, Sep(';'), Sep('\n'), 0, 0, Sep(';'), Sep(';')},
      {"record default on last", false, {}, true, Sep(';'), Sep('\n'), 0, 0, Sep('\n'), Sep('\n')},
      {"field default on last without record default", false, {}, true, Sep(';'), {}, 0, 0, Sep(';'), Sep(';')},
      {"own", true, ',', true, Sep(';'), Sep('\n'), 0, 0, Sep(','), Sep(',')},
      {"own empty", true, {}, true, Sep(';'), Sep('\n'), 1, 1, {}, {}},
      {"dos input", false, {}, true, {}, Sep('\n'), 1, 0, Sep('\r', '\n'), Sep('\n')},
      {"mac output", false, {}, true, {}, Sep('\n'), 0, 2, Sep('\n'), Sep('\r')},
      {"dos both on own newline", true, '\n', false, {}, {}, 1, 1, Sep('\r', '\n'), Sep('\r', '\n')},
      {"eol leaves other separators", true, ',', false, {}, {}, 1, 2, Sep(','), Sep(',')},
  };
  for (const Case& c : cases) {
    ScopedOptions opts;
    opts.options.fieldSeparator = c.fieldDefault;
    opts.options.recordSeparator = c.recordDefault;
    opts.options.textInputEol = c.inEol;
    opts.options.textOutputEol = c.outEol;
    TestIntField f;
    if (c.own) f.SetSeparator(c.ownSep);
    f.lastField = c.last;
    f.Prepare();
    EXPECT_EQ(f.parseSeparator, c.parse) << c.name;
    EXPECT_EQ(f.printSeparator, c.print) << c.name;
  }
}

// python3's csv module writes records; the token reader must give back the
// exact fields, and python must read back what the fields print.
std::string RunPython(const std::string& script) {
  // Starts at -1, so a status that was never filled in fails the check below.
  int status = -1;
  std::string out = kiv::testing::PythonOutput(script, &status);
  EXPECT_EQ(status, 0);
  return out;
}

// A raw string, so escapes such as \n reach Python as two characters and are decoded there. Every
// row has four values, to match the four fields of the reading test.
const char* kRows = R"(rows = [
    ["plain", "with;semicolon", "with \"quotes\"", ""],
    ["line\nbreak", "\"", ";;", "x"],
    ["", "", "", ""],
    ["tab\tand space ", "'single'", "end\"", "\"start"],
    ["1", "2", "3", "4"],
]
)";

TEST(CsvInterop, ReadsWhatPythonWrites) {
  const std::string script = std::string("import csv, io, json, sys\n") + kRows +
                             "buf = io.StringIO()\n"
                             "w = csv.writer(buf, delimiter=';', quotechar='\"', doublequote=True,\n"
                             "               lineterminator='\\n', quoting=csv.QUOTE_MINIMAL)\n"
                             "w.writerows(rows)\n"
                             "sys.stdout.write(json.dumps({'csv': buf.getvalue(), 'rows': rows}))\n";
  // The CSV text and the rows travel in one JSON object, so line breaks and quotes arrive intact
  // and the expected values come from the same run.
  const std::string out = RunPython(script);
  rapidjson::Document doc;
  doc.Parse(out.c_str());
  ASSERT_TRUE(doc.IsObject()) << out;
  const std::string csv = doc["csv"].GetString();

  ScopedOptions opts;
  std::vector<std::unique_ptr<TestIntField>> fields;
  for (int i = 0; i < 4; ++i) {
    auto f = std::make_unique<TestIntField>("f" + std::to_string(i));
    f->quoted = true;
    f->quote = '"';
    // QUOTE_MINIMAL leaves values such as plain without quotes, which a mandatory quote would
    // reject.
    f->optionalQuote = true;
    f->SetSeparator(i == 3 ? '\n' : ';');
    f->lastField = i == 3;
    f->Prepare();
    fields.push_back(std::move(f));
  }
  MemoryInput in(false, csv.data(), csv.size());
  for (const auto& row : doc["rows"].GetArray()) {
    for (rapidjson::SizeType i = 0; i < row.Size(); ++i) {
      ASSERT_EQ(fields[i]->readParseToken(in), 0);
      EXPECT_EQ(fields[i]->token, row[i].GetString());
    }
  }
  // A status of 1 here shows that the rows used up the whole CSV text, with nothing left over.
  EXPECT_EQ(fields[0]->readParseToken(in), 1);
}

TEST(CsvInterop, PythonReadsWhatFieldsPrint) {
  ScopedOptions opts;
  TestIntField f;
  f.quoted = true;
  f.quote = '"';
  const std::vector<std::vector<std::string>> rows = {
      {"plain", "with;semicolon", "with \"quotes\""}, {"", "line\nbreak", "\"\""}};
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      // One field plays every column, so its separator changes with the position. Prepare must
      // follow each change, because printToken writes the prepared printSeparator.
      f.SetSeparator(i + 1 == row.size() ? '\n' : ';');
      f.Prepare();
      EXPECT_EQ(f.printToken(out, row[i]), 1);
    }
  }
  std::fclose(out);
  std::string text(buf, len);
  std::free(buf);

  std::string escaped;
  // Every byte becomes a \xNN escape, a line feed \x0a for example, so nothing in the text can end
  // the Python literal early. The unsigned type keeps bytes of 0x80 and above at two digits.
  // Python reads each escape as one character, so the round trip suits the ASCII rows used here.
  for (unsigned char c : text) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    escaped += hex;
  }
  const std::string script =
      "import csv, io, json, sys\n"
      "text = '" + escaped + "'\n"
      "r = csv.reader(io.StringIO(text, newline=''), delimiter=';', quotechar='\"', doublequote=True)\n"
      "sys.stdout.write(json.dumps(list(r)))\n";
  rapidjson::Document doc;
  const std::string got = RunPython(script);
  doc.Parse(got.c_str());
  ASSERT_TRUE(doc.IsArray()) << got;
  // The sizes are asserted before indexing, since rapidjson does not allow an array index out of
  // range.
  ASSERT_EQ(doc.Size(), rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(doc[r].Size(), rows[r].size());
    for (size_t i = 0; i < rows[r].size(); ++i) EXPECT_EQ(doc[r][i].GetString(), rows[r][i]);
  }
}

}  // namespace
}  // namespace kiv
