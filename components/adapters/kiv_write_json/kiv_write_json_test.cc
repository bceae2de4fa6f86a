// kiv_write_json run as a process: framing, options, member names, and the
// failures of reading, of a field's JSON write and of standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

// Each test starts from the same two records, where text "N" stands for the NULL name: (7, NULL)
// and (8, "x"), kept as text in d.txt and as binary in d.bin.
class KivWriteJsonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Put("d.qrd", "id long\nname string null=\"N\"\n");
    dir.Put("d.txt", "7,N\n8,x\n");
    Run("$BIN/kiv_cat -x d.qrd d.txt > d.bin");
  }
  // Unless a test passes its own env, commands run with kTextEnv, which the expected "\n" after
  // each object relies on when the definition names no separator.
  RunResult Run(const std::string& cmd, const std::string& in = "",
                const std::string& env = kTextEnv) {
    return dir.Run(cmd, in, false, env);
  }
  ScratchDir dir;
};

TEST_F(KivWriteJsonTest, FramingAndOptions) {
  struct Case {
    std::string args;
    std::string in;
    std::string out;
    // The no-separator case replaces this default, so its objects come out with nothing between
    // them.
    std::string env = kTextEnv;
  } cases[] = {
      {"-x d.qrd", "d.txt", "{\"id\":7,\"name\":null}\n{\"id\":8,\"name\":\"x\"}\n"},
      {"-x --omit-null-fields d.qrd", "d.txt", "{\"id\":7}\n{\"id\":8,\"name\":\"x\"}\n"},
      {"-x --array-output d.qrd", "d.txt", "[{\"id\":7,\"name\":null},{\"id\":8,\"name\":\"x\"}]"},
      {"-x --array-output d.qrd", "", "[]"},
      {"-x d.qrd", "", ""},
      // No record separator: the objects follow each other.
      {"-d 'id long,name string null=\"N\"'", "d.bin",
       "{\"id\":7,\"name\":null}{\"id\":8,\"name\":\"x\"}", "KIV_UNUSED=1"},
      {"-x --text-input --allow-missing-separator-at-eof d.qrd", "d.txt",
       "{\"id\":7,\"name\":null}\n{\"id\":8,\"name\":\"x\"}\n"},
      {"-x --omit-null-fields -d 'a int null=\"N\" b int null=\"N\"'", "nulls.txt", "{}\n"},
      {"-x -d 'a int sep=\"|\" b int sep=\";\"'", "pipe.txt", "{\"a\":1,\"b\":2};"},
  };
  // Both fields of this record are NULL, so omit-null-fields leaves an empty object, still
  // followed by its separator.
  dir.Put("nulls.txt", "N,N\n");
  // The last field's ";" becomes the record separator in the output, while the "|" between fields
  // only serves to split the input.
  dir.Put("pipe.txt", "1|2;");
  for (const Case& c : cases) {
    // An empty name is passed on as it is, because joining it to dir would name the directory
    // instead of giving empty input.
    RunResult r = Run("$BIN/kiv_write_json " + c.args, c.in.empty() ? "" : dir / c.in, c.env);
    EXPECT_EQ(r.status, 0) << c.args << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_TRUE(r.HasLine("SUCC")) << c.args;
  }
  // Binary input, every option echoed.
  RunResult r =
      Run("$BIN/kiv_write_json --omit-null-fields --array-output --unbuffered "
          "--debug-file dump d.qrd",
          dir / "d.bin");
  EXPECT_EQ(r.out, "[{\"id\":7},{\"id\":8,\"name\":\"x\"}]");
  // The echoes are expected in the order of the options in the command, then the field count of
  // d.qrd.
  EXPECT_EQ(r.Messages(),
            (Strings{"INFO|omit-null-fields||", "INFO|array-output||", "INFO|unbuffered||",
                     "INFO|debug-file|dump|", "INFO|fields|2|"}));
}

TEST_F(KivWriteJsonTest, MemberNamesAreEscaped) {
  dir.Put("names.qrd", "\"a\\\"b\\tc\\\\\" int\n\"q\\x01\" int\n");
  dir.Put("v.txt", "1,2\n");
  RunResult r = Run("$BIN/kiv_write_json -x names.qrd", dir / "v.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  dir.Put("j.json", r.out);
  // A second JSON parser reads the names back; keys_unsorted keeps them in the order written,
  // where keys would sort them.
  RunResult keys = Run("jq -c keys_unsorted j.json");
  EXPECT_EQ(r.out, "{\"a\\\"b\\tc\\\\\":1,\"q\\u0001\":2}\n");
  EXPECT_EQ(keys.out, "[\"a\\\"b\\tc\\\\\",\"q\\u0001\"]\n") << r.out;
}

TEST_F(KivWriteJsonTest, Failures) {
  dir.Put("nan.txt", "1,nan\n");
  // The NULL in record 1 is written as null, so the failure must name record 2.
  dir.Put("inf.txt", "N,1\n-inf,2\n");
  // The explicit length keeps the zero bytes, which a plain C string would lose; seven bytes are
  // too few for id, so reading fails there.
  dir.Put("short.bin", std::string("\x07\0\0\0\0\0\0", 7));
  // Many records, so that a closed pipe is noticed before the end.
  Run("awk 'BEGIN { for (i = 0; i < 20000; ++i) print \"7,N\\n8,x\" }' > big.txt && "
      "$BIN/kiv_cat -x d.qrd big.txt > big.bin");
  // With array-output the write check comes after the loop, so the /dev/full case reports the
  // count of records already taken, 2.
  struct Case {
    std::string cmd;
    Strings failures;
  } cases[] = {
      {"$BIN/kiv_write_json -a d.qrd < d.bin", {"Unrecognized option: '-a'."}},
      {"$BIN/kiv_write_json --allow-missing-separator-at-eof d.qrd < d.bin",
       {"--allow-missing-separator-at-eof option can be used with --text-input option only."}},
      {"$BIN/kiv_write_json -x -d 'a int b double' < nan.txt",
       {"Field write error: 'b' (record no. 1), nan has no JSON form."}},
      {"$BIN/kiv_write_json -x -d 'a float null=\"N\" b int' < inf.txt",
       {"Field write error: 'a' (record no. 2), -inf has no JSON form."}},
      {"$BIN/kiv_write_json d.qrd < short.bin", {"Field reading failed: 'id' (record no. 1)."}},
      {"$BIN/kiv_write_json d.qrd < d.bin > /dev/full", {"Record write error (record no. 2)."}},
      {"$BIN/kiv_write_json --array-output d.qrd < d.bin > /dev/full",
       {"Record write error (record no. 2)."}},
  };
  for (const Case& c : cases) {
    RunResult r = Run(c.cmd);
    EXPECT_EQ(r.status, 20) << c.cmd;
    EXPECT_EQ(r.Failures(), c.failures) << c.cmd;
    EXPECT_FALSE(r.HasLine("SUCC")) << c.cmd << r.err;
  }
  // Output full after some records have gone out.
  RunResult full = Run("$BIN/kiv_write_json d.qrd < big.bin > /dev/full");
  EXPECT_EQ(full.status, 20);
  // Stops the test here if the list is empty, since the next line indexes it.
  ASSERT_EQ(full.Failures().size(), 1u);
  // Only the start is compared, because the record at which the failure shows depends on
  // buffering.
  EXPECT_EQ(full.Failures()[0].rfind("Record write error (record no. ", 0), 0u);
  EXPECT_FALSE(full.HasLine("SUCC"));
  // A closed pipe: exit 20 and a FAIL line, never SUCC.
  RunResult pipe = Run("($BIN/kiv_write_json d.qrd < big.bin; echo \"exit $?\" >&2) | head -c 10");
  EXPECT_EQ(pipe.out, "{\"id\":7,\"n");
  // Status 20 also shows that the process ended by itself: death by SIGPIPE would give 141 in the
  // shell.
  EXPECT_NE(pipe.err.find("exit 20"), std::string::npos) << pipe.err;
  EXPECT_NE(pipe.err.find("|FAIL|||Record write error (record no. "), std::string::npos)
      << pipe.err;
  EXPECT_EQ(pipe.err.find("|SUCC|"), std::string::npos) << pipe.err;
}

// Bytes that are not UTF-8 have no JSON form: the value is refused with
// where it fails, its record is not written and the records before it are.
TEST_F(KivWriteJsonTest, RefusesStringsThatAreNotUtf8) {
  // Byte E9 opens a multi-byte sequence but the string ends after it, so the offset is 3, just
  // past "caf". Record 3 is never reached.
  dir.Put("in.txt", "1,ok\n2,caf\xe9\n3,x\n");
  dir.Put("cut.txt", "1,\xc3\n");
  // Member q starts with four plain characters, a backslash and x41, so the bad bytes ED A0 80 (an
  // encoded surrogate) begin at offset 4. The message doubles that backslash, which tells it from
  // the escapes shown for raw bytes.
  dir.Put("member.txt", "1,x;\\x41\xed\xa0\x80\";\n");
  // The failure names the top-level field b, not its member q, and the valid p is not written
  // either.
  dir.Put("s.qrd",
          "a int sep=\",\"\nb struct sep=\"\\n\"\n  p string sep=\";\"\n  q string sep=\";\"\n");
  struct Case {
    std::string args;
    std::string in;
    std::string out;
    std::string failure;
  } cases[] = {
      {"-d 'a int b string'", "in.txt", "{\"a\":1,\"b\":\"ok\"}\n",
       "Field write error: 'b' (record no. 2), \"caf\\xE9\" is not UTF-8 at byte offset 3."},
      {"--array-output -d 'a int b string'", "in.txt", "[{\"a\":1,\"b\":\"ok\"}",
       "Field write error: 'b' (record no. 2), \"caf\\xE9\" is not UTF-8 at byte offset 3."},
      {"-d 'a int b string'", "cut.txt", "",
       "Field write error: 'b' (record no. 1), \"\\xC3\" is not UTF-8 at byte offset 0."},
      // In a struct member: the member's text, shown escaped.
      {"s.qrd", "member.txt", "",
       "Field write error: 'b' (record no. 1), \"\\\\x41\\xED\\xA0\\x80\\\"\" is not UTF-8 at byte "
       "offset 4."},
  };
  for (const Case& c : cases) {
    RunResult r = Run("$BIN/kiv_write_json -x " + c.args + " < " + c.in);
    EXPECT_EQ(r.status, 20) << c.args << c.in;
    // In the array case the output ends without "]" and without a comma after record 1: the failed
    // record is taken back whole and the array stays open.
    EXPECT_EQ(r.out, c.out) << c.args << c.in;
    EXPECT_EQ(r.Failures(), Strings{c.failure}) << c.args << c.in;
    EXPECT_FALSE(r.HasLine("SUCC")) << c.args << c.in;
  }
}

}  // namespace
}  // namespace kiv::testing
