// The record loop's fast paths (binary -> binary, text -> binary, binary ->
// text) against its general path, which --unbuffered takes: the same output
// bytes, FAIL lines, record counts and exit status on generated records of
// every type, on corrupted bytes and on inputs cut anywhere, from files and
// pipes, and on outputs that fail.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/every_type_definition.h"
#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

const char* const kEveryType = kEveryTypeDefinition;

// The types the text fast path converts, and one quoted field that it leaves
// to the general reader.
const char kTextTypes[] =
    "c char\nuc uchar null=\"NULL\"\ns short\nus ushort null=\"NULL\"\ni int null=\"NULL\"\nui "
    "uint\n"
    "l long null=\"NULL\"\nul ulong\ni128 int128 null=\"NULL\"\nu128 uint128\nf float "
    "null=\"NULL\"\nd double\n"
    "d2 decimal(10,2) null=\"NULL\"\nd30 decimal(30,5)\ndt date null=\"NULL\"\ndtm datetime\nts "
    "timestamp null=\"NULL\"\n"
    "tz timestamp_tz\ntm time\ntn time_ns null=\"NULL\"\niv interval\nivn interval_ns "
    "null=\"NULL\"\n"
    "fs string(3) null=\"NULL\"\nvs string null=\"N\"\nlast string\n";

// The types the text printer prints, nullable and not, nested, quoted.
const char kPrintTypes[] =
    "c char\nuc uchar null=\"NULL\"\ns short\ni int null=\"NULL\" quote=\"'\"\nul ulong\n"
    "i128 int128 null\nf float null=\"NULL\"\nd double\nd2 decimal(10,2) null=\"NULL\"\n"
    "d18 decimal(18,4)\nd30 decimal(30,5)\ndt date null=\"NULL\"\ndtm datetime\nts timestamp null\n"
    "tz timestamp_tz\ntn time_ns null\nivn interval_ns\nfs string(3) null=\"NULL\"\n"
    "vs string null=\"N\" quote=\"\\\"\"\nst struct null\n  a int\n  b string null\n"
    "v vector null\n  int null\nvv vector\n  struct\n    x double\n    y string(2)\n"
    "last string\n";

class FastRecordLoopTest : public ::testing::Test {
 protected:
  // Runs kiv_cat with `args` on the input file `name` both ways (and through
  // a pipe) and compares.
  // Returns the general path's exit status.
  int Compare(const std::string& args, const std::string& name, const std::string& what) {
    SCOPED_TRACE(what);
    const RunResult fast = dir.Run("$BIN/kiv_cat " + args + " " + name, "", false, kTextEnv);
    const RunResult piped = dir.Run("cat " + name + " | $BIN/kiv_cat " + args, "", false, kTextEnv);
    const RunResult general =
        dir.Run("$BIN/kiv_cat --unbuffered " + args + " " + name, "", false, kTextEnv);
    for (const RunResult* r : {&fast, &piped}) {
      EXPECT_EQ(r->status, general.status);
      EXPECT_EQ(r->out, general.out);
      EXPECT_EQ(r->Failures(), general.Failures());
      EXPECT_EQ(Succ(*r), Succ(general));
    }
    return general.status;
  }
  static std::string Succ(const RunResult& r) {
    for (const std::string& l : r.Lines())
      if (l.rfind("SUCC|", 0) == 0) return l.substr(0, l.find('|', 5));
    return "";
  }
  // Deterministic positions and bytes for the corruptions.
  uint64_t Next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
  }

  ScratchDir dir;
  uint64_t state = 29;
};

TEST_F(FastRecordLoopTest, BinaryRecordsOfEveryTypeWholeCutAndCorrupted) {
  dir.Put("d.qrd", kEveryType);
  const RunResult gen = dir.Run("$BIN/kiv_generate d.qrd -n 2500 > g.bin");
  ASSERT_EQ(gen.status, 0) << gen.err;
  const std::string bytes = ReadFile(dir / "g.bin");
  ASSERT_GT(bytes.size(), 3u * 65536);
  EXPECT_EQ(Compare("d.qrd", "g.bin", "whole"), 0);
  // Cut anywhere: at the end, inside a record, inside a length prefix.
  for (int k = 0; k < 6; ++k) {
    const size_t cut = Next() % bytes.size();
    dir.Put("cut.bin", bytes.substr(0, cut));
    Compare("d.qrd", "cut.bin", "cut at " + std::to_string(cut));
  }
  // Flag bytes of 2 and 3 read as present and NULL and are written as 0 and
  // 1; other bytes change lengths, counts and values.
  for (unsigned char b : {2, 3, 0xFF, 0x7F, 0, 1}) {
    std::string bad = bytes;
    for (int k = 0; k < 3; ++k) bad[Next() % bad.size()] = static_cast<char>(b);
    dir.Put("bad.bin", bad);
    Compare("d.qrd", "bad.bin", "bytes set to " + std::to_string(b));
  }
}

TEST_F(FastRecordLoopTest, TextRecordsWholeCutAndCorrupted) {
  dir.Put("d.qrd", kTextTypes);
  const RunResult gen = dir.Run("$BIN/kiv_generate -y d.qrd -n 2500 > g.txt", "", false, kTextEnv);
  ASSERT_EQ(gen.status, 0) << gen.err;
  const std::string text = ReadFile(dir / "g.txt");
  ASSERT_GT(text.size(), 3u * 65536);
  // Into the binary stream, and printed as text again.
  for (const std::string out : {"", "-y "}) {
    SCOPED_TRACE(out);
    EXPECT_EQ(Compare("-x " + out + "d.qrd", "g.txt", "whole"), 0);
    // Tokens the plain readers leave to the general ones, and bad tokens.
    const std::vector<std::string> tokens = {"x", ",", "\n", "-", " ", "+", ".", "e", "\r", "9"};
    for (const std::string& t : tokens) {
      std::string bad = text;
      for (int k = 0; k < 3; ++k) bad.replace(Next() % bad.size(), 1, t);
      dir.Put("bad.txt", bad);
      Compare("-x " + out + "d.qrd", "bad.txt", "characters set to '" + t + "'");
    }
    for (int k = 0; k < 4; ++k) {
      const size_t cut = Next() % text.size();
      dir.Put("cut.txt", text.substr(0, cut));
      Compare("-x " + out + "d.qrd", "cut.txt", "cut at " + std::to_string(cut));
      Compare("-x --allow-missing-separator-at-eof " + out + "d.qrd", "cut.txt",
              "allowed missing separator, cut at " + std::to_string(cut));
    }
    // Two-character record separators.
    std::string dos;
    for (char c : text) dos += c == '\n' ? std::string("\r\n") : std::string(1, c);
    dir.Put("dos.txt", dos.substr(0, dos.size() - 3) + "\rx\r\n");
    Compare("--text-input-dos-eol " + out + "d.qrd", "dos.txt", "dos end of line");
  }
}

TEST_F(FastRecordLoopTest, SingleFieldAndFieldsWithoutFastForm) {
  struct Case {
    std::string definition;
    std::string input;
  };
  const std::vector<Case> cases = {
      // One field is first and last field: with a missing separator allowed,
      // the end right after a record is the clean end.
      {"a long\n", "1\n2\n3\n"},
      {"a long\n", "1\n2\n3"},
      {"a string null=\"\"\n", "x\n\n\ny"},
      // Quoted and ustring fields keep the general path for every record.
      {"a int\nb string quote=\"'\"\n", "1,'x''y'\n2,'z'\n"},
      {"a int\nb ustring\n", "1,\xC3\xA4\n2,b\n"},
      {"a int\nb string sep=\"\"\n", "1,rest\n"},
  };
  for (const Case& c : cases) {
    dir.Put("d.qrd", c.definition);
    std::string big;
    while (big.size() < 200000) big += c.input;
    dir.Put("in.txt", big);
    Compare("-x d.qrd", "in.txt", c.definition);
    Compare("-x --allow-missing-separator-at-eof d.qrd", "in.txt", c.definition);
  }
}

TEST_F(FastRecordLoopTest, BinaryRecordsPrintedAsTextWholeCutAndCorrupted) {
  for (const char* definition : {kPrintTypes, kEveryType}) {
    SCOPED_TRACE(definition);
    dir.Put("d.qrd", definition);
    const RunResult gen = dir.Run("$BIN/kiv_generate d.qrd -n 2500 > g.bin");
    ASSERT_EQ(gen.status, 0) << gen.err;
    const std::string bytes = ReadFile(dir / "g.bin");
    EXPECT_EQ(Compare("-y d.qrd", "g.bin", "whole"), 0);
    EXPECT_EQ(Compare("--text-output-dos-eol d.qrd", "g.bin", "dos end of line"), 0);
    for (int k = 0; k < 4; ++k) {
      const size_t cut = Next() % bytes.size();
      dir.Put("cut.bin", bytes.substr(0, cut));
      Compare("-y d.qrd", "cut.bin", "cut at " + std::to_string(cut));
    }
    for (unsigned char b : {2, 0xFF, 0, 1}) {
      std::string bad = bytes;
      for (int k = 0; k < 3; ++k) bad[Next() % bad.size()] = static_cast<char>(b);
      dir.Put("bad.bin", bad);
      Compare("-y d.qrd", "bad.bin", "bytes set to " + std::to_string(b));
    }
  }
}

// A full device, a file size limit and a closed pipe fail at the same record
// with the same message and status on both paths, and leave the same bytes,
// from binary and from text records.
TEST_F(FastRecordLoopTest, RecordsPrintedAsTextToFailingOutputs) {
  dir.Put("d.qrd", "l long\ns string\nm decimal(18,2)\nt date\n");
  const RunResult gen = dir.Run("$BIN/kiv_generate d.qrd -n 100000 > g.bin");
  ASSERT_EQ(gen.status, 0) << gen.err;
  ASSERT_EQ(dir.Run("$BIN/kiv_cat -y d.qrd g.bin > g.txt", "", false, kTextEnv).status, 0);
  for (const std::string input : {"d.qrd g.bin", "-x d.qrd g.txt"}) {
    SCOPED_TRACE(input);
    const std::vector<std::string> outputs = {"> /dev/full", "> o.txt", "> o.txt", "> o.txt",
                                              "| head -c 70000 > /dev/null"};
    const std::vector<std::string> limits = {"", "ulimit -f 1; ", "ulimit -f 9; ",
                                             "ulimit -f 100; ", ""};
    for (size_t i = 0; i < outputs.size(); ++i) {
      SCOPED_TRACE(limits[i] + outputs[i]);
      RunResult r[2];
      std::string written[2];
      for (int general = 0; general < 2; ++general) {
        r[general] =
            dir.Run(limits[i] + "($BIN/kiv_cat -y " + std::string(general ? "--unbuffered " : "") +
                        input + "; echo $? > status) " + outputs[i],
                    "", false, kTextEnv);
        r[general].status = std::stoi(ReadFile(dir / "status"));
        written[general] = ReadFile(dir / "o.txt");
      }
      EXPECT_EQ(r[0].status, 20);
      EXPECT_EQ(r[0].status, r[1].status);
      ASSERT_EQ(r[0].Failures().size(), 1u) << r[0].err;
      ASSERT_EQ(r[1].Failures().size(), 1u) << r[1].err;
      // A pipe closes while records are under way: the record differs.
      if (outputs[i][0] == '|') {
        EXPECT_EQ(
            r[0].Failures()[0].rfind("Output writing failed: 'standard output' (record no.", 0),
            0u);
      } else {
        EXPECT_EQ(r[0].Failures()[0], r[1].Failures()[0]);
        EXPECT_EQ(written[0], written[1]);
      }
    }
  }
}

}  // namespace
}  // namespace kiv::testing
