/*
 * Turns sorted column files back into records. SortedFileCopier::Write hands two lambdas to
 * OutputBlocks::Run: format reads a block's bytes of the columns and lays its records out, and
 * consume passes them to the outputs. The two communicate through the block's targets, ends,
 * failed and numbers. When a frame does not take a value, format leaves that record's file offsets
 * in numbers, consume ends the run there, and writeRest repositions the files and goes on through
 * ReadSortedFields. The free functions supply the block length, the choice of a column and the
 * alike marks.
 */
#include "components/sort/lib/sorted_files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/runtime/io/memory_input.h"
#include "components/skeleton/record_failures.h"
#include "components/sort/lib/output_blocks.h"
#include "components/sort/lib/parallel.h"
#include "components/sort/lib/sort_log.h"
#include "components/sort/lib/temporary_files.h"

namespace kiv {
namespace {

// Positions ahead whose memory-column values are loaded into the cache.
constexpr uint64_t kPrefetchDistance = 16;

// Up to n bytes of the file at offset into data; the number read (fewer at
// the end of the file or on a read error).
size_t ReadAt(int fd, char* data, size_t n, uint64_t offset) {
  // pread takes its own offset and leaves the descriptor's position alone, so several workers can
  // read one file at once.
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd, data + done, n - done, static_cast<off_t>(offset + done));
    if (got > 0) {
      done += static_cast<size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return done;
}

}  // namespace

uint64_t FileBlockLength(const TypeTraitsCollection& fields, uint64_t least) {
  uint64_t bytes = 0;
  for (const auto& field : fields) bytes += field->fixedSize != 0 ? field->fixedSize : 16;
  // With least 4096, fields of 64 bytes give 524288 / 64 = 8192 positions, while 16 bytes would
  // give 32768 and are held to 16384. The inner max avoids a division by zero for an empty
  // collection.
  return std::clamp<uint64_t>((uint64_t(512) << 10) / std::max<uint64_t>(bytes, 1), least,
                              4 * least);
}

size_t LargestColumn(const TypeTraitsCollection& fields, const std::vector<size_t>& besides) {
  // fields.size() stands for "none found yet" and is also the result when besides covers all the
  // fields.
  size_t largest = fields.size();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (std::find(besides.begin(), besides.end(), i) != besides.end()) continue;
    if (fields[i]->fixedSize == 0) return i;
    // The strict comparison keeps the earlier column on a tie: sizes 4, 8, 8 give index 1.
    if (largest == fields.size() || fields[i]->fixedSize > fields[largest]->fixedSize) largest = i;
  }
  return largest;
}

void MarkAlike(const Index& index, const DataSet& column, const CompareFunctor& compare,
               unsigned threads, unsigned char* alike) {
  const ColumnView view = column.GetView();
  const uint64_t count = index.GetCount();
  threads = std::max(1u, threads);
  RunParallel(threads, [&](unsigned t) {
    // Slices meet without gap or overlap: 10 positions on 3 threads give 0-2, 3-5 and 6-9. A
    // slice's first comparison reads the value before it, but a thread writes marks of its own
    // slice alone.
    const uint64_t last = count * (t + 1) / threads;
    for (uint64_t j = std::max<uint64_t>(1, count * t / threads); j < last; ++j) {
      uint64_t sa, sb;
      WideValue wa, wb;
      const void* a = view.Get(index.Get(j - 1), sa, wa);
      const void* b = view.Get(index.Get(j), sb, wb);
      // Marks are only cleared here, so the caller sets them beforehand; calls for several columns
      // then leave a mark standing where all those columns agree.
      if (compare.Compare(a, sa, b, sb) != CompareResult::Equal) alike[j] = 0;
    }
  });
}

bool ReadSortedFields(const TypeTraitsCollection& fields, SortedColumnFiles& sorted) {
  for (size_t i = 0; i < fields.size(); ++i) {
    // The memory column has no file to advance. The other inputs move on by one value per call, so
    // calls must follow position order.
    if (sorted.memoryColumn != nullptr && i == sorted.memoryIndex) continue;
    unsigned long size = 0;
    bool isNull = false;
    if (fields[i]->Read(*sorted.inputs[i], size, isNull) != 0)
      return ReportTemporaryFileReadFailure(sorted.files[i].path());
  }
  return true;
}

// frames_[c] belongs to fields_[c]; the other methods index both with the same column number.
SortedFileCopier::SortedFileCopier(const TypeTraitsCollection& fields) : fields_(fields) {
  frames_.reserve(fields.size());
  for (const auto& field : fields) {
    frames_.emplace_back(*field);
    if (!frames_.back().Usable()) usable_ = false;
  }
}

bool SortedFileCopier::writeFields(const char* bytes, size_t size, const SortedColumnFiles& sorted,
                                   IFileOutput& output, unsigned long recordNo,
                                   std::string_view name) const {
  const char* const end = bytes + size;
  for (size_t c = 0; c < fields_.size(); ++c) {
    size_t records = 0;
    // The frame took this value in the block, so it takes it again here.
    const size_t n = frames_[c].Measure(bytes, static_cast<size_t>(end - bytes), 1, records);
    // The input ends after this value's n bytes, so Read cannot run into the next column's value.
    // Read leaves the value in the field, from where Write takes it.
    MemoryInput input(false, bytes, n);
    unsigned long held = 0;
    bool isNull = false;
    if (records != 1 || fields_[c]->Read(input, held, isNull) != 0)
      return ReportTemporaryFileReadFailure(sorted.files[c].path());
    if (!CheckWrite(fields_[c]->Write(output), *fields_[c], output, recordNo, name)) return false;
    bytes += n;
  }
  return true;
}

bool SortedFileCopier::Write(SortedColumnFiles& sorted, const Index& index, unsigned workers,
                             UniqueKeep keep, SortOutput& out) const {
  const uint64_t count = index.GetCount();
  const uint64_t blockLength = sorted.blockLength;
  const size_t columns = fields_.size();
  const bool dropDuplicates = out.duplicates == nullptr;
  const RecordRouting routing(keep, count, out);
  auto alikeBefore = [&sorted](uint64_t j) { return sorted.alike[j] != 0; };
  // Without a memory column this equals columns, a number no column has, so the tests against it
  // below need no separate null check.
  const size_t memory = sorted.memoryColumn != nullptr ? sorted.memoryIndex : columns;
  const ColumnView view = memory < columns ? sorted.memoryColumn->GetView() : ColumnView();
  std::vector<int> fds(columns, -1);
  for (size_t c = 0; c < columns; ++c)
    if (c != memory) fds[c] = ::fileno(sorted.files[c].get());

  // The memory column's values of a block in the stream form, as its file
  // would hold them, into bytes (n of them); false at a value its field
  // cannot write (failed).
  auto formatMemory = [&](OutputBlocks::Block& block, std::vector<char>& bytes, uint64_t& n) {
    const TypeTraits& field = *fields_[memory];
    BufferedFileOutput& to = block.streams[0].output();
    for (uint64_t i = 0; i < block.count; ++i) {
      const uint64_t j = block.first + i;
      // Sorted order jumps around in the column's memory, hence the prefetch. It may look past the
      // block's end into the next one, but must stay below count, the end of the index.
      if (j + kPrefetchDistance < count)
        __builtin_prefetch(view.At(index.Get(j + kPrefetchDistance)));
      uint64_t size;
      WideValue wide;
      const void* cursor = view.Get(index.Get(j), size, wide);
      // A result of 0 means the write failed. Setting failedField makes consume report this
      // position before it writes anything of the block.
      if (field.Write(to, cursor, size, false) == 0) {
        block.failed = i;
        block.failedField = &field;
        return false;
      }
    }
    const std::string_view written = block.streams[0].Bytes();
    // The buffer only grows, so it may be longer than this block's bytes; n carries the valid
    // length.
    if (bytes.size() < written.size()) bytes.resize(written.size());
    std::memcpy(bytes.data(), written.data(), written.size());
    n = written.size();
    return true;
  };

  // Buffers of a block: one per column (its bytes of the block), then one
  // per target (the records laid out). numbers: per column the offset of
  // the next value in its buffer, the bytes read and the value's length;
  // where the frame stops, the first ones become the values' file offsets.
  auto format = [&](OutputBlocks::Block& block) {
    const uint64_t b = block.first / blockLength;
    std::vector<std::vector<char>>& buffers = block.buffers;
    buffers.resize(columns + 2);
    // One array holds three tables: with 2 columns, at is entries 0-1, read 2-3 and length 4-5.
    // The offsets must come first, because consume copies the first `columns` entries to resume
    // from.
    block.numbers.resize(3 * columns);
    uint64_t* at = block.numbers.data();
    uint64_t* read = at + columns;
    uint64_t* length = read + columns;
    uint64_t total = 0;
    for (size_t c = 0; c < columns; ++c) {
      at[c] = 0;
      if (c == memory) {
        if (!formatMemory(block, buffers[c], read[c])) return;
        total += read[c];
        continue;
      }
      // blockEnds holds running end offsets. If a column's blocks end at 9, 20 and 28, block 1 is
      // the 11 bytes from offset 9.
      const uint64_t from = b == 0 ? 0 : sorted.blockEnds[c][b - 1];
      const uint64_t n = sorted.blockEnds[c][b] - from;
      if (buffers[c].size() < n) buffers[c].resize(n);
      // A short read is not reported here. The frame then stops at the incomplete value, and the
      // fields meet the same spot in writeRest and report it.
      read[c] = ReadAt(fds[c], buffers[c].data(), n, from);
      total += n;
    }
    // Room for every record in each target that gets any.
    const size_t targets = keep == UniqueKeep::kAll || dropDuplicates ? 1 : 2;
    for (size_t t = columns; t < columns + targets; ++t)
      if (buffers[t].size() < total) buffers[t].resize(total);
    uint64_t used[2] = {0, 0};
    for (uint64_t i = 0; i < block.count; ++i) {
      for (size_t c = 0; c < columns; ++c) {
        size_t records = 0;
        length[c] = frames_[c].Measure(buffers[c].data() + at[c], read[c] - at[c], 1, records);
        if (records == 1) continue;
        // Left to the fields from here on.
        block.failed = i;
        // No column has advanced past record i yet, so adding the block's start to each position
        // gives the file offsets where record i begins. The memory column needs none, as writeRest
        // reaches it through the index.
        for (size_t k = 0; k < columns; ++k)
          if (k != memory) at[k] += b == 0 ? 0 : sorted.blockEnds[k][b - 1];
        return;
      }
      const OutputBlocks::Target target = routing.At(block.first + i, alikeBefore);
      if (target != OutputBlocks::kDropped) {
        char* to = buffers[columns + target].data() + used[target];
        for (size_t c = 0; c < columns; ++c) {
          std::memcpy(to, buffers[c].data() + at[c], length[c]);
          to += length[c];
        }
        used[target] = static_cast<uint64_t>(to - buffers[columns + target].data());
      }
      // Advancing waits until all columns of the record are measured; moving earlier would leave
      // the offsets of a stopped record pointing at different records.
      for (size_t c = 0; c < columns; ++c) at[c] += length[c];
      block.targets.push_back(target);
      // Dropped positions get an entry too, which keeps targets and ends indexed by the record's
      // place in the block.
      block.ends.push_back(target == OutputBlocks::kDropped ? 0 : used[target]);
    }
  };

  // The value count means there is nothing to resume; it tells a real failure from a stop at a
  // value the frame did not take.
  uint64_t resumeAt = count;
  std::vector<uint64_t> resumeOffsets;
  auto consume = [&](OutputBlocks::Block& block) {
    if (block.failedField != nullptr) {
      // As the writer of the column's file reports it.
      return CheckWrite(0, *block.failedField, out.output, block.first + block.failed + 1,
                        TemporaryFileName("binary", block.failedField->name));
    }
    uint64_t begin[2] = {0, 0};
    // Records ahead of the stopping point are complete and go out first, so writeRest can continue
    // in position order.
    const uint64_t ready = std::min(block.failed, block.count);
    for (uint64_t i = 0; i < ready; ++i) {
      const unsigned target = block.targets[i];
      const std::optional<RoutedOutput> to = RecordRouting::Take(out, target);
      if (!to) continue;
      const char* bytes = block.buffers[columns + target].data() + begin[target];
      const uint64_t n = block.ends[i] - begin[target];
      // Moved on before the write, so that the next record of the same target starts where this
      // one ends.
      begin[target] = block.ends[i];
      if (!OutputBlocks::CopyWhole(to->output, bytes, n) &&
          !writeFields(bytes, n, sorted, to->output, to->records + 1, to->name))
        return false;
      // Counted after a successful write, which is why the messages use records + 1 for the record
      // in progress.
      ++to->records;
      out.Tick();
    }
    if (block.failed < block.count) {
      resumeAt = block.first + block.failed;
      resumeOffsets.assign(block.numbers.begin(), block.numbers.begin() + columns);
      return false;
    }
    return true;
  };

  if (OutputBlocks::Run(workers, count, blockLength, format, consume)) return true;
  // Run also returns false after a reported failure; resumeAt is then still count and the result
  // is false.
  return resumeAt < count && writeRest(sorted, index, resumeAt, resumeOffsets, keep, out);
}

bool SortedFileCopier::writeRest(SortedColumnFiles& sorted, const Index& index, uint64_t from,
                                 const std::vector<uint64_t>& offsets, UniqueKeep keep,
                                 SortOutput& out) const {
  const uint64_t count = index.GetCount();
  const size_t columns = fields_.size();
  const DataSet* memory = sorted.memoryColumn;
  const size_t kept = memory != nullptr ? sorted.memoryIndex : columns;
  for (size_t c = 0; c < columns; ++c) {
    if (c == kept) continue;
    // The old input may hold bytes buffered from another position, so it is dropped before the
    // seek and a new one starts at the offset.
    sorted.inputs[c].reset();
    FILE* file = sorted.files[c].get();
    if (::fseeko(file, static_cast<off_t>(offsets[c]), SEEK_SET) != 0)
      return ReportTemporaryFileReadFailure(sorted.files[c].path());
    sorted.inputs[c] = std::make_unique<BufferedFileInput>(file, false);
  }
  const RecordRouting routing(keep, count, out);
  auto alikeBefore = [&sorted](uint64_t j) { return sorted.alike[j] != 0; };
  for (uint64_t j = from; j < count; ++j) {
    // Read for dropped positions as well, since the files must stay in step with j.
    if (!ReadSortedFields(fields_, sorted)) return false;
    auto write = [&](IFileOutput& output, unsigned long recordNo, std::string_view name) {
      for (size_t c = 0; c < columns; ++c) {
        const int result =
            c == kept ? memory->WriteValue(index.Get(j), output) : fields_[c]->Write(output);
        if (!CheckWrite(result, *fields_[c], output, recordNo, name)) return false;
      }
      return true;
    };
    if (!RecordRouting::Send(out, routing.At(j, alikeBefore), write)) return false;
    out.Tick();
  }
  return true;
}

}  // namespace kiv
