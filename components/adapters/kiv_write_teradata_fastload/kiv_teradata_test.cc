// kiv_write_teradata_fastload and kiv_read_teradata_fastexport run as
// processes: the writer's bytes equal indicator records built by python3
// struct from the record layout, the reader takes them back, the record
// size limit, and the reader's failures (cut records, a length that does not
// match the definition, NULL in a field that is not nullable).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

// Nine fields: two indicator bytes, the ninth field's bit the high bit of
// the second.
const char* const kDefinition =
    "a int null=\"N\" sep=\",\"\n"
    "b decimal(9,2) null=\"N\" sep=\",\"\n"
    "c date null=\"N\" sep=\",\"\n"
    "d datetime null=\"N\" sep=\",\"\n"
    "e timestamp(\"%Y-%m-%d %H:%M:%E3S\") null=\"N\" sep=\",\"\n"
    "f string null=\"N\" sep=\",\"\n"
    "g double null=\"N\" sep=\",\"\n"
    "h ushort null=\"N\" sep=\",\"\n"
    "i short null=\"N\" sep=\"\\n\"\n";

// One record with every value set, one all NULL and one of edges. In the third, -0.05 is stored as
// the unscaled -5, the year 1850 makes the date negative ((1850 - 1900) * 10000 + 304 = -499696),
// f is an empty string rather than NULL, g keeps the sign of its zero, and only i is NULL.
const char* const kRecords =
    "1,12.34,2024-05-06,2024-05-06 12:53:20,2024-05-06 12:53:20.123,h\xC3\xA9llo,1.5,65535,-1\n"
    "N,N,N,N,N,N,N,N,N\n"
    "-7,-0.05,1850-03-04,1969-12-31 23:59:59,1900-01-01 00:00:00.000,,-0,0,N\n";

// The same records laid out by hand.
const char* const kFixture = R"(
import struct, sys
def date(y, m, d): return struct.pack('<i', (y - 1900) * 10000 + m * 100 + d)
def varchar(b): return struct.pack('<H', len(b)) + b
def record(indicators, fields):
    body = bytes(indicators) + b''.join(fields)
    return struct.pack('<H', len(body)) + body
out = record([0, 0], [struct.pack('<i', 1), struct.pack('<i', 1234), date(2024, 5, 6),
                      b'2024-05-06 12:53:20', b'2024-05-06 12:53:20.123', varchar('h\u00e9llo'.encode()),
                      struct.pack('<d', 1.5), struct.pack('<H', 65535), struct.pack('<h', -1)])
out += record([0xFF, 0x80], [b'\0' * 4, b'\0' * 4, b'\0' * 4, b' ' * 19, b' ' * 23, varchar(b''),
                             b'\0' * 8, b'\0' * 2, b'\0' * 2])
out += record([0x00, 0x80], [struct.pack('<i', -7), struct.pack('<i', -5), date(1850, 3, 4),
                             b'1969-12-31 23:59:59', b'1900-01-01 00:00:00.000', varchar(b''),
                             struct.pack('<d', -0.0), struct.pack('<H', 0), b'\0\0'])
sys.stdout.buffer.write(out)
)";

// Holds the scratch directory that both programs run in. The expected bytes come from Python, not
// from the writer, so an error shared by writer and reader still shows against the fixture.
class KivTeradataTest : public ::testing::Test {
 protected:
  // The fixture is built anew for each test; a fatal failure here keeps the test body from running
  // against a missing fixture.bin.
  void SetUp() override {
    dir.Put("d.qrd", kDefinition);
    dir.Put("in.txt", kRecords);
    dir.Put("fixture.py", kFixture);
    ASSERT_EQ(dir.Run(KIV_PYTHON " fixture.py > fixture.bin").status, 0);
  }
  // Feeds raw bytes to the reader and asks for text output. The definition goes into the shell
  // command as it stands, so callers pass it with its option and quotes. The status is left to the
  // caller, since many cases expect a failure.
  RunResult Read(const std::string& bytes, const std::string& def = "-d 'a int b int'") {
    dir.Put("in.td", bytes);
    return dir.Run("$BIN/kiv_read_teradata_fastexport -y " + def, dir / "in.td", false, kTextEnv);
  }
  ScratchDir dir;
};

TEST_F(KivTeradataTest, WriterMatchesTheLayoutAndReaderReadsItBack) {
  RunResult w = dir.Run("$BIN/kiv_write_teradata_fastload -x d.qrd > out.td", dir / "in.txt");
  ASSERT_EQ(w.status, 0) << w.err;
  EXPECT_EQ(ReadFile(dir / "out.td"), ReadFile(dir / "fixture.bin"));
  // The reader gets the Python fixture, not out.td, so it is tested apart from the writer's
  // result.
  RunResult r = dir.Run("$BIN/kiv_read_teradata_fastexport -y d.qrd", dir / "fixture.bin");
  EXPECT_EQ(r.status, 0) << r.err;
  // Equality with the input text also shows that the empty string comes back empty and not as N,
  // and that -0 keeps its sign.
  EXPECT_EQ(r.out, kRecords);
  // Binary record stream in and out.
  ASSERT_EQ(dir.Run("$BIN/kiv_cat -x d.qrd in.txt > in.bin").status, 0);
  // Without the text options the same definition describes binary records; the bytes that come
  // back must equal what kiv_cat made of the text.
  ASSERT_EQ(dir.Run("$BIN/kiv_write_teradata_fastload d.qrd > out2.td", dir / "in.bin").status, 0);
  RunResult b = dir.Run("$BIN/kiv_read_teradata_fastexport d.qrd", dir / "out2.td");
  EXPECT_EQ(b.out, ReadFile(dir / "in.bin"));
}

TEST_F(KivTeradataTest, AllNullAndTheRecordSizeLimit) {
  RunResult nulls = dir.Run(
      "$BIN/kiv_write_teradata_fastload -x -d 'a int null=\"N\" sep=\",\" b int null=\"N\" "
      "sep=\",\" c int null=\"N\" sep=\"\\n\"' > n.td",
      dir.Put("n.txt", "N,N,N\n"));
  ASSERT_EQ(nulls.status, 0) << nulls.err;
  // A NULL int still takes its four zero bytes, so L = 1 + 3 * 4 = 13 (0x0D). The three NULL bits
  // are 0x80 + 0x40 + 0x20 = 0xE0. The explicit length keeps the zero byte inside the literal.
  EXPECT_EQ(ReadFile(dir / "n.td"), std::string("\x0D\x00\xE0", 3) + std::string(12, '\0'));

  // One indicator byte, 2 + 64000 and 2 + b bytes: L = 65535 with b = 1530.
  const std::string def = "-d 'a string sep=\",\" b string sep=\"\\n\"'";
  const std::string a(64000, 'a');
  dir.Put("max.txt", a + "," + std::string(1530, 'b') + "\n");
  RunResult max =
      dir.Run("$BIN/kiv_write_teradata_fastload -x " + def + " > max.td", dir / "max.txt");
  ASSERT_EQ(max.status, 0) << max.err;
  EXPECT_EQ(ReadFile(dir / "max.td").substr(0, 3), std::string("\xFF\xFF\x00", 3));
  // L does not count its own two bytes: 2 + 65535 = 65537.
  EXPECT_EQ(ReadFile(dir / "max.td").size(), 65537u);

  // A small good record comes first, then one a single byte too long: 1 + 64002 + 1533 = 65536.
  // This shows that the limit is checked record by record.
  dir.Put("over.txt", "x,y\n" + a + "," + std::string(1531, 'b') + "\n");
  RunResult over =
      dir.Run("$BIN/kiv_write_teradata_fastload -x " + def + " > over.td", dir / "over.txt");
  EXPECT_EQ(over.status, 20);
  EXPECT_EQ(over.Failures(), Strings{"Record size exceeds maximum allowed size of 65535 bytes "
                                     "(record no. 2, 65536 bytes)."});
  // Only the first record is in the output, with L = 1 + 3 + 3 = 7; of the refused one not even
  // the length was written.
  EXPECT_EQ(ReadFile(dir / "over.td"), std::string("\x07\x00\x00\x01\x00x\x01\x00y", 9));
}

TEST_F(KivTeradataTest, WriterRefusals) {
  // 10000-01-01 00:00:00 has no four-digit year.
  const long seconds = 253402300800;
  // The value goes in as a binary record, the eight bytes of the long in the machine's byte order.
  dir.Put("far.bin", std::string(reinterpret_cast<const char*>(&seconds), 8));
  struct Case {
    std::string args;
    std::string in;
    std::string failure;
  } cases[] = {
      {"-d 'd datetime'", "far.bin",
       "Field writing failed: 'd' (record no. 1), value out of range."},
      {"-d 'a int u ustring'", "far.bin", "'u' field data type is not supported: 'ustring'."},
      {"-d 'a int' --allow-missing-separator-at-eof", "far.bin",
       "--allow-missing-separator-at-eof option can be used with --text-input option only."},
  };
  for (const Case& c : cases) {
    RunResult r = dir.Run("$BIN/kiv_write_teradata_fastload " + c.args, dir / c.in);
    EXPECT_EQ(r.status, 20) << c.args;
    EXPECT_EQ(r.Failures(), Strings{c.failure}) << c.args;
    // The refusal must come before the first output byte, also where it depends on a value in the
    // record.
    EXPECT_EQ(r.out, "") << c.args;
  }
}

TEST_F(KivTeradataTest, ReaderEndsAndFailures) {
  // Records of "a int b int": L = 9, one indicator byte.
  const std::string one("\x09\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00", 11);
  // a = 3 and b NULL: b is the second field, so its bit is 0x40, and its four bytes are present
  // but zero.
  const std::string nullB("\x09\x00\x40\x03\x00\x00\x00\x00\x00\x00\x00", 11);
  // Records of "a decimal(4,2) b date": the frame and the decimal, then the date's 4 bytes.
  const std::string decDate = "-d 'a decimal(4,2) b date'";
  // L = 1 + 2 + 4 = 7, no NULL bits, then the unscaled value in two bytes: 9999 stands for 99.99.
  // The int16_t can also hold values beyond four digits, which the refusal cases use.
  auto dec = [](int16_t unscaled) {
    return std::string("\x07\x00\x00", 3) + std::string(reinterpret_cast<char*>(&unscaled), 2);
  };
  // The number is (year - 1900) * 10000 + month * 100 + day: 1240229 is 2024-02-29, and -18989899
  // is -18990000 + 101, the first day of year 1. In the same way 1230229 names a 29 February that
  // 2023 lacks, and -18999899 falls in year 0.
  auto date = [](int32_t x) { return std::string(reinterpret_cast<char*>(&x), 4); };
  struct Case {
    std::string bytes;
    std::string failure;  // empty: success
    std::string out;
    // b is nullable by default so that nullB reads as N; the case that expects a refused NULL
    // passes a definition without it.
    std::string def = "-d 'a int b int null=\"N\"'";
  } cases[] = {
      {"", "", ""},
      {one + one, "", "1,2\n1,2\n"},
      {one + nullB, "", "1,2\n3,N\n"},
      {one + "\x09", "Field reading failed: 'a' (record no. 2).", "1,2\n"},
      {one + std::string("\x09\x00", 2), "Field reading failed: 'a' (record no. 2).", "1,2\n"},
      {one + std::string("\x09\x00\x00", 3), "Field reading failed: 'a' (record no. 2).", "1,2\n"},
      {one.substr(0, 9), "Field reading failed: 'b' (record no. 1).", ""},
      {std::string("\x0B\x00", 2) + one.substr(2),
       "Record length mismatch: 11 bytes declared, 9 read (record no. 1).", ""},
      {nullB, "Field writing failed: 'b' (record no. 1), NULL in non-nullable field.", "",
       "-d 'a int b int'"},
      {one, "'u' field data type is not supported: 'ustring'.", "", "-d 'a int u ustring'"},
      // decimal(4,2) and date (L = 7): the edges of the precision and of the calendar pass,
      // a value beyond them is no value of the field.
      {dec(9999) + date(80991231) + dec(-9999) + date(1240229) + dec(0) + date(-18989899), "",
       "99.99,9999-12-31\n-99.99,2024-02-29\n0.00,1-01-01\n", decDate},
      {dec(32767) + date(1240506), "Field reading failed: 'a' (record no. 1).", "", decDate},
      {dec(-10000) + date(1240506), "Field reading failed: 'a' (record no. 1).", "", decDate},
      {dec(1) + date(99999999), "Field reading failed: 'b' (record no. 1).", "", decDate},
      {dec(1) + date(1230229), "Field reading failed: 'b' (record no. 1).", "", decDate},
      {dec(1) + date(1241300), "Field reading failed: 'b' (record no. 1).", "", decDate},
      {dec(1) + date(-18999899), "Field reading failed: 'b' (record no. 1).", "", decDate},
      {dec(1) + date(1240506) + dec(1) + date(1240400), "Field reading failed: 'b' (record no. 2).",
       "0.01,2024-05-06\n", decDate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    RunResult r = Read(c.bytes, c.def);
    // Checked for failures too: records read whole before the bad one must still be in the output,
    // and nothing of the bad one.
    EXPECT_EQ(r.out, c.out);
    if (c.failure.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(r.HasLine("SUCC"));
    } else {
      EXPECT_EQ(r.status, 20);
      // The whole list is compared, so a second failure message for the same fault would fail the
      // test.
      EXPECT_EQ(r.Failures(), Strings{c.failure});
    }
  }
}

}  // namespace
}  // namespace kiv::testing
