// kiv_merge and kiv_uniq find keys in the records' stream bytes: on keys of
// every field type (ascending, descending, ignoring case, two keys), binary
// and text, the same output, duplicates, FAIL lines and status as the
// field-by-field path (debug mode). kiv_merge's text inputs converted ahead
// on another thread: the same again over many runs, records left to the
// field-by-field read among them, and inputs that are not files.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "testing/every_type_definition.h"
#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

// Runs the command in debug mode and not; both must agree.
void ExpectSameAsFieldByField(const ScratchDir& dir, const std::string& command) {
  const RunResult general = dir.Run("export KIV_DEBUG_MODE=1; " + command, "", true);
  const RunResult fast = dir.Run("unset KIV_DEBUG_MODE; " + command, "", true);
  EXPECT_EQ(fast.status, general.status) << command << "\n" << general.err;
  EXPECT_EQ(fast.FailureText(), general.FailureText()) << command;
  EXPECT_TRUE(fast.out == general.out) << command;
  EXPECT_TRUE(fast.fd3 == general.fd3) << command;
}

TEST(KeyedRecord, KeysOfEveryTypeOrderAsFieldByField) {
  ScratchDir dir;
  // Binary records of every type; text records of the types text takes whole.
  const std::string every = kEveryTypeDefinition;
  const std::string scalar = every.substr(0, every.find("u ustring")) + "last string\n";
  // Text gives a NULL a token of its own.
  std::string text;
  for (size_t at = 0, end; at < scalar.size(); at = end + 1) {
    end = scalar.find('\n', at);
    std::string line = scalar.substr(at, end - at);
    if (line.size() > 5 && line.compare(line.size() - 5, 5, " null") == 0) line += "=\"N\"";
    text += line + (end + 1 < scalar.size() ? " sep=\"|\"\n" : " sep=\"\\n\"\n");
  }
  dir.Put("b.qrd", every);
  dir.Put("t.qrd", text);
  const char* keys[] = {"c",          "uc",    "s",     "us", "i",    "ui",      "l",
                        "ul",         "i128",  "u128",  "f",  "d",    "d2",      "d30",
                        "dt",         "dtm",   "ts",    "tz", "tm",   "tn",      "iv",
                        "ivn",        "fs",    "vs",    "u",  "last", "vs desc", "uc desc,fs",
                        "fs,d2 desc", "dt,vs", "l desc"};
  for (const bool textMode : {false, true}) {
    const std::string def = textMode ? "t.qrd" : "b.qrd";
    const std::string io = textMode ? " -x -y" : "";
    // n generated records in the mode's form.
    auto generate = [&](int n) {
      return "$BIN/kiv_generate " + def + " -n " + std::to_string(n) + " 2> /dev/null" +
             (textMode ? " | $BIN/kiv_cat " + def + " -y 2> /dev/null" : "");
    };
    ASSERT_EQ(dir.Run(generate(800) + " > all").status, 0);
    for (const std::string key : keys) {
      if (textMode && key == "u") continue;
      const std::string k = " -k '" + key + "'";
      // Three sorted inputs; each record twice in the third, for runs.
      std::string inputs;
      for (int i = 0; i < 3; ++i) {
        const std::string name = "in" + std::to_string(i);
        ASSERT_EQ(dir.Run((i == 2 ? "cat all all" : generate(500)) + " | $BIN/kiv_sort " + def +
                          io + k + " > " + name + " 2> /dev/null")
                      .status,
                  0)
            << key;
        inputs += " " + name;
      }
      // Ignoring case where a key is a string.
      const bool strings = key.find("fs") != std::string::npos ||
                           key.find("vs") != std::string::npos || key == "last";
      for (const char* flags : {"", " -i"}) {
        if (*flags != 0 && !strings) continue;
        const std::string args = def + io + k + flags;
        ExpectSameAsFieldByField(dir, "$BIN/kiv_merge " + args + " -c" + inputs);
        ExpectSameAsFieldByField(dir, "$BIN/kiv_uniq " + args + " -c < in2");
        ExpectSameAsFieldByField(dir, "$BIN/kiv_uniq " + args + " --keep-first < in2");
      }
      // Unsorted: the order check names the same record.
      ExpectSameAsFieldByField(dir, "$BIN/kiv_merge " + def + io + k + " -c in2 all");
      ExpectSameAsFieldByField(dir, "$BIN/kiv_uniq " + def + io + k + " -c < all");
    }
  }
}

// Sorted text records "k|name|v" from `first` on, some keys written in a
// form the field parse takes but the whole-record conversion leaves to it.
std::string ManyRecords(int count, long first, unsigned seed) {
  std::mt19937 engine(seed);
  std::string text;
  for (long k = first; k < first + count; ++k) {
    const unsigned pick = engine() % 400;
    const std::string key = pick == 0   ? "+" + std::to_string(k)
                            : pick == 1 ? "00" + std::to_string(k)
                                        : std::to_string(k);
    text += key + "|" + std::string(1 + engine() % 30, static_cast<char>('a' + engine() % 26)) +
            "|" + std::to_string(engine() % 100000) + "." + std::to_string(10 + engine() % 90) +
            "\n";
  }
  return text;
}

TEST(KeyedRecord, MergeReadAheadAgreesWithFieldByField) {
  ScratchDir dir;
  dir.Put("m.qrd", "k long sep=\"|\"\nname string sep=\"|\"\nv decimal(12,2) sep=\"\\n\"\n");
  // Inputs of many blocks with keys interleaved; one holds a record longer
  // than a block, one ends in a cut record, one has a bad token late.
  const std::string a = ManyRecords(30000, 0, 1), b = ManyRecords(30000, 7, 2);
  dir.Put("a", a);
  dir.Put("b", b);
  dir.Put("c", ManyRecords(100, 40, 3) + "200|" + std::string(100000, 'x') + "|1.00\n" +
                   ManyRecords(20000, 300, 4));
  dir.Put("cut", ManyRecords(20000, 5, 5) + "40000|tail");
  dir.Put("bad", ManyRecords(20000, 9, 6) + "40000|bad|x\n" + ManyRecords(10, 40001, 7));
  dir.Put("unsorted", ManyRecords(20000, 3, 8) + ManyRecords(100, 0, 9));
  const std::string merge = "$BIN/kiv_merge m.qrd -x -y -k k ";
  for (const std::string pin : {"", "taskset -c 0 "}) {
    ExpectSameAsFieldByField(dir, pin + merge + "a b c");
    ExpectSameAsFieldByField(dir, pin + merge + "-c a b c");
    ExpectSameAsFieldByField(dir, pin + merge + "a cut b");
    ExpectSameAsFieldByField(dir, pin + merge + "a b bad");
    ExpectSameAsFieldByField(dir, pin + merge + "-c b unsorted a");
    // Binary output from text input.
    ExpectSameAsFieldByField(dir, pin + "$BIN/kiv_merge m.qrd -x -k k a b c");
    // An input that is not a file is read by the merging thread.
    ExpectSameAsFieldByField(
        dir, "rm -f fifo; mkfifo fifo; cat b > fifo & " + pin + merge + "a fifo c; wait");
  }
  const RunResult r = dir.Run(merge + "a b c | wc -l");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "80101\n");
}

// A one-field definition whose last record may lack its separator: where
// one input's records end is its own, whatever the other inputs read.
TEST(KeyedRecord, MergeEndsEachInputAtItsOwnLastToken) {
  ScratchDir dir;
  dir.Put("one.qrd", "k string sep=\"\\n\"\n");
  dir.Put("x", "a\nc\ne");
  dir.Put("y", "b\nd\n");
  dir.Put("z", "+\nf\n");
  for (const std::string inputs : {"x y", "y x", "x y z", "z x y"}) {
    const std::string command =
        "$BIN/kiv_merge one.qrd -x -y --allow-missing-separator-at-eof -k k " + inputs;
    ExpectSameAsFieldByField(dir, command);
    const RunResult r = dir.Run(command);
    EXPECT_EQ(r.status, 0) << inputs << r.err;
    EXPECT_EQ(r.out,
              inputs.find('z') == std::string::npos ? "a\nb\nc\nd\ne\n" : "+\na\nb\nc\nd\ne\nf\n")
        << inputs;
  }
}

}  // namespace
}  // namespace kiv::testing
