// The text paths of the components against the field-by-field ones (debug
// mode). Output in one piece: the same output and duplicates or partitions on
// records of every type (with a ustring every record goes field by field),
// and on a file size limit, a full device or a closed pipe the same status,
// FAIL line and bytes written before it. Input converted in runs: the same
// output, FAIL lines and status on whole, corrupted and cut text records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/every_type_definition.h"
#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

// `command` run in debug mode (every record field by field) and without.
struct Paths {
  RunResult general, fast;
};
Paths RunBoth(const ScratchDir& dir, const std::string& command, const std::string& env = "") {
  const std::string prefix = env.empty() ? "" : "export " + env + "; ";
  return {dir.Run(prefix + "export KIV_DEBUG_MODE=1; " + command, "", true),
          dir.Run(prefix + "unset KIV_DEBUG_MODE; " + command, "", true)};
}

// Every type but ustring (which has no fast text form).
std::string EveryFastType() {
  std::string definition = kEveryTypeDefinition;
  const std::string ustring = "u ustring null\n";
  definition.erase(definition.find(ustring), ustring.size());
  return definition;
}

// The same status, FAIL lines, standard output and descriptor 3 on both
// paths; `written` whether the output must hold records.
void ExpectSame(const Paths& p, const std::string& command, bool written = true) {
  EXPECT_EQ(p.fast.status, p.general.status) << command << p.fast.err;
  EXPECT_EQ(p.fast.FailureText(), p.general.FailureText()) << command;
  EXPECT_TRUE(p.fast.out == p.general.out) << command;
  EXPECT_TRUE(p.fast.fd3 == p.general.fd3) << command;
  if (written) {
    EXPECT_GT(p.general.out.size(), 10000u) << command;
  }
}

// `command` on both paths, its files "out" and "dups" removed first: status
// 20 after an output failure, the same FAIL line and the same bytes in both
// files.
void ExpectSameOutputFailure(const ScratchDir& dir, const std::string& command) {
  RunResult runs[2];
  std::string written[2][2];
  for (int fast = 0; fast < 2; ++fast) {
    runs[fast] =
        dir.Run(std::string(fast ? "unset KIV_DEBUG_MODE; " : "export KIV_DEBUG_MODE=1; ") +
                "rm -f out dups; " + command);
    written[fast][0] = ReadFile(dir / "out");
    written[fast][1] = ReadFile(dir / "dups");
  }
  EXPECT_EQ(runs[0].status, 20) << command;
  EXPECT_EQ(runs[1].status, 20) << command;
  EXPECT_NE(runs[0].FailureText().find("Output writing failed: '"), std::string::npos)
      << command << runs[0].err;
  EXPECT_EQ(runs[1].FailureText(), runs[0].FailureText()) << command;
  EXPECT_TRUE(written[1][0] == written[0][0]) << command;
  EXPECT_TRUE(written[1][1] == written[0][1]) << command;
}

TEST(TextRecordWriter, MergeAndUniqEqualTheFieldByFieldWriter) {
  ScratchDir dir;
  std::string everyFast = kEveryTypeDefinition;
  everyFast.erase(everyFast.find("u ustring null\n"), std::string("u ustring null\n").size());
  const std::string quoted =
      "a long sep=\"|\" quote=\"'\"\nb string sep=\"|\" null=\"N\" quote=\"'\"\n"
      "c decimal(18,2) sep=\"\\n\"\n";
  struct Definition {
    std::string text;
    const char* key;
  } definitions[] = {{everyFast, "uc"}, {kEveryTypeDefinition, "uc"}, {quoted, "b"}};
  for (const Definition& d : definitions) {
    dir.Put("g.qrd", d.text);
    // Four sorted inputs with runs of equal keys.
    std::string inputs;
    for (int i = 0; i < 4; ++i) {
      const std::string name = "in" + std::to_string(i);
      ASSERT_EQ(dir.Run("$BIN/kiv_generate g.qrd -n 3000 2> /dev/null | $BIN/kiv_sort g.qrd -k " +
                        std::string(d.key) + " > " + name + " 2> /dev/null")
                    .status,
                0);
      inputs += " " + name;
    }
    const std::string commands[] = {
        "$BIN/kiv_merge g.qrd -y -k " + std::string(d.key) + inputs,
        "cat" + inputs + " | $BIN/kiv_sort g.qrd -k " + d.key +
            " 2> /dev/null | $BIN/kiv_uniq g.qrd -y -k " + d.key,
        "cat" + inputs + " | $BIN/kiv_sort g.qrd -k " + d.key +
            " 2> /dev/null | $BIN/kiv_uniq g.qrd -y --keep-first -k " + d.key,
    };
    for (const std::string& command : commands) {
      const RunResult general = dir.Run("export KIV_DEBUG_MODE=1; " + command, "", true);
      const RunResult fast = dir.Run("unset KIV_DEBUG_MODE; " + command, "", true);
      ASSERT_EQ(general.status, 0) << command << general.err;
      ASSERT_EQ(fast.status, 0) << command << fast.err;
      EXPECT_GT(general.out.size(), 100000u) << command;
      EXPECT_TRUE(fast.out == general.out) << command;
      EXPECT_TRUE(fast.fd3 == general.fd3) << command;
    }
  }

  // Outputs of about 1.2 MB over a limit of 768,000 bytes, standard output
  // or descriptor 3 on a full device.
  dir.Put("d.qrd",
          "a long sep=\"|\"\nb string sep=\"|\" null=\"N\"\nc decimal(18,2) sep=\"\\n\"\n");
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(
        dir.Run("$BIN/kiv_generate d.qrd -n 20000 2> /dev/null | $BIN/kiv_sort d.qrd -k b > m" +
                std::to_string(i) + " 2> /dev/null")
            .status,
        0);
  const std::string commands[] = {
      "ulimit -f 1500; $BIN/kiv_merge d.qrd -y -k b m0 m1 > out 3> dups",
      "ulimit -f 1500; cat m0 m1 | $BIN/kiv_uniq d.qrd -y -k a > out 3> dups",
      "$BIN/kiv_merge d.qrd -y -k b m0 m1 > /dev/full 3> dups",
      "$BIN/kiv_uniq d.qrd -y -k b < m0 > out 3> /dev/full",
      "ulimit -f 1500; $BIN/kiv_merge d.qrd -k b m0 m1 > out 3> dups",
      "ulimit -f 1500; cat m0 m1 | $BIN/kiv_uniq d.qrd -k a > out 3> dups",
      "$BIN/kiv_merge d.qrd -k b m0 m1 > /dev/full",
      "$BIN/kiv_uniq d.qrd -k b < m0 > out 3> /dev/full",
      "python3 closed.py '$BIN/kiv_merge d.qrd -k b m0 m1'",
      "python3 closed.py '$BIN/kiv_uniq d.qrd -y -k a < m0'",
  };
  // Runs a command with standard output on a pipe whose reading end is
  // closed; exits with its status.
  dir.Put("closed.py",
          "import os, subprocess, sys\nr, w = os.pipe()\nos.close(r)\n"
          "sys.exit(subprocess.call(sys.argv[1], shell=True, stdout=w))\n");
  for (const std::string& command : commands) ExpectSameOutputFailure(dir, command);
}

TEST(TextRecordReader, ComponentsEqualTheFieldByFieldParse) {
  ScratchDir dir;
  dir.Put("g.qrd",
          "i int sep=\"|\" null=\"NULL\"\nd double sep=\"|\"\n"
          "m decimal(18,2) sep=\"|\" null=\"NULL\"\ndt date sep=\"|\"\nts timestamp sep=\"|\"\n"
          "fs string(3) sep=\"|\" null=\"NULL\"\nvs string sep=\"\\n\" null=\"N\"\n");
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(
        dir.Run("$BIN/kiv_generate g.qrd -n 6000 2> /dev/null | $BIN/kiv_sort g.qrd -k fs -y > in" +
                std::to_string(i) + " 2> /dev/null")
            .status,
        0);
  dir.Put("cut.qrd", "vs string sep=\"|\" null=\"N\"\nm decimal(18,2) sep=\"\\n\" null=\"NULL\"\n");
  // Input 1 with bad tokens, cut, or whole.
  const std::string text = ReadFile(dir / "in1");
  std::vector<std::string> variants{text, text.substr(0, text.size() / 2 + 5)};
  for (const char* token : {"x", "|", "\n", "-"}) {
    std::string bad = text;
    bad.replace(text.size() / 3 + bad.size() / 7, 1, token);
    variants.push_back(bad);
  }
  // A record whose first field is never an int.
  variants.push_back(text);
  variants.back().insert(text.find('\n', text.size() / 2) + 1, "x");
  const std::string commands[] = {
      "$BIN/kiv_merge g.qrd -x -y -k fs in0 in1 in2",
      "$BIN/kiv_merge g.qrd -x -c -k fs in0 in1 in2",
      "$BIN/kiv_uniq g.qrd -x -y -k fs < in1",
      "$BIN/kiv_uniq g.qrd -x -c --keep-first -k fs < in1",
      "$BIN/kiv_sort_in_group g.qrd -x -y -g fs -k i < in1",
      "$BIN/kiv_sort_in_group g.qrd -x -v -y -g fs -k d,vs < in1",
      "$BIN/kiv_sort_in_group g.qrd -x -c -g fs -k m < in1",
      "KIV_PARTITIONS=2 $BIN/kiv_partition g.qrd -x -y -k fs < in1",
      "KIV_PARTITIONS=2 $BIN/kiv_partition g.qrd -x -k i,dt < in1",
      "$BIN/kiv_gather g.qrd -x -y in0 in1 in2",
      "$BIN/kiv_gather g.qrd -x -v in1 in0",
      "$BIN/kiv_gather g.qrd -x -y --parallel in1",
      "$BIN/kiv_cut g.qrd cut.qrd -x -y < in1",
      "$BIN/kiv_cut g.qrd cut.qrd -x -v -y < in1",
  };
  int failed = 0;
  for (const std::string& variant : variants) {
    dir.Put("in1", variant);
    for (const std::string& command : commands) {
      const RunResult general = dir.Run("export KIV_DEBUG_MODE=1; " + command, "", true);
      const RunResult fast = dir.Run("unset KIV_DEBUG_MODE; " + command, "", true);
      EXPECT_EQ(fast.status, general.status) << command;
      EXPECT_EQ(fast.FailureText(), general.FailureText()) << command;
      EXPECT_TRUE(fast.out == general.out) << command;
      EXPECT_TRUE(fast.fd3 == general.fd3) << command;
      failed += general.status != 0;
    }
  }
  EXPECT_GE(failed, 4);
}

TEST(TextRecordWriter, ComponentsEqualTheFieldByFieldPrint) {
  ScratchDir dir;
  const std::string quoted =
      "a long sep=\"|\" quote=\"'\"\nb string sep=\"|\" null=\"N\" quote=\"'\"\n"
      "c decimal(18,2) sep=\"\\n\"\n";
  struct Definition {
    std::string text;
    const char* group;  // a field of few values
    const char* key;
    const char* cut;  // an output definition of some of its fields
  } definitions[] = {
      {EveryFastType(), "uc", "s,vs",
       "vs string null=\"N\"\nst struct null\n  a int\n  b string null\ndt date null\nc char\n"},
      {kEveryTypeDefinition, "uc", "s", "u ustring null\nvs string null=\"N\"\n"},
      {quoted, "a", "b",
       "c decimal(18,2) sep=\"|\"\nb string sep=\"\\n\" null=\"N\" quote=\"'\"\n"}};
  for (const Definition& d : definitions) {
    dir.Put("g.qrd", d.text);
    dir.Put("cut.qrd", d.cut);
    const std::string g = d.group, k = d.key;
    // Runs of equal group values.
    ASSERT_EQ(dir.Run("$BIN/kiv_generate g.qrd -n 3000 2> /dev/null | $BIN/kiv_sort g.qrd -k " + g +
                      " > in 2> /dev/null")
                  .status,
              0);
    const std::string commands[] = {
        "KIV_PARTITIONS=2 $BIN/kiv_partition g.qrd -y -k " + k + " < in",
        "KIV_PARTITIONS=2 $BIN/kiv_partition g.qrd -y --round-robin < in",
        "$BIN/kiv_sort_in_group g.qrd -y -g " + g + " -k " + k + " < in",
        "$BIN/kiv_sort_in_group g.qrd -y --unbuffered -g " + g + " < in",
        "$BIN/kiv_gather g.qrd -y in in",
        "$BIN/kiv_gather g.qrd -y --parallel in",
        "$BIN/kiv_head g.qrd -y -n 2500 < in",
        "$BIN/kiv_head g.qrd -y -n -500 < in",
        "$BIN/kiv_tail g.qrd -y -n 2500 < in",
        "$BIN/kiv_tail g.qrd -y -n +500 < in",
        "$BIN/kiv_tac g.qrd -y < in",
        "$BIN/kiv_cut g.qrd cut.qrd -y < in",
        "$BIN/kiv_sort g.qrd -f -y -k " + k + " < in 3> /dev/null",
        "$BIN/kiv_sort g.qrd -f -y -k " + g + " -u " + g + " < in 3> /dev/null",
        "$BIN/kiv_sort g.qrd -f -y -k " + g + " -u " + g + " --keep-first < in 3> /dev/null",
    };
    for (const std::string& command : commands) {
      const Paths p = RunBoth(dir, command);
      EXPECT_EQ(p.general.status, 0) << command << p.general.err;
      ExpectSame(p, command);
    }
  }
}

TEST(TextRecordWriter, AdaptersEqualTheFieldByFieldPrint) {
  ScratchDir dir;
  // The types each format carries back as they were written.
  dir.Put("b.qrd",
          "s short null\ni int null=\"NULL\"\nl long\nd double\nm decimal(10,2) null\n"
          "dt date null\ndtm datetime\nvs string null=\"N\"\nlast string\n");
  dir.Put("c.qrd",
          "s short\ni int null=\"NULL\"\nd double\nm decimal(10,2)\ndt date\ndtm datetime\n"
          "vs string null=\"N\"\nlast string\n");
  const char* const writers[] = {
      "$BIN/kiv_write_json b.qrd < b.bin > b.json",
      "$BIN/kiv_write_pg b.qrd < b.bin > b.pg",
      "$BIN/kiv_write_teradata_fastload b.qrd < b.bin > b.td",
      "$BIN/kiv_write_xml c.qrd < c.bin > c.xml",
      "$BIN/kiv_write_xlsx c.qrd c.xlsx < c.bin",
  };
  for (const char* name : {"b", "c"})
    ASSERT_EQ(dir.Run("$BIN/kiv_generate " + std::string(name) + ".qrd -n 5000 > " + name +
                      ".bin 2> /dev/null")
                  .status,
              0);
  for (const char* writer : writers) ASSERT_EQ(dir.Run(writer).status, 0) << writer;
  const char* const readers[] = {
      "$BIN/kiv_read_json b.qrd -y < b.json",
      "$BIN/kiv_read_pg b.qrd -y < b.pg",
      "$BIN/kiv_read_teradata_fastexport b.qrd -y < b.td",
      "$BIN/kiv_read_xml c.qrd -y < c.xml",
      "$BIN/kiv_read_xlsx c.qrd -y c.xlsx",
  };
  for (const char* reader : readers) {
    const Paths p = RunBoth(dir, reader);
    EXPECT_EQ(p.general.status, 0) << reader << p.general.err;
    ExpectSame(p, reader);
  }
}

// Sorted text records "k|v" of the join's test mapping, some with a NULL v.
std::string JoinRecords(int count, unsigned step) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const unsigned key = (static_cast<unsigned>(i) * step) / 7;
    text += "k" + std::to_string(100000 + key) + "|" + (i % 5 == 0 ? "" : "v" + std::to_string(i)) +
            "\n";
  }
  return text;
}

// The definitions and sorted inputs L and R of the join's test mapping.
void PutJoinInputs(const ScratchDir& dir) {
  dir.Put("in.qrd", "k string sep=\"|\"\nv string sep=\"\\n\"\n");
  dir.Put("out.qrd",
          "k string sep=\"|\"\nl string sep=\"|\" null=\"NULL\"\nr string sep=\"\\n\" "
          "null=\"NULL\" quote=\"'\"\n");
  dir.Put("L", JoinRecords(20000, 9));
  dir.Put("R", JoinRecords(15000, 11));
}

TEST(TextRecordWriter, JoinEqualsTheFieldByFieldPrint) {
  ScratchDir dir;
  PutJoinInputs(dir);
  const std::string map = "MAP=" + std::string(KIV_BINARY_DIR) + "/tests/join_mapping LC_ALL=C";
  const std::string join = "$MAP -x -y in.qrd in.qrd out.qrd --key-left k --key-right k ";
  const std::string commands[] = {
      join + "-t outer L R",
      join + "-t inner L R",
      // Left records without a match to descriptor 3, in the left definition.
      "JOIN_MAP=route JOIN_LEFT_FD=3 " + join + "-t left L R",
  };
  for (const std::string& command : commands) {
    const Paths p = RunBoth(dir, command, map);
    EXPECT_EQ(p.general.status, 0) << command << p.general.err;
    ExpectSame(p, command);
  }
  const Paths routed = RunBoth(dir, commands[2], map);
  EXPECT_GT(routed.general.fd3.size(), 10000u);
}

// A full device, a file size limit and a pipe closed before the first write
// fail at the same record, with the same message, status and bytes written.
TEST(TextRecordWriter, OutputFailuresNameTheSameRecord) {
  ScratchDir dir;
  dir.Put("g.qrd", EveryFastType());
  ASSERT_EQ(dir.Run("$BIN/kiv_generate g.qrd -n 3000 > in 2> /dev/null").status, 0);
  dir.Put("cut.qrd", "vs string null=\"N\"\ndt date null\nd30 decimal(30,5)\n");
  dir.Put("p.qrd", "i int null\ns string null\nm decimal(12,3)\n");
  ASSERT_EQ(dir.Run("$BIN/kiv_generate p.qrd -n 30000 > p.bin 2> /dev/null && "
                    "$BIN/kiv_write_pg p.qrd < p.bin > p.pg")
                .status,
            0);
  PutJoinInputs(dir);
  const std::string programs[] = {
      "KIV_PARTITIONS=1 $BIN/kiv_partition g.qrd -y -k i < in",
      "$BIN/kiv_sort_in_group g.qrd -y -g uc -k s < in",
      "$BIN/kiv_gather g.qrd -y in in",
      "$BIN/kiv_tail g.qrd -y -n 2900 < in",
      "$BIN/kiv_cut g.qrd cut.qrd -y < in",
      "$BIN/kiv_read_pg p.qrd -y < p.pg",
      "MAP=" + std::string(KIV_BINARY_DIR) +
          "/tests/join_mapping; $MAP -x -y in.qrd in.qrd out.qrd --key-left k --key-right k "
          "-t outer L R",
  };
  // A pipe whose reading end is closed before the program starts.
  const std::string closedPipe = std::string(KIV_PYTHON) +
                                 " -c 'import os, subprocess, sys; r, w = os.pipe(); os.close(r); "
                                 "sys.exit(subprocess.call(sys.argv[1], shell=True, stdout=w))' ";
  for (const std::string& program : programs) {
    const std::string commands[] = {
        program + " > /dev/full",
        "ulimit -f 200; " + program + " > out",
        closedPipe + Quote(program),
    };
    for (const std::string& command : commands) ExpectSameOutputFailure(dir, command);
  }
  // The sort's file storage: a file size limit would stop its temporary files.
  for (const std::string program : {"$BIN/kiv_sort g.qrd -f -y -k s < in",
                                    "$BIN/kiv_sort g.qrd -f -y -k uc -u uc < in 3> /dev/null"}) {
    ExpectSameOutputFailure(dir, program + " > /dev/full");
    ExpectSameOutputFailure(dir, closedPipe + Quote(program));
  }
  // A partition on a full device.
  ExpectSameOutputFailure(
      dir, "KIV_PARTITIONS=2 $BIN/kiv_partition g.qrd -y --round-robin < in > out 3> /dev/full");
}

}  // namespace
}  // namespace kiv::testing
