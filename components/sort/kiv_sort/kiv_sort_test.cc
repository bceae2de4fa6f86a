// Runs bin/kiv_sort as a real process: orders against coreutils sort, memory
// against file storage, unique-key splits, the order check, failure ends and
// the removal of temporary files.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/every_type_definition.h"
#include "testing/piped_run.h"
#include "testing/scratch_dir.h"

namespace {

const std::string kBin = std::string(KIV_BINARY_DIR) + "/bin/";

struct Result {
  int status = -1;
  std::string out, err, dups;
};

using Rows = std::vector<std::vector<std::string>>;

// Records of the text stream: lines of '|'-separated fields.
Rows Split(const std::string& text) {
  Rows rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
      fields.push_back(line.substr(start, bar - start));
    fields.push_back(line.substr(start));
    rows.push_back(fields);
  }
  return rows;
}

// The chosen columns of every row, in row order.
Rows Project(const Rows& rows, const std::vector<size_t>& columns) {
  Rows out;
  for (const auto& row : rows) {
    std::vector<std::string> keys;
    for (size_t c : columns) keys.push_back(c < row.size() ? row[c] : "<missing>");
    out.push_back(keys);
  }
  return out;
}

class SortProgramTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mkdir((dir_ + "/tmp").c_str(), 0700), 0); }

  void Write(const std::string& name, const std::string& content) const {
    kiv::testing::WriteFile(dir_ + "/" + name, content);
  }

  std::string Read(const std::string& name) const {
    return kiv::testing::ReadFile(dir_ + "/" + name);
  }

  // Runs a shell command in the scratch directory with $B naming bin/.
  int Shell(const std::string& command) const {
    const std::string full = "cd '" + dir_ +
                             "' && unset KIV_TEMPORARY_FILES_PATH KIV_DEBUG_MODE && B='" + kBin +
                             "' && " + command;
    const int status = std::system(full.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // kiv_sort with the arguments, standard input from `input`; descriptor 3
  // goes to the file dups when withDuplicates, else it is closed.
  Result Sort(const std::string& args, const std::string& input = "in", bool withDuplicates = true,
              const std::string& env = "") const {
    Result r;
    r.status = Shell(env + " \"$B/kiv_sort\" " + args + " < " + input + " > out 2> err " +
                     (withDuplicates ? "3> dups" : "3>&-"));
    r.out = Read("out");
    r.err = Read("err");
    r.dups = withDuplicates ? Read("dups") : "";
    return r;
  }

  // Text of a binary record file.
  std::string Text(const std::string& file, const std::string& definition = "d.qrd") const {
    EXPECT_EQ(Shell("\"$B/kiv_cat\" " + definition + " -y < " + file + " > text.out 2> /dev/null"),
              0);
    return Read("text.out");
  }

  // kiv_sort with `options` on in.bin pinned to each choice of CPUs: status
  // 0 and the output and duplicates of `general`.
  void ExpectOnEveryCpuChoice(const std::string& options, const Result& general, bool duplicates,
                              const std::string& env,
                              const std::vector<std::string>& choices) const {
    for (const std::string& cpus : choices) {
      const Result r = Sort(options, "in.bin", duplicates, env + "taskset -c " + cpus);
      ASSERT_EQ(r.status, 0) << options << r.err;
      EXPECT_TRUE(r.out == general.out) << options << " on CPUs " << cpus;
      EXPECT_TRUE(r.dups == general.dups) << options << " on CPUs " << cpus;
    }
  }

  // The FAIL lines of a log from "|FAIL|" on.
  static std::string FailLines(const std::string& log) {
    std::string failure;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
      if (line.find("|FAIL|") != std::string::npos)
        failure += line.substr(line.find("|FAIL|")) + "\n";
    return failure;
  }

  // Runs the shell commands, each of which must end with status 20 and an
  // output's FAIL line in the file err: the FAIL lines and the files out and
  // dups must be those of the first.
  void ExpectSameOutputFailure(const std::vector<std::string>& commands) const {
    std::string reference[3];
    for (const std::string& command : commands) {
      EXPECT_EQ(Shell("(" + command + "; echo $? > status)"), 0) << command;
      EXPECT_EQ(Read("status"), "20\n") << command;
      const std::string failure = FailLines(Read("err"));
      EXPECT_NE(failure.find("|FAIL|||Output writing failed: '"), std::string::npos) << failure;
      const std::string got[3] = {failure, Read("out"), Read("dups")};
      if (reference[0].empty()) {
        for (int i = 0; i < 3; ++i) reference[i] = got[i];
        continue;
      }
      EXPECT_EQ(got[0], reference[0]) << command;
      EXPECT_TRUE(got[1] == reference[1]) << command;
      EXPECT_TRUE(got[2] == reference[2]) << command;
    }
  }

  std::set<std::string> TemporaryFiles() const {
    std::set<std::string> names;
    if (DIR* d = opendir((dir_ + "/tmp").c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
          names.insert(e->d_name);
      closedir(d);
    }
    return names;
  }

  kiv::testing::ScratchDir scratch_;
  const std::string dir_ = scratch_.path().string();
};

// Text records "a|b|c|d" of the test definition: a long, b a string with
// many repeats or NULL, c a decimal, d a date or NULL.
constexpr const char* kDefinition =
    "a long sep=\"|\"\n"
    "b string sep=\"|\" null=\"N\"\n"
    "c decimal(18,2) sep=\"|\"\n"
    "d date sep=\"\\n\" null=\"\"\n";

std::string Records(int n, unsigned seed) {
  std::mt19937 engine(seed);
  std::string text;
  char line[128];
  for (int i = 0; i < n; ++i) {
    const long a = static_cast<long>(engine() % 2001) - 1000;
    const unsigned pick = engine() % 400;
    std::string b = pick == 0 ? "N" : std::string("k").append(std::to_string(pick % 150));
    const long cents = static_cast<long>(engine() % 2000000) - 1000000;
    std::string d;
    if (engine() % 10 != 0) {
      std::snprintf(
          line, sizeof line, "%04u-%02u-%02u", static_cast<unsigned>(1990 + engine() % 40),
          static_cast<unsigned>(1 + engine() % 12), static_cast<unsigned>(1 + engine() % 28));
      d = line;
    }
    std::snprintf(line, sizeof line, "%ld|%s|%s%ld.%02ld|%s\n", a, b.c_str(), cents < 0 ? "-" : "",
                  std::labs(cents) / 100, std::labs(cents) % 100, d.c_str());
    text += line;
  }
  return text;
}

// Order key (b descending, NULL last; then a ascending) of a text row.
bool Before(const std::vector<std::string>& x, const std::vector<std::string>& y) {
  const bool xn = x[1] == "N", yn = y[1] == "N";
  if (xn != yn) return yn;
  if (x[1] != y[1]) return x[1] > y[1];
  return std::stol(x[0]) < std::stol(y[0]);
}

TEST_F(SortProgramTest, MemoryAndFileStorageGiveTheSameOrderAndSplit) {
  Write("d.qrd", kDefinition);
  const std::string text = Records(60000, 11);
  Write("d.txt", text);
  ASSERT_EQ(Shell("\"$B/kiv_cat\" d.qrd -x < d.txt > d.bin 2> /dev/null"), 0);

  const Result memory = Sort("d.qrd -k 'b desc,a' -u b", "d.bin");
  ASSERT_EQ(memory.status, 0) << memory.err;
  Write("s1.bin", memory.out);
  Write("dups1.bin", memory.dups);
  const Result file =
      Sort("d.qrd -k 'b desc,a' -u b -f", "d.bin", true, "KIV_TEMPORARY_FILES_PATH=tmp/");
  ASSERT_EQ(file.status, 0) << file.err;
  EXPECT_TRUE(TemporaryFiles().empty());
  Write("s2.bin", file.out);
  Write("dups2.bin", file.dups);

  const Rows out1 = Split(Text("s1.bin")), out2 = Split(Text("s2.bin"));
  const Rows dups1 = Split(Text("dups1.bin")), dups2 = Split(Text("dups2.bin"));
  EXPECT_EQ(Project(out1, {1, 0}), Project(out2, {1, 0}));
  EXPECT_EQ(Project(dups1, {1, 0}), Project(dups2, {1, 0}));

  // One record per b, the last of its run: the largest a; everything else
  // went to the duplicates.
  std::map<std::string, long> maxA;
  const Rows input = Split(text);
  for (const auto& row : input)
    maxA[row[1]] =
        maxA.count(row[1]) ? std::max(maxA[row[1]], std::stol(row[0])) : std::stol(row[0]);
  ASSERT_EQ(out1.size(), maxA.size());
  EXPECT_EQ(out1.size() + dups1.size(), input.size());
  for (size_t i = 0; i < out1.size(); ++i) {
    EXPECT_EQ(std::stol(out1[i][0]), maxA[out1[i][1]]) << out1[i][1];
    if (i > 0) {
      EXPECT_TRUE(Before(out1[i - 1], out1[i])) << i;
    }
  }
  Rows all = out1;
  all.insert(all.end(), dups1.begin(), dups1.end());
  Rows sortedInput = input;
  std::sort(all.begin(), all.end());
  std::sort(sortedInput.begin(), sortedInput.end());
  EXPECT_EQ(all, sortedInput);

  // The order check accepts the sorted output and copies it unchanged.
  Result check = Sort("d.qrd -k 'b desc,a' -c", "s1.bin");
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, memory.out);
  // The unsorted input fails at its first record out of order.
  size_t bad = 1;
  while (bad < input.size() && !Before(input[bad], input[bad - 1])) ++bad;
  ASSERT_LT(bad, input.size());
  const std::string key = input[bad][1] != input[bad - 1][1] ? "b" : "a";
  check = Sort("d.qrd -k 'b desc,a' -c", "d.bin");
  EXPECT_EQ(check.status, 20);
  EXPECT_NE(check.err.find("|FAIL|||Input records aren't sorted according to key: '" + key +
                           "' (record no. " + std::to_string(bad + 1) + ")."),
            std::string::npos)
      << check.err;
  EXPECT_EQ(Split(Text("out")).size(), bad);
}

// Text keys order as LC_ALL=C sort orders the same text (keys compared only:
// neither sort is asked to be stable).
TEST_F(SortProgramTest, TextOrderEqualsCoreutilsSort) {
  std::mt19937 engine(3);
  const std::vector<std::string> pieces = {"a", "B", "b", "_", "~", "\xC3\xA9", "0", "z", "Z", ""};
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    std::string s;
    for (unsigned k = engine() % 4; k > 0; --k) s += pieces[engine() % pieces.size()];
    const auto whole = static_cast<unsigned>(engine() % 50);
    const auto cents = static_cast<unsigned>(engine() % 100);
    // No negative zero: its text differs from the value's.
    const char* sign = engine() % 2 && whole + cents != 0 ? "-" : "";
    char line[160];
    std::snprintf(line, sizeof line, "%ld|%s|%04u-%02u-%02u|%s%u.%02u\n",
                  static_cast<long>(engine() % 200) - 100, s.c_str(),
                  static_cast<unsigned>(1990 + engine() % 3),
                  static_cast<unsigned>(1 + engine() % 12),
                  static_cast<unsigned>(1 + engine() % 28), sign, whole, cents);
    text += line;
  }
  Write("in", text);
  const std::string definition =
      "-d 'n long sep=\"|\" s string sep=\"|\" d date sep=\"|\" m decimal(9,2) sep=\"\\n\"'";
  struct Case {
    const char* keys;
    const char* coreutils;
    std::vector<size_t> columns;
  } cases[] = {
      {"s", "-k2,2", {1}},
      {"s desc, n", "-k2,2r -k1,1n", {1, 0}},
      {"n desc, s", "-k1,1nr -k2,2", {0, 1}},
      {"d, s desc", "-k3,3 -k2,2r", {2, 1}},
      {"m desc, n", "-k4,4gr -k1,1n", {3, 0}},
  };
  ASSERT_EQ(Shell("true"), 0);
  for (const Case& c : cases) {
    for (const char* storage : {"", " -f"}) {
      const Result r = Sort(definition + " -x -y -k '" + c.keys + "'" + storage, "in", false,
                            "KIV_TEMPORARY_FILES_PATH=tmp/");
      ASSERT_EQ(r.status, 0) << c.keys << r.err;
      ASSERT_EQ(Shell(std::string("LC_ALL=C sort -t'|' ") + c.coreutils + " in > expected"), 0);
      EXPECT_EQ(Project(Split(r.out), c.columns), Project(Split(Read("expected")), c.columns))
          << c.keys << storage;
      // Without validate the other fields pass through as their text.
      Rows got = Split(r.out), want = Split(text);
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want) << c.keys;
    }
  }
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(SortProgramTest, UniqueKeysKeepOneRecordPerRun) {
  const std::string definition = "-x -y -d 'a int sep=\",\" b string sep=\";\"'";
  struct Case {
    const char* options;
    const char* input;
    const char* out;
    const char* dups;
  } cases[] = {
      {"-k a,b -u a", "2,p;1,q;2,r;1,s;", "1,s;2,r;", "1,q;2,p;"},
      {"-k a,b -u a --keep-first", "2,p;1,q;2,r;1,s;", "1,q;2,p;", "1,s;2,r;"},
      {"-k 'a desc,b' -u a", "2,p;1,q;2,r;1,s;", "2,r;1,s;", "2,p;1,q;"},
      {"-k a,b -u b", "1,5;2,3;3,5;", "1,5;2,3;3,5;", ""},
      {"-k a,b -u b", "1,5;2,5;", "2,5;", "1,5;"},
      {"-k a,b -u b --keep-first", "1,5;2,5;", "1,5;", "2,5;"},
      {"-k b,a -u b -i", "1,a;2,A;3,b;", "2,A;3,b;", "1,a;"},
      {"-k b,a -u b", "1,a;2,A;3,b;", "2,A;1,a;3,b;", ""},
      {"-k a -u a", "7,x;", "7,x;", ""},
  };
  for (const Case& c : cases) {
    Write("in", c.input);
    for (const char* storage : {"", " -f"}) {
      const std::string options = definition + " " + c.options + storage;
      Result r = Sort(options, "in", true, "KIV_TEMPORARY_FILES_PATH=tmp/");
      EXPECT_EQ(r.status, 0) << options << r.err;
      EXPECT_EQ(r.out, c.out) << options;
      EXPECT_EQ(r.dups, c.dups) << options;
      if (std::string(c.options).find("-u a") == std::string::npos) continue;
      // Descriptor 3 closed: the same output, the duplicates dropped.
      r = Sort(options, "in", false, "KIV_TEMPORARY_FILES_PATH=tmp/");
      EXPECT_EQ(r.status, 0) << options << r.err;
      EXPECT_EQ(r.out, c.out) << options;
    }
  }
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(SortProgramTest, DuplicatesAreAppendedToAnOpenDescriptor) {
  Write("in", "1,x;1,y;");
  Write("dups", "old;");
  EXPECT_EQ(Shell("\"$B/kiv_sort\" -x -y -d 'a int sep=\",\" b string sep=\";\"' -k a,b -u a"
                  " < in > out 2> err 3>> dups"),
            0);
  EXPECT_EQ(Read("out"), "1,y;");
  EXPECT_EQ(Read("dups"), "old;1,x;");
}

TEST_F(SortProgramTest, EndsAndMessages) {
  const std::string text = "-x -y -d 'a int sep=\",\" b string sep=\";\"'";
  struct Case {
    std::string options;
    std::string input;
    int status;
    std::string out;
    std::vector<std::string> log;  // lines (or line parts) in this order
  } cases[] = {
      {text + " -k a", "", 0, "", {"|SUCC|0|"}},
      {text + " -k a -f", "", 0, "", {"|SUCC|0|"}},
      {text + " -k a -u a", "", 0, "", {"|SUCC|0|"}},
      {text + " -k a -u a -f --keep-first", "", 0, "", {"|SUCC|0|"}},
      {text + " -k a -c", "", 0, "", {"|SUCC|0|"}},
      {text + " -k a -f", "5,x;", 0, "5,x;", {"|SUCC|1|"}},
      {text, "2,x;1,y;", 0, "2,x;1,y;", {"|INFO|key||", "|WARNING|||No keys defined."}},
      {text + " -k b -k a", "2,x;1,y;", 0, "1,y;2,x;", {"|INFO|key|a|"}},
      {text + " -k a -u b",
       "",
       20,
       "",
       {"|INFO|unique-key|b|", "|FAIL|||(unique) Unknown key: 'b'."}},
      {text + " -u a",
       "",
       20,
       "",
       {"|WARNING|||No keys defined.", "|FAIL|||(unique) Unknown key: 'a'."}},
      {text + " -k a,b -u b,b", "", 20, "", {"|FAIL|||(unique) Duplicate key defined: 'b'."}},
      {text + " -k a,a", "", 20, "", {"|FAIL|||Duplicate key defined: 'a'."}},
      {text + " -k zz", "", 20, "", {"|FAIL|||Unknown key: 'zz'."}},
      {text + " -k 'a;b'", "", 20, "", {"|FAIL|||Key list parse error: ';b'."}},
      {"-d 'a int' --allow-missing-separator-at-eof -k a",
       "",
       20,
       "",
       {"|FAIL|||--allow-missing-separator-at-eof option can be used with --text-input option "
        "only."}},
      {"-x -d 'a int sep=\",\" b int sep=\";\"' -k a",
       "1,2;3,x;",
       20,
       "",
       {"|FAIL|||Field reading failed: 'b' (record no. 2), \"x\" is not 'int'."}},
      {text + " -k a --bogus", "", 20, "", {"|FAIL|||Unrecognized option: '--bogus'."}},
      {text + " -k", "", 20, "", {"|FAIL|||Option '-k' requires an argument."}},
  };
  for (const Case& c : cases) {
    Write("in", c.input);
    const Result r = Sort(c.options, "in", false, "KIV_TEMPORARY_FILES_PATH=tmp/");
    EXPECT_EQ(r.status, c.status) << c.options << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.options;
    size_t at = 0;
    for (const std::string& part : c.log) {
      const size_t found = r.err.find(part, at);
      EXPECT_NE(found, std::string::npos) << c.options << ": " << part << "\n" << r.err;
      if (found != std::string::npos) at = found;
    }
    if (c.status != 0) {
      EXPECT_EQ(r.err.find("|SUCC|"), std::string::npos) << c.options;
    }
  }
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(SortProgramTest, OrderCheckCopiesRecordsBeforeTheFirstOutOfOrder) {
  Write("in", "1,3;2,2;3,2;4,5;6,1;");
  const Result r = Sort("-x -y -d 'a int sep=\",\" k int sep=\";\"' -k 'k desc' -c", "in", false);
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.out, "1,3;2,2;3,2;");
  EXPECT_NE(r.err.find("|FAIL|||Input records aren't sorted according to key: 'k' (record no. 4)."),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("|INFO|check|"), std::string::npos);
}

TEST_F(SortProgramTest, BinaryReadFailureWritesNothing) {
  Write("d.qrd", "a int\nb string\n");
  // Two whole records, then a third whose string is cut short.
  std::string bytes;
  for (int i = 0; i < 2; ++i) bytes += std::string("\x01\0\0\0\x01\0\0\0x", 9);
  bytes += std::string("\x01\0\0\0\x05\0\0\0ab", 10);
  Write("in", bytes);
  for (const char* storage : {"", " -f"}) {
    const Result r =
        Sort(std::string("d.qrd -k a") + storage, "in", false, "KIV_TEMPORARY_FILES_PATH=tmp/");
    EXPECT_EQ(r.status, 20) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("|FAIL|||Field reading failed: 'b' (record no. 3)."), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("|DEBUG|profiler|input processing|"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(SortProgramTest, FailedOutputsEndWithStatus20) {
  const std::string text = "-x -y -d 'a int sep=\",\" b string sep=\";\"' -k a,b";
  Write("in", "1,x;1,y;");
  struct Case {
    std::string command;
    std::string message;
  } cases[] = {
      {text + " < in > /dev/full 3>&-", "|FAIL|||Output writing failed: 'standard output'"},
      {text + " -f < in > /dev/full 3>&-", "|FAIL|||Output writing failed: 'standard output'"},
      {text + " -u a < in > out 3> /dev/full", "|FAIL|||Output writing failed: 'descriptor 3'"},
      {text + " -c < in > /dev/full 3>&-", "|FAIL|||Output writing failed: 'standard output'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shell("KIV_TEMPORARY_FILES_PATH=tmp/ \"$B/kiv_sort\" " + c.command + " 2> err"), 20)
        << c.command;
    const std::string err = Read("err");
    EXPECT_NE(err.find(c.message), std::string::npos) << c.command << "\n" << err;
    EXPECT_EQ(err.find("|SUCC|"), std::string::npos) << c.command;
  }
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(SortProgramTest, TemporaryFileFailuresEndWithStatus20) {
  Write("in", Records(40000, 5));
  Write("d.qrd", kDefinition);
  // A directory that does not exist: the first column switched (b; a is the
  // first key and stays in memory) names the path.
  Result r = Sort("d.qrd -x -k a -f", "in", false, "KIV_TEMPORARY_FILES_PATH=nodir/");
  EXPECT_EQ(r.status, 20);
  EXPECT_NE(r.err.find("|FAIL|||Can't open temporary file for writing: 'nodir/kiv_sort:buffer:b:"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");

  // Temporary files that cannot grow (file size limit): a failed spill write
  // is a failure, never records from a short file.
  for (const char* storage : {"-f", "-f -u b"}) {
    const int status = Shell(
        "ulimit -f 128; KIV_TEMPORARY_FILES_PATH=tmp/ \"$B/kiv_sort\" d.qrd -x -k "
        "b " +
        std::string(storage) + " < in > /dev/null 2> err 3>&-");
    EXPECT_EQ(status, 20) << storage;
    const std::string err = Read("err");
    EXPECT_NE(err.find("|FAIL|||Can't write temporary file: 'tmp/kiv_sort:"), std::string::npos)
        << err;
    EXPECT_EQ(err.find("|SUCC|"), std::string::npos);
  }
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(SortProgramTest, FieldNamesAreEncodedInTemporaryFileNames) {
  Write("in", "2|x\n1|y\n");
  Write("d.qrd", "k int sep=\"|\"\n\"../c/d\" string sep=\"\\n\"\n");
  const Result ok = Sort("d.qrd -x -y -k k -f", "in", false, "KIV_TEMPORARY_FILES_PATH=tmp/");
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "1|y\n2|x\n");
  EXPECT_TRUE(TemporaryFiles().empty());
}

// A terminating signal during the run removes the temporary files.
TEST_F(SortProgramTest, SignalsRemoveTemporaryFiles) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(126);
      dup2(fds[0], 0);
      close(fds[0]);
      close(fds[1]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      // Interactive defaults, whatever the test runner set.
      ::signal(SIGINT, SIG_DFL);
      ::signal(SIGTERM, SIG_DFL);
      ::signal(SIGHUP, SIG_DFL);
      setenv("KIV_TEMPORARY_FILES_PATH", "tmp/", 1);
      const std::string path = kBin + "kiv_sort";
      execl(path.c_str(), path.c_str(), "-x", "-d", "a int sep=\"|\" b string sep=\"\\n\"", "-k",
            "a", "-f", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[0]);
    ASSERT_EQ(write(fds[1], "1|x\n2|y\n", 8), 8);
    // The files exist once the columns went to file storage; the input
    // stays open, so the run is still reading.
    for (int i = 0; i < 2000 && TemporaryFiles().size() < 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(TemporaryFiles().empty());
    kill(pid, signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(fds[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_TRUE(TemporaryFiles().empty());
  }
}

// Started with SIGINT ignored (a background job of a shell), a sort with
// temporary files is not stopped by SIGINT in the middle of its input.
TEST_F(SortProgramTest, IgnoredInterruptFinishesTheSort) {
  std::string first, second, sorted;
  for (int i = 0; i < 100000; ++i) {
    (i % 2 == 0 ? first : second) += std::to_string(99999 - i) + "|x\n";
    sorted += std::to_string(i) + "|x\n";
  }
  kiv::testing::PipedRun run(scratch_,
                             "$BIN/kiv_sort -x -y -d 'a int sep=\"|\" b string sep=\"\\n\"' "
                             "-k a -f",
                             "KIV_TEMPORARY_FILES_PATH=tmp/", {SIGINT});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.Write(first));
  EXPECT_FALSE(TemporaryFiles().empty());
  run.Signal(SIGINT);
  ASSERT_TRUE(run.Write(second));
  const kiv::testing::RunResult r = run.Wait();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == sorted);
  EXPECT_TRUE(TemporaryFiles().empty());
}

}  // namespace

namespace {

// CPU lists for taskset: the first CPU of the process, its first two, all.
std::vector<std::string> ThreadChoices() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) cpus.push_back(c);
  std::vector<std::string> choices;
  if (cpus.empty()) return choices;
  choices.push_back(std::to_string(cpus[0]));
  if (cpus.size() >= 2) choices.push_back(std::to_string(cpus[0]) + "," + std::to_string(cpus[1]));
  if (cpus.size() > 2) {
    std::string all;
    for (int c : cpus) all += (all.empty() ? "" : ",") + std::to_string(c);
    choices.push_back(all);
  }
  return choices;
}

}  // namespace

// The threads (as many as the affinity mask has CPUs) change no byte: records
// of every type (nullable or not, extremes, structs, vectors) with long runs
// of equal keys, sorted in memory and with file storage, plain and unique,
// give the output of one thread; equal keys keep their input order and the
// unique keys keep the first or the last record of the input.
TEST_F(SortProgramTest, EveryThreadCountGivesTheSameBytes) {
  const std::string fields =
      "i int sep=\"|\" null=\"N\"\nu uchar sep=\"|\"\nl long sep=\"|\"\n"
      "x int128 sep=\"|\" null=\"N\"\nf double sep=\"|\" null=\"N\"\ng float sep=\"|\"\n"
      "m decimal(18,2) sep=\"|\" null=\"N\"\nn decimal(30,5) sep=\"|\"\n"
      "d date sep=\"|\" null=\"N\"\nt timestamp sep=\"|\"\ntm time sep=\"|\" null=\"N\"\n"
      "s string sep=\"|\" null=\"N\"\nfs string(3) sep=\"|\"\nus ustring sep=\"|\" null=\"N\"\n"
      "st struct sep=\"|\" null=\"N\"\n  a int sep=\",\"\n  b string sep=\",\"\n"
      "v vector sep=\"\\n\" null=\"N\"\n  long sep=\",\"\n";
  Write("g.qrd", fields);
  // q numbers the records in input order.
  Write("d.qrd", "q long sep=\"|\"\n" + fields);
  Write("g.json",
        R"({"i": {"range": {"min": -3, "max": 3}, "null": 0.2},
            "u": {"range": {"min": 0, "max": 2}},
            "l": {"values": [-9223372036854775808, 9223372036854775807, 0, 1]},
            "x": {"values": [0, -1, 1, null]},
            "f": {"values": [0, -0.0, 1.5, -1e300, 1e300, null]},
            "g": {"values": [0, 2.5, -2.5]},
            "m": {"values": ["0.00", "-1.25", "9999999999999999.99", null]},
            "n": {"values": ["1.00000", "-1.00000"]},
            "d": {"range": {"min": "2026-01-01", "max": "2026-01-05"}},
            "tm": {"values": ["10:00:00", "00:00:00", null]},
            "s": {"values": ["", "a", "A", "ab", "abcdefghij", "abcdefghiJ", "ABCDEFGHIJ", null]},
            "fs": {"values": ["abc", "ABC", "zzz"]},
            "us": {"values": ["x", "X", "y", null]},
            "st.b": {"max-length": 3},
            "v": {"min-elements": 0, "max-elements": 2}})");
  ASSERT_EQ(Shell("\"$B/kiv_generate\" g.qrd g.json -n 20000 -y 2> /dev/null"
                  " | awk '{ print NR \"|\" $0 }' | \"$B/kiv_cat\" d.qrd -x > in.bin 2> /dev/null"),
            0);
  const std::vector<std::string> choices = ThreadChoices();
  ASSERT_FALSE(choices.empty());

  struct Case {
    const char* options;
    std::vector<size_t> keyColumns;  // text columns of the keys (stability check)
    int unique;                      // 0: plain, 1: keep first, -1: keep last
  } cases[] = {
      {"-k 's desc,l'", {12, 3}, 0},
      {"-k 'i,x desc,f'", {1, 4, 5}, 0},
      {"-k 'f desc,g,m,n desc'", {5, 6, 7, 8}, 0},
      {"-k 'd desc,t,tm,u'", {9, 10, 11, 2}, 0},
      {"-k 'fs,us desc,s' -i", {}, 0},
      {"-k 'i,s' -u i", {}, 0},
      {"-k 'i,s' -u 'i,s'", {1, 12}, -1},
      {"-k 'i,s' -u 'i,s' --keep-first", {1, 12}, 1},
      {"-k 'u desc,s' -y", {}, 0},
  };
  for (const Case& c : cases) {
    for (const char* storage : {"", " -f"}) {
      std::string reference, referenceDups;
      for (const std::string& cpus : choices) {
        const std::string options = std::string("d.qrd ") + c.options + storage;
        const Result r =
            Sort(options, "in.bin", true, "KIV_TEMPORARY_FILES_PATH=tmp/ taskset -c " + cpus);
        ASSERT_EQ(r.status, 0) << options << " on CPUs " << cpus << r.err;
        if (cpus == choices[0]) {
          reference = r.out;
          referenceDups = r.dups;
          continue;
        }
        EXPECT_TRUE(r.out == reference) << options << " on CPUs " << cpus;
        EXPECT_TRUE(r.dups == referenceDups) << options << " on CPUs " << cpus;
      }
      if (c.keyColumns.empty()) continue;
      // Rows with the same key texts have equal keys: their q ascends.
      Write("ref.bin", reference);
      Write("refdups.bin", referenceDups);
      const Rows rows = Split(Text("ref.bin")), dups = Split(Text("refdups.bin"));
      ASSERT_FALSE(rows.empty());
      const Rows keys = Project(rows, c.keyColumns);
      for (size_t k = 1; k < rows.size(); ++k)
        if (keys[k] == keys[k - 1]) {
          EXPECT_LT(std::stol(rows[k - 1][0]), std::stol(rows[k][0])) << c.options << storage;
        }
      if (c.unique == 0) continue;
      EXPECT_EQ(rows.size() + dups.size(), 20000u);
      std::map<std::vector<std::string>, long> kept;
      for (size_t k = 0; k < rows.size(); ++k) kept[keys[k]] = std::stol(rows[k][0]);
      const Rows dupKeys = Project(dups, c.keyColumns);
      for (size_t k = 0; k < dups.size(); ++k) {
        ASSERT_TRUE(kept.count(dupKeys[k])) << c.options;
        const long q = std::stol(dups[k][0]);
        EXPECT_TRUE(c.unique > 0 ? q > kept[dupKeys[k]] : q < kept[dupKeys[k]])
            << c.options << storage << " record " << q;
      }
    }
  }
  EXPECT_TRUE(TemporaryFiles().empty());
}

// With file storage, binary output copies the values from the sorted column
// files: the same bytes as the field-by-field writer (debug mode) and as the
// columns in memory, on every thread count, plain and unique (the
// duplicates kept or dropped), for records of every type with runs of equal
// keys. A file size limit on the outputs fails at the same record, with the
// same bytes written before it, also with the columns in memory.
TEST_F(SortProgramTest, FileStorageCopyEqualsTheFieldByFieldWriter) {
  Write("g.qrd", kiv::testing::kEveryTypeDefinition);
  ASSERT_EQ(Shell("\"$B/kiv_generate\" g.qrd -n 20000 > in.bin 2> /dev/null"), 0);
  const std::vector<std::string> choices = ThreadChoices();
  ASSERT_FALSE(choices.empty());
  const std::string env = "KIV_TEMPORARY_FILES_PATH=tmp/ ";
  struct Case {
    const char* options;
    bool duplicates;
  } cases[] = {
      {"-k 'uc,c desc'", true},
      {"-k 'uc,vs' -u uc", true},
      {"-k 'uc,vs' -u uc --keep-first", true},
      {"-k 'c' -u c", false},
      // Unique keys in the column that stays in memory (the first of
      // variable size).
      {"-k 'vs,c' -u vs", true},
      {"-k 'fs,vs,c' -u 'fs,vs' --keep-first", true},
  };
  for (const Case& c : cases) {
    const std::string options = std::string("g.qrd ") + c.options;
    const Result general = Sort(options + " -f", "in.bin", c.duplicates, env + "KIV_DEBUG_MODE=1");
    ASSERT_EQ(general.status, 0) << options << general.err;
    const Result memory = Sort(options, "in.bin", c.duplicates, env);
    EXPECT_TRUE(memory.out == general.out) << options;
    EXPECT_TRUE(memory.dups == general.dups) << options;
    ExpectOnEveryCpuChoice(options + " -f", general, c.duplicates, env, choices);
  }

  // Outputs of about 1.2 MB over a limit of 768,000 bytes (1500 blocks of
  // /bin/sh's ulimit; the temporary files stay below it): standard output
  // fails, or descriptor 3 (most records are duplicates of -u b). Columns in
  // memory and in files, on every thread count: the status, the FAIL line
  // and the bytes written before it of the field-by-field writer.
  Write("d.qrd", kDefinition);
  Write("in", Records(40000, 5));
  ASSERT_EQ(Shell("\"$B/kiv_cat\" d.qrd -x < in > d.bin 2> /dev/null"), 0);
  std::vector<std::string> runs;
  for (const char* storage : {" -f", ""}) {
    runs.push_back(std::string("KIV_DEBUG_MODE=1 \"$B/kiv_sort\"") + storage);
    for (const std::string& cpus : choices)
      runs.push_back("KIV_DEBUG_MODE= taskset -c " + cpus + " \"$B/kiv_sort\"" + storage);
  }
  for (const char* options : {" d.qrd -k 'b,a'", " d.qrd -k 'b,a' -u b"}) {
    std::vector<std::string> commands;
    for (const std::string& run : runs)
      commands.push_back("ulimit -f 1500; " + env + run + options +
                         " < d.bin > out 2> err 3> dups");
    ExpectSameOutputFailure(commands);
  }
  EXPECT_TRUE(TemporaryFiles().empty());
}

// Text output formatted in blocks on the writer threads: the same bytes as
// the field-by-field writer (debug mode), plain and unique (duplicates kept
// or dropped), for records of every type (with a ustring the records go
// field by field), quoted and not, on every thread count. Output failures
// (a file size limit on either output, a full device) end
// with the same status, FAIL line and bytes written before it.
TEST_F(SortProgramTest, TextOutputEqualsTheFieldByFieldWriter) {
  std::string everyFast = kiv::testing::kEveryTypeDefinition;
  everyFast.erase(everyFast.find("u ustring null\n"), std::string("u ustring null\n").size());
  const std::string quoted =
      "a long sep=\"|\" quote=\"'\"\nb string sep=\"|\" null=\"N\" "
      "quote=\"'\"\nc decimal(18,2) sep=\"\\n\"\n";
  const std::vector<std::string> choices = ThreadChoices();
  ASSERT_FALSE(choices.empty());
  const std::string env = "KIV_TEMPORARY_FILES_PATH=tmp/ ";
  struct Definition {
    std::string text;
    const char* keys[3];  // plain, unique, unique keeping the first
  } definitions[] = {
      {everyFast, {"-k 'uc,c desc'", "-k 'uc,vs' -u uc", "-k 'vs,c' -u vs --keep-first"}},
      {kiv::testing::kEveryTypeDefinition, {"-k 'uc,c desc'", "-k 'uc,vs' -u uc", "-k 'c' -u c"}},
      {quoted, {"-k 'b,a'", "-k 'b,a' -u b", "-k 'b' -u b --keep-first"}},
  };
  for (const Definition& d : definitions) {
    Write("g.qrd", d.text);
    ASSERT_EQ(Shell("\"$B/kiv_generate\" g.qrd -n 20000 > in.bin 2> /dev/null"), 0);
    for (const char* keys : d.keys)
      for (const bool duplicates : {true, false}) {
        const std::string options = std::string("g.qrd -y ") + keys;
        const Result general = Sort(options, "in.bin", duplicates, env + "KIV_DEBUG_MODE=1");
        ASSERT_EQ(general.status, 0) << options << general.err;
        ExpectOnEveryCpuChoice(options, general, duplicates, env, choices);
      }
  }

  // Text outputs of about 1.2 MB: standard output or descriptor 3 (most
  // records are duplicates of -u b) over a limit of 768,000 bytes, or on a
  // full device.
  Write("d.qrd", kDefinition);
  Write("in", Records(40000, 5));
  ASSERT_EQ(Shell("\"$B/kiv_cat\" d.qrd -x < in > d.bin 2> /dev/null"), 0);
  std::vector<std::string> runs{"KIV_DEBUG_MODE=1 \"$B/kiv_sort\""};
  for (const std::string& cpus : choices)
    runs.push_back("KIV_DEBUG_MODE= taskset -c " + cpus + " \"$B/kiv_sort\"");
  struct Failure {
    const char* options;
    const char* before;  // limits
    const char* outputs;
  } failures[] = {
      {" d.qrd -y -k 'b,a'", "ulimit -f 1500; ", " > out 3> dups"},
      {" d.qrd -y -k 'b,a' -u b", "ulimit -f 1500; ", " > out 3> dups"},
      {" d.qrd -y -k 'b,a'", "", " > /dev/full 3> dups"},
      {" d.qrd -y -k 'b,a' -u b", "", " 3> /dev/full > out"},
  };
  for (const Failure& f : failures) {
    std::vector<std::string> commands;
    for (const std::string& run : runs)
      commands.push_back(f.before + env + run + f.options + " < d.bin 2> err" + f.outputs);
    ExpectSameOutputFailure(commands);
  }
  EXPECT_TRUE(TemporaryFiles().empty());
}

// Text input converted in runs of records: the same output, FAIL lines and
// status as the field-by-field parse (debug mode), on generated records of
// every type the converter takes, whole, with bad tokens and cut.
TEST_F(SortProgramTest, ConvertedTextInputEqualsTheFieldByFieldParse) {
  Write("g.qrd",
        "c char sep=\"|\"\ni int sep=\"|\" null=\"NULL\"\nul ulong sep=\"|\"\n"
        "u128 uint128 sep=\"|\"\nf float sep=\"|\" null=\"NULL\"\nd double sep=\"|\"\n"
        "d2 decimal(10,2) sep=\"|\" null=\"NULL\"\nd30 decimal(30,5) sep=\"|\"\n"
        "dt date sep=\"|\" null=\"NULL\"\ndtm datetime sep=\"|\"\nts timestamp sep=\"|\"\n"
        "tn time_ns sep=\"|\" null=\"NULL\"\niv interval sep=\"|\"\n"
        "fs string(3) sep=\"|\" null=\"NULL\"\nvs string sep=\"\\n\" null=\"N\"\n");
  ASSERT_EQ(Shell("\"$B/kiv_generate\" g.qrd -n 20000 -y > in.txt 2> /dev/null"), 0);
  const std::string text = Read("in.txt");
  std::mt19937 engine(11);
  std::vector<std::string> inputs{text, text.substr(0, text.size() / 2 + 7)};
  for (const char* token : {"x", "|", "\n", "-", "."}) {
    std::string bad = text;
    bad.replace(text.size() / 3 + engine() % (text.size() / 2), 1, token);
    inputs.push_back(bad);
  }
  for (const std::string& input : inputs) {
    Write("t.txt", input);
    for (const char* options : {"g.qrd -x -k 'i,vs'", "g.qrd -x -y -k 'fs,d' -u fs"}) {
      const Result general = Sort(options, "t.txt", true, "KIV_DEBUG_MODE=1");
      const Result fast = Sort(options, "t.txt", true);
      EXPECT_EQ(fast.status, general.status) << options;
      EXPECT_EQ(FailLines(fast.err), FailLines(general.err)) << options;
      EXPECT_TRUE(fast.out == general.out) << options;
      EXPECT_TRUE(fast.dups == general.dups) << options;
    }
  }
}

// Records held whole beside their key columns: the same output, FAIL lines
// and status as the field-by-field reader and writer (debug mode), with
// tokens the text converter leaves to the field parse ("+2", "007", blanks,
// a quoted value), keys of fixed and variable size, nullable and compact,
// behind variable-size fields, and text or binary input whole, cut inside a
// record or with a bad token, on one CPU and on two.
TEST_F(SortProgramTest, RecordsHeldWholeEqualTheFieldByFieldPaths) {
  Write("h.qrd",
        "s string sep=\"|\" quote=\"'\"\na long sep=\"|\"\n"
        "c decimal(10,2) sep=\"|\" null=\"N\"\nf string(2) sep=\"|\"\n"
        "w decimal(30,4) sep=\"\\n\" null=\"N\"\n");
  std::string text;
  std::mt19937 engine(5);
  const char* odd[] = {"+2", "007", " 3", "-0"};
  for (int i = 0; i < 6000; ++i) {
    const int a = static_cast<int>(engine() % 50);
    text += (i % 11 == 0 ? "'q|" : "'s") + std::to_string(i) + "'" + "|" +
            (i % 13 == 0 ? odd[i % 4] : std::to_string(a)) + "|" +
            (i % 7 == 0 ? "N" : std::to_string(a % 9) + ".5") + "|" + char('a' + a % 3) + "z|" +
            (i % 5 == 0 ? "N" : std::to_string(a) + ".0001") + "\n";
  }
  const std::vector<std::string> texts{
      text, text.substr(0, text.size() / 2 + 5),
      text.substr(0, text.size() / 3) + "|x|" + text.substr(text.size() / 3)};
  const std::string options[] = {"-k 'a,c desc'", "-k 'c,w' -u c",
                                 "-k 'f,w desc' -u f --keep-first", "-k 'w,s desc' -y"};
  for (size_t t = 0; t < texts.size(); ++t) {
    Write("t.txt", texts[t]);
    ASSERT_EQ(Shell("\"$B/kiv_cat\" h.qrd -x < t.txt > whole.bin 2> /dev/null"), t == 0 ? 0 : 20);
    const std::string binary = Read("whole.bin");
    Write("t.bin", t == 1 ? binary.substr(0, binary.size() - 3) : binary);
    for (const std::string& keys : options)
      for (const char* form : {"-x t.txt", "-x -y t.txt", "t.bin"}) {
        std::string args = "h.qrd " + keys + " " + form;
        const std::string input = args.substr(args.rfind(' ') + 1);
        args.erase(args.rfind(' '));
        const Result general = Sort(args, input, true, "KIV_DEBUG_MODE=1");
        for (const char* cpus : {"0", "0,1"}) {
          const Result held = Sort(args, input, true, std::string("taskset -c ") + cpus);
          EXPECT_EQ(held.status, general.status) << args << " " << input << " text " << t;
          EXPECT_EQ(FailLines(held.err), FailLines(general.err)) << args << " " << input;
          EXPECT_TRUE(held.out == general.out) << args << " " << input << " text " << t;
          EXPECT_TRUE(held.dups == general.dups) << args << " " << input << " text " << t;
        }
      }
  }
}

// Threads that cannot start (each new thread's stack is larger than the
// address space left) leave their work to the calling thread: the same
// bytes and status 0, in memory and with -f. The address space limit does not
// work with the address sanitizer's shadow.
TEST_F(SortProgramTest, ThreadsThatCannotStartLeaveTheWorkToTheProgram) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "address space limit under the sanitizers";
#endif
  Write("d.qrd", kDefinition);
  Write("in", Records(30000, 7));
  ASSERT_EQ(Shell("\"$B/kiv_cat\" d.qrd -x < in > in.bin 2> /dev/null"), 0);
  for (const char* storage : {"", " -f"}) {
    const std::string options = std::string("d.qrd -k 'b desc,a'") + storage;
    const Result reference = Sort(options, "in.bin", true, "KIV_TEMPORARY_FILES_PATH=tmp/");
    ASSERT_EQ(reference.status, 0) << reference.err;
    const Result limited = Sort(options, "in.bin", true,
                                "ulimit -s 3000000 && ulimit -v 7000000 && "
                                "KIV_TEMPORARY_FILES_PATH=tmp/");
    EXPECT_EQ(limited.status, 0) << options << limited.err;
    EXPECT_TRUE(limited.out == reference.out) << options;
    EXPECT_TRUE(limited.dups == reference.dups) << options;
  }
  EXPECT_TRUE(TemporaryFiles().empty());
}
