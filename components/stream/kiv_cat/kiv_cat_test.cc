// kiv_cat run as a process: stream conversions, inputs, options, messages,
// exit statuses and output failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

// Gives each test its own scratch directory with a three-field definition and three matching text
// records, among them a NULL int, a negative long and an empty string.
class KivCatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Put("d.qrd", "a int null=\"NULL\"\nb string\nc long\n");
    dir.Put("t.txt", "1,x,10\nNULL,yy,-20\n3,,30\n");
  }
  // Extra assignments go after kTextEnv, separated by a space, so a test can add variables without
  // repeating the common ones.
  RunResult Run(const std::string& cmd, const std::string& in = "", const std::string& env = "") {
    return dir.Run(cmd, in, false, env.empty() ? kTextEnv : kTextEnv + " " + env);
  }
  ScratchDir dir;
};

// Text -> binary gives the binary stream python's struct builds; binary ->
// text gives the text back.
TEST_F(KivCatTest, TextBinaryRoundTrip) {
  RunResult bin = Run("$BIN/kiv_cat -x d.qrd t.txt > t.bin");
  ASSERT_EQ(bin.status, 0) << bin.err;
  // The script spells out the stream: a null byte before the nullable int, whose value is left out
  // when NULL, a 4-byte length before the string, and an 8-byte long, all little-endian. The
  // records take 18, 15 and 17 bytes, 50 together.
  const std::string py =
      "import struct,sys\n"
      "def rec(a,b,c):\n"
      "  r=(b'\\x01' if a is None else b'\\x00'+struct.pack('<i',a))\n"
      "  return r+struct.pack('<I',len(b))+b+struct.pack('<q',c)\n"
      "sys.stdout.buffer.write(rec(1,b'x',10)+rec(None,b'yy',-20)+rec(3,b'',30))\n";
  dir.Put("expect.py", py);
  RunResult expected = Run(std::string(KIV_PYTHON) + " expect.py");
  ASSERT_EQ(expected.status, 0) << expected.err;
  EXPECT_EQ(ReadFile(dir / "t.bin"), expected.out);

  RunResult text = Run("$BIN/kiv_cat -y d.qrd t.bin");
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out, ReadFile(dir / "t.txt"));
  EXPECT_TRUE(text.HasLine("SUCC|3|"));

  // Binary -> binary, two inputs: the bytes of cat.
  RunResult twice = Run("$BIN/kiv_cat d.qrd t.bin t.bin");
  // The binary stream has no header or trailer, so copying an input twice must equal plain
  // concatenation.
  RunResult cat = Run("cat t.bin t.bin");
  EXPECT_EQ(twice.status, 0);
  EXPECT_EQ(twice.out, cat.out);
  EXPECT_TRUE(twice.HasLine("INFO|input files|2|"));
  EXPECT_TRUE(twice.HasLine("SUCC|6|"));
}

// Without a definition option the first positional argument is the definition file; with one, all
// positional arguments are inputs. Reading standard input counts as 0 input files. In the 'a int b
// string' case b is the last field and runs to the newline, so it takes "x,10" as one string.
TEST_F(KivCatTest, DefinitionAndInputsFromPositionalArguments) {
  struct Case {
    std::string cmd;
    std::string in;
    std::string out;
    std::string inputFiles;
  } cases[] = {
      {"$BIN/kiv_cat -x -y d.qrd", "t.txt", "1,x,10\nNULL,yy,-20\n3,,30\n", "0"},
      {"$BIN/kiv_cat -x -y d.qrd t.txt t.txt", "",
       "1,x,10\nNULL,yy,-20\n3,,30\n1,x,10\nNULL,yy,-20\n3,,30\n", "2"},
      {"$BIN/kiv_cat -x -y -d 'a int b string' t.txt", "", "1,x,10\nNULL,yy,-20\n3,,30\n", "1"},
      {"$BIN/kiv_cat --text-input --text-output --data-definition 'a string'", "t.txt",
       "1,x,10\nNULL,yy,-20\n3,,30\n", "0"},
  };
  for (const Case& c : cases) {
    // An empty name has to stay empty, since joining it to the directory would give the
    // directory's own path as standard input.
    RunResult r = Run(c.cmd, c.in.empty() ? "" : dir / c.in);
    EXPECT_EQ(r.status, 0) << c.cmd << r.err;
    EXPECT_EQ(r.out, c.out) << c.cmd;
    EXPECT_TRUE(r.HasLine("INFO|input files|" + c.inputFiles + "|")) << c.cmd;
  }
}

TEST_F(KivCatTest, OptionEchoAndStartFailures) {
  // Clustered short options are echoed under their long names, one line each. The definition
  // option itself is not echoed and shows up just through the field count.
  RunResult ok =
      Run("$BIN/kiv_cat -xy --unbuffered --skip-bom --debug-file dump -d 'a string' t.txt");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.Messages(), (Strings{"INFO|text-input||", "INFO|text-output||", "INFO|unbuffered||",
                                    "INFO|skip-bom||", "INFO|debug-file|dump|", "INFO|fields|1|",
                                    "INFO|input files|1|"}));

  // The messages before each FAIL show how far the start got. Option errors and unreadable
  // definitions stop it before the field count, while duplicate names and conflicting end-of-line
  // options are found after both counts. In a cluster the position matters: '-xq' echoes
  // text-input and then fails under its full spelling, but '-qx' fails at once as '-q'. '--text'
  // is refused because it is a prefix of more than one long option.
  struct Case {
    std::string args;
    Strings messages;
  } cases[] = {
      {"--bogus d.qrd", {"FAIL|||Unrecognized option: '--bogus'."}},
      {"-q d.qrd", {"FAIL|||Unrecognized option: '-q'."}},
      {"-xq d.qrd", {"INFO|text-input||", "FAIL|||Unrecognized option: '-xq'."}},
      {"-qx d.qrd", {"FAIL|||Unrecognized option: '-q'."}},
      {"--validate=1 d.qrd", {"FAIL|||Unrecognized option: '--validate=1'."}},
      {"--text d.qrd", {"FAIL|||Unrecognized option: '--text'."}},
      {"d.qrd --debug-file", {"FAIL|||Option '--debug-file' requires an argument."}},
      {"-d", {"FAIL|||Option '-d' requires an argument."}},
      {"-d 'a int, s struct'", {"FAIL|||Field definition parse error: 's struct'."}},
      {"missing.qrd", {"FAIL|||Can't open file: 'missing.qrd'."}},
      {"sub", {"FAIL|||Can't open file: 'sub'."}},
      {"/proc/self/mem", {"FAIL|||Can't read file: '/proc/self/mem'."}},
      {"-d 'a int a int'",
       {"INFO|fields|2|", "INFO|input files|0|", "FAIL|||Duplicate field name defined: 'a'."}},
      {"--text-input-dos-eol --text-input-mac-eol d.qrd",
       {"INFO|text-input-dos-eol||", "INFO|text-input-mac-eol||", "INFO|fields|3|",
        "INFO|input files|0|",
        "FAIL|||--text-input-dos-eol can't be used with --text-input-mac-eol option."}},
      {"--text-output-mac-eol --text-output-dos-eol d.qrd",
       {"INFO|text-output-mac-eol||", "INFO|text-output-dos-eol||", "INFO|fields|3|",
        "INFO|input files|0|",
        "FAIL|||--text-output-dos-eol can't be used with --text-output-mac-eol option."}},
  };
  // Makes the "sub" case name an existing directory, which must fail like a file that can't be
  // opened.
  std::filesystem::create_directory(dir / "sub");
  for (const Case& c : cases) {
    RunResult r = Run("$BIN/kiv_cat " + c.args);
    EXPECT_EQ(r.status, 20) << c.args;
    EXPECT_EQ(r.Messages(), c.messages) << c.args;
    EXPECT_FALSE(r.HasLine("SUCC")) << c.args;
  }
}

TEST_F(KivCatTest, ReadFailures) {
  // Longer than the 32 characters a message quotes, so the expected failure shows 32 of the 40
  // letters and then "...".
  const std::string longToken(40, 'z');
  dir.Put("bad.txt", "1,x,10\n2,y," + longToken + "\n");
  dir.Put("num.txt", "1,x,10\nabc,y,2\n");
  // The binary form feeds the cut input below. Its first 24 bytes are the 18 of the first record,
  // then the null byte, the 4-byte length and one of the two bytes of "yy", so reading breaks
  // inside field b.
  Run("$BIN/kiv_cat -x d.qrd t.txt > t.bin");
  // The second record of the second input is cut after its first field.
  Run("head -c 24 t.bin > cut.bin");

  // An empty failure means the run must succeed. Record numbers run on across inputs: three
  // records of t.bin plus the second of cut.bin give number 5. Inputs are opened when their turn
  // comes, so the records of t.bin are already written when missing.bin fails.
  struct Case {
    std::string args;
    std::string out;
    std::string failure;
  } cases[] = {
      // Without validate the tokens pass through as text; with it they must parse.
      {"-x -y d.qrd num.txt", "1,x,10\nabc,y,2\n", ""},
      {"-x -y -v d.qrd num.txt", "1,x,10\n",
       "Field reading failed: 'a' (record no. 2), \"abc\" is not 'int'."},
      {"-x -v -y d.qrd bad.txt", "1,x,10\n",
       "Field reading failed: 'c' (record no. 2), \"" + std::string(32, 'z') +
           "...\" is not 'long'."},
      {"-y d.qrd t.bin cut.bin", "1,x,10\nNULL,yy,-20\n3,,30\n1,x,10\n",
       "Field reading failed: 'b' (record no. 5)."},
      {"-y d.qrd t.bin missing.bin t.bin", "1,x,10\nNULL,yy,-20\n3,,30\n",
       "Can't open input file: 'missing.bin' (No such file or directory)."},
  };
  for (const Case& c : cases) {
    RunResult r = Run("$BIN/kiv_cat " + c.args);
    EXPECT_EQ(r.out, c.out) << c.args;
    if (c.failure.empty()) {
      EXPECT_EQ(r.status, 0) << c.args << r.err;
    } else {
      EXPECT_EQ(r.status, 20) << c.args;
      EXPECT_EQ(r.Failures(), Strings{c.failure}) << c.args;
      EXPECT_FALSE(r.HasLine("SUCC")) << c.args;
      // The profiler line is expected on failed runs too, unlike SUCC.
      EXPECT_TRUE(r.HasLine("DEBUG|profiler|cat|")) << c.args;
    }
  }
}

// With a limit of 2 the dump keeps the last good record and the text of the failed one up to and
// including the separator of the bad token; the first record has dropped out. The run needs -v,
// because "abc" would otherwise pass through as text.
TEST_F(KivCatTest, DebugDumpOfTheFailedRecord) {
  dir.Put("num.txt", "1,x,10\n2,y,20\nabc,z,3\n");
  RunResult r = Run("$BIN/kiv_cat -x -v -y --debug-file dump d.qrd num.txt", "",
                    "KIV_DEBUG_FAIL_RECORDS_NUMBER=2");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(ReadFile(dir / "dump"), "2,y,20\nabc,");
}

// Debug mode examines every record; the record is written all the same.
TEST_F(KivCatTest, DebugModeFindsNullsWithoutToken) {
  dir.Put("n.qrd", "a int null\n");
  // Two records: a zero null byte with the int 5, then a lone null byte of 1. The explicit length
  // of 6 keeps the embedded zero bytes, which would end a plain C string.
  dir.Put("n.bin", std::string("\x00\x05\x00\x00\x00\x01", 6));
  RunResult r = Run("$BIN/kiv_cat -y n.qrd n.bin", "", "KIV_DEBUG_MODE=1");
  EXPECT_EQ(r.status, 0) << r.err;
  // A field declared null without a token prints NULL as empty text, leaving just the separator on
  // the second line.
  EXPECT_EQ(r.out, "5\n\n");
  std::vector<std::string> checks;
  for (const std::string& l : r.Lines())
    if (l.rfind("DEBUG|null check|", 0) == 0) checks.push_back(l);
  ASSERT_EQ(checks.size(), 1u) << r.err;
  EXPECT_NE(checks[0].find("|a"), std::string::npos);
  RunResult quiet = Run("$BIN/kiv_cat -y n.qrd n.bin");
  EXPECT_FALSE(quiet.HasLine("DEBUG|null check|"));
}

// The end-of-line options select the text form by themselves, so the first run has no -x and the
// other two no -y. They change the newline that ends a record and leave the commas alone.
TEST_F(KivCatTest, EndOfLineModes) {
  dir.Put("dos.txt", "1,x,10\r\n2,y,20\r\n");
  RunResult in = Run("$BIN/kiv_cat --text-input-dos-eol -y d.qrd dos.txt");
  EXPECT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(in.out, "1,x,10\n2,y,20\n");
  EXPECT_TRUE(in.HasLine("INFO|text-input-dos-eol||"));
  RunResult out = Run("$BIN/kiv_cat -x --text-output-dos-eol d.qrd t.txt");
  EXPECT_EQ(out.out, "1,x,10\r\nNULL,yy,-20\r\n3,,30\r\n");
  RunResult mac = Run("$BIN/kiv_cat -x --text-output-mac-eol d.qrd t.txt");
  EXPECT_EQ(mac.out, "1,x,10\rNULL,yy,-20\r3,,30\r");
}

TEST_F(KivCatTest, ByteOrderMarkAndMissingSeparator) {
  // The literal is split after \xBF because a hex escape takes in all hex digits that follow, and
  // the "1" of the first record would become part of it.
  dir.Put("bom.txt",
          "\xEF\xBB\xBF"
          "1,x,10\n2,y,20");
  // Giving the file twice shows that the mark is skipped and the missing last separator accepted
  // for each input, not just for the first or last. The output gets the newline that the input
  // lacks.
  RunResult r =
      Run("$BIN/kiv_cat -x -y --skip-bom --allow-missing-separator-at-eof d.qrd bom.txt bom.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1,x,10\n2,y,20\n1,x,10\n2,y,20\n");
  // Without the end-of-file option the unterminated second record fails, after the first has been
  // written.
  RunResult strict = Run("$BIN/kiv_cat -x -y --skip-bom d.qrd bom.txt");
  EXPECT_EQ(strict.status, 20);
  EXPECT_EQ(strict.out, "1,x,10\n");
}

// A write that fails (disk full, reader gone) ends the run with FAIL and 20.
TEST_F(KivCatTest, OutputFailures) {
  Run("$BIN/kiv_cat -x d.qrd t.txt > t.bin");
  // /dev/full opens normally and fails on writing. The runs cover binary and text output as well
  // as unbuffered writing; with so few bytes a buffered run may not meet the error until it
  // flushes.
  for (const char* args :
       {"d.qrd t.bin", "-y d.qrd t.bin", "--unbuffered d.qrd t.bin", "-x -y d.qrd t.txt"}) {
    RunResult r = Run(std::string("$BIN/kiv_cat ") + args + " > /dev/full");
    EXPECT_EQ(r.status, 20) << args;
    ASSERT_EQ(r.Failures().size(), 1u) << args << r.err;
    // rfind from position 0 is a starts-with test, so text after the quoted name does not matter.
    EXPECT_EQ(r.Failures()[0].rfind("Output writing failed: 'standard output'", 0), 0u) << args;
    EXPECT_FALSE(r.HasLine("SUCC")) << args;
  }
  // About 2 MB of records into a pipe whose reader stops after 10 bytes.
  Run("for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16; do cat t.txt; done > s.txt; "
      "for i in 1 2 3 4 5 6 7 8 9 10 11 12; do cat s.txt s.txt s.txt s.txt; done > m.txt; "
      "$BIN/kiv_cat -x d.qrd m.txt m.txt m.txt m.txt m.txt m.txt m.txt m.txt > big.bin");
  // The input is far larger than the 64 KiB a Linux pipe holds by default, so kiv_cat is still
  // writing when head exits. The subshell saves the status in a file because the pipeline itself
  // returns that of head. A value of 20 instead of 141 shows that the failed write was reported
  // and SIGPIPE did not kill the process.
  RunResult pipe =
      Run("($BIN/kiv_cat d.qrd big.bin big.bin big.bin big.bin 2> err; echo $? > st) | head -c 10 "
          "> /dev/null");
  EXPECT_EQ(ReadFile(dir / "st"), "20\n");
  EXPECT_NE(ReadFile(dir / "err").find("FAIL|||Output writing failed: 'standard output'"),
            std::string::npos);
}

// Locale and encoding outcomes do not depend on the caller's LC_ALL: empty
// names fail the same way, a single-byte locale named without enc works (from
// a locale generated into the scratch directory), and a ustring without enc
// reads KIV_DEFAULT_ENCODING.
TEST_F(KivCatTest, LocaleAndEncodingWhateverTheCallerSettings) {
  RunResult generated = Run("mkdir loc && localedef -i en_US -f ISO-8859-1 loc/en_US.ISO-8859-1");
  ASSERT_EQ(generated.status, 0) << generated.err;
  dir.Put("x.txt", "x\n");
  // The byte E4 is U+00E4 in ISO-8859-1. As a ustring it comes out as a 4-byte length of 2,
  // counted in bytes, and the code unit E4 00.
  dir.Put("latin1.txt", "\xE4,");
  // glibc keeps the LOCPATH search list it builds for the rest of the process.
  const std::string keptByLibc = dir.Put("lsan.supp", "leak:__argz_add_sep\n");
  const std::string unknown = "FAIL|||Unknown locale '.'.";
  const std::string warning =
      "WARNING|||KIV_DEFAULT_LOCALE variable doesn't contain any characters.";
  struct Case {
    std::string args;
    std::string env;
    std::string in;
    int status;
    Strings messages;  // WARNING and FAIL lines
    std::string out;
  } cases[] = {
      {"-xyv -d 'a string locale=\"\" sep=\"\\n\"'", "", "x.txt", 20, {unknown}, ""},
      {"-xyv -d 'a string enc=\"\" sep=\"\\n\"'", "", "x.txt", 20, {unknown}, ""},
      {"-xyv -d 'a string sep=\"\\n\"'",
       "KIV_DEFAULT_LOCALE=",
       "x.txt",
       20,
       {warning, unknown},
       ""},
      {"-xyv -d 'a ustring locale=\"\" sep=\"\\n\"'", "", "x.txt", 20, {unknown}, ""},
      {"-xyv -d 'a string locale=\"en_US.ISO-8859-1\" sep=\"\\n\"'",
       "LOCPATH=loc LSAN_OPTIONS=suppressions=" + keptByLibc,
       "x.txt",
       0,
       {},
       "x\n"},
      {"-x -d 'a ustring sep=\",\"'",
       "KIV_DEFAULT_ENCODING=ISO-8859-1",
       "latin1.txt",
       0,
       {},
       std::string("\x02\0\0\0\xE4\0", 6)},
  };
  // The same table must hold under both settings, so a dependence on the caller's locale shows up
  // as a difference in one of the two passes.
  for (const char* lcAll : {"C", "C.UTF-8"}) {
    for (const Case& c : cases) {
      // The expectations below print little about their case, so the trace adds the locale,
      // arguments and environment to a failure.
      SCOPED_TRACE(std::string(lcAll) + ": " + c.args + " " + c.env);
      RunResult r = Run("$BIN/kiv_cat " + c.args, dir / c.in,
                        std::string("LC_ALL=") + lcAll + (c.env.empty() ? "" : " " + c.env));
      EXPECT_EQ(r.status, c.status) << r.err;
      Strings messages;
      for (const std::string& line : r.Messages())
        if (line.rfind("INFO|", 0) != 0) messages.push_back(line);
      EXPECT_EQ(messages, c.messages);
      EXPECT_EQ(r.out, c.out);
    }
  }
}

}  // namespace
}  // namespace kiv::testing
