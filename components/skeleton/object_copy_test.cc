// The object_copy helper against kiv_cat: records read into a kiv::ObjectRecord
// (directly, through a memory record, or through flow data sets) and written
// back are the bytes and the text the held-value codecs give.
#include <gtest/gtest.h>

#include <string>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

// Every type, nullable and not, with nested structs and vectors.
const char kAllTypes[] =
    "c char\n"
    "cn char null\n"
    "uc uchar\n"
    "ucn uchar null\n"
    "s short\n"
    "sn short null\n"
    "us ushort\n"
    "usn ushort null\n"
    "i int\n"
    "in int null\n"
    "ui uint\n"
    "uin uint null\n"
    "l long\n"
    "ln long null\n"
    "ul ulong\n"
    "uln ulong null\n"
    "h int128\n"
    "hn int128 null\n"
    "uh uint128\n"
    "uhn uint128 null\n"
    "f float\n"
    "fn float null\n"
    "d double\n"
    "dn double null\n"
    "dec decimal(38,10)\n"
    "decn decimal(38,10) null\n"
    "dsm decimal(10,2)\n"
    "dsmn decimal(18,4) null\n"
    "day date\n"
    "dayn date null\n"
    "moment datetime\n"
    "momentn datetime null\n"
    "ts timestamp\n"
    "tsn timestamp null\n"
    "tz timestamp_tz\n"
    "tzn timestamp_tz null\n"
    "t time\n"
    "tn time null\n"
    "tns time_ns\n"
    "tnsn time_ns null\n"
    "iv interval\n"
    "ivn interval null\n"
    "ivs interval_ns\n"
    "ivsn interval_ns null\n"
    "code string(5)\n"
    "coden string(5) null\n"
    "text string\n"
    "textn string null\n"
    "u ustring enc=\"ISO-8859-1\"\n"
    "un ustring null\n"
    "customer struct\n"
    "  name string\n"
    "  addr struct null\n"
    "    city string\n"
    "    zip int null\n"
    "lines vector\n"
    "  struct null\n"
    "    sku string(8)\n"
    "    qty int null\n"
    "matrix vector null\n"
    "  vector\n"
    "    double null\n";

// Edge values in text: extremes, NULLs, empty strings and vectors, quotes,
// a Latin-1 byte, nested NULL structs, fractions and offsets.
const char kEdgeDefinition[] =
    "c char null=\"N\"\n"
    "uc uchar\n"
    "s short\n"
    "i int null=\"N\"\n"
    "ui uint\n"
    "l long\n"
    "ul ulong\n"
    "h int128 null=\"N\"\n"
    "uh uint128\n"
    "f float\n"
    "d double null=\"N\"\n"
    "dec decimal(38,10) null=\"N\"\n"
    "dsm decimal(5,2)\n"
    "day date null=\"N\"\n"
    "moment datetime\n"
    "ts timestamp\n"
    "tz timestamp_tz(\"%Y-%m-%d %H:%M:%E*S%Ez\") null=\"N\"\n"
    "t time\n"
    "tns time_ns\n"
    "iv interval\n"
    "ivs interval_ns null=\"N\"\n"
    "code string(5) null=\"N\"\n"
    "text string quote=\"\\\"\"\n"
    "u ustring enc=\"ISO-8859-1\" null=\"N\"\n"
    "customer struct null=\"N\"\n"
    "  name string\n"
    "  addr struct null=\"N\"\n"
    "    city string\n"
    "    zip int null=\"N\"\n"
    "lines vector\n"
    "  struct null=\"N\"\n"
    "    sku string(3)\n"
    "    qty int null=\"N\"\n"
    "matrix vector null=\"N\"\n"
    "  vector\n"
    "    double null=\"N\"\n";
// Three records. The first holds mostly extremes: 23:59:59.999999999 is one nanosecond before
// 1970, abcde fills string(5), and the quoted text has doubled quotes and a comma inside. The
// second is mostly NULLs and zeros, with "" for an empty string beside N for NULL. The third has
// 2038-01-19 03:14:08, one second past the signed 32-bit range. Vectors start with their count:
// 2;1;0.1,,0;, is a matrix of two rows, one holding 0.1 and one empty.
const char kEdgeText[] =
    "-128,255,-32768,2147483647,4294967295,-9223372036854775808,18446744073709551615,-"
    "170141183460469231731687303715884105728,340282366920938463463374607431768211455,3.40282347e+"
    "38,-1.7976931348623157e+308,-9999999999999999999999999999.9999999999,-999.99,9999-12-31,1900-"
    "01-01 00:00:00,1969-12-31 23:59:59.999999999,2024-03-05 "
    "10:00:00.5+05:30,23:59:59,00:00:00.000000001,-596522:59:59,-0:00:01.000000005,abcde,\"say "
    "\"\"hi\"\", ok\",caf\xE9"
    ",STRUCT;Ann,STRUCT;Oslo,N,,,2;STRUCT;abc,7,,N;,,2;1;0.1,,0;,\n"
    "N,0,0,N,0,0,0,N,0,0,N,N,0.00,N,1970-01-01 00:00:00,1970-01-01 "
    "00:00:00,N,00:00:00,00:00:00,0:00:00,N,N,\"\",N,N;,0;,N;\n"
    "1,2,3,4,5,6,7,8,9,1.5,-0,0.0000000001,1.1,2024-02-29,2038-01-19 03:14:08,2262-04-11 "
    "23:47:16.854775807,1970-01-01 "
    "00:00:00-00:30,12:00:00,12:34:56.123456789,596522:00:00,0:00:00.999999999,xxxxx,\"x\",,STRUCT;"
    ",N;,,1;STRUCT;xyz,N,,,1;3;1,N,2,,\n";

#if defined(__SANITIZE_ADDRESS__)
constexpr int kRecords = 20000;  // the sanitizers slow the programs down tenfold
#else
constexpr int kRecords = 200000;
#endif

class ObjectCopyTest : public ::testing::Test {
 protected:
  // Sets the shell variable OC to the helper's path ahead of the command, so tests can write $OC
  // beside $BIN.
  RunResult Run(const std::string& cmd) {
    return dir.Run("OC=" + Quote(KIV_BINARY_DIR "/tests/object_copy") + "; " + cmd, "", false,
                   kTextEnv);
  }
  ScratchDir dir;
};

// Binary records covering the types above go through the three copy modes and must come back byte
// for byte. The helper's text output is compared with that of kiv_cat.
TEST_F(ObjectCopyTest, GeneratedRecordsCopyByteForByte) {
  dir.Put("def.qrd", kAllTypes);
  RunResult gen = Run("$BIN/kiv_generate -n " + std::to_string(kRecords) + " def.qrd > x.bin");
  // Stops the test here, since every later run reads x.bin.
  ASSERT_EQ(gen.status, 0) << gen.err;
  // The five runs side by side, then the comparisons.
  RunResult copies = Run(
      "$OC -m direct def.qrd < x.bin > direct.bin & $OC -m memory def.qrd < x.bin > memory.bin & "
      "$OC -m flow def.qrd < x.bin > flow.bin & $OC -y def.qrd < x.bin > o.txt & "
      "$BIN/kiv_cat -y def.qrd < x.bin > c.txt 2>/dev/null & wait; "
      "for m in direct memory flow; do cmp x.bin $m.bin || echo $m; done; "
      "cmp o.txt c.txt || echo text; test -s c.txt || echo empty");
  // The script prints only on trouble: cmp reports the difference and echo names the mode. A bare
  // wait hides the exit status of the background runs, so a failed copy shows through its file
  // differing from x.bin. The last check keeps two empty text files from passing as equal.
  EXPECT_EQ(copies.out, "") << copies.err;
}

// The reference is what kiv_cat prints for the same input, not edge.txt itself, so the input need
// not be spelled the way the programs write it.
TEST_F(ObjectCopyTest, EdgeValuesInText) {
  dir.Put("edge.qrd", kEdgeDefinition);
  dir.Put("edge.txt", kEdgeText);
  RunResult held = Run("$BIN/kiv_cat -x -v -y edge.qrd < edge.txt");
  ASSERT_EQ(held.status, 0) << held.err;
  for (const char* mode : {"direct", "memory", "flow"}) {
    RunResult copy = Run(std::string("$OC -x -y -m ") + mode + " edge.qrd < edge.txt");
    EXPECT_EQ(copy.status, 0) << mode << copy.err;
    EXPECT_EQ(copy.out, held.out) << mode;
  }
  // Without -y both programs write binary, which covers text in and binary out. The && chain gives
  // status 0 only if both runs succeed and cmp finds the files equal.
  RunResult binary =
      Run("$OC -x edge.qrd < edge.txt > o.bin && $BIN/kiv_cat -x edge.qrd "
          "< edge.txt > c.bin 2>/dev/null && cmp o.bin c.bin");
  EXPECT_EQ(binary.status, 0) << binary.out << binary.err;
}

TEST_F(ObjectCopyTest, FailuresAreTheComponentLines) {
  dir.Put("d.qrd", "a int\nb string\n");
  // Record 1 is the int 1, the length 1 and x, together 9 bytes; record 2 has only its int 2, so
  // reading fails at b. The size 13 must be given because the literal contains zero bytes, at
  // which a plain C string would end.
  dir.Put("cut.bin", std::string("\1\0\0\0\1\0\0\0x\2\0\0\0", 13));
  dir.Put("bad.txt", "1,x\ny,z\n");
  RunResult cut = Run("$OC -m flow d.qrd < cut.bin");
  EXPECT_EQ(cut.status, 20);
  EXPECT_EQ(cut.Failures(), std::vector<std::string>{"Field reading failed: 'b' (record no. 2)."});
  RunResult bad = Run("$OC -x d.qrd < bad.txt");
  EXPECT_EQ(bad.status, 20);
  // For text input the message also quotes the token that did not parse; the binary failure above
  // has none.
  EXPECT_EQ(bad.Failures(), std::vector<std::string>{
                                "Field reading failed: 'a' (record no. 2), \"y\" is not 'int'."});
  // The first 9 bytes are exactly record 1, so reading succeeds and only the output can fail:
  // /dev/full refuses writes for lack of space. The status of the pipeline is that of $OC, its
  // last command.
  RunResult full = Run("head -c 9 cut.bin | $OC d.qrd > /dev/full");
  EXPECT_EQ(full.status, 20);
  EXPECT_EQ(full.Failures(), std::vector<std::string>{"Output writing failed: 'standard output'."});
}

}  // namespace
}  // namespace kiv::testing
