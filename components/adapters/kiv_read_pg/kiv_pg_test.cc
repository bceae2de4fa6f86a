// kiv_write_pg and kiv_read_pg run as processes without a server: the
// reader's header and tuple failures, the end of the file, and the writer's
// refusals (unsupported types, options, values PostgreSQL cannot take).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

const std::string kSignature("PGCOPY\n\xFF\r\n\0", 11);
const std::string kZero4("\0\0\0\0", 4);
const std::string kHeader = kSignature + kZero4 + kZero4;
const std::string kTrailer = "\xFF\xFF";

// One tuple of the definition "a int, b string": a and b given.
std::string Tuple(int a, const std::string& b) {
  std::string t("\0\x02\0\0\0\x04", 6);
  for (int shift = 24; shift >= 0; shift -= 8) t += static_cast<char>((a >> shift) & 0xFF);
  t += std::string("\0\0\0", 3) + static_cast<char>(b.size()) + b;
  return t;
}

class KivPgTest : public ::testing::Test {
 protected:
  RunResult Read(const std::string& bytes) {
    dir.Put("in.pg", bytes);
    return dir.Run("$BIN/kiv_read_pg -y -d 'a int sep=\",\" b string sep=\"\\n\"'", dir / "in.pg");
  }
  ScratchDir dir;
};

TEST_F(KivPgTest, ReaderFailures) {
  const std::string flags16("\0\x01\0\0", 4), flags17("\0\x02\0\0", 4);
  struct Case {
    std::string bytes;
    std::string failure;  // empty: success
    std::string out;
  } cases[] = {
      {"", "Error reading data header.", ""},
      {kSignature, "Error reading data header.", ""},
      {"PGCOPY\n\xFF\r\n\x01" + kZero4 + kZero4 + kTrailer, "Invalid data header.", ""},
      {kSignature + flags16 + kZero4 + kTrailer, "Invalid data header.", ""},
      {kSignature + kZero4, "Error reading data header extension length.", ""},
      {kSignature + kZero4 + std::string("\0\0\0\x0A", 4) + "12345",
       "Error reading data header extension.", ""},
      {kHeader, "Error reading field count (record no. 1).", ""},
      {kHeader + Tuple(1, "x"), "Error reading field count (record no. 2).", "1,x\n"},
      {kHeader + std::string("\0\x03", 2), "Unexpected number of fields: 3 (record no. 1).", ""},
      // Cut right after a field count, or inside a field.
      {kHeader + Tuple(1, "x") + std::string("\0\x02", 2),
       "Field reading failed: 'a' (record no. 2).", "1,x\n"},
      {kHeader + Tuple(1, "xyz").substr(0, 16), "Field reading failed: 'b' (record no. 1).", ""},
      {kHeader + std::string("\0\x02\0\0\0\x02\0\x01", 8),
       "Field reading failed: 'a' (record no. 1).", ""},
      // Ignored flag bits, a skipped extension, nothing read after the trailer.
      {kSignature + flags17 + kZero4 + Tuple(-2, "") + kTrailer + "garbage", "", "-2,\n"},
      {kSignature + kZero4 + std::string("\0\0\0\x03", 4) + "abc" + Tuple(7, "q") + Tuple(8, "r") +
           kTrailer,
       "", "7,q\n8,r\n"},
      {kHeader + kTrailer, "", ""},
  };
  for (const Case& c : cases) {
    RunResult r = Read(c.bytes);
    SCOPED_TRACE(c.failure);
    EXPECT_EQ(r.out, c.out);
    if (c.failure.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(r.HasLine("SUCC"));
    } else {
      EXPECT_EQ(r.status, 20);
      EXPECT_EQ(r.Failures(), Strings{c.failure});
      EXPECT_FALSE(r.HasLine("SUCC"));
    }
  }
}

TEST_F(KivPgTest, WriterOutputAndRefusals) {
  // Binary records in, the file the reader takes back.
  dir.Put("d.txt", "1,x\n-2,\n");
  const std::string def = "-d 'a int sep=\",\" b string sep=\"\\n\"'";
  ASSERT_EQ(dir.Run("$BIN/kiv_cat -x " + def + " d.txt > d.bin").status, 0);
  RunResult w = dir.Run("$BIN/kiv_write_pg " + def + " > out.pg", dir / "d.bin");
  ASSERT_EQ(w.status, 0) << w.err;
  EXPECT_EQ(ReadFile(dir / "out.pg"), kHeader + Tuple(1, "x") + Tuple(-2, "") + kTrailer);
  RunResult r = dir.Run("$BIN/kiv_read_pg " + def, dir / "out.pg");
  EXPECT_EQ(r.out, ReadFile(dir / "d.bin"));

  // A decimal of 39 digits arrives on the binary stream: nothing of its
  // record is written, and the file has no trailer.
  unsigned __int128 e38 = 1;
  for (int i = 0; i < 38; ++i) e38 *= 10;
  dir.Put("big.bin", std::string(16, '\0') + std::string(reinterpret_cast<char*>(&e38), 16));
  RunResult big =
      dir.Run("$BIN/kiv_write_pg -d 'a decimal(38,0) b decimal(38,0)' > big.pg", dir / "big.bin");
  EXPECT_EQ(big.status, 20);
  EXPECT_EQ(big.Failures(),
            Strings{"Field writing failed: 'b' (record no. 1), value out of range."});
  EXPECT_EQ(ReadFile(dir / "big.pg"), kHeader);

  struct Refusal {
    std::string args;
    std::string failure;
  } refusals[] = {
      {"kiv_write_pg -d 'a int t time'", "'t' field data type is not supported: 'time(%H:%M:%S)'."},
      {"kiv_read_pg -d 'a int128'", "'a' field data type is not supported: 'int128'."},
      {"kiv_write_pg -d 'a int' --allow-missing-separator-at-eof",
       "--allow-missing-separator-at-eof option can be used with --text-input option only."},
  };
  for (const Refusal& c : refusals) {
    RunResult f = dir.Run("$BIN/" + c.args, dir / "d.bin");
    EXPECT_EQ(f.status, 20) << c.args;
    EXPECT_EQ(f.Failures(), Strings{c.failure}) << c.args;
    EXPECT_EQ(f.out, "") << c.args;
  }
}

}  // namespace
}  // namespace kiv::testing
