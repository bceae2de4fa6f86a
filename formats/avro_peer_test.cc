// format_records avro-write and avro-read against python3-avro.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv {
namespace {

using testing::Quote;
using testing::RunResult;
using testing::ScratchDir;

const std::string kData = std::string(KIV_SOURCE_DIR) + "/formats/testdata/";
// Quoted here once, because the commands below are shell lines. kData stays unquoted, as file
// names are still joined to it and it is also passed as a plain path.
const std::string kFormatRecords = Quote(std::string(KIV_BINARY_DIR) + "/tests/format_records");
const std::string kPeer = Quote(KIV_PYTHON) + " " + Quote(kData + "avro_peer.py");

// Records of every type go out to python3-avro, which finds the values, and
// come back from a file python3-avro wrote (deflate) byte for byte.
TEST(AvroPeer, EveryTypeReachesPythonAndComesBack) {
  ScratchDir dir;
  const std::string def = Quote(kData + "avro_all.qrd");
  // The text becomes binary records once, and all.bin is then both the input of avro-write and the
  // reference for everything read back.
  ASSERT_EQ(dir.Run("$BIN/kiv_cat -x " + def + " > all.bin", kData + "avro_all.txt").status, 0);
  RunResult r = dir.Run(kFormatRecords + " avro-write " + def + " kiv.avro", dir / "all.bin");
  ASSERT_EQ(r.status, 0) << r.err;
  r = dir.Run(kPeer + " check kiv.avro");
  EXPECT_EQ(r.status, 0) << r.err;
  // The rewrite passes each value through python3-avro's own decoder and encoder, so python.avro
  // is a foreign file with the same content.
  ASSERT_EQ(dir.Run(kPeer + " rewrite kiv.avro python.avro").status, 0);
  const std::string original = testing::ReadFile(dir / "all.bin");
  // Reading kiv.avro as well tells a fault in reading foreign files from one in the round trip
  // itself.
  for (const char* file : {"python.avro", "kiv.avro"}) {
    r = dir.Run(kFormatRecords + " avro-read " + def + " " + file);
    EXPECT_EQ(r.status, 0) << r.err;
    // Compared inside EXPECT_TRUE, so a failure prints the file name and not the binary records.
    EXPECT_TRUE(r.out == original) << file;
  }
}

// Generated records, with NULLs, empty and nested vectors, the same way.
TEST(AvroPeer, GeneratedRecordsComeBackUnchanged) {
  ScratchDir dir;
  const std::string def = Quote(kData + "avro_generated.qrd");
  // The environment setting makes NULLs likely enough to turn up among 300 records. The values are
  // not known beforehand, so only the comparison with gen.bin at the end judges them.
  ASSERT_EQ(dir.Run("$BIN/kiv_generate -n 300 " + def + " > gen.bin", "", false,
                    "KIV_GENERATE_NULL_PROBABILITY=0.2")
                .status,
            0);
  RunResult r = dir.Run(kFormatRecords + " avro-write " + def + " kiv.avro", dir / "gen.bin");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(dir.Run(kPeer + " rewrite kiv.avro python.avro").status, 0);
  r = dir.Run(kFormatRecords + " avro-read " + def + " python.avro");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == testing::ReadFile(dir / "gen.bin"));
}

// One value written by python3-avro under a plain Avro type, read into a
// field: its text, or the failure of a value the field cannot hold.
TEST(AvroPeer, ValuesReadOrFail) {
  struct Case {
    const char* field;
    const char* type;   // Avro type of the file
    const char* value;  // JSON; {"hex": ...} for a fixed
    const char* text;   // text of the value read; null: the read fails
  };
  // The cases sit at the edges of each range. A datetime floors, so -1500 ms is -2 s and reads as
  // 23:59:58, while an interval cuts toward zero and gives -1 s. Hex D8F1 at the end of a fixed is
  // -9999, or -99.99 at scale 2; hex 2710 is 10000, one digit more than decimal(4,2) holds. A
  // string(2) takes the first two characters of a longer value but fails on a shorter one.
  const Case cases[] = {
      {"uchar", "\"int\"", "255", "255"},
      {"uchar", "\"int\"", "300", nullptr},
      {"char", "\"int\"", "-129", nullptr},
      {"uint", "\"long\"", "4294967295", "4294967295"},
      {"uint", "\"long\"", "4294967296", nullptr},
      {"uint", "\"long\"", "-1", nullptr},
      {"int", "\"int\"", "-2147483648", "-2147483648"},
      {"date", "\"int\"", "19358", "2023-01-01"},
      {"date", "\"int\"", "-719528", "0-01-01"},
      {"date", "\"int\"", "-719529", nullptr},
      {"date", "\"int\"", "30000000", nullptr},
      {"datetime", "\"long\"", "-1500", "1969-12-31 23:59:58"},
      {"datetime", "\"long\"", "1999", "1970-01-01 00:00:01"},
      {"timestamp", "\"long\"", "1500000", "1970-01-01 00:00:01.5"},
      {"time", "\"int\"", "86399999", "23:59:59"},
      {"time", "\"int\"", "86400000", nullptr},
      {"time", "\"int\"", "-1", nullptr},
      {"time_ns", "\"long\"", "86400000000", nullptr},
      {"interval", "\"int\"", "-1500", "-0:00:01"},
      {"decimal(4,2)", R"({"type": "fixed", "name": "kiv_decimal_v", "size": 8})",
       R"({"hex": "FFFFFFFFFFFFD8F1"})", "-99.99"},
      {"decimal(4,2)", R"({"type": "fixed", "name": "kiv_decimal_v", "size": 8})",
       R"({"hex": "0000000000002710"})", nullptr},
      {"decimal(20,0)", R"({"type": "fixed", "name": "kiv_decimal_v", "size": 16})",
       R"({"hex": "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFE"})", "-2"},
      {"string(2)", "\"string\"", "\"abc\"", "ab"},
      {"string(2)", "\"string\"", "\"a\"", nullptr},
  };
  ScratchDir dir;
  // Type, file name and value of each case go to a single run of the peer, which writes v0.avro,
  // v1.avro and so on. The index ties each file to its case in the loop below.
  std::string triples;
  for (size_t i = 0; i < std::size(cases); ++i) {
    triples += ' ';
    triples += Quote(cases[i].type) + " v" + std::to_string(i) + ".avro " + Quote(cases[i].value);
  }
  ASSERT_EQ(dir.Run(kPeer + " write" + triples).status, 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.field) + " " + c.value);
    dir.Put("def.qrd", std::string("v ") + c.field + "\n");
    // The status of avro-read is saved in s and returned at the end, since the shell would
    // otherwise report that of kiv_cat. The error output of kiv_cat is dropped, so that only the
    // failure of the read itself is seen.
    RunResult r =
        dir.Run(kFormatRecords + " avro-read def.qrd v" + std::to_string(i) +
                ".avro > v.bin; s=$?; $BIN/kiv_cat -y def.qrd < v.bin 2>/dev/null; exit $s");
    if (c.text == nullptr) {
      EXPECT_EQ(r.status, 20);
      EXPECT_EQ(r.Failures(),
                std::vector<std::string>{"Field reading failed: 'v' (record no. 1)."});
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, c.text);
    }
  }
}

// What the helper refuses: an unknown mode, a file of another schema, a file
// that is not Avro, a cut file.
TEST(AvroPeer, RefusesWhatItCannotRead) {
  ScratchDir dir;
  dir.Put("def.qrd", "v int\n");
  dir.Put("other.qrd", "v long\n");
  dir.Put("junk.avro", "not an avro file");
  RunResult r = dir.Run(kFormatRecords + " avro-copy def.qrd x");
  EXPECT_EQ(r.status, 20);
  ASSERT_EQ(r.Failures().size(), 1u);
  // rfind with position 0 can match only at the start, so this tests a prefix; the rest of the
  // usage text may change freely.
  EXPECT_EQ(r.Failures()[0].rfind("usage: format_records ", 0), 0u) << r.Failures()[0];

  ASSERT_EQ(dir.Run("$BIN/kiv_cat -x def.qrd > v.bin", dir.Put("v.txt", "1\n2\n")).status, 0);
  ASSERT_EQ(dir.Run(kFormatRecords + " avro-write def.qrd v.avro", dir / "v.bin").status, 0);
  // The two definitions differ only in int against long. The schemas are compared as such,
  // although each stored value would fit the wider type.
  r = dir.Run(kFormatRecords + " avro-read other.qrd v.avro");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.Failures(),
            std::vector<std::string>{"Avro file 'v.avro': its schema is not the definition's"});

  r = dir.Run(kFormatRecords + " avro-read def.qrd junk.avro");
  EXPECT_EQ(r.status, 20);
  ASSERT_EQ(r.Failures().size(), 1u);
  EXPECT_EQ(r.Failures()[0].rfind("Avro file 'junk.avro': cannot open: ", 0), 0u)
      << r.Failures()[0];

  const std::string whole = testing::ReadFile(dir / "v.avro");
  // Twenty bytes take away the closing 16-byte sync marker and four bytes before it. Only the
  // start of the message is checked, so the test does not depend on where the reader notices the
  // cut.
  dir.Put("cut.avro", whole.substr(0, whole.size() - 20));
  r = dir.Run(kFormatRecords + " avro-read def.qrd cut.avro");
  EXPECT_EQ(r.status, 20);
  ASSERT_EQ(r.Failures().size(), 1u);
  EXPECT_EQ(r.Failures()[0].rfind("Avro file 'cut.avro'", 0), 0u) << r.Failures()[0];
}

}  // namespace
}  // namespace kiv
