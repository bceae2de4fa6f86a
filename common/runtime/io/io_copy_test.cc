// Copies record bytes through every input kind, read method and output mode
// and compares the result with the source, byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/runtime/io/file_input.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/io/memory_input.h"
#include "testing/buffered_output.h"
#include "testing/scratch_dir.h"

namespace kiv {
namespace {

using testing::ReadFile;
using testing::SampleBytes;
using testing::ScratchDir;
using testing::WriteFile;

// The values index the names in KindName, so both lists must keep the same order. BufferedPipe
// uses the same class as Buffered but reads from a popen stream, which cannot seek.
enum class Kind { Buffered, BufferedPipe, Direct, Debug, Memory, DebugMemory };
enum class Method { Chunks, Lines, Chars, Utf8, Peeks, SkipLines };

const char* KindName(Kind k) {
  static const char* names[] = {"buffered", "buffered-pipe", "direct", "debug", "memory", "debug-memory"};
  return names[static_cast<int>(k)];
}

// Copies the input to the output; returns the final status (1 expected).
int Copy(IDataInput& in, BufferedFileOutput& out, Method method, bool debugRecords) {
  // Must hold at least the largest chunk below, 70000 bytes.
  std::vector<char> scratch(140000);
  // Mixes tiny reads with sizes around 32768 and one above 65536. The 70000-byte block goes past
  // the output buffer while earlier bytes are pending, and the 3-byte one after it is buffered
  // again, which tests that the order is kept.
  static const size_t chunks[] = {1, 7, 4096, 40000, 70000, 3, 32768, 32769};
  size_t turn = 0;
  std::string line;
  for (;;) {
    // Each pass of the loop counts as one record for the inputs that keep a dump.
    if (debugRecords) in.BeginRecordDebugDump();
    const uint64_t before = in.GetPosition();
    int status = 0;
    switch (method) {
      case Method::Chunks: {
        const size_t n = chunks[turn++ % std::size(chunks)];
        status = in.Read(scratch.data(), n);
        // Writes what was consumed, not what was asked for. The 65535-byte source has 21431 bytes
        // left when 70000 are wanted: the status is 2, yet those bytes belong in the copy.
        out.Write(scratch.data(), in.GetPosition() - before);
        break;
      }
      case Method::Lines:
      case Method::SkipLines: {
        // Null for the memory inputs, which are not file inputs.
        auto* file = dynamic_cast<IFileInput*>(&in);
        if (file == nullptr) {  // memory inputs read lines byte by byte
          char c;
          line.clear();
          while ((status = in.ReadChar(c)) == 0) {
            line.push_back(c);
            if (c == '\n') break;
          }
          // Gives the loop the statuses of ReadTo: a last line without '\n' is a cut item, and 1
          // is left for an end with nothing before it.
          if (status == 1 && !line.empty()) status = 2;
        } else if (method == Method::Lines) {
          status = file->ReadTo('\n', line);
        } else {
          size_t count = 0;
          status = file->SkipTo('\n', count);
          EXPECT_EQ(count, in.GetPosition() - before);
          line.assign(count, 'x');
        }
        // SkipTo gives counts only; its copy is checked by length.
        out.Write(line.data(), line.size());
        break;
      }
      case Method::Chars: {
        char c;
        status = in.ReadChar(c);
        if (status == 0) out.Put(c);
        break;
      }
      case Method::Utf8: {
        char c[4];
        size_t n = 0;
        status = in.ReadUTF8Char(c, n);
        // Also holds at the end: n must be 0 when nothing was left, and the number of bytes taken
        // when a sequence was cut.
        EXPECT_EQ(n, in.GetPosition() - before);
        out.Write(c, n);
        break;
      }
      case Method::Peeks: {
        char p = 0, c = 0;
        // Peek must foretell the next ReadChar, both its status and its byte, without moving the
        // position.
        const int peeked = in.Peek(p);
        EXPECT_EQ(in.GetPosition(), before);
        status = in.ReadChar(c);
        EXPECT_EQ(peeked, status);
        if (status == 0) {
          EXPECT_EQ(p, c);
          out.Put(c);
        }
        break;
      }
    }
    if (status != 0) return status;
  }
}

struct Source {
  std::string name;
  std::string bytes;
};

// Runs 6 sources, 2 mark settings, 6 inputs, 6 methods and 2 output modes, 864 copies in all. The
// sizes lie just below, at and just above the 64 KiB of the output buffer, with one source of
// several times that.
TEST(RecordCopy, EveryInputMethodAndOutputGivesTheSameBytes) {
  testing::BootOnce();
  ScratchDir dir;
  // The 3 bytes of the mark and 65534 others make 65537, so skipping the mark moves the data from
  // above 64 KiB to below it.
  std::string bomLed = std::string(IDataInput::_BOM, 3) + SampleBytes(65534, 7);
  const std::vector<Source> sources = {
      {"empty", ""},
      {"bom-only", std::string(IDataInput::_BOM, 3)},
      {"65535", SampleBytes(65535, 2)},
      {"65536", SampleBytes(65536, 3)},
      {"65537-bom", bomLed},
      {"200003", SampleBytes(200003, 5)},
  };
  const Kind kinds[] = {Kind::Buffered, Kind::BufferedPipe, Kind::Direct, Kind::Debug, Kind::Memory, Kind::DebugMemory};
  const Method methods[] = {Method::Chunks, Method::Lines, Method::Chars, Method::Utf8, Method::Peeks, Method::SkipLines};
  for (const Source& src : sources) {
    const std::string inPath = dir / ("in-" + src.name);
    WriteFile(inPath, src.bytes);
    for (bool skipBom : {false, true}) {
      std::string expected = src.bytes;
      // Worked out from the source alone, without any input class. The source that is only a mark
      // becomes empty here and must then end with 1 for each method.
      if (skipBom && expected.size() >= 3 && expected.compare(0, 3, IDataInput::_BOM, 3) == 0) expected.erase(0, 3);
      for (Kind kind : kinds) {
        for (Method method : methods) {
          for (bool unbuffered : {false, true}) {
            SCOPED_TRACE(src.name + " skipBom=" + std::to_string(skipBom) + " " + KindName(kind) + " method=" +
                         std::to_string(static_cast<int>(method)) + " unbuffered=" + std::to_string(unbuffered));
            // Stays null for the memory kinds, and the cleanup at the end depends on that.
            FILE* in = nullptr;
            if (kind == Kind::BufferedPipe) {
              in = ::popen(("cat '" + inPath + "'").c_str(), "r");
            } else if (kind != Kind::Memory && kind != Kind::DebugMemory) {
              in = std::fopen(inPath.c_str(), "rb");
            }
            std::unique_ptr<IDataInput> input;
            switch (kind) {
              case Kind::Buffered:
              case Kind::BufferedPipe:
                input = std::make_unique<BufferedFileInput>(in, skipBom);
                break;
              case Kind::Direct:
                input = std::make_unique<DirectFileInput<NoExt>>(in, skipBom);
                break;
              case Kind::Debug:
                input = std::make_unique<DirectFileInput<DebugExt>>(in, skipBom, 2);
                break;
              case Kind::Memory:
                input = IMemoryInput::Create(skipBom, src.bytes.data(), src.bytes.size());
                break;
              case Kind::DebugMemory:
                input = std::make_unique<DebugMemoryInput>(skipBom, src.bytes.data(), src.bytes.size(), 2);
                break;
            }
            const std::string outPath = dir / "out";
            FILE* outFile = std::fopen(outPath.c_str(), "wb");
            {
              // Lives in an inner scope so that its destructor, which may still flush, runs before
              // outFile is closed.
              auto output = IFileOutput::Create(outFile, unbuffered);
              const bool debugRecords = kind == Kind::Debug || kind == Kind::DebugMemory;
              const int status = Copy(*input, *output, method, debugRecords);
              // Whole items end cleanly; items cut by the end of input fail.
              if (method == Method::Chars || method == Method::Peeks || expected.empty()) {
                // A single byte cannot be cut, so these methods end with 1, as does any method on
                // empty data.
                EXPECT_EQ(status, 1);
              } else {
                // Here the last chunk, line or sequence may be incomplete, which depends on the
                // source.
                EXPECT_TRUE(status == 1 || status == 2) << status;
              }
              EXPECT_TRUE(output->Finish());
            }
            std::fclose(outFile);
            EXPECT_EQ(input->GetPosition(), src.bytes.size()) << "position counts the skipped mark";
            const std::string got = ReadFile(outPath);
            if (method == Method::SkipLines) {
              EXPECT_EQ(got.size(), expected.size());
            } else {
              EXPECT_TRUE(got == expected) << "sizes " << got.size() << " vs " << expected.size();
            }
            // Released before its FILE is closed below.
            input.reset();
            if (kind == Kind::BufferedPipe) {
              ::pclose(in);
            } else if (in != nullptr) {
              std::fclose(in);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kiv
