// kiv_lookup_create, kiv_lookup_remove and kiv::table over real POSIX shared
// memory: the image as python3 reads it from /dev/shm, lookups through the
// lookup_probe helper from the shared image and from the data file, image
// checks, exclusive creation and removal. Every object lives under a prefix of
// its own and is removed at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/records/table.h"
#include "common/runtime/boot.h"
#include "testing/piped_run.h"
#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

const char kSeparators[] = "KIV_DEFAULT_FIELD_SEPARATOR='|' KIV_DEFAULT_RECORD_SEPARATOR='\n'";

class LookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = "kivtest_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_";
    dir.Put("def.qrd",
            "id int\nname string null=\"\"\nflag uchar\namount decimal(10,2) null=\"\"\n"
            "code string(3)\ncount int null=\"\"\n");
    // Sorted by id; 2 three times (file order bob, bob2, bob3), a NULL name.
    dir.Put("in.txt",
            "1|alice|7|1.50|abc|10\n2|bob|8||def|\n2|bob2|9|3.00|ghi|12\n2|bob3|1|4.00|jkl|13\n"
            "5||2|7.25|mno|14\n");
  }
  void TearDown() override {
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
      if (entry.path().filename().string().rfind(prefix_, 0) == 0)
        std::filesystem::remove(entry.path());
  }
  std::string Env(const std::string& more = "") const {
    return std::string(kSeparators) + " KIV_LOOKUP_PREFIX=" + prefix_ +
           (more.empty() ? "" : " " + more);
  }
  RunResult Run(const std::string& cmd, const std::string& in = "", const std::string& env = "") {
    return dir.Run(
        "PROBE=" + Quote(std::string(KIV_BINARY_DIR) + "/tests/lookup_probe") + "; " + cmd,
        in.empty() ? "" : dir / in, false, Env(env));
  }
  RunResult Create(const std::string& args, const std::string& in = "in.txt") {
    return Run("$BIN/kiv_lookup_create " + args, in);
  }
  std::string ShmPath(const std::string& table) const { return "/dev/shm/" + prefix_ + table; }

  std::string prefix_;
  ScratchDir dir;
};

TEST_F(LookupTest, CreateLogsAndLeavesAPrivateObject) {
  RunResult r = Create("-x -k id def.qrd T");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.Messages(), (Strings{"INFO|text-input||", "INFO|shared lookup name|T|",
                                   "INFO|shared lookup name prefix|" + prefix_ + "|",
                                   "INFO|fields|6|", "INFO|key|id|"}));
  EXPECT_TRUE(r.HasLine("SUCC|5|"));
  struct stat st;
  ASSERT_EQ(::stat(ShmPath("T").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// python3 reads the image as laid out: header, a fixed key column, a variable
// nullable column, object sections (uchar, then a nullable decimal padded to
// its alignment of 16, then a nullable int padded to 4), a string(3) column,
// and the trailer; it checks the values it finds.
TEST_F(LookupTest, ImageDecodedByPython) {
  ASSERT_EQ(Create("-x -k id def.qrd T").status, 0);
  const std::string script = R"PY(
import struct, sys
b = open(sys.argv[1], 'rb').read()
p = 0
def u64():
    global p
    v = struct.unpack_from('<Q', b, p)[0]; p += 8; return v
def take(n):
    global p
    v = b[p:p + n]; p += n; return v
def bits(n):
    nb = u64(); assert nb == (n + 7) // 8, nb
    raw = take(nb); return [(raw[i // 8] >> (i % 8)) & 1 for i in range(n)]
def pad(a):
    global p
    q = (p + a - 1) // a * a; assert b[p:q] == bytes(q - p); p = q
flag = b[0]; p = 1
d = take(u64()); k = take(u64()); n = u64()
assert flag == 0 and d == open(sys.argv[2], 'rb').read() and k == b'id' and n == 5
L = u64(); ids = struct.unpack_from('<5i', take(L)); assert L == 20 and ids == (1, 2, 2, 2, 5), ids
assert u64() == 5; L = u64(); data = take(L); M = u64(); offs = struct.unpack_from('<5Q', take(M))
names = [data[offs[i]:(offs[i + 1] if i < 4 else L)] for i in range(5)]
present = bits(5)
assert present == [1, 1, 1, 1, 0] and names[:4] == [b'alice', b'bob', b'bob2', b'bob3'] and names[4] == b''
flags = list(take(5)); assert flags == [7, 8, 9, 1, 2], flags
present = bits(5); assert present == [1, 0, 1, 1, 1]
pad(16); objs = [take(48) for i in range(5)]
assert [objs[i][0] for i in (0, 2, 3, 4)] == [2, 2, 2, 2]
units = [int.from_bytes(o[32:48], 'little', signed=True) for o in objs]
assert [units[i] for i in (0, 2, 3, 4)] == [150, 300, 400, 725], units
L = u64(); assert L == 15 and take(L) == b'abcdefghijklmno'
present = bits(5); assert present == [1, 0, 1, 1, 1]
pad(4); counts = struct.unpack_from('<5i', take(20)); assert [counts[i] for i in (0, 2, 3, 4)] == [10, 12, 13, 14]
assert b[p:] == b'KIVTABLE', b[p:]
print('ok', p + 8 == len(b))
)PY";
  dir.Put("decode.py", script);
  RunResult r = Run(std::string(KIV_PYTHON) + " decode.py " + Quote(ShmPath("T")) + " def.qrd");
  EXPECT_EQ(r.out, "ok True\n") << r.err;
}

// Each case answers the same from the shared image and from the data file.
TEST_F(LookupTest, ProbeAnswersAlikeFromImageAndFile) {
  dir.Put("keys.qrd", "k string\nsub int\nv int\n");
  dir.Put("keys.txt", "A|1|10\na|2|20\nb|1|30\nb|2|40\nb|2|41\n");
  dir.Put("ci.txt", "apple|1|1\nBanana|1|2\ncherry|1|3\n");
  dir.Put("range.qrd", "lo int\nhi int\nname string\n");
  dir.Put("range.txt", "10|20|first\n20|30|second\n");
  dir.Put("nulls.qrd", "k int null=\"\"\nv string\n");
  dir.Put("nulls.txt", "|none\n1|one\n");
  dir.Put("small.qrd", "k uchar\nv int\n");
  dir.Put("small.txt", "44|1\n");
  struct Table {
    std::string name, def, data, keys;
  } tables[] = {
      {"T", "def.qrd", "in.txt", "id"},     {"K", "keys.qrd", "keys.txt", "k,sub"},
      {"C", "keys.qrd", "ci.txt", "k"},     {"R", "range.qrd", "range.txt", "lo,hi"},
      {"N", "nulls.qrd", "nulls.txt", "k"}, {"S", "small.qrd", "small.txt", "k"},
      {"P", "small.qrd", "small.txt", ""},
  };
  for (const Table& t : tables) {
    RunResult c =
        Create("-x " + (t.keys.empty() ? "" : "-k " + t.keys + " ") + t.def + " " + t.name, t.data);
    ASSERT_EQ(c.status, 0) << t.name << c.err;
  }
  struct Case {
    std::string table;
    std::string args;  // [-a] FLAGS KEY...
    std::string out;
  } cases[] = {
      {"T", "0 i:5", "5||2|7.25|mno|14\n"},
      {"T", "0 i:1", "1|alice|7|1.50|abc|10\n"},
      {"T", "0 i:3", ""},
      {"T", "0 i:2", "2|bob|8||def|\n"},  // the first of equal keys in file order
      {"T", "-a 0 i:2", "2|bob|8||def|\n2|bob2|9|3.00|ghi|12\n2|bob3|1|4.00|jkl|13\n"},
      {"T", "-a 2 i:2", "2|bob2|9|3.00|ghi|12\n"},  // unique: one of them, by the midpoint
      {"T", "0 u:1", "1|alice|7|1.50|abc|10\n"},
      {"T", "0 s:x", "FAIL (table) Wrong key value type: 'id'."},
      {"T", "0 i:1 i:1", "FAIL (table) Too many key values."},
      {"T", "0 ri:1", "FAIL (table) Too many key values."},
      {"K", "0 s:b i:2", "b|2|40\n"},
      {"K", "-a 0 s:b i:2", "b|2|40\nb|2|41\n"},
      {"K", "-a 0 s:b", "b|1|30\nb|2|40\nb|2|41\n"},  // stopped before the last key
      {"K", "0 s:c i:1", ""},
      {"K", "0 s:b i:3", ""},
      {"K", "0 i:7 s:a i:2", "a|2|20\n"},  // an int on the string key leaves the key position
      {"K", "0 s:B i:1", ""},
      {"C", "4 s:BANANA", "Banana|1|2\n"},  // ignore case
      {"C", "0 s:BANANA", ""},
      {"R", "0 ri:20", "10|20|first\n"},
      {"R", "8 ri:20", "10|20|first\n"},
      {"R", "16 ri:20", "20|30|second\n"},
      {"R", "24 ri:20", ""},
      {"R", "2 ri:25", "20|30|second\n"},
      {"R", "0 ri:31", ""},
      {"N", "0 null", "|none\n"},
      {"N", "0 i:1", "1|one\n"},
      {"S", "0 i:300", ""},  // cut to 44 by ReadFromInteger, out of range: nothing
      {"S", "0 i:44", "44|1\n"},
      {"S", "0 i:-1", ""},
      {"P", "0 i:1", "FAIL (table) No keys defined."},
  };
  for (const Case& c : cases) {
    const Table* t = nullptr;
    for (const Table& x : tables)
      if (x.name == c.table) t = &x;
    const bool all = c.args.rfind("-a ", 0) == 0;
    const std::string rest = all ? c.args.substr(3) : c.args;
    const std::string flags = rest.substr(0, rest.find(' '));
    const std::string keys = rest.substr(rest.find(' ') + 1);
    const std::string a = all ? "-a " : "";
    const std::string fileFlags = std::to_string(std::stoi(flags) | 1);
    RunResult shm = Run("$PROBE " + a + "shm " + t->name + " " + flags + " " + t->def + " " + keys);
    RunResult file = Run("$PROBE " + a + "file " + t->data + " " + Quote(t->keys) + " " +
                         fileFlags + " " + t->def + " " + keys);
    const std::string where = c.table + " " + c.args;
    if (c.out.rfind("FAIL ", 0) == 0) {
      EXPECT_EQ(shm.status, 20) << where;
      EXPECT_EQ(shm.Failures(), Strings{c.out.substr(5)}) << where;
      EXPECT_EQ(file.Failures(), Strings{c.out.substr(5)}) << where;
    } else {
      EXPECT_EQ(shm.status, 0) << where << shm.err;
      EXPECT_EQ(shm.out, c.out) << where;
      EXPECT_EQ(file.out, c.out) << where << file.err;
    }
  }
}

TEST_F(LookupTest, ImageChecked) {
  ASSERT_EQ(Create("-x -k code def.qrd T").status, 0);
  const std::string image = ReadFile(ShmPath("T"));
  // Objects written by hand: a copy, one without its trailer, one writable by
  // others, one with a length that runs past the end.
  auto put = [&](const std::string& name, std::string bytes, mode_t mode) {
    const int fd = ::shm_open((prefix_ + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::fchmod(fd, mode);
    ::close(fd);
  };
  put("copy", image, 0600);
  put("cut", image.substr(0, image.size() - 8), 0600);
  put("open", image, 0622);
  std::string longer = image;
  longer[1] = static_cast<char>(longer[1] + 100);  // D beyond the definition
  put("long", longer, 0600);
  put("empty", "", 0600);
  EXPECT_EQ(Run("$PROBE shm copy 0 def.qrd s:def").out, "2|bob|8||def|\n");
  for (const char* name : {"cut", "open", "long", "empty"}) {
    RunResult r = Run(std::string("$PROBE shm ") + name + " 0 def.qrd s:def");
    EXPECT_EQ(r.status, 20) << name;
    EXPECT_EQ(r.Failures(),
              Strings{"(table) Invalid lookup table image: '" + prefix_ + name + "'."})
        << name;
  }
  // UTF-8 makes string(3) variable: the sections no longer agree.
  RunResult utf8 = Run("$PROBE shm T 0 def.qrd s:def", "", "KIV_DEFAULT_ENCODING=UTF-8");
  EXPECT_EQ(utf8.Failures(), Strings{"(table) Invalid lookup table image: '" + prefix_ + "T'."});
  RunResult missing = Run("$PROBE shm none 0 def.qrd i:1");
  EXPECT_EQ(missing.Failures(), Strings{"(table) Can't open shared memory object: '" + prefix_ +
                                        "none' (errno: 2 'No such file or directory')."});
}

TEST_F(LookupTest, ExclusiveCreateAndRemoval) {
  ASSERT_EQ(Create("-x -k id def.qrd T").status, 0);
  RunResult again = Create("-x -k id def.qrd T");
  EXPECT_EQ(again.status, 20);
  EXPECT_EQ(again.Failures(), Strings{"Can't create shared memory object: '" + prefix_ + "T'."});
  EXPECT_EQ(Run("$PROBE shm T 0 def.qrd i:5").out, "5||2|7.25|mno|14\n");

  // Ten creates started together: exactly one wins, the table is whole.
  RunResult race =
      Run("for i in 0 1 2 3 4 5 6 7 8 9; do ($BIN/kiv_lookup_create -x -k id def.qrd U < in.txt "
          "2>err$i; echo $? > st$i) & done; wait; cat st* | sort");
  std::string statuses = "0\n";
  for (int i = 0; i < 9; ++i) statuses += "20\n";
  EXPECT_EQ(race.out, statuses);
  EXPECT_EQ(Run("$PROBE shm U 0 def.qrd i:1").out, "1|alice|7|1.50|abc|10\n");

  RunResult removed = Run("$BIN/kiv_lookup_remove T");
  EXPECT_EQ(removed.status, 0);
  EXPECT_TRUE(removed.HasLine("SUCC|||"));
  RunResult twice = Run("$BIN/kiv_lookup_remove T");
  EXPECT_EQ(twice.status, 20);
  EXPECT_EQ(twice.Failures(), Strings{"Can't unlink shared memory object: '" + prefix_ + "T'."});
  for (const std::string& args : {std::string(""), std::string("''"), std::string("'' U")}) {
    RunResult unnamed = Run("$BIN/kiv_lookup_remove " + args);
    EXPECT_EQ(unnamed.status, 20) << args;
    EXPECT_EQ(unnamed.Failures(), Strings{"Unspecified lookup name."}) << args;
  }
  EXPECT_EQ(Run("$BIN/kiv_lookup_remove -x U").Failures(), Strings{"Unrecognized option: '-x'."});
  RunResult unnamedCreate = Create("-x -k id def.qrd ''");
  EXPECT_EQ(unnamedCreate.Failures(), Strings{"Unspecified lookup name."});
}

// A table attached in this process keeps answering after its removal.
TEST_F(LookupTest, RemovedTableKeepsAnswering) {
  Boot("kiv_lookup_create_test");
  ASSERT_EQ(Create("-x -k id def.qrd T").status, 0);
  ::setenv("KIV_LOOKUP_PREFIX", prefix_.c_str(), 1);
  table t("T", 0);
  ::unsetenv("KIV_LOOKUP_PREFIX");
  ASSERT_EQ(Run("$BIN/kiv_lookup_remove T").status, 0);
  EXPECT_FALSE(std::filesystem::exists(ShmPath("T")));
  t.lookup_begin(false);
  t.lookup_accept(5);
  EXPECT_EQ(t.index_end(), std::optional<size_t>(4));
  EXPECT_EQ(*static_cast<const int*>(t.lookup_end(5)), 14);
  EXPECT_EQ(*static_cast<const std::string*>(t.get_by_index("name", 0)), "alice");
  EXPECT_EQ(t.get_by_index(1, 4), nullptr);  // NULL name
  auto thrown = [&](auto f) {
    try {
      f();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(thrown([&] { t.get_by_index("nope", 0); }), "(table) Field 'nope' not found.");
  EXPECT_EQ(thrown([&] { t.get_by_index(6, 0); }), "(table) Index out of range: 6.");
  EXPECT_EQ(thrown([&] { t.get_by_index(0ul, 5); }), "(table) Index out of range: 5.");
}

// Key values the key field cannot hold (NULL included) match nothing; a typed value of
// another object type and an accept past the keys throw (data-file tables,
// which share every search with attached ones).
TEST_F(LookupTest, KeyValuesTheKeyCannotHold) {
  Boot("kiv_lookup_create_test");
  dir.Put("d.qrd", "d decimal(4,2) sep=\"|\"\nc string(2) sep=\"|\"\nv int sep=\"\\n\"\n");
  dir.Put("d.txt", "12.00|ab|1\n");
  table t(dir / "d.qrd", "d,c", dir / "d.txt", 1);
  auto found = [&](auto d, auto c) {
    t.lookup_begin(false);
    t.lookup_accept(d);
    t.lookup_accept(c);
    return t.index_end().has_value();
  };
  EXPECT_TRUE(found(decimal(12L, 0), std::string("ab")));
  EXPECT_FALSE(found(decimal(123456L, 0), std::string("ab")));  // beyond decimal(4,2)
  EXPECT_FALSE(found(decimal(12L, 0), std::string("abc")));     // not 2 bytes
  EXPECT_FALSE(found(decimal(12L, 0), std::string("a")));
  auto thrown = [&](auto f) {
    try {
      f();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  t.lookup_begin(false);
  EXPECT_EQ(thrown([&] { t.lookup_accept(std::string("ab")); }),
            "(table) Wrong key value type: 'd'.");
  EXPECT_EQ(thrown([&] { t.lookup_accept(1.5); }), "(table) Wrong key value type: 'd'.");
  // NULL on keys that hold no NULL matches nothing, as an equality key and as
  // the bounds of a range.
  t.lookup_begin(false);
  t.lookup_accept(nullptr);
  EXPECT_FALSE(t.index_end().has_value());
  t.lookup_begin(false);
  t.lookup_range_accept(static_cast<const decimal*>(nullptr));
  EXPECT_FALSE(t.index_end().has_value());
  t.lookup_begin(false);
  t.lookup_accept(3);  // an integer on a decimal key: ignored
  EXPECT_EQ(thrown([&] { t.lookup_range_accept(std::string("ab")); }),
            "(table) Wrong key value type: 'd'.");
  t.lookup_accept(decimal(12L, 0));
  EXPECT_EQ(thrown([&] { t.lookup_range_accept("ab"); }), "(table) Too many key values.");
  t.lookup_accept("ab");
  EXPECT_EQ(thrown([&] { t.lookup_accept("ab"); }), "(table) Too many key values.");
  EXPECT_EQ(*static_cast<const int*>(t.lookup_end(2)), 1);
  EXPECT_EQ(thrown([&] { t.lookup_end(3); }), "(table) Index out of range: 3.");
}

// A run that fails after creating its object removes it; binary read
// failures, option and key errors create nothing.
TEST_F(LookupTest, FailedRunsLeaveNoObject) {
  std::string many;
  for (int i = 0; i < 200; ++i) many += std::to_string(i) + "|n|1|1.00|abc|1\n";
  dir.Put("many.txt", many);
  RunResult big =
      Run("trap '' XFSZ; ulimit -f 2; $BIN/kiv_lookup_create -x -k id def.qrd B", "many.txt");
  EXPECT_EQ(big.status, 20);
  ASSERT_EQ(big.Failures().size(), 1u) << big.err;
  EXPECT_EQ(big.Failures()[0].rfind("Can't truncate shared memory object to ", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(ShmPath("B")));
  EXPECT_EQ(Create("-x -k id def.qrd B", "many.txt").status, 0);  // the name is free

  dir.Put("bad.txt", "1|a|1|x|abc|1\n");
  RunResult bad = Create("-x -k id def.qrd X", "bad.txt");
  EXPECT_EQ(
      bad.Failures(),
      Strings{"Field reading failed: 'amount' (record no. 1), \"x\" is not 'decimal(10,2)'."});
  dir.Put("short.bin", std::string("\1\0", 2));
  RunResult cut = Run("$BIN/kiv_lookup_create -d 'a int' X", "short.bin");
  EXPECT_EQ(cut.Failures(), Strings{"Field reading failed: 'a' (record no. 1)."});
  EXPECT_EQ(Create("-k nope def.qrd X").status, 20);
  EXPECT_EQ(Create("--allow-missing-separator-at-eof -k id def.qrd X").Failures(),
            Strings{"--allow-missing-separator-at-eof option can be used with --text-input "
                    "option only."});
  EXPECT_FALSE(std::filesystem::exists(ShmPath("X")));
}

// Started with SIGINT ignored (a background job of a shell), the run is not
// stopped by SIGINT: sent over and over from the end of its input until it
// ends, while the table is made and filled, it leaves the whole table.
TEST_F(LookupTest, IgnoredInterruptLeavesTheTable) {
  std::string records;
  for (int i = 0; i < 200000; ++i)
    records += std::to_string(i) + "|n" + std::to_string(i) + "|1|1.00|abc|1\n";
  PipedRun run(dir, "$BIN/kiv_lookup_create -x -k id def.qrd I", Env(), {SIGINT});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.Write(records));
  const RunResult r = run.SignalUntilEnd(SIGINT);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.Failures(), Strings{});
  EXPECT_TRUE(r.HasLine("SUCC|200000|")) << r.err;
  EXPECT_EQ(Run("$PROBE shm I 0 def.qrd i:199999").out, "199999|n199999|1|1.00|abc|1\n");
}

// A stop signal on either side of keeping the filled table: after the fill
// (the mapping gone) the run removes the table and ends by the signal; once
// the table is kept (the signal actions being restored) the run finishes
// with SUCC and leaves the whole table.
TEST_F(LookupTest, StopSignalAroundKeepingTheTable) {
  struct Case {
    const char* point;
    int signal;
    bool kept;
  } cases[] = {
      {"after-munmap", SIGINT, false},
      {"before-default", SIGINT, true},
      {"before-default", SIGTERM, true},
      {"before-default", SIGHUP, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string table = "S" + std::to_string(n++);
    SCOPED_TRACE(std::string(c.point) + " " + std::to_string(c.signal));
    PipedRun run(dir, "$BIN/kiv_lookup_create -x -k id def.qrd " + table,
                 Env(SignalAtEnv(c.point, c.signal)));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.Write(ReadFile(dir / "in.txt")));
    const RunResult r = run.Wait();
    EXPECT_EQ(r.Failures(), Strings{});
    if (c.kept) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(r.HasLine("SUCC|5|")) << r.err;
      EXPECT_EQ(Run("$PROBE shm " + table + " 0 def.qrd i:5").out, "5||2|7.25|mno|14\n");
    } else {
      EXPECT_EQ(r.status, 128 + c.signal) << r.err;
      EXPECT_FALSE(r.HasLine("SUCC")) << r.err;
      EXPECT_FALSE(std::filesystem::exists(ShmPath(table)));
    }
  }
}

// Records out of key order: FAIL naming the deciding key and the record, and
// no object. Equal keys, a descending key in its direction and strings in
// order when letter case is ignored pass; mixing the two orders fails.
TEST_F(LookupTest, UnsortedInputFails) {
  struct Case {
    const char* key;
    const char* input;
    const char* failure;  // empty: the table is created
  } cases[] = {
      {"id", "1|a|1|1.00|abc|1\n3|b|1|1.00|abc|1\n2|c|1|1.00|abc|1\n",
       "Input records aren't sorted according to key: 'id' (record no. 3)."},
      {"id,code", "1|a|1|1.00|abc|1\n1|b|1|1.00|abd|1\n1|c|1|1.00|abb|1\n",
       "Input records aren't sorted according to key: 'code' (record no. 3)."},
      {"id,code", "1|a|1|1.00|abc|1\n2|b|1|1.00|abb|1\n2|c|1|1.00|abb|1\n", ""},
      {"id desc", "3|a|1|1.00|abc|1\n2|b|1|1.00|abc|1\n2|c|1|1.00|abc|1\n", ""},
      {"id desc", "3|a|1|1.00|abc|1\n4|b|1|1.00|abc|1\n",
       "Input records aren't sorted according to key: 'id' (record no. 2)."},
      {"name", "1|Bob|1|1.00|abc|1\n1|alice|1|1.00|abc|1\n", ""},
      {"name", "1|alice|1|1.00|abc|1\n1|Bob|1|1.00|abc|1\n", ""},
      {"name",
       "1|alice|1|1.00|abc|1\n1|Bob|1|1.00|abc|1\n1|Carl|1|1.00|abc|1\n"
       "1|bert|1|1.00|abc|1\n",
       "Input records aren't sorted according to key: 'name' (record no. 4)."},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string table = "U";
    table += std::to_string(n++);
    dir.Put("u.txt", c.input);
    RunResult r = Create("-x -k " + Quote(c.key) + " def.qrd " + table, "u.txt");
    const std::string label = std::string(c.key) + " " + c.input;
    if (*c.failure == '\0') {
      EXPECT_EQ(r.status, 0) << label << r.err;
      EXPECT_TRUE(std::filesystem::exists(ShmPath(table))) << label;
    } else {
      EXPECT_EQ(r.status, 20) << label;
      EXPECT_EQ(r.Failures(), Strings{c.failure}) << label;
      EXPECT_FALSE(r.HasLine("SUCC")) << label;
      EXPECT_FALSE(std::filesystem::exists(ShmPath(table))) << label;
    }
  }
}

// In a private mount namespace with a 64 KiB /dev/shm: a table too large for
// it fails without SIGBUS and leaves the name free, and an object whose pages
// were never filled is refused by a reader instead of killing it.
TEST_F(LookupTest, FullSharedMemoryFileSystem) {
  const RunResult allowed = Run("unshare -rm true");
  if (allowed.status != 0)
    GTEST_SKIP() << "mount namespaces are not permitted here: " << allowed.err;
  std::string many;
  for (int i = 0; i < 3000; ++i) many += std::to_string(i) + "|name|1|1.00|abc|1\n";
  dir.Put("many.txt", many);
  RunResult r =
      Run("export PROBE; unshare -rm sh -c '"
          "mount -t tmpfs -o size=64k tmpfs /dev/shm || exit 99; "
          "$BIN/kiv_lookup_create -x -k id def.qrd B < many.txt 2> create.err; echo create $?; "
          "ls /dev/shm; "
          "head -c 1M /dev/zero > /dev/shm/fill 2> /dev/null; "
          "truncate -s 100000 /dev/shm/" +
          prefix_ +
          "S; "
          "$PROBE shm S 0 def.qrd i:1 2> probe.err; echo probe $?'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "create 20\nprobe 20\n");
  RunResult create;
  create.err = ReadFile(dir / "create.err");
  ASSERT_EQ(create.Failures().size(), 1u) << create.err;
  EXPECT_EQ(create.Failures()[0].rfind("Can't truncate shared memory object to ", 0), 0u)
      << create.err;
  RunResult probe;
  probe.err = ReadFile(dir / "probe.err");
  EXPECT_EQ(probe.Failures(), Strings{"(table) Invalid lookup table image: '" + prefix_ + "S'."});
}

}  // namespace
}  // namespace kiv::testing
