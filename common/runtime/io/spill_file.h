// Internal to the buffers: the spill file of an owning buffer. Created
// exclusively (no existing file or link is followed or reused), mode 0600,
// unbuffered at the stdio level; written and read at explicit offsets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kiv::internal {

// Creates the file; null when it exists already or cannot be created.
FILE* CreateSpillFile(const std::string& name);
// Creates the file into file when file is null; false, with the failure
// logged, when it cannot be created.
bool OpenSpillFile(FILE*& file, const std::string& name);
// n bytes at offset; false on any short write (the bytes may be partly there).
bool WriteSpill(FILE* file, uint64_t offset, const void* data, size_t n);
// n bytes from offset; false on a short read.
bool ReadSpill(FILE* file, uint64_t offset, void* data, size_t n);
// Closes and removes the file.
void RemoveSpillFile(FILE* file, const std::string& name);

}  // namespace kiv::internal
