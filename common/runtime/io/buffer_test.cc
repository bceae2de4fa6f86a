#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/runtime/io/buffer.h"
#include "common/runtime/io/debug_dump.h"
#include "testing/buffered_output.h"
#include "testing/scratch_dir.h"

namespace kiv {
namespace {

using testing::ReadFile;
using testing::SampleBytes;
using testing::ScratchDir;
using testing::WriteFile;

// The logical content: the spill file's first spilled bytes, then memory.
std::string Content(Buffer& b) {
  EXPECT_TRUE(b.SetFileStorage(false));
  return std::string(b.GetData(), b.GetUsed());
}

TEST(Buffer, MemoryModeGrowsByDoubling) {
  Buffer b("");
  for (uint64_t i = 0; i < 70000; ++i) {
    const char c = static_cast<char>(i * 7);
    ASSERT_EQ(b.AddData(&c, 1), i);
  }
  EXPECT_EQ(b.GetCapacity(), 131072u);
  EXPECT_EQ(b.GetUsed(), 70000u);
  EXPECT_EQ(static_cast<unsigned char>(b.GetData()[69999]), static_cast<unsigned char>(69999 * 7));
  EXPECT_FALSE(b.SetFileStorage(true)) << "no spill file name";
  b.DecreaseSize(5);
  EXPECT_EQ(b.AddData("x", 1), 69995u);
}

// A reserved block keeps what it holds and takes appends up to its size
// where it lies; a smaller reservation changes nothing.
TEST(Buffer, ReserveGrowsOnceAndKeepsTheBytes) {
  Buffer b("");
  b.AddData("abc", 3);
  b.Reserve(1 << 20);
  EXPECT_EQ(b.GetCapacity(), uint64_t(1) << 20);
  const char* block = b.GetData();
  const std::string chunk(4096, 'z');
  for (int i = 0; i < 255; ++i) b.AddData(chunk.data(), chunk.size());
  EXPECT_EQ(b.GetData(), block);
  EXPECT_EQ(std::string(b.GetData(), 3), "abc");
  EXPECT_EQ(b.GetUsed(), 3u + 255u * 4096u);
  b.Reserve(16);
  EXPECT_EQ(b.GetCapacity(), uint64_t(1) << 20);
}

TEST(Buffer, ViewOverCallerMemoryNeverSpills) {
  char memory[10] = "abcdefghi";
  Buffer b(memory, 10);
  EXPECT_EQ(b.GetUsed(), 10u);
  EXPECT_EQ(b.GetData(), memory);
  EXPECT_FALSE(b.SetFileStorage(true));
}

TEST(Buffer, FileModeKeepsContentAndOffsetsAcrossSwitches) {
  testing::BootOnce();
  ScratchDir dir;
  const std::string name = dir / "spill";
  const std::string data = SampleBytes(400000, 9);
  size_t at = 0;
  auto add = [&](Buffer& b, size_t n) {
    EXPECT_EQ(b.AddData(data.data() + at, n), at);
    at += n;
  };
  {
    Buffer b(name);
    add(b, 1000);
    ASSERT_TRUE(b.SetFileStorage(true));
    EXPECT_EQ(b.GetSpilled(), 1000u);
    struct stat st {};
    ASSERT_EQ(::lstat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    add(b, 60000);
    add(b, 10000);  // does not fit: spill, then the block is reused
    EXPECT_EQ(b.GetCapacity(), 65536u);
    add(b, 100000);  // larger than the block: replaced by one of exactly that size
    EXPECT_EQ(b.GetCapacity(), 100000u);
    EXPECT_EQ(b.GetUsed(), 100000u);
    EXPECT_EQ(b.GetSpilled(), 71000u);
    EXPECT_TRUE(Content(b) == data.substr(0, at));
    EXPECT_EQ(b.GetSpilled(), 0u);
    // Again on, more data, off, on, off: the same bytes, one copy in the file.
    ASSERT_TRUE(b.SetFileStorage(true));
    add(b, 30000);
    EXPECT_TRUE(Content(b) == data.substr(0, at));
    ASSERT_TRUE(b.SetFileStorage(true));
    EXPECT_EQ(std::filesystem::file_size(name), at);
    EXPECT_TRUE(b.SetFileStorage(true)) << "already on";
    add(b, 5);
    EXPECT_TRUE(Content(b) == data.substr(0, at));
    EXPECT_FALSE(b.HasFailed());

    LogDebugDump(b, dir / "dump");
    EXPECT_TRUE(ReadFile(dir / "dump") == data.substr(0, at));
  }
  EXPECT_FALSE(std::filesystem::exists(name)) << "removed with the buffer";
}

TEST(Buffer, SpillFileIsCreatedExclusively) {
  testing::BootOnce();
  ScratchDir dir;
  // An existing file or a link at the name is never used or followed.
  WriteFile(dir / "target", "precious");
  std::filesystem::create_symlink(dir / "target", dir / "link");
  WriteFile(dir / "existing", "old");
  for (const char* name : {"link", "existing"}) {
    Buffer b(dir / name);
    b.AddData("abc", 3);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(b.SetFileStorage(true));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("|FAIL|||Can't open temporary file for writing: '" + (dir / name) + "'."), std::string::npos)
        << log;
    EXPECT_FALSE(b.IsFileStorage());
    EXPECT_EQ(std::string(b.GetData(), b.GetUsed()), "abc");
  }
  EXPECT_EQ(ReadFile(dir / "target"), "precious");
  EXPECT_EQ(ReadFile(dir / "existing"), "old");
}

// Runs body in a child whose files may not grow beyond limit bytes; the
// child's exit status is the number of failed checks.
int WithFileSizeLimit(rlim_t limit, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit r{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(Buffer, FailedSpillWritesAreReportedAndLoseNothing) {
  ScratchDir dir;
  const std::string data = SampleBytes(300000, 4);
  // Switching on fails when the bytes cannot be written; they stay in memory.
  EXPECT_EQ(WithFileSizeLimit(1000,
                              [&] {
                                Buffer b(dir / "a");
                                b.AddData(data.data(), 5000);
                                int bad = 0;
                                bad += b.SetFileStorage(true) ? 1 : 0;
                                bad += b.IsFileStorage() ? 1 : 0;
                                bad += b.HasFailed() ? 0 : 1;
                                bad += std::string(b.GetData(), b.GetUsed()) == data.substr(0, 5000) ? 0 : 1;
                                return bad;
                              }),
            0);
  // Later spills that fail keep the bytes in memory; reading back gives the
  // whole content, never a short file.
  EXPECT_EQ(WithFileSizeLimit(100000,
                              [&] {
                                Buffer b(dir / "b");
                                int bad = b.SetFileStorage(true) ? 0 : 1;
                                for (size_t at = 0; at < data.size(); at += 1000) b.AddData(data.data() + at, 1000);
                                bad += b.HasFailed() ? 0 : 1;
                                bad += b.SetFileStorage(false) ? 0 : 1;
                                bad += std::string(b.GetData(), b.GetUsed()) == data ? 0 : 1;
                                return bad;
                              }),
            0);
}

TEST(BitBuffer, BitsSurviveGrowthAndSpillsAtAnyBitOffset) {
  ScratchDir dir;
  std::vector<bool> bits;
  uint32_t x = 3;
  for (int i = 0; i < 1200000; ++i) {
    x = x * 1664525u + 1013904223u;
    bits.push_back((x >> 20) & 1);
  }
  {
    BitBuffer b("");
    for (bool bit : bits) b.Add(bit);
    EXPECT_EQ(b.GetCapacity(), 2097152u);
    for (size_t i = 0; i < bits.size(); ++i) ASSERT_EQ(b.Get(i), bits[i]) << i;
    EXPECT_FALSE(b.SetFileStorage(true));
  }
  BitBuffer b(dir / "bits");
  size_t at = 0;
  auto add = [&](size_t n) {
    for (size_t end = at + n; at < end; ++at) b.Add(bits[at]);
  };
  auto check = [&] {
    ASSERT_TRUE(b.SetFileStorage(false));
    ASSERT_EQ(b.GetUsed(), at);
    for (size_t i = 0; i < at; ++i) ASSERT_EQ(b.Get(i), bits[i]) << i;
  };
  add(13);  // switching on in the middle of a byte keeps the bit order
  ASSERT_TRUE(b.SetFileStorage(true));
  EXPECT_EQ(b.GetSpilled(), 1u);
  add(600000);  // fills and spills the 524288-bit block
  check();
  ASSERT_TRUE(b.SetFileStorage(true));
  add(7);
  check();
  ASSERT_TRUE(b.SetFileStorage(true));
  add(500001);
  check();
  EXPECT_EQ(b.GetCapacity() % 8, 0u);
}

TEST(BitBuffer, ViewOverCallerBytes) {
  unsigned char bytes[2] = {0x05, 0x80};
  BitBuffer b(bytes, 2);
  EXPECT_EQ(b.GetUsed(), 16u);
  EXPECT_TRUE(b.Get(0));
  EXPECT_FALSE(b.Get(1));
  EXPECT_TRUE(b.Get(2));
  EXPECT_TRUE(b.Get(15));
  EXPECT_FALSE(b.SetFileStorage(true));
}

}  // namespace
}  // namespace kiv
