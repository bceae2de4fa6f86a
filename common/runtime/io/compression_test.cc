/*
 * Exercises the compression functions over one set of samples. Deflate is checked in both
 * directions against python's zlib, with plain and packed bytes passing through files in a scratch
 * directory, so a mistake shared by both functions here cannot cancel out. Snappy is checked only
 * against its own inverse. Cut or invalid input has to come back as false.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/runtime/io/compression.h"
#include "testing/buffered_output.h"
#include "testing/scratch_dir.h"

namespace kiv {
namespace {

using testing::ReadFile;
using testing::SampleBytes;
using testing::ScratchDir;
using testing::WriteFile;

// Runs python3 with a program; returns its exit status.
int Python(const std::string& program) {
  // The shell sees the program inside double quotes, so its own strings must use single quotes.
  const std::string cmd = KIV_PYTHON " -c \"" + program + "\"";
  return std::system(cmd.c_str());
}

std::vector<std::string> Samples() {
  // The last three samples are longer than the 65536-byte work chunk, so inflating them takes
  // several rounds of Pump: the 300000 zeros need five.
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "record " + std::to_string(i % 97) + ";field|";
  return {"", "a", text, SampleBytes(200000, 11), std::string(300000, '\0')};
}

TEST(Compression, RawDeflateInflatesWithPython) {
  ScratchDir dir;
  const auto samples = Samples();
  struct Setting {
    int level, strategy, dataType;
  };
  const Setting settings[] = {{Z_DEFAULT_COMPRESSION, Z_DEFAULT_STRATEGY, Z_UNKNOWN},
                              {1, Z_FILTERED, Z_TEXT},
                              {9, Z_HUFFMAN_ONLY, Z_BINARY},
                              {0, Z_DEFAULT_STRATEGY, Z_UNKNOWN}};
  for (size_t i = 0; i < samples.size(); ++i) {
    for (const Setting& s : settings) {
      SCOPED_TRACE("sample " + std::to_string(i) + " level " + std::to_string(s.level));
      std::string packed;
      ASSERT_TRUE(CompressZlib(samples[i].data(), samples[i].size(), packed, s.level, s.strategy, s.dataType));
      if (!packed.empty()) {
        EXPECT_NE(static_cast<unsigned char>(packed[0]), 0x78) << "no zlib header";
      }
      WriteFile(dir / "plain", samples[i]);
      WriteFile(dir / "packed", packed);
      EXPECT_EQ(Python("import zlib,sys; d=open('" + (dir / "packed") + "','rb').read(); sys.exit(0 if zlib.decompress(d,-15)==open('" + (dir / "plain") +
                       "','rb').read() else 1)"),
                0);
    }
    // The other direction: python's raw deflate inflates here.
    WriteFile(dir / "plain", samples[i]);
    ASSERT_EQ(Python("import zlib; c=zlib.compressobj(6,zlib.DEFLATED,-15); d=open('" + (dir / "plain") +
                     "','rb').read(); open('" + (dir / "py") + "','wb').write(c.compress(d)+c.flush())"),
              0);
    const std::string py = ReadFile(dir / "py");
    // Pump only appends, so leftover text would show up in front of the result if out were not
    // cleared first.
    std::string out = "stale";
    EXPECT_TRUE(UncompressZlib(py.data(), py.size(), out));
    EXPECT_TRUE(out == samples[i]);
  }
}

TEST(Compression, DamagedDeflateFails) {
  const std::string plain = SampleBytes(100000, 2);
  std::string packed, out;
  ASSERT_TRUE(CompressZlib(plain.data(), plain.size(), packed, 6, Z_DEFAULT_STRATEGY, Z_UNKNOWN));
  // With half the stream gone, inflate runs out of input before the final block ends and returns
  // something other than Z_STREAM_END; what it produced until then stays in out.
  EXPECT_FALSE(UncompressZlib(packed.data(), packed.size() / 2, out)) << "truncated";
  EXPECT_LT(out.size(), plain.size());
  EXPECT_FALSE(UncompressZlib("\xFF\xFF\xFF", 3, out)) << "invalid block type";
  EXPECT_FALSE(UncompressZlib("", 0, out));
}

TEST(Compression, SnappyRoundTrips) {
  for (const std::string& plain : Samples()) {
    std::string packed, out = "stale";
    const size_t n = CompressSnappy(plain.data(), plain.size(), packed);
    EXPECT_EQ(n, packed.size());
    EXPECT_TRUE(UncompressSnappy(packed.data(), packed.size(), out));
    EXPECT_TRUE(out == plain);
    // The empty sample and "a" pack to so few bytes that cutting three would leave nothing to
    // test.
    if (packed.size() > 4) {
      EXPECT_FALSE(UncompressSnappy(packed.data(), packed.size() - 3, out));
    }
  }
  std::string out;
  // A header claiming about 4 GiB from five bytes is refused before allocation.
  EXPECT_FALSE(UncompressSnappy("\xFF\xFF\xFF\xFF\x0F", 5, out));
  // The claimed 4294967295 divided by 22 is 195225786, more than n = 5, and that branch clears
  // out.
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace kiv
