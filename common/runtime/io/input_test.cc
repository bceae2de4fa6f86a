/*
 * Holds the buffered, direct, debug and memory inputs to one set of expectations, so that classes
 * which fetch bytes in different ways must agree on data, status and position. In the tables 0
 * stands for a complete item, 1 for the end of input and 2 for an item cut short or a failed read.
 * The table tests build a fresh set of inputs for each case, because reading uses a set up. The
 * later tests deal with what is particular to some classes: the bytes kept for the current record,
 * a change of file, an extended block and the dump written after a failure.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/runtime/io/debug_dump.h"
#include "common/runtime/io/file_input.h"
#include "common/runtime/io/memory_input.h"
#include "common/runtime/separator.h"
#include "testing/buffered_output.h"
#include "testing/scratch_dir.h"

namespace kiv {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// Every input class over the same bytes; files live in the scratch dir.
class Inputs {
 public:
  // The order of inputs_ is relied on elsewhere: kNames is indexed by it, and the separator test
  // casts the first three entries to IFileInput. The memory inputs point at the member copy
  // bytes_, not at the argument, so a caller may pass a temporary string.
  Inputs(const ScratchDir& dir, const std::string& bytes, bool skipBom) : bytes_(bytes) {
    const std::string path = dir / "input";
    WriteFile(path, bytes);
    // One FILE for each file input, since a shared one would also share its read position.
    for (int i = 0; i < 3; ++i) files_.push_back(std::fopen(path.c_str(), "rb"));
    inputs_.push_back(std::make_unique<BufferedFileInput>(files_[0], skipBom));
    inputs_.push_back(std::make_unique<DirectFileInput<NoExt>>(files_[1], skipBom));
    inputs_.push_back(std::make_unique<DirectFileInput<DebugExt>>(files_[2], skipBom, 2));
    inputs_.push_back(std::make_unique<MemoryInput>(skipBom, bytes_.data(), bytes_.size()));
    inputs_.push_back(std::make_unique<DebugMemoryInput>(skipBom, bytes_.data(), bytes_.size(), 2));
  }
  ~Inputs() {
    // The inputs hold these FILE pointers, so they go before the files are closed.
    inputs_.clear();
    for (FILE* f : files_) std::fclose(f);
  }
  std::vector<std::unique_ptr<IDataInput>>& all() { return inputs_; }

 private:
  std::string bytes_;
  std::vector<FILE*> files_;
  std::vector<std::unique_ptr<IDataInput>> inputs_;
};

// Indexed by position in Inputs::all(), so a new input class needs its name at the same place.
const char* kNames[] = {"buffered", "direct", "debug", "memory", "debug-memory"};

TEST(RecordInput, EndAndShortItemsOnEveryClass) {
  ScratchDir dir;
  struct Case {
    const char* what;
    std::string bytes;
    bool skipBom;
    std::function<void(IDataInput&)> check;
  };
  const std::vector<Case> cases = {
      {"empty input ends cleanly", "", false,
       [](IDataInput& in) {
         char c[8];
         EXPECT_EQ(in.Read(c, 1), 1);
       }},
      {"mark only, flag set: clean end", "\xEF\xBB\xBF", true,
       [](IDataInput& in) {
         char c;
         // The skipped mark counts towards the position, which is 3 before anything has been read.
         EXPECT_EQ(in.GetPosition(), 3u);
         EXPECT_EQ(in.ReadChar(c), 1);
       }},
      {"mark only, flag off: three bytes", "\xEF\xBB\xBF", false,
       [](IDataInput& in) {
         char c[3];
         EXPECT_EQ(in.Read(c, 3), 0);
         EXPECT_EQ(std::string(c, 3), "\xEF\xBB\xBF");
       }},
      {"two bytes with the flag: both read", "\xEF\xBB", true,
       [](IDataInput& in) {
         char c[2];
         // Two bytes cannot be a whole mark, so the check for one must leave them unread and the
         // position at 0.
         EXPECT_EQ(in.GetPosition(), 0u);
         EXPECT_EQ(in.Read(c, 2), 0);
         EXPECT_EQ(std::string(c, 2), "\xEF\xBB");
       }},
      {"eight bytes wanted, three left: 2", "abc", false,
       [](IDataInput& in) {
         char c[8];
         EXPECT_EQ(in.Read(c, 8), 2);
         // A short read still consumes what was there: the three bytes are gone although the
         // status is 2.
         EXPECT_EQ(in.GetPosition(), 3u);
       }},
      {"skip past the end: 2, at the end: 1", "abc", false,
       [](IDataInput& in) {
         EXPECT_EQ(in.Skip(5), 2);
         EXPECT_EQ(in.Skip(1), 1);
       }},
      {"utf-8 lengths from the lead byte", "\xF5\x80\x80\x80\x80" "a\xC3\xA9", false,
       [](IDataInput& in) {
         char c[4];
         size_t n = 0;
         // The length comes from the lead byte alone, without a validity check. F5 counts as a
         // four-byte lead and takes three of the 80 bytes; the fourth 80 is then read as a
         // character of its own, followed by 'a' and the two bytes of C3 A9.
         EXPECT_EQ(in.ReadUTF8Char(c, n), 0);
         EXPECT_EQ(n, 4u);
         EXPECT_EQ(in.ReadUTF8Char(c, n), 0);
         EXPECT_EQ(n, 1u) << "lone continuation byte";
         EXPECT_EQ(in.ReadUTF8Char(c, n), 0);
         EXPECT_EQ(n, 1u);
         EXPECT_EQ(in.ReadUTF8Char(c, n), 0);
         EXPECT_EQ(n, 2u);
         EXPECT_EQ(std::string(c, 2), "\xC3\xA9");
         EXPECT_EQ(in.ReadUTF8Char(c, n), 1);
       }},
      {"utf-8 sequence cut by the end: 2", "\xE2\x82", false,
       [](IDataInput& in) {
         char c[4];
         size_t n = 0;
         // E2 announces three bytes and only two exist.
         EXPECT_EQ(in.ReadUTF8Char(c, n), 2);
       }},
      {"peek at the end, then read: 1", "x", false,
       [](IDataInput& in) {
         char c;
         EXPECT_EQ(in.Peek(c), 0);
         EXPECT_EQ(c, 'x');
         EXPECT_EQ(in.ReadChar(c), 0);
         EXPECT_EQ(in.Peek(c), 1);
         EXPECT_EQ(in.GetStatus(), 0) << "peek leaves the held status";
         EXPECT_EQ(in.ReadChar(c), 1);
       }},
  };
  for (const Case& c : cases) {
    Inputs inputs(dir, c.bytes, c.skipBom);
    for (size_t i = 0; i < inputs.all().size(); ++i) {
      SCOPED_TRACE(std::string(c.what) + " / " + kNames[i]);
      c.check(*inputs.all()[i]);
    }
  }
}

// Runs over the three file inputs only, as ReadTo and SkipTo belong to IFileInput. Both must stop
// at the same byte: the status is the same, and the count from SkipTo equals the length of the
// token from ReadTo, separator included.
TEST(RecordInput, ReadToAndSeparators) {
  ScratchDir dir;
  struct Case {
    std::string bytes;
    Separator sep;
    int status;
    std::string token;
  };
  // With a two-byte separator, a '\r' followed by something else ends the call with 2 just after
  // the '\r'. "ab\rxcd" therefore gives "ab\r" and a count of 3, the same as when the input stops
  // there.
  const std::vector<Case> cases = {
      {"abc", {{'\n', 0}, 1}, 2, "abc"},
      {"", {{'\n', 0}, 1}, 1, ""},
      {"ab;cd", {{';', 0}, 1}, 0, "ab;"},
      {"ab\r\ncd", {{'\r', '\n'}, 2}, 0, "ab\r\n"},
      {"ab\rxcd", {{'\r', '\n'}, 2}, 2, "ab\r"},
      {"ab\r", {{'\r', '\n'}, 2}, 2, "ab\r"},
  };
  for (const Case& c : cases) {
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(c.bytes + " / " + kNames[kind]);
      Inputs inputs(dir, c.bytes, false);
      auto& in = static_cast<IFileInput&>(*inputs.all()[kind]);
      // A leftover value shows that ReadTo replaces the string, even on empty input where the
      // token must come back empty.
      std::string token = "stale";
      EXPECT_EQ(in.ReadTo(c.sep, token), c.status);
      EXPECT_EQ(token, c.token);
    }
    for (int kind = 0; kind < 3; ++kind) {
      // SkipTo needs its own set, because ReadTo has already consumed the first one.
      Inputs inputs(dir, c.bytes, false);
      auto& in = static_cast<IFileInput&>(*inputs.all()[kind]);
      size_t count = 99;
      EXPECT_EQ(in.SkipTo(c.sep, count), c.status);
      EXPECT_EQ(count, c.token.size());
    }
  }
}

// The block scan gives what a ReadChar loop gives: same pieces, positions
// and statuses, across block ends, after a Peek and at the end of input.
TEST(RecordInput, ReadCharsUntilAgreesWithReadChar) {
  ScratchDir dir;
  std::string large;
  // The piece lengths run 0, 919, 838 and so on, which puts separators at many different distances
  // from the block ends.
  for (int i = 0; large.size() < 3 * BufferedFileInput::kBlockSize; ++i)
    large += std::string(static_cast<size_t>(i * 7919 % 1000), 'x') + ";";
  const std::string marked = std::string("\xEF\xBB\xBF") + "ab;c";
  // The two strings of 'y' put a separator on the last byte of the first block and on the first
  // byte of the second.
  const std::vector<std::string> inputs = {
      "",
      ";",
      "abc",
      "a;bc;",
      ";;x",
      std::string(BufferedFileInput::kBlockSize - 1, 'y') + ";z;",
      std::string(BufferedFileInput::kBlockSize, 'y') + ";",
      marked,
      large + "tail"};
  // The separator is consumed but not stored. The status is that of the last ReadChar, so it is 0
  // after a separator and 1 when the input ran out, even if some characters were collected.
  auto byChars = [](IDataInput& in, std::string& out) {
    char x;
    while (in.ReadChar(x) == 0 && x != ';') out.push_back(x);
    return in.GetStatus();
  };
  for (const std::string& bytes : inputs) {
    for (const bool peekFirst : {false, true}) {
      std::vector<std::string> expected;
      std::vector<uint64_t> positions;
      {
        Inputs reference(dir, bytes, true);
        // The direct input serves as the reference, read one character at a time.
        IDataInput& in = *reference.all()[1];
        char c;
        if (peekFirst) in.Peek(c);
        // Records one entry for each separator and a last one for the end. "a;bc;" gives "0:a",
        // "0:bc" and "1:", while "abc" gives the single entry "1:abc".
        for (;;) {
          std::string piece;
          const int r = byChars(in, piece);
          expected.push_back(std::to_string(r) + ":" + piece);
          positions.push_back(in.GetPosition());
          if (r != 0) break;
        }
      }
      // The byte-order mark is skipped.
      if (bytes == marked) {
        EXPECT_EQ(expected.front(), "0:ab");
      }
      Inputs inputsOf(dir, bytes, true);
      for (size_t kind = 0; kind < inputsOf.all().size(); ++kind) {
        SCOPED_TRACE(bytes.substr(0, 20) + " / " + kNames[kind] + (peekFirst ? " / peek" : ""));
        IDataInput& in = *inputsOf.all()[kind];
        char c;
        // A peeked byte may neither be lost nor appear twice when the scan starts behind it.
        if (peekFirst) in.Peek(c);
        for (size_t i = 0; i < expected.size(); ++i) {
          std::string piece;
          const int r = in.ReadCharsUntil(';', piece);
          EXPECT_EQ(std::to_string(r) + ":" + piece, expected[i]) << "piece " << i;
          EXPECT_EQ(in.GetPosition(), positions[i]) << "piece " << i;
        }
      }
    }
  }
}

// Inputs that keep the current record hand back exactly the bytes consumed
// since its start, also when they span blocks or pass a direct read.
TEST(RecordInput, KeptRecordIsTheBytesConsumed) {
  // The runs of 'r', 's' and 't' are each longer than 65536 bytes, and the text holds a single
  // '\n' and a single ';', so each reader below stops at a known place.
  ScratchDir dir;
  std::string utf8;
  while (utf8.size() < BufferedFileInput::kBlockSize + 100) utf8 += "\xC3\xA9\xE2\x82\xAC";
  const std::string bytes = "ab\n" + std::string(100000, 'r') + std::string(70000, 's') + utf8 +
                            std::string(80000, 't') + ";x" + std::string(40, 'u');
  WriteFile(dir / "in", bytes);
  // The order matters, as each reader starts where the one before it stopped: the line "ab\n", the
  // 'r' run, the 's' run, the UTF-8 text, the 't' run with ";x", and the 40 'u' up to the end.
  // Together they use up the whole file, which the position check after the loop confirms.
  std::vector<std::function<void(IFileInput&)>> records = {
      [](IFileInput& in) {
        std::string line;
        in.ReadTo('\n', line);
      },
      [](IFileInput& in) {
        std::string big(100000, '\0');
        in.Read(big.data(), big.size());
      },
      [](IFileInput& in) { in.Skip(70000); },
      [&](IFileInput& in) {
        char c[4];
        size_t length;
        for (size_t done = 0; done < utf8.size(); done += length) in.ReadUTF8Char(c, length);
      },
      [](IFileInput& in) {
        size_t count;
        char c;
        in.SkipTo(';', count);
        // Peeking at 'x' before reading it must add it to the kept bytes once, not twice.
        in.Peek(c);
        in.ReadChar(c);
      },
      [](IFileInput& in) {
        std::string rest;
        in.ReadTo('\n', rest);
      },
  };
  const char* kinds[] = {"buffered", "unbuffered", "debug"};
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kinds[kind]);
    FILE* f = std::fopen((dir / "in").c_str(), "rb");
    std::unique_ptr<IFileInput> in = kind == 2
                                         ? std::make_unique<DirectFileInput<DebugExt>>(f, false, 2)
                                         : IFileInput::Create(f, kind == 1, false, false, true);
    for (size_t r = 0; r < records.size(); ++r) {
      in->BeginRecordDebugDump();
      // No mark is skipped here, so this position is also an index into bytes.
      const uint64_t start = in->GetPosition();
      records[r](*in);
      const std::string_view kept = in->GetRecordBytes();
      EXPECT_EQ(kept.size(), in->GetPosition() - start) << "record " << r;
      EXPECT_TRUE(kept == std::string_view(bytes).substr(start, kept.size())) << "record " << r;
    }
    EXPECT_EQ(in->GetPosition(), bytes.size());
    in.reset();
    std::fclose(f);
  }
  // Without keepRecord nothing is kept.
  FILE* f = std::fopen((dir / "in").c_str(), "rb");
  std::unique_ptr<IFileInput> plain = IFileInput::Create(f, false, false, false);
  plain->BeginRecordDebugDump();
  records[0](*plain);
  EXPECT_TRUE(plain->GetRecordBytes().empty());
  plain.reset();
  std::fclose(f);
}

// Reads two bytes of "first", switches files and expects "second" without its mark. The unread
// "rst" is dropped, and the position carries on across the switch: 2 bytes, 3 of the mark and 6 of
// the new file make 11.
TEST(RecordInput, SetFileRefillsFromTheNewFile) {
  ScratchDir dir;
  WriteFile(dir / "a", "first");
  WriteFile(dir / "b", "\xEF\xBB\xBFsecond");
  FILE* a = std::fopen((dir / "a").c_str(), "rb");
  FILE* b = std::fopen((dir / "b").c_str(), "rb");
  BufferedFileInput in(a, true);
  char c[6];
  EXPECT_EQ(in.Read(c, 2), 0);
  in.SetFile(b);
  EXPECT_EQ(in.Read(c, 6), 0);
  EXPECT_EQ(std::string(c, 6), "second");
  EXPECT_EQ(in.GetPosition(), 2u + 3 + 6);
  std::fclose(a);
  std::fclose(b);
}

// A block extended past a record cut at its end reads on after the bytes
// left; the end of input and a read failure it meets reach the next read
// as they would have without it.
TEST(RecordInput, ExtendBlockReadsOnAfterTheUnreadBytes) {
  ScratchDir dir;
  const size_t block = BufferedFileInput::kBlockSize;
  std::string bytes(block + 100, 'x');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  WriteFile(dir / "f", bytes);
  FILE* f = std::fopen((dir / "f").c_str(), "rb");
  BufferedFileInput in(f, false);
  EXPECT_EQ(in.UnreadBlock().size(), block);
  EXPECT_FALSE(in.ExtendBlock());  // the whole block is unread
  // Leaves ten bytes unread, so the block has room again. Extending adds the last 100 bytes of the
  // file, and the view grows to 110 while the position stays at the first unread byte.
  in.ConsumeBlock(block - 10);
  ASSERT_TRUE(in.ExtendBlock());
  EXPECT_EQ(in.UnreadBlock(), std::string_view(bytes).substr(block - 10));
  EXPECT_EQ(in.GetPosition(), block - 10);
  // Takes 105 of those 110 bytes, which leaves five and nothing more in the file.
  in.ConsumeBlock(105);
  // At the end: nothing read, and the next read meets the end once.
  EXPECT_FALSE(in.ExtendBlock());
  EXPECT_EQ(in.UnreadBlock(), std::string_view(bytes).substr(block + 95));
  char c[5];
  EXPECT_EQ(in.Read(c, 5), 0);
  EXPECT_EQ(std::string(c, 5), bytes.substr(block + 95));
  EXPECT_EQ(in.ReadChar(c[0]), 1);
  std::fclose(f);

  // A descriptor whose reads fail: a read failure, not the end.
  FILE* d = std::fopen(dir.path().c_str(), "rb");
  ASSERT_NE(d, nullptr);
  BufferedFileInput failing(d, false);
  EXPECT_FALSE(failing.ExtendBlock());
  // The failed extension only returned false; the next read must still report 2, not the 1 of a
  // normal end.
  EXPECT_EQ(failing.ReadChar(c[0]), 2);
  std::fclose(d);
}

// Reads "<record>\n" records through an input that keeps the last n, fails
// two bytes into record `failAt` and returns the dump file's content.
std::string DumpAfterFailure(IDataInput& in, int failAt, const std::string& path) {
  // Records count from 1 and each is announced before its first byte, so the input knows where to
  // cut the dump.
  for (int r = 1;; ++r) {
    in.BeginRecordDebugDump();
    if (r == failAt) {
      char c[2];
      // Consumes two bytes and stops, which makes the failing record show up in the dump as its
      // first two bytes only.
      in.Read(c, 2);
      break;
    }
    char c;
    while (in.ReadChar(c) == 0 && c != '\n') {
    }
  }
  LogDebugDump(in, path);
  return ReadFile(path);
}

// The failing record is one of the n that are kept. With n = 2 and a failure in record 3, the dump
// holds all of "record2\n" and then "r3". The byte-order mark is not part of any record, so {2, 1}
// gives just "re".
TEST(DebugDump, HoldsTheLastRecordsUpToTheFailingByte) {
  testing::BootOnce();
  ScratchDir dir;
  const std::string bytes = "\xEF\xBB\xBFrec1\nrecord2\nr3\nrecord4\n";
  struct Case {
    unsigned long n;
    int failAt;
    std::string dump;
  };
  // A count of 0 still keeps the current record, and a count of 9 with only four records started
  // gives all of them.
  const std::vector<Case> cases = {
      {2, 3, "record2\nr3"}, {1, 3, "r3"}, {2, 1, "re"}, {3, 4, "record2\nr3\nre"}, {0, 2, "re"}, {9, 4, "rec1\nrecord2\nr3\nre"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("n=" + std::to_string(c.n) + " fail at " + std::to_string(c.failAt));
    WriteFile(dir / "in", bytes);
    FILE* f = std::fopen((dir / "in").c_str(), "rb");
    DirectFileInput<DebugExt> file(f, true, c.n);
    EXPECT_EQ(DumpAfterFailure(file, c.failAt, dir / "dump1"), c.dump);
    std::fclose(f);
    // The memory input gets 1 where the case says 0, and the same dump is expected of both.
    DebugMemoryInput memory(true, bytes.data(), bytes.size(), c.n == 0 ? 1 : c.n);
    EXPECT_EQ(DumpAfterFailure(memory, c.failAt, dir / "dump2"), c.dump);
  }
}

TEST(DebugDump, FactoryTakesTheRecordCountFromTheEnvironment) {
  ScratchDir dir;
  ::setenv("KIV_DEBUG_FAIL_RECORDS_NUMBER", "3", 1);
  // Boot has to run while the variable is set. It is removed again before the inputs are created,
  // and they still keep three records: failing in the fourth leaves "bb", "ccc" and "dd".
  Boot("runtime_io_test");
  ::unsetenv("KIV_DEBUG_FAIL_RECORDS_NUMBER");
  const std::string bytes = "a\nbb\nccc\ndddd\n";
  WriteFile(dir / "in", bytes);
  FILE* f = std::fopen((dir / "in").c_str(), "rb");
  auto file = IFileInput::Create(f, false, true, false);
  EXPECT_EQ(DumpAfterFailure(*file, 4, dir / "dump1"), "bb\nccc\ndd");
  auto memory = IMemoryInput::CreateDebug(false, bytes.data(), bytes.size());
  EXPECT_EQ(DumpAfterFailure(*memory, 4, dir / "dump2"), "bb\nccc\ndd");
  std::fclose(f);
  // Boots again with the variable gone, so the count of three does not carry over to later tests.
  Boot("runtime_io_test");

  // Inputs that keep nothing write no file; an unwritable path is a DEBUG line.
  auto plain = IMemoryInput::Create(false, bytes.data(), bytes.size());
  LogDebugDump(*plain, dir / "none");
  EXPECT_FALSE(std::filesystem::exists(dir / "none"));
  auto debug = IMemoryInput::CreateDebug(false, bytes.data(), bytes.size());
  ::testing::internal::CaptureStderr();
  // The parent directory does not exist, so the file cannot be created. The call must return
  // normally and leave only a log line on stderr.
  LogDebugDump(*debug, dir / "no/such/dir/dump");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("|DEBUG|||Error creating debug dump file: '" + (dir / "no/such/dir/dump") + "'."),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace kiv
