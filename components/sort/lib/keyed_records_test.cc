// kiv_merge and kiv_uniq find keys in the records' stream bytes: on keys of
// every field type (ascending, descending, ignoring case, two keys), binary
// and text, the same output, duplicates, FAIL lines and status as the
// field-by-field path (debug mode).
#include <gtest/gtest.h>

#include <cctype>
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

}  // namespace
}  // namespace kiv::testing
