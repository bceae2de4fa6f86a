// A reader of compound documents (OLE2 structured storage), the container
// of legacy XLS workbooks: the header, the sector allocation table with its
// extension (DIFAT), the mini stream with its own table, the directory, and
// the streams of the root storage looked up by name.
//
// Hostile input: every sector index, chain and size is checked against the
// file; a chain that returns to a sector it passed fails; nothing larger
// than the file is allocated. Failures are short English reasons.
//
// Borrows the file's bytes, which must outlive the reader. One thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// Little-endian numbers at byte `at` of `data`.
inline uint16_t Le16(std::string_view data, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(data[at]) |
                               static_cast<unsigned char>(data[at + 1]) << 8);
}
inline uint32_t Le32(std::string_view data, size_t at) {
  return static_cast<uint32_t>(Le16(data, at)) | static_cast<uint32_t>(Le16(data, at + 2)) << 16;
}

class CompoundFile {
 public:
  // Reads the header, the allocation tables, the directory and the mini
  // stream; null when `file` is a compound document, else the reason.
  const char* Open(std::string_view file);

  // Copies the stream named `name` (compared without case, ASCII) from the
  // root storage into `out`; null, kNoStream when there is none, or the
  // reason the stream cannot be read.
  const char* ReadStream(std::string_view name, std::string& out) const;

  static const char* const kNoStream;

 private:
  // The sectors of the chain from `start` through `table`, `count` of them
  // (all up to the end mark when `count` is kAll); no index at or above
  // `limit`, no sector twice.
  static const char* chain(const std::vector<uint32_t>& table, uint32_t start, uint64_t limit,
                           uint64_t count, std::vector<uint32_t>& sectors);
  // The first `size` bytes of the regular chain from `start` (all its
  // sectors when `size` is kAll).
  const char* readRegular(uint32_t start, uint64_t size, std::string& out) const;
  const char* readMini(uint32_t start, uint64_t size, std::string& out) const;

  static constexpr uint64_t kAll = ~uint64_t{0};

  std::string_view file_;
  unsigned shift_ = 9;      // sector size 1 << shift_
  uint64_t sectors_ = 0;    // sectors in the file after the header
  uint32_t cutoff_ = 4096;  // streams below this size live in the mini stream
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> miniFat_;
  std::string miniStream_;
  std::string directory_;
};

}  // namespace kiv
