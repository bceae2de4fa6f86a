// The block input over a pipe: a refill takes what one read gives, so the
// bytes that have arrived are handed over while the writer still holds the
// pipe open, and items split across writes are put together.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/runtime/io/file_input.h"

namespace kiv {
namespace {

class PipeInput : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    read_ = ::fdopen(fds[0], "rb");
    write_ = fds[1];
  }
  void TearDown() override {
    CloseWriter();
    if (read_ != nullptr) std::fclose(read_);
  }
  void Put(const std::string& bytes) {
    EXPECT_EQ(::write(write_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriter() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
  }
  // Runs `step` on another thread; true when it ended within seconds while
  // the writer kept the pipe open (else the writer is closed to release it).
  template <typename Step>
  bool EndsWithoutMoreBytes(Step step) {
    auto done = std::async(std::launch::async, step);
    const bool ended = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!ended) CloseWriter();
    done.wait();
    return ended;
  }
  FILE* read_ = nullptr;
  int write_ = -1;
};

// Every input kind (block, direct, debug-keeping) hands over the record and
// the character that have arrived.
TEST_F(PipeInput, RecordsThatArrivedAreHandedOver) {
  const char* kinds[] = {"block", "direct", "debug"};
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kinds[kind]);
    if (kind > 0) SetUp();
    Put("one;\xC3\xA9");
    std::unique_ptr<IFileInput> in = IFileInput::Create(nullptr, kind == 1, kind == 2, false);
    std::string record;
    char utf8[4];
    size_t length = 0;
    ASSERT_TRUE(EndsWithoutMoreBytes([&] {
      in->SetFile(read_);
      in->ReadTo(';', record);
      in->ReadUTF8Char(utf8, length);
    }));
    EXPECT_EQ(record, "one;");
    EXPECT_EQ(std::string(utf8, length), "\xC3\xA9");
    // The next record comes with a later write; the end of input after it.
    Put("two;");
    EXPECT_EQ(in->ReadTo(';', record), 0);
    EXPECT_EQ(record, "two;");
    CloseWriter();
    EXPECT_EQ(in->ReadTo(';', record), 1);
    in.reset();
    std::fclose(read_);
    read_ = nullptr;
  }
}

// Values, characters and skips cut at the end of one write are completed
// from the next; a character cut short by the end of input is an error.
TEST_F(PipeInput, ItemsSplitAcrossWrites) {
  const std::vector<std::string> pieces = {"ab", "cd\xC3", "\xA9" + std::string(40000, 'z'),
                                           std::string(40000, 'z').append("q"), "rs\xE2\x82"};
  // Each piece in a write of its own after a pause, so reads find the cuts.
  auto writer = std::async(std::launch::async, [&] {
    for (const std::string& piece : pieces) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      Put(piece);
    }
    CloseWriter();
  });
  BufferedFileInput in(read_, false);
  char value[4];
  ASSERT_EQ(in.Read(value, 4), 0);
  EXPECT_EQ(std::string(value, 4), "abcd");
  char utf8[4];
  size_t length = 0;
  ASSERT_EQ(in.ReadUTF8Char(utf8, length), 0);
  EXPECT_EQ(std::string(utf8, length), "\xC3\xA9");
  std::string big(80000, '\0');
  ASSERT_EQ(in.Read(big.data(), big.size()), 0);
  EXPECT_EQ(big, std::string(80000, 'z'));
  EXPECT_EQ(in.Skip(2), 0);
  char c = 0;
  EXPECT_EQ(in.ReadChar(c), 0);
  EXPECT_EQ(c, 's');
  EXPECT_EQ(in.ReadUTF8Char(utf8, length), 2);
  EXPECT_EQ(in.GetPosition(), 4u + 2 + 80000 + 2 + 1 + 2);
  writer.wait();
}

}  // namespace
}  // namespace kiv
