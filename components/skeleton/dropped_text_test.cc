// Text reads that ignore the rest of a token, in every program that reads
// text records: the records, the output and the status stay what they were,
// and each field that dropped text gets one WARNING naming its first such
// record and token.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/dropped_text_check.h"
#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

// 2003 records: plain ones around record 1502 (an int read from a fraction,
// a CR LF line end), 1503 (a double and a date with a rest) and 1504 (the
// same fields dropping text again).
std::string Records(bool dirty) {
  std::string text;
  auto plain = [&](int i) {
    text += std::to_string(i) + ",1.5,2024-01-15," + std::to_string(i) + "\n";
  };
  for (int i = 1; i <= 1501; ++i) plain(i);
  text += dirty ? "0.23837975086644292,2.5,2024-01-16,1502\r\n" : "0,2.5,2024-01-16,1502\n";
  text += dirty ? "3,3.5x,2024-01-17 10:00,1503\n" : "3,3.5,2024-01-17,1503\n";
  text += dirty ? "0.5,4.5,2024-01-18,1504\r\n" : "0,4.5,2024-01-18,1504\n";
  for (int i = 1505; i <= 2003; ++i) plain(i);
  return text;
}

Strings Expected(const std::string& input) {
  const std::string where = "' (" + input + "record no. ";
  return {
      "WARNING|||Field 'n" + where +
          "1502): \"0.23837975086644292\" read as 0; the rest of the token "
          "('.23837975086644292') was ignored.",
      "WARNING|||Field 'c" + where +
          "1502): \"1502\\r\" read as 1502; the rest of the token ('\\r') was ignored; CR LF "
          "line ends need --text-input-dos-eol.",
      "WARNING|||Field 'x" + where +
          "1503): \"3.5x\" read as 3.5; the rest of the token ('x') was ignored.",
      "WARNING|||Field 'd" + where +
          "1503): \"2024-01-17 10:00\" read as 2024-01-17; the rest of the token (' 10:00') was "
          "ignored.",
  };
}

TEST(DroppedTextRun, OneWarningPerFieldOutputUnchanged) {
  ScratchDir dir;
  dir.Put("f.qrd", "n int\nx double\nd date\nc int\n");
  dir.Put("dirty.txt", Records(true));
  dir.Put("clean.txt", Records(false));
  dir.Put("empty.txt", "");
  const std::string prefix = "KIV_LOOKUP_PREFIX=kiv_dropped_" + std::to_string(::getpid()) + "_";
  struct Case {
    std::string command;  // @IN@: the input file
    std::string input;    // "input no. 1, " where inputs are counted
  } cases[] = {
      {"$BIN/kiv_cat -x f.qrd @IN@", ""},
      {"$BIN/kiv_cat -x -y -v f.qrd < @IN@", ""},
      {"$BIN/kiv_cat -x --unbuffered f.qrd < @IN@", ""},
      {"KIV_DEBUG_MODE=1 $BIN/kiv_cat -x f.qrd < @IN@", ""},
      {"$BIN/kiv_validate f.qrd < @IN@", ""},
      {"$BIN/kiv_head -x -n 2003 f.qrd < @IN@", ""},
      {"$BIN/kiv_tail -x -n 600 f.qrd < @IN@", ""},
      {"$BIN/kiv_tac -x f.qrd @IN@", ""},
      {"$BIN/kiv_cut -x f.qrd f.qrd @IN@", ""},
      {"$BIN/kiv_wc -x -v -y -l f.qrd < @IN@", ""},
      {"$BIN/kiv_gather -x f.qrd @IN@", "input no. 1, "},
      {"$BIN/kiv_sort -x -k n f.qrd < @IN@", ""},
      {"$BIN/kiv_sort -x -k n --file-storage f.qrd < @IN@", ""},
      {"$BIN/kiv_sort_in_group -x -g c -k n f.qrd < @IN@", ""},
      {"$BIN/kiv_merge -x -k c f.qrd @IN@ empty.txt", "input no. 1, "},
      {"$BIN/kiv_uniq -x -k c f.qrd < @IN@", ""},
      {"KIV_PARTITIONS=1 $BIN/kiv_partition -x -k c f.qrd < @IN@", ""},
      {"$BIN/kiv_write_json -x f.qrd < @IN@", ""},
      {prefix + " $BIN/kiv_lookup_create -x -k c f.qrd T < @IN@; " + prefix +
           " $BIN/kiv_lookup_remove T",
       ""},
  };
  for (const Case& c : cases) {
    auto run = [&](const std::string& input) {
      std::string command = c.command;
      command.replace(command.find("@IN@"), 4, input);
      return dir.Run(command, "", false, kTextEnv);
    };
    const RunResult dirty = run("dirty.txt");
    const RunResult clean = run("clean.txt");
    SCOPED_TRACE(c.command);
    EXPECT_EQ(clean.status, 0) << clean.err;
    ExpectOnlyDroppedTextWarnings(dirty, clean, Expected(c.input));
  }
  // Text to text without --validate passes tokens unread: nothing to say.
  RunResult copied = dir.Run("$BIN/kiv_cat -x -y f.qrd dirty.txt", "", false, kTextEnv);
  EXPECT_EQ(copied.status, 0);
  EXPECT_EQ(copied.out, Records(true));
  EXPECT_EQ(copied.Warnings(), Strings{});
}

// A read failure after a dropped text still fails as before, and the
// invalid records of kiv_validate go to descriptor 3 unchanged.
TEST(DroppedTextRun, FailuresAndInvalidRecordsUnchanged) {
  ScratchDir dir;
  dir.Put("f.qrd", "n int\nm int\n");
  dir.Put("bad.txt", "1,2\n2.5,x\n3,4\n");
  RunResult cat = dir.Run("$BIN/kiv_cat -x f.qrd bad.txt", "", false, kTextEnv);
  EXPECT_EQ(cat.status, 20);
  EXPECT_EQ(cat.Failures(),
            Strings{"Field reading failed: 'm' (record no. 2), \"x\" is not 'int'."});
  RunResult validate = dir.Run("$BIN/kiv_validate -l 0 f.qrd", dir / "bad.txt", true, kTextEnv);
  EXPECT_EQ(validate.status, 0) << validate.err;
  EXPECT_EQ(validate.fd3, "2.5,x\n");
  EXPECT_EQ(validate.Warnings(),
            Strings{"WARNING|||Field 'n' (record no. 2): \"2.5\" read as 2; the rest of the "
                    "token ('.5') was ignored."});
}

}  // namespace
}  // namespace kiv::testing
