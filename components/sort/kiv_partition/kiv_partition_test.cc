// kiv_partition runs as a process: the partition of every record against a
// python reference computed from the record-memory images of the keys, from
// text and binary input; round robin; the partition count and its cap with
// 1024 inherited descriptors; missing and failing descriptors; the messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

constexpr const char* kDefinition =
    "k string sep=\"|\" null=\"N\"\n"
    "n long sep=\"|\"\n"
    "m int sep=\"|\" null=\"\"\n"
    "p string sep=\"\\n\"\n";

// Splits the text records of kDefinition into ref.0 ... by the 16-bit byte
// sum of the key images: a nullable field's flag byte (1 NULL, 0 value),
// then the value: a string's 64-bit length and bytes, a long's 8 and an
// int's 4 little-endian bytes.
constexpr const char* kReference = R"(
import struct, sys
keys, n, path = sys.argv[1].split(','), int(sys.argv[2]), sys.argv[3]
def image(name, token):
    if name == 'k':
        return b'\x01' if token == 'N' else b'\x00' + struct.pack('<Q', len(token)) + token.encode()
    if name == 'n':
        return struct.pack('<q', int(token))
    if name == 'm':
        return b'\x01' if token == '' else b'\x00' + struct.pack('<i', int(token))
parts = [[] for _ in range(n)]
for line in open(path).read().splitlines(True):
    values = dict(zip('knmp', line.rstrip('\n').split('|')))
    total = sum(sum(image(k, values[k])) for k in keys)
    parts[total % 65536 % n].append(line)
for i, part in enumerate(parts):
    open('ref.%d' % i, 'w').write(''.join(part))
)";

class KivPartitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Put("d.qrd", kDefinition);
    dir.Put("ref.py", kReference);
    dir.Put("i.qrd", "a long sep=\"\\n\"\n");
  }
  RunResult Run(const std::string& shell, const std::string& in = "", const std::string& env = "") {
    return dir.Run("unset KIV_DEBUG_MODE; " + shell, in.empty() ? "" : dir / in, false,
                   "LC_ALL=C KIV_PARTITIONS=1 " + env);
  }
  ScratchDir dir;
};

TEST_F(KivPartitionTest, ByKeyAgreesWithReference) {
  std::mt19937 engine(4);
  std::string text;
  for (int i = 0; i < 2000; ++i) {
    std::string k = engine() % 10 == 0 ? "N" : "";
    if (k.empty())
      for (unsigned c = engine() % 12; c > 0; --c) k += static_cast<char>('a' + engine() % 26);
    const long n = static_cast<long>(engine()) * (engine() % 2 ? 1 : -1) * 4099;
    const std::string m =
        engine() % 8 == 0 ? "" : std::to_string(static_cast<int>(engine() % 200001) - 100000);
    text += k + "|" + std::to_string(n) + "|" + m + "|p" + std::to_string(i) + "\n";
  }
  dir.Put("in.txt", text);
  Run("$BIN/kiv_cat -x d.qrd < in.txt > in.bin");
  for (const char* keys : {"k", "n", "m", "k,m", "m k", "n,k,m"}) {
    for (int n : {2, 3, 7}) {
      std::string keyList = keys;
      std::replace(keyList.begin(), keyList.end(), ' ', ',');
      ASSERT_EQ(Run("python3 ref.py " + keyList + " " + std::to_string(n) + " in.txt").status, 0);
      std::string redirects = " > o0", texts;
      for (int i = 1; i < n; ++i) {
        redirects += ' ';
        redirects += std::to_string(i + 2) + "> o" + std::to_string(i);
      }
      const std::string env = "KIV_PARTITIONS=" + std::to_string(n);
      const std::string what = std::string(keys) + " N=" + std::to_string(n);
      RunResult text =
          Run("$BIN/kiv_partition -x -y d.qrd -k '" + std::string(keys) + "'" + redirects, "in.txt",
              env);
      EXPECT_EQ(text.status, 0) << what << text.err;
      for (int i = 0; i < n; ++i) {
        const std::string part = std::to_string(i);
        EXPECT_EQ(ReadFile(dir / ("o" + part)), ReadFile(dir / ("ref." + part)))
            << what << " partition " << i;
      }
      // Binary input and output: the same partitions.
      RunResult binary =
          Run("$BIN/kiv_partition d.qrd -k '" + std::string(keys) + "'" + redirects, "in.bin", env);
      EXPECT_EQ(binary.status, 0) << what << binary.err;
      for (int i = 0; i < n; ++i) {
        const std::string part = std::to_string(i);
        EXPECT_EQ(Run("$BIN/kiv_cat -y d.qrd < o" + part).out, ReadFile(dir / ("ref." + part)))
            << what << " binary partition " << i;
      }
    }
  }
}

TEST_F(KivPartitionTest, RoundRobinAndCounts) {
  Run("seq 1 7 > seven.txt");
  RunResult rr = Run("$BIN/kiv_partition -x -y --round-robin i.qrd 3> o1 4> o2", "seven.txt",
                     "KIV_PARTITIONS=3");
  EXPECT_EQ(rr.status, 0) << rr.err;
  EXPECT_EQ(rr.out, "1\n4\n7\n");
  EXPECT_EQ(ReadFile(dir / "o1"), "2\n5\n");
  EXPECT_EQ(ReadFile(dir / "o2"), "3\n6\n");
  EXPECT_TRUE(rr.HasLine("SUCC|7|"));
  // Unset: one partition, standard output; a key list is still required.
  RunResult one =
      dir.Run("unset KIV_PARTITIONS; $BIN/kiv_partition -x -y -k a i.qrd", dir / "seven.txt");
  EXPECT_EQ(one.out, ReadFile(dir / "seven.txt"));
  EXPECT_TRUE(one.HasLine("INFO|partitions|1|"));
  EXPECT_EQ(Run("$BIN/kiv_partition -x -y i.qrd", "seven.txt").Failures(),
            Strings{"No keys or round-robin method defined."});
  // 5000 is capped to 1024, which works with descriptors 3 to 1025 opened by
  // the caller under a limit of 1100 descriptors.
  Run("seq 1 2100 > many.txt");
  RunResult capped =
      Run("bash -c 'ulimit -n 1100 || exit 9; for fd in $(seq 3 1025); do eval \"exec $fd> o$fd\"; "
          "done; exec $BIN/kiv_partition -x -y --round-robin i.qrd'",
          "many.txt", "KIV_PARTITIONS=5000");
  EXPECT_EQ(capped.status, 0) << capped.err;
  EXPECT_TRUE(capped.HasLine("INFO|partitions|1024|"));
  EXPECT_EQ(capped.out, "1\n1025\n2049\n");
  EXPECT_EQ(ReadFile(dir / "o3"), "2\n1026\n2050\n");
  EXPECT_EQ(ReadFile(dir / "o1025"), "1024\n2048\n");
  // max-partitions ends the run at once, options after it unread.
  RunResult max = Run("$BIN/kiv_partition -x --max-partitions --no-such-option");
  EXPECT_EQ(max.status, 0);
  EXPECT_EQ(max.out, "1024\n");
  EXPECT_EQ(max.Messages(), Strings{"INFO|text-input||"});
}

TEST_F(KivPartitionTest, DescriptorsAndFailures) {
  Run("seq 1 4 > four.txt");
  // Descriptor 4 missing: nothing is written anywhere, descriptor 3's file
  // included.
  RunResult missing = Run("$BIN/kiv_partition -x -y --round-robin i.qrd 3> o1 4>&-", "four.txt",
                          "KIV_PARTITIONS=3");
  EXPECT_EQ(missing.status, 20);
  EXPECT_EQ(missing.Failures(), Strings{"Can't open file for output: '/dev/fd/4'."});
  EXPECT_EQ(missing.out + ReadFile(dir / "o1"), "");
  // Appending descriptors keep what their files held.
  dir.Put("o1", "old\n");
  RunResult append =
      Run("$BIN/kiv_partition -x -y --round-robin i.qrd 3>> o1", "four.txt", "KIV_PARTITIONS=2");
  EXPECT_EQ(append.status, 0) << append.err;
  EXPECT_EQ(ReadFile(dir / "o1"), "old\n2\n4\n");
  // Write failures at the end (four records) and while writing (many).
  Run("seq 1 200000 > many.txt");
  for (const char* in : {"four.txt", "many.txt"}) {
    for (const char* redirect : {" > /dev/full 3> o1", " 3> /dev/full"}) {
      RunResult full = Run(std::string("$BIN/kiv_partition -x -y --round-robin i.qrd") + redirect,
                           in, "KIV_PARTITIONS=2");
      EXPECT_EQ(full.status, 20) << redirect;
      ASSERT_EQ(full.Failures().size(), 1u) << full.err;
      const std::string name = redirect[1] == '>' ? "standard output" : "/dev/fd/3";
      EXPECT_EQ(full.Failures()[0].rfind("Output writing failed: '" + name + "'", 0), 0u)
          << in << redirect << full.err;
      EXPECT_FALSE(full.HasLine("SUCC|"));
    }
  }
  struct Case {
    std::string args;
    std::string failure;
  } cases[] = {
      {"-k a --round-robin", "Keys defined together with round-robin method."},
      {"-k q", "Unknown key: 'q'."},
      {"-k 'a,q'", "Unknown key: 'q'."},
      {"-k a --allow-missing-separator-at-eof",
       "--allow-missing-separator-at-eof option can be used with --text-input option only."},
  };
  for (const Case& c : cases) {
    RunResult r = Run("$BIN/kiv_partition -y i.qrd " + c.args, "four.txt");
    EXPECT_EQ(r.status, 20) << c.args;
    EXPECT_EQ(r.Failures(), Strings{c.failure}) << c.args;
  }
  dir.Put("bad.txt", "1\nx\n");
  RunResult bad = Run("$BIN/kiv_partition -x -y -k a i.qrd", "bad.txt");
  EXPECT_EQ(bad.status, 20);
  EXPECT_EQ(bad.out, "1\n");
  EXPECT_EQ(bad.Failures(),
            Strings{"Field reading failed: 'a' (record no. 2), \"x\" is not 'long'."});
}

}  // namespace
}  // namespace kiv::testing
