// kiv_validate run as a process: routing of valid and invalid records between
// standard output and descriptor 3, the limit, text output and truncation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

class KivValidateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Put("i.qrd", "a int\n");
    dir.Put("v.txt", "1\nx\n3\n");
    Run("printf '1\\n3\\n' | $BIN/kiv_cat -x i.qrd > good.bin");
    Run("printf '1\\n' | $BIN/kiv_cat -x i.qrd > one.bin");
  }
  RunResult Run(const std::string& cmd, const std::string& in = "", bool fd3 = false) {
    return dir.Run(cmd, in, fd3, kTextEnv);
  }
  ScratchDir dir;
};

TEST_F(KivValidateTest, SplitsRecordsByLimit) {
  const std::string limitX = "Record no. 2, field 'a': \"x\" is not 'int'.";
  struct Case {
    std::string args;
    int status;
    std::string out;  // file whose bytes standard output holds
    std::string fd3;
    std::string failure;
    std::string limitEcho;
  } cases[] = {
      {"", 20, "one.bin", "x\n", limitX, ""},       {"-l 0", 0, "good.bin", "x\n", "", "0"},
      {"--limit 2", 0, "good.bin", "x\n", "", "2"}, {"-l abc", 0, "good.bin", "x\n", "", "0"},
      {"-l 1", 20, "one.bin", "x\n", limitX, "1"},
  };
  for (const Case& c : cases) {
    RunResult r = Run("$BIN/kiv_validate " + c.args + " i.qrd", dir / "v.txt", true);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, ReadFile(dir / c.out)) << c.args;
    EXPECT_EQ(r.fd3, c.fd3) << c.args;
    if (c.failure.empty()) {
      EXPECT_EQ(r.Failures(), Strings{}) << c.args;
      EXPECT_TRUE(r.HasLine("SUCC|2|")) << c.args << r.err;
    } else {
      EXPECT_EQ(r.Failures(), Strings{c.failure}) << c.args;
      EXPECT_FALSE(r.HasLine("SUCC")) << c.args;
    }
    if (!c.limitEcho.empty()) {
      EXPECT_TRUE(r.HasLine("INFO|limit|" + c.limitEcho + "|")) << c.args;
    }
  }
}

TEST_F(KivValidateTest, TokensPassAsRead) {
  dir.Put("q.qrd", "a int\nb string optional_quote=\"'\"\nc int\n");
  dir.Put("q.txt", "007,plain,1\n8,'it''s',2\nzz,bad,qq\n9,last,3\n");
  RunResult r = Run("$BIN/kiv_validate -y -l 3 q.qrd", dir / "q.txt", true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "007,'plain',1\n8,'it''s',2\n9,'last',3\n");
  EXPECT_EQ(r.fd3, "zz,bad,qq\n");
  // Limit 1: the message names the first bad field of the record.
  RunResult first = Run("$BIN/kiv_validate -y q.qrd", dir / "q.txt", true);
  EXPECT_EQ(first.Failures(), Strings{"Record no. 3, field 'a': \"zz\" is not 'int'."});
}

// Descriptor 3 gets the bytes read for an invalid record, whatever its tokens
// made of them, with each kind of input (block, unbuffered, debug).
TEST_F(KivValidateTest, InvalidRecordsAsRead) {
  dir.Put("p.qrd", "id int sep=\",\"\nname string quote=\"\\\"\" sep=\",\"\ncity string\n");
  dir.Put("crlf.qrd",
          "id int sep=\",\"\nname string quote=\"\\\"\" sep=\",\"\nn int sep=\"\\r\\n\"\n");
  const std::string longCity(150000, 'c');
  struct Case {
    std::string def;
    std::string text;
    std::string out;
    std::string fd3;
  } cases[] = {
      {"p.qrd",
       "1,\"Ann\",Rome\n"
       "6,Ruiz,Lima\n"       // unquoted value in a quoted field
       "7,\"An\"n\",Oslo\n"  // a quote inside
       "x8,\"Bo\",Kyiv\n"    // a bad number
       "9,\"Cy\"\n"          // a short row takes the next line with it
       "3,\"C\",Y\n"
       "4,\"D\",Z\n"
       "5,E,Last",  // no newline at the end
       "1,\"Ann\",Rome\n4,\"D\",Z\n",
       "6,Ruiz,Lima\n7,\"An\"n\",Oslo\nx8,\"Bo\",Kyiv\n9,\"Cy\"\n3,\"C\",Y\n5,E,Last"},
      {"crlf.qrd", "1,\"A\",2\r\n3,B,4\r\n5,\"C\",x\r\n6,\"D\",7\r\n", "1,\"A\",2\r\n6,\"D\",7\r\n",
       "3,B,4\r\n5,\"C\",x\r\n"},
      // Records longer than an input block.
      {"p.qrd", "y,\"L\"," + longCity + "\n2,\"" + longCity + "\",M\n3,N," + longCity + "\n",
       "2,\"" + longCity + "\",M\n", "y,\"L\"," + longCity + "\n3,N," + longCity + "\n"},
  };
  for (const Case& c : cases) {
    dir.Put("in.txt", c.text);
    for (const char* mode : {"", "--unbuffered", "--debug-file dump"}) {
      RunResult r = Run("cat in.txt | $BIN/kiv_validate -y -l 0 --allow-missing-separator-at-eof " +
                            std::string(mode) + " " + c.def,
                        "", true);
      EXPECT_EQ(r.status, 0) << c.def << mode << r.err;
      EXPECT_EQ(r.out, c.out) << c.def << mode;
      EXPECT_EQ(r.fd3, c.fd3) << c.def << mode;
    }
  }
}

// Descriptor 3 opened for append keeps what it held; closed, the records are
// dropped and the limit still counts them.
TEST_F(KivValidateTest, DescriptorThree) {
  dir.Put("bad.txt", "old\n");
  RunResult append = Run("$BIN/kiv_validate -l 0 i.qrd 3>> bad.txt", dir / "v.txt");
  EXPECT_EQ(append.status, 0);
  EXPECT_EQ(ReadFile(dir / "bad.txt"), "old\nx\n");
  RunResult closed = Run("$BIN/kiv_validate i.qrd 3>&-", dir / "v.txt");
  EXPECT_EQ(closed.status, 20);
  EXPECT_EQ(closed.Failures(), Strings{"Record no. 2, field 'a': \"x\" is not 'int'."});
  RunResult full = Run("$BIN/kiv_validate -l 0 i.qrd 3> /dev/full", dir / "v.txt");
  EXPECT_EQ(full.status, 20);
  EXPECT_EQ(full.Failures(), Strings{"Output writing failed: 'descriptor 3'."});
  RunResult out = Run("$BIN/kiv_validate -l 0 i.qrd > /dev/full", dir / "v.txt");
  EXPECT_EQ(out.status, 20);
  EXPECT_EQ(out.Failures(), Strings{"Output writing failed: 'standard output'."});
}

TEST_F(KivValidateTest, EndsOfInput) {
  dir.Put("two.qrd", "a int\nb int\n");
  dir.Put("quoted.qrd", "a int\nb int optional_quote=\"\\\"\"\n");
  struct Case {
    std::string def;
    std::string text;
    std::string args;
    int status;
    std::string fd3;
    std::string failure;
  } cases[] = {
      {"i.qrd", "", "", 0, "", ""},
      // A last record cut short is a failure, written to descriptor 3 as far
      // as the input held it: no separator or closing quote is added.
      {"two.qrd", "1,2\n3,", "-l 0", 20, "3,",
       "Record no. 2, field 'b': input ended inside the record."},
      {"two.qrd", "1,2\n3", "-l 0", 20, "3",
       "Record no. 2, field 'b': input ended inside the record."},
      {"two.qrd", "1,2\n3,4", "-l 0", 0, "3,4", ""},
      {"two.qrd", "1,2\nx,4", "", 20, "x,4", "Record no. 2, field 'a': \"x\" is not 'int'."},
      {"quoted.qrd", "1,2\n3,\"4\"", "-l 0", 0, "3,\"4\"", ""},
      {"quoted.qrd", "1,2\n3,\"4", "-l 0", 0, "3,\"4", ""},
      {"quoted.qrd", "1,2\n3,\"4\"\"", "-l 0", 0, "3,\"4\"\"", ""},
      {"two.qrd", "1,2\n3,4", "-l 0 --allow-missing-separator-at-eof", 0, "", ""},
      {"two.qrd", "1,2\nx,4", "-l 0 --allow-missing-separator-at-eof", 0, "x,4", ""},
  };
  for (const Case& c : cases) {
    dir.Put("in.txt", c.text);
    RunResult r = Run("$BIN/kiv_validate " + c.args + " " + c.def, dir / "in.txt", true);
    EXPECT_EQ(r.status, c.status) << c.text << r.err;
    EXPECT_EQ(r.fd3, c.fd3) << c.text;
    EXPECT_EQ(r.Failures(), c.failure.empty() ? Strings{} : Strings{c.failure}) << c.text;
  }
}

TEST_F(KivValidateTest, OptionsAndDebugDump) {
  RunResult r = Run("$BIN/kiv_validate -x i.qrd");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.Failures(), Strings{"Unrecognized option: '-x'."});
  RunResult echo = Run("$BIN/kiv_validate -y --unbuffered -l 0 -d 'a int'", dir / "v.txt");
  EXPECT_EQ(echo.Messages(), (Strings{"INFO|text-output||", "INFO|unbuffered||", "INFO|limit|0|",
                                      "INFO|fields|1|"}));
  EXPECT_EQ(echo.out, "1\n3\n");
  RunResult dump = Run("$BIN/kiv_validate --debug-file dump i.qrd", dir / "v.txt");
  EXPECT_EQ(dump.status, 20);
  EXPECT_EQ(ReadFile(dir / "dump"), "1\nx\n");
}

}  // namespace
}  // namespace kiv::testing
