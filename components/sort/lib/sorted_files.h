// The binary writer of kiv_sort's file storage: it interleaves the sorted
// column files (and one column left in memory, whose values it formats with
// the field's record-memory Write) into the output record by record,
// copying each value's bytes as they lie in its file.
//
// kiv::SortedFileCopier finds each value's length with a one-field
// kiv::BinaryRecordFrame, so it takes a value only when the field's Read and
// Write would give back the same bytes. Worker threads read the files block
// by block (the blocks the column writer recorded in SortedColumnFiles) and
// lay out each block's records in memory; the calling thread writes them on
// in position order. A record goes into the output buffer whole only where
// it fits as the buffer stands; otherwise, and for every record from a value
// the frame does not take, the fields' Read and Write do it, so the flushes,
// the bytes, the record numbers in messages and the progress ticks are those
// of the field-by-field writer.
//
// The fields belong to the caller and must outlive the copier; the workers
// only read the frames, the files (pread), the block map, the index and the
// memory column (const Write). Write is called from one thread, which alone
// uses the fields' held values, the inputs and the outputs.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/runtime/io/file_output.h"
#include "common/types/classes/type_traits.h"
#include "common/types/fastpaths/record_paths.h"
#include "components/sort/lib/index.h"
#include "components/sort/lib/record_routing.h"

namespace kiv {

class SortedFileCopier {
 public:
  explicit SortedFileCopier(const TypeTraitsCollection& fields);

  // False when a field has no frame; the field-by-field writer is then used.
  bool Usable() const { return usable_; }

  // Writes the positions of the index from the files (blocks of
  // sorted.blockLength positions) and sorted.memoryColumn (through the index) on
  // `workers` threads: every position to out.output with kAll, else the kept
  // one of each run of alike positions (sorted.alike) to out.output and the
  // others to out.duplicates (dropped when null). False after the FAIL line
  // of the failure.
  bool Write(SortedColumnFiles& sorted, const Index& index, unsigned workers, UniqueKeep keep,
             SortOutput& out) const;

 private:
  // Writes a record (its values one after the other, `size` bytes at
  // `bytes`) with the fields' Read and Write.
  bool writeFields(const char* bytes, size_t size, const SortedColumnFiles& sorted,
                   IFileOutput& output, unsigned long recordNo, std::string_view name) const;

  // Writes positions from..count - 1 with the fields: values read from the
  // files at `offsets` (per column) and the memory column's through the index.
  bool writeRest(SortedColumnFiles& sorted, const Index& index, uint64_t from,
                 const std::vector<uint64_t>& offsets, UniqueKeep keep, SortOutput& out) const;

  const TypeTraitsCollection& fields_;
  std::vector<BinaryRecordFrame> frames_;
  bool usable_ = true;
};

// Positions per block of the file-storage writers: about 512 KiB of the
// fields' record memory (a value of variable size counted as 16 bytes), at
// least `least` and at most 4 * least positions.
uint64_t FileBlockLength(const TypeTraitsCollection& fields, uint64_t least);

// The column with the largest values as far as the field types tell, other
// than those of `besides`: the first of variable size, else the first of the
// largest fixed size; fields.size() when there is none.
size_t LargestColumn(const TypeTraitsCollection& fields, const std::vector<size_t>& besides);

// Clears alike[j] of every position j > 0 of the index whose value in the
// column (in memory) differs from that of j - 1 by `compare`; on `threads`
// threads.
void MarkAlike(const Index& index, const DataSet& column, const CompareFunctor& compare,
               unsigned threads, unsigned char* alike);

// Reads the next value of every sorted column file (not of the memory
// column) into its field type; false after "Can't read temporary file".
bool ReadSortedFields(const TypeTraitsCollection& fields, SortedColumnFiles& sorted);

}  // namespace kiv
