/*
 * Reads named streams out of a compound document, a file laid out as a small file system of linked
 * sectors. Open must succeed first: it checks the header and gathers the allocation table, through
 * which it then loads the directory, the mini allocation table and the mini stream. ReadStream
 * looks a name up in that directory and fetches the content from regular or mini sectors,
 * depending on its size. Both kinds of read take their sector list from chain and then copy the
 * bytes. Errors travel up as constant texts, with nullptr for success.
 */
#include "components/adapters/xlsx/compound_file.h"

#include <algorithm>
#include <cstring>

namespace kiv {

namespace {

constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kNoEntry = 0xFFFFFFFF;
constexpr size_t kHeader = 512;
constexpr size_t kEntry = 128;
constexpr unsigned kMiniShift = 6;

// Appends the little-endian 32-bit words of `bytes` to `table`.
void AppendWords(std::string_view bytes, std::vector<uint32_t>& table) {
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) table.push_back(Le32(bytes, at));
}

// Whether directory entry name (UTF-16LE, `length` bytes with the final NUL)
// equals `name` without ASCII case.
bool SameName(std::string_view entry, uint16_t length, std::string_view name) {
  // The length counts the final NUL, so an 8-letter name has 18 bytes: (18 - 2) / 2 = 8. The limit
  // of 64 keeps the reads below inside the entry's name field.
  if (length < 2 || length > 64 || length % 2 != 0 ||
      static_cast<size_t>(length - 2) / 2 != name.size())
    return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const uint16_t unit = Le16(entry, 2 * i);
    const auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (unit > 0x7F || lower(unit) != lower(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

}  // namespace

const char* const CompoundFile::kNoStream = "no such stream";

// Follows the links from `start` and collects sector numbers. With kAll the chain must reach its
// end mark; with a count it stops once it has enough, so a longer chain is accepted and a count of
// 0 never looks at `start`.
const char* CompoundFile::chain(const std::vector<uint32_t>& table, uint32_t start, uint64_t limit,
                                uint64_t count, std::vector<uint32_t>& sectors) {
  sectors.clear();
  // Each number indexes both the table and the data, so it must lie within the smaller of the two.
  const uint64_t bound = std::min<uint64_t>(limit, table.size());
  std::vector<bool> seen(bound);
  for (uint32_t s = start; sectors.size() < count; s = table[s]) {
    if (s == kEndOfChain) {
      if (count == kAll) break;
      return "sector chain too short";
    }
    if (s >= bound) return "invalid sector index";
    if (seen[s]) return "sector chain loops";
    seen[s] = true;
    sectors.push_back(s);
  }
  return nullptr;
}

const char* CompoundFile::Open(std::string_view file) {
  file_ = file;
  if (file.size() < kHeader) return "truncated file";
  if (std::memcmp(file.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
    return "invalid compound document signature";
  shift_ = Le16(file, 30);
  if ((shift_ != 9 && shift_ != 12) || Le16(file, 32) != kMiniShift || Le16(file, 28) != 0xFFFE)
    return "invalid compound document header";
  const uint64_t size = uint64_t{1} << shift_;
  // The header takes up the first sector, and a partial last one counts: 1300 bytes with 512-byte
  // sectors give (1300 - 512 + 511) / 512 = 2.
  sectors_ = file.size() <= size ? 0 : (file.size() - size + size - 1) / size;
  cutoff_ = Le32(file, 56);

  // The allocation table's sectors: 109 in the header, the rest in a chain
  // of extension sectors whose last word links to the next.
  const uint32_t fatSectors = Le32(file, 44);
  if (fatSectors > sectors_) return "invalid sector allocation table";
  std::vector<uint32_t> list;
  for (size_t i = 0; i < 109 && list.size() < fatSectors; ++i)
    list.push_back(Le32(file, 76 + 4 * i));
  std::vector<bool> seen(sectors_);
  for (uint32_t s = Le32(file, 68); list.size() < fatSectors && s != kEndOfChain && s != kFree;) {
    if (s >= sectors_) return "invalid sector index";
    if (seen[s]) return "sector chain loops";
    seen[s] = true;
    const size_t at = (uint64_t{s} + 1) << shift_;
    if (at + size > file.size()) return "truncated file";
    // A 512-byte extension sector holds 127 table sector numbers, and its word 127 is the link.
    const size_t words = size / 4 - 1;
    for (size_t i = 0; i < words && list.size() < fatSectors; ++i)
      list.push_back(Le32(file, at + 4 * i));
    s = Le32(file, at + 4 * words);
  }
  fat_.clear();
  for (const uint32_t s : list) {
    if (s == kFree) continue;
    if (s >= sectors_) return "invalid sector index";
    const size_t at = (uint64_t{s} + 1) << shift_;
    if (at + size > file.size()) return "truncated file";
    AppendWords(file.substr(at, size), fat_);
  }

  // Needs fat_ complete, since the directory is itself a chain of regular sectors. Its first entry
  // must be the root, type 5.
  if (const char* error = readRegular(Le32(file, 48), kAll, directory_)) return error;
  if (directory_.size() < kEntry || directory_[66] != 5) return "invalid directory";
  std::string minifat;
  miniFat_.clear();
  if (Le32(file, 64) != 0 && Le32(file, 60) != kEndOfChain) {
    if (const char* error = readRegular(Le32(file, 60), kAll, minifat)) return error;
    AppendWords(minifat, miniFat_);
  }
  // With 512-byte sectors only the low 32 bits of a size are used.
  const uint64_t rootSize = shift_ == 9
                                ? Le32(directory_, 120)
                                : Le32(directory_, 120) | uint64_t{Le32(directory_, 124)} << 32;
  miniStream_.clear();
  if (rootSize == 0) return nullptr;
  // The root entry's own stream is the container that mini sectors are cut from.
  return readRegular(Le32(directory_, 116), rootSize, miniStream_);
}

// Copies whole sectors except for the last: 1000 bytes from 512-byte sectors take 512 and then
// 488. With kAll the size is known only after the chain has been followed.
const char* CompoundFile::readRegular(uint32_t start, uint64_t size, std::string& out) const {
  const uint64_t sector = uint64_t{1} << shift_;
  std::vector<uint32_t> sectors;
  if (const char* error =
          chain(fat_, start, sectors_, size == kAll ? kAll : (size + sector - 1) / sector, sectors))
    return error;
  if (size == kAll) size = sectors.size() * sector;
  out.clear();
  out.reserve(size);
  for (const uint32_t s : sectors) {
    // Sector 0 starts after the header's sector, hence the + 1.
    const uint64_t at = (uint64_t{s} + 1) << shift_;
    const uint64_t take = std::min(sector, size - out.size());
    if (at + take > file_.size()) return "truncated file";
    out.append(file_.substr(at, take));
  }
  return nullptr;
}

// Works like readRegular on 64-byte sectors inside miniStream_, which has no header to skip.
const char* CompoundFile::readMini(uint32_t start, uint64_t size, std::string& out) const {
  const uint64_t sector = uint64_t{1} << kMiniShift;
  std::vector<uint32_t> sectors;
  if (const char* error = chain(miniFat_, start, (miniStream_.size() + sector - 1) / sector,
                                (size + sector - 1) / sector, sectors))
    return error;
  out.clear();
  out.reserve(size);
  for (const uint32_t s : sectors) {
    const uint64_t at = uint64_t{s} << kMiniShift;
    const uint64_t take = std::min(sector, size - out.size());
    if (at + take > miniStream_.size()) return "invalid mini stream";
    out.append(miniStream_, at, take);
  }
  return nullptr;
}

// Visits entries until the name matches, without relying on the tree's sort order. A name not
// found returns kNoStream itself and leaves `out` untouched.
const char* CompoundFile::ReadStream(std::string_view name, std::string& out) const {
  const std::string_view directory = directory_;
  const size_t entries = directory.size() / kEntry;
  // The root's children form a tree through the left and right links.
  std::vector<bool> seen(entries);
  std::vector<uint32_t> pending{Le32(directory, 76)};
  while (!pending.empty()) {
    const uint32_t id = pending.back();
    pending.pop_back();
    if (id == kNoEntry) continue;
    // An entry reached twice means the links loop or merge.
    if (id >= entries || seen[id]) return "invalid directory";
    seen[id] = true;
    const std::string_view entry = directory.substr(id * kEntry, kEntry);
    // Neighbours are queued before the type test, so entries that are not streams still lead on to
    // others. Their child links are not followed, so only streams directly under the root are
    // found.
    pending.push_back(Le32(entry, 68));
    pending.push_back(Le32(entry, 72));
    if (entry[66] != 2 || !SameName(entry, Le16(entry, 64), name)) continue;
    const uint64_t size =
        shift_ == 9 ? Le32(entry, 120) : Le32(entry, 120) | uint64_t{Le32(entry, 124)} << 32;
    if (size > file_.size()) return "invalid stream size";
    // A size equal to the cutoff already lives in regular sectors.
    return size < cutoff_ ? readMini(Le32(entry, 116), size, out)
                          : readRegular(Le32(entry, 116), size, out);
  }
  return kNoStream;
}

}  // namespace kiv
