// The salt across processes: loading, its log line, failures, and the
// outputs of two processes under one, another and a related salt file.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "anon/anon_test_util.h"
#include "testing/functions_support.h"

namespace kiv {
namespace {

using testing::CommandLines;
using testing::TempFile;

// The tests start the helper program anon_run as a separate process for each salt setting and
// compare what it prints. RunWith builds the shell command and returns an Outcome with the output
// lines and the exit status. Starting then picks lines by prefix: N| for numbers, D| for dates, S|
// for strings, I| for IBANs and anon_run| for log lines.
const std::string kProgram = std::string(KIV_BINARY_DIR) + "/tests/anon_run";

// The same seed gives the same bytes on each run. They are arbitrary binary data and may include
// zero bytes or newlines.
std::string RandomSalt(std::size_t n, unsigned seed) {
  std::mt19937 engine(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(engine());
  return s;
}

struct Outcome {
  std::vector<std::string> out;  // standard output and error, merged
  // Stays -1 when the output does not end in an exit line, so it cannot be mistaken for a real
  // status.
  int status = -1;
  std::vector<std::string> Starting(const std::string& prefix) const {
    std::vector<std::string> lines;
    for (const auto& l : out)
      if (l.rfind(prefix, 0) == 0) lines.push_back(l);
    return lines;
  }
};

// Runs anon_run with KIV_ANON_SALT_PATH set to path (unset when null).
Outcome RunWith(const char* path, const std::string& args, const std::string& input = "/dev/null") {
  // A null path and an empty one are different cases: null removes a variable inherited from the
  // test's own environment, while "" sets it to an empty value.
  std::string command =
      path ? "KIV_ANON_SALT_PATH='" + std::string(path) + "' " : "env -u KIV_ANON_SALT_PATH ";
  // The echo carries the program's exit status as a last line of text, for example "exit 20". With
  // the default input the helper reads no IBANs and prints only its fixed table.
  command += kProgram + " " + args + " < " + input + " 2>&1; echo \"exit $?\"";
  Outcome run;
  run.out = CommandLines(command);
  if (!run.out.empty() && run.out.back().rfind("exit ", 0) == 0) {
    run.status = std::stoi(run.out.back().substr(5));
    run.out.pop_back();
  }
  return run;
}

TEST(AnonSaltFile, LoadAndLogLine) {
  const TempFile salt(RandomSalt(1000, 1));
  // Without the variable the program must still succeed, and no file is loaded, so there is no log
  // line.
  const Outcome unset = RunWith(nullptr, "boot");
  EXPECT_EQ(unset.status, 0);
  EXPECT_TRUE(unset.Starting("anon_run|").empty());

  const std::string info =
      "|INFO|||Anonymization salt file loaded: '" + salt.path() + "' (1000 bytes).";
  // "inline" asks for the salt once more before the table is printed; the file must still be
  // logged only once.
  for (const char* args : {"boot", "boot inline"}) {
    const Outcome run = RunWith(salt.path().c_str(), args);
    EXPECT_EQ(run.status, 0) << args;
    const auto log = run.Starting("anon_run|");
    ASSERT_EQ(log.size(), 1u) << args;
    EXPECT_TRUE(log[0].size() > info.size() && log[0].ends_with(info)) << log[0];
    // Without a logger (before Boot) the line is skipped; the salt is the same.
    const Outcome quiet = RunWith(salt.path().c_str(), "noboot");
    std::vector<std::string> table = run.out;
    // Once the log lines are gone, the rest must equal the output of the run without Boot.
    std::erase_if(table, [](const std::string& l) { return l.rfind("anon_run|", 0) == 0; });
    EXPECT_FALSE(table.empty());
    EXPECT_EQ(quiet.out, table) << args;
  }
}

TEST(AnonSaltFile, UnusableSaltFilesEndTheRun) {
  // 15 and 16 bytes lie on either side of the smallest accepted salt size.
  const TempFile shortFile(RandomSalt(15, 2)), good(RandomSalt(16, 3));
  const std::pair<std::string, std::string> cases[] = {
      {"", "KIV_ANON_SALT_PATH variable doesn't contain any characters."},
      {"/nonexistent/salt", "Can't open anonymization salt file: '/nonexistent/salt'."},
      {shortFile.path(), "Can't load anonymization salt file: '" + shortFile.path() + "'."},
      {"/", "Can't load anonymization salt file: '/'."},
  };
  for (const auto& [path, message] : cases) {
    const Outcome run = RunWith(path.c_str(), "boot");
    EXPECT_EQ(run.status, 20) << path;
    // The error must come before the first table row, so the log line is all there is. The root
    // directory gives the load message and not the open message.
    ASSERT_EQ(run.out.size(), 1u) << path;
    EXPECT_TRUE(run.out[0].ends_with("|FAIL|||" + message)) << run.out[0];
  }
  // A failed load is tried again by the next call.
  const Outcome retry = RunWith("/nonexistent/salt", "boot retry " + good.path());
  // The helper catches the first error, points the variable to the good file and goes on. The
  // numbers must then equal those of a run that had the good file from the start.
  EXPECT_EQ(retry.status, 0);
  ASSERT_FALSE(retry.out.empty());
  EXPECT_EQ(retry.out[0], "first: Can't open anonymization salt file: '/nonexistent/salt'.");
  EXPECT_EQ(retry.Starting("anon_run|").size(), 1u);
  EXPECT_EQ(retry.Starting("N|"), RunWith(good.path().c_str(), "boot").Starting("N|"));
}

TEST(AnonSaltFile, OutputsFollowTheSalt) {
  std::string program = "TAB = '";
  program += testing::kIbanTable;
  program += "'\n";
  program += testing::kIbanPython;
  program += R"(
rng = random.Random(5)
for code in TABLE: print(iban(code, rng))
)";
  const auto ibans = testing::AnonPython(program);
  ASSERT_EQ(ibans.size(), 77u);
  std::string text;
  for (const auto& i : ibans) text += i + "\n";
  const TempFile input(text);
  const std::string a = RandomSalt(64, 4);
  // saltC shares its first 16 bytes with saltA and differs in the other 48, which shows which
  // outputs depend on more than the first 16 bytes.
  const TempFile saltA(a), saltB(RandomSalt(64, 5)), saltC(a.substr(0, 16) + RandomSalt(48, 6));
  const Outcome first = RunWith(saltA.path().c_str(), "noboot", input.path());
  const Outcome second = RunWith(saltA.path().c_str(), "noboot", input.path());
  ASSERT_EQ(first.status, 0);
  // Each of the 77 IBANs is printed once per mode.
  ASSERT_EQ(first.Starting("I|").size(), 3u * 77);
  EXPECT_EQ(first.out, second.out);

  const Outcome other = RunWith(saltB.path().c_str(), "noboot", input.path());
  const Outcome related = RunWith(saltC.path().c_str(), "noboot", input.path());
  // Numbers, dates and IBANs change with an unrelated salt but stay the same under saltC, so they
  // depend on the first 16 bytes only.
  for (const char* kind : {"N|", "D|", "I|"}) {
    EXPECT_NE(other.Starting(kind), first.Starting(kind)) << kind;
    EXPECT_EQ(related.Starting(kind), first.Starting(kind)) << kind;
  }
  // Strings hash the whole salt.
  const auto strings = first.Starting("S|");
  ASSERT_EQ(strings.size(), 1u);
  const auto differ = [&](const Outcome& r) {
    // Field 0 is the letter S, field 1 the length form and field 2 the class form; both forms have
    // to differ.
    const auto mine = testing::Split(r.Starting("S|").at(0), '|'),
               theirs = testing::Split(strings[0], '|');
    return mine[1] != theirs[1] && mine[2] != theirs[2];
  };
  EXPECT_TRUE(differ(other));
  EXPECT_TRUE(differ(related));
}

}  // namespace
}  // namespace kiv
