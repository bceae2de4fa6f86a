/*
 * Writes go through the buffered and unbuffered outputs and through the openers to real files,
 * /dev/full and a shell script, and the bytes that arrive are compared. The test owns every
 * stream: each output lives in an inner scope, so its destructor runs before the stream is closed.
 * Warning checks capture stderr around a single call and search it for the logged line. The pipe
 * tests choose the command through environment variables, which are process-wide and therefore
 * unset at the end.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/runtime/io/file_output.h"
#include "common/runtime/io/output_files.h"
#include "testing/buffered_output.h"
#include "testing/scratch_dir.h"

namespace kiv {
namespace {

using testing::ReadFile;
using testing::SampleBytes;
using testing::ScratchDir;
using testing::WriteFile;

TEST(FileOutput, BufferLimitsAndWriteThrough) {
  ScratchDir dir;
  const std::string path = dir / "out";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::setvbuf(f, nullptr, _IONBF, 0);  // the file shows exactly what reached stdio
  const std::string block = SampleBytes(65536);
  {
    BufferedFileOutput out(f, false);
    // Exactly filling the buffer stays buffered; one more byte flushes first.
    EXPECT_TRUE(out.Write(block.data(), 65535));
    EXPECT_TRUE(out.Put('x'));
    EXPECT_EQ(out.GetBufferedSize(), 65536u);
    EXPECT_EQ(ReadFile(path).size(), 0u);
    // With 65536 bytes pending, two more do not fit: the pending ones go to the file first and
    // only the new two stay buffered. 0x0201 is stored lowest byte first, as 01 02.
    EXPECT_TRUE(out.Put(uint16_t{0x0201}));
    EXPECT_EQ(ReadFile(path), block.substr(0, 65535) + "x");
    EXPECT_EQ(out.GetBufferedSize(), 2u);
    // A 64 KiB block goes out after the pending bytes, never through the buffer.
    EXPECT_TRUE(out.Write("0123456789", 10));
    // Twelve bytes (2 + 10) are pending here and must precede the block in the file.
    EXPECT_TRUE(out.Write(block.data(), 65536));
    EXPECT_EQ(out.GetBufferedSize(), 0u);
    EXPECT_EQ(ReadFile(path).size(), 65536u + 2 + 10 + 65536);
    EXPECT_TRUE(out.Put(int64_t{-2}));
    EXPECT_TRUE(out.Put(static_cast<__int128>(1) << 64));
  }  // the destructor flushes the rest
  std::string expected = block.substr(0, 65535) + "x" + std::string("\x01\x02", 2) + "0123456789" + block;
  // -2 in two's complement, lowest byte first.
  expected += std::string("\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8);
  // The explicit length keeps the embedded zero bytes, at which a plain C string would end. Bit 64
  // is the lowest bit of byte 8, hence eight zeros and then 01.
  expected += std::string("\0\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0", 16);
  EXPECT_TRUE(ReadFile(path) == expected);
  std::fclose(f);
}

TEST(FileOutput, UnbufferedWritesEachCallAtOnce) {
  ScratchDir dir;
  const std::string path = dir / "out";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::setvbuf(f, nullptr, _IONBF, 0);
  {
    auto out = IFileOutput::Create(f, true);
    EXPECT_TRUE(out->Write("ab", 2));
    EXPECT_EQ(ReadFile(path), "ab");
    // Stored lowest byte first, 0x64636261 becomes 61 62 63 64, the letters abcd.
    EXPECT_TRUE(out->Put(uint32_t{0x64636261}));
    EXPECT_EQ(ReadFile(path), "ababcd");
  }
  EXPECT_EQ(ReadFile(path), "ababcd");
  std::fclose(f);
}

// /dev/full can be opened, but writes that reach it fail with ENOSPC. The three scopes differ in
// when the data gets that far: at Finish, or already within Write.
TEST(FileOutput, WritingToAFullDeviceIsAFailure) {
  FILE* f = std::fopen("/dev/full", "wb");
  ASSERT_NE(f, nullptr);
  {
    // Small writes land in stdio's buffer; Finish brings the failure out.
    BufferedFileOutput out(f, false);
    EXPECT_TRUE(out.Write("abc", 3));
    EXPECT_FALSE(out.Finish());
    EXPECT_TRUE(out.HasFailed());
  }
  // The error flag of a stdio stream stays set until cleared, so the next output would start on a
  // stream already marked as failed. Clearing after the scope also covers what the destructor
  // does.
  std::clearerr(f);
  {
    BufferedFileOutput out(f, false);
    // More than the 65536 bytes the buffer holds, so this call itself has to reach the device.
    const std::string big(70000, 'x');
    EXPECT_FALSE(out.Write(big.data(), big.size()));
    EXPECT_FALSE(out.Finish());
  }
  std::clearerr(f);
  {
    BufferedFileOutput out(f, true);
    const std::string big(10000, 'x');
    EXPECT_FALSE(out.Write(big.data(), big.size()));
    EXPECT_FALSE(out.Finish());
  }
  std::fclose(f);
}

TEST(OutputFiles, ModesAndDirectories) {
  testing::BootOnce();
  ScratchDir dir;
  const std::string path = dir / "out/a/b.dat";
  FILE* f = OpenOutputFile(path.c_str(), open_mode::create_new);
  ASSERT_NE(f, nullptr);
  std::fputs("one", f);
  std::fclose(f);
  ::testing::internal::CaptureStderr();
  // The file now exists, which create_new refuses; its content stays "one", as the append below
  // relies on.
  EXPECT_EQ(OpenOutputFile(path.c_str(), open_mode::create_new), nullptr);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("|WARNING|||Can't open file for output: '" + path + "'."), std::string::npos) << log;

  f = OpenOutputFile(path.c_str(), open_mode::append);
  std::fputs("two", f);
  std::fclose(f);
  EXPECT_EQ(ReadFile(path), "onetwo");
  f = OpenOutputFile(path.c_str(), open_mode::create);
  std::fputs("three", f);
  std::fclose(f);
  EXPECT_EQ(ReadFile(path), "three");

  // A bare name creates no directory.
  const std::string cwd = std::filesystem::current_path();
  // The working directory belongs to the whole process, so it is restored below, before the
  // scratch directory goes away.
  std::filesystem::current_path(dir.path());
  f = OpenOutputFile("bare.dat", open_mode::create);
  EXPECT_NE(f, nullptr);
  std::fclose(f);
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(std::filesystem::exists(dir / "bare.dat"));

  // A directory that cannot be created is a warning; opening still fails.
  WriteFile(dir / "plain", "x");
  // "plain" is a regular file, so no directory can be made beneath it. The warning names the
  // directory part of the path with its trailing slash.
  const std::string under = dir / "plain/sub/c.dat";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(OpenOutputFile(under.c_str(), open_mode::create), nullptr);
  const std::string log2 = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log2.find("|WARNING|||Error creating directory: '" + (dir / "plain/sub/") + "'."), std::string::npos)
      << log2;
}

TEST(OutputFiles, NumberedDescriptorKeepsAppendedContent) {
  ScratchDir dir;
  const std::string path = dir / "side";
  WriteFile(path, "kept-");
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  // A duplicate shares the open file description, including O_APPEND, so the new bytes land after
  // "kept-".
  FILE* f = OpenOutputDescriptor(fd);
  ASSERT_NE(f, nullptr);
  {
    auto out = IFileOutput::Create(f, false);
    out->Write("added", 5);
    EXPECT_TRUE(out->Finish());
  }
  std::fclose(f);
  EXPECT_EQ(ReadFile(path), "kept-added");
  // F_GETFD gives 0 for an open descriptor without the close-on-exec flag, and -1 for a closed
  // one.
  EXPECT_EQ(::fcntl(fd, F_GETFD), 0) << "the descriptor itself stays open";
  ::close(fd);
  EXPECT_EQ(OpenOutputDescriptor(fd), nullptr);
}

TEST(HadoopPipe, PathArrivesAsOneUnchangedArgument) {
  testing::BootOnce();
  ScratchDir dir;
  const std::string script = dir / "put.sh";
  // The script stands in for the Hadoop command: it records its argument count and first two
  // arguments in "args" and its standard input in "data", both beside itself, and exits with
  // PUT_EXIT, or 0 when that is unset.
  WriteFile(script,
            "#!/bin/sh\n"
            "printf '%s\\n' \"$#\" \"$1\" \"$2\" > \"$(dirname \"$0\")/args\"\n"
            "cat > \"$(dirname \"$0\")/data\"\n"
            "exit \"${PUT_EXIT:-0}\"\n");
  ::chmod(script.c_str(), 0755);
  // This file appears only if a shell runs a touch embedded in the second path instead of passing
  // the text on.
  const std::string marker = dir / "injected";
  // The paths cover a plain name, then spaces, both kinds of quotes, command substitutions and
  // semicolons, then runs of single quotes and backslashes.
  const std::vector<std::string> paths = {
      "hdfs://cluster/dir/plain.dat",
      "hdfs://cluster/a b/it's \"quoted\" $(touch " + marker + ") `touch " + marker + "`; touch " + marker + " 'x'",
      "hdfs://c/'''\\'\\",
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    ::setenv("HADOOP_FS_PUT", script.c_str(), 1);
    FILE* pipe = OpenOutputHadoopPipe(path.c_str(), open_mode::create_new);
    ASSERT_NE(pipe, nullptr);
    std::fputs("payload", pipe);
    // Closing waits for the script to exit, so "args" and "data" are complete only after this
    // call.
    EXPECT_TRUE(CloseOutputHadoopPipe(pipe));
    EXPECT_EQ(ReadFile(dir / "args"), "2\n-\n" + path + "\n");
    EXPECT_EQ(ReadFile(dir / "data"), "payload");
    EXPECT_FALSE(std::filesystem::exists(marker));
  }
  // A command that fails makes the close fail.
  ::setenv("PUT_EXIT", "3", 1);
  ::setenv("HADOOP_FS_PUT_FORCE", script.c_str(), 1);
  // Mode create takes its command from HADOOP_FS_PUT_FORCE, where create_new used HADOOP_FS_PUT.
  // The script exits with 3, so the close reports false although the pipe opened.
  FILE* pipe = OpenOutputHadoopPipe("hdfs://x/y", open_mode::create);
  ASSERT_NE(pipe, nullptr);
  EXPECT_FALSE(CloseOutputHadoopPipe(pipe));
  ::unsetenv("PUT_EXIT");
  ::unsetenv("HADOOP_FS_PUT");
  ::unsetenv("HADOOP_FS_PUT_FORCE");
}

// An unset variable and an empty one both give null, but with different warnings. Each mode looks
// up its own variable, so the message also shows which one was consulted.
TEST(HadoopPipe, MissingOrEmptyCommandIsAWarning) {
  testing::BootOnce();
  ::unsetenv("HADOOP_FS_APPEND");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(OpenOutputHadoopPipe("hdfs://x/y", open_mode::append), nullptr);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("|WARNING|||HADOOP_FS_APPEND variable is not defined."), std::string::npos) << log;
  ::setenv("HADOOP_FS_PUT_FORCE", "", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(OpenOutputHadoopPipe("hdfs://x/y", open_mode::create), nullptr);
  log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("|WARNING|||HADOOP_FS_PUT_FORCE variable doesn't contain any characters."), std::string::npos)
      << log;
  ::unsetenv("HADOOP_FS_PUT_FORCE");
}

}  // namespace
}  // namespace kiv
