// kiv::OutputBlocks: the parallel writer of kiv_sort. Worker threads format
// blocks of consecutive sorted positions into memory (each record in the
// binary record stream, to the output or to the duplicates), and the calling
// thread takes the blocks in position order and writes them on, record by
// record, so that the bytes, the record numbers in messages and the progress
// lines are those of a writer that formats record by record.
//
// The blocks and their memory streams belong to the run; the format and
// consume functions belong to the caller. A block is formatted by one worker
// and then handed to the calling thread (release/acquire), never touched by
// two threads at once. The format function may only read what every worker
// shares (columns, index, field types through their const record-memory
// Write).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/runtime/io/file_output.h"
#include "common/types/classes/type_traits.h"
#include "components/skeleton/memory_output.h"

namespace kiv {

class OutputBlocks {
 public:
  enum Target : unsigned char { kOutput = 0, kDuplicates = 1, kDropped = 2 };

  struct Block {
    uint64_t first = 0;  // first position
    uint64_t count = 0;  // positions
    MemoryOutput streams[2];
    // Per position: its target and the end of its bytes in that stream.
    std::vector<unsigned char> targets;
    std::vector<uint64_t> ends;
    // A field write that failed: the position's index in the block (count:
    // none) and its field; the bytes written before it end the stream.
    uint64_t failed = 0;
    const TypeTraits* failedField = nullptr;
    // The format function's own buffers and the numbers it hands to the
    // consume function; kept from block to block.
    std::vector<std::vector<char>> buffers;
    std::vector<uint64_t> numbers;
    std::atomic<uint64_t> ready{0};  // number of the block formatted + 1
  };

  // Formats the positions of a block (first .. first + count - 1): for each,
  // its bytes into streams[target], then Add. Stops at a failed field write
  // (Fail).
  using Format = std::function<void(Block&)>;
  // Takes the next block in order; false ends the run.
  using Consume = std::function<bool(Block&)>;

  // Runs `workers` formatting threads over `count` positions in blocks of
  // blockSize. True when every block was consumed.
  static bool Run(unsigned workers, uint64_t count, uint64_t blockSize, const Format& format,
                  const Consume& consume);

  // Records the end of position i's bytes in its target.
  static void Add(Block& block, Target target) {
    block.targets.push_back(target);
    block.ends.push_back(target == kDropped ? 0 : block.streams[target].Size());
  }

  // Puts a formatted record's n bytes whole into output's buffer where the
  // writes of its fields would not flush it either (a value of a whole
  // buffer goes straight to the file). False, nothing done, where they
  // would: the caller then writes the record through its fields, so that the
  // flushes, and a failure one meets, come at the same record and bytes.
  static bool CopyWhole(BufferedFileOutput& output, const char* bytes, uint64_t n) {
    if (n > std::min(output.Room(), BufferedFileOutput::kBufferSize - 1)) return false;
    std::memcpy(output.Tail(), bytes, n);
    output.Commit(n);
    return true;
  }
};

}  // namespace kiv
