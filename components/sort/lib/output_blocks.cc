#include "components/sort/lib/output_blocks.h"

#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>

#include "components/sort/lib/parallel.h"

namespace kiv {

namespace {

// Empties a block for the positions of block number b.
void Begin(OutputBlocks::Block& block, uint64_t b, uint64_t blockSize, uint64_t count) {
  block.first = b * blockSize;
  block.count = std::min(blockSize, count - block.first);
  block.targets.clear();
  block.ends.clear();
  block.failed = block.count;
  block.failedField = nullptr;
  for (auto& stream : block.streams) stream.Rewind();
}

}  // namespace

bool OutputBlocks::Run(unsigned workers, uint64_t count, uint64_t blockSize, const Format& format,
                       const Consume& consume) {
  const uint64_t blocks = (count + blockSize - 1) / blockSize;
  if (workers <= 1) {
    // Formatted and taken in turn on the calling thread.
    Block block;
    for (uint64_t b = 0; b < blocks; ++b) {
      Begin(block, b, blockSize, count);
      format(block);
      if (!consume(block)) return false;
    }
    return true;
  }

  const uint64_t slots = 2 * static_cast<uint64_t>(workers);
  std::vector<std::unique_ptr<Block>> slot(slots);
  for (auto& s : slot) s = std::make_unique<Block>();
  // Blocks taken by the calling thread; kEnd tells the workers to end.
  std::atomic<uint64_t> taken{0};
  constexpr uint64_t kEnd = uint64_t(1) << 62;

  auto work = [&](unsigned w) {
    for (uint64_t b = w; b < blocks; b += workers) {
      // The slot is free once its previous block was taken.
      const uint64_t need = b + 1 > slots ? b + 1 - slots : 0;
      uint64_t t = taken.load(std::memory_order_acquire);
      for (; t < need; t = taken.load(std::memory_order_acquire))
        taken.wait(t, std::memory_order_acquire);
      if (t >= kEnd) return;
      Block& block = *slot[b % slots];
      Begin(block, b, blockSize, count);
      format(block);
      const bool failed = block.failed < block.count;
      block.ready.store(b + 1, std::memory_order_release);
      block.ready.notify_all();
      if (failed) return;
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(workers);
  try {
    for (unsigned w = 0; w < workers; ++w) threads.push_back(StartThread(work, w));
  } catch (const std::system_error&) {
    // No thread to spare (a process or memory limit): nothing was taken yet,
    // so the started workers stop and this thread does it all.
    taken.store(kEnd, std::memory_order_release);
    taken.notify_all();
    for (auto& thread : threads) thread.join();
    return Run(1, count, blockSize, format, consume);
  }
  bool ok = true;
  for (uint64_t b = 0; b < blocks && ok; ++b) {
    Block& block = *slot[b % slots];
    for (uint64_t r = block.ready.load(std::memory_order_acquire); r != b + 1;
         r = block.ready.load(std::memory_order_acquire))
      block.ready.wait(r, std::memory_order_acquire);
    ok = consume(block);
    taken.store(ok ? b + 1 : kEnd, std::memory_order_release);
    taken.notify_all();
  }
  taken.store(kEnd, std::memory_order_release);
  taken.notify_all();
  for (auto& thread : threads) thread.join();
  return ok;
}

}  // namespace kiv
