// Internal: in the mapping kit only because a public header of the kit includes it.
// The lookup-table image in one place, for its writer (kiv_lookup_create)
// and its reader (kiv::table):
//
//   u8 inline-definition flag, u64 D, D bytes definition text,
//   u64 K, K bytes key text, u64 N,
//   one section per stored field in definition order (column sections of
//   kiv::TableDataSet::Dump; object sections: presence part when nullable,
//   zero bytes up to the field's objectAlignment counted from the image
//   start, N objects of objectSize),
//   then the 8 bytes "KIVTABLE", written last, marking the image complete.
//
// All integers are unsigned 64-bit little-endian, unaligned.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/records/table_data_set.h"
#include "common/types/classes/type_traits.h"

namespace kiv {

class ObjectCache;

inline constexpr char kImageTrailer[8] = {'K', 'I', 'V', 'T', 'A', 'B', 'L', 'E'};

// How a field is kept in an image.
enum class SectionKind { None, Column, Objects };
SectionKind GetSectionKind(const TypeTraits& field, bool isKey);

// Rounds an offset up to a multiple of `alignment` (0 or 1: unchanged).
inline uint64_t AlignUp(uint64_t offset, uint64_t alignment) {
  return alignment <= 1 ? offset : (offset + alignment - 1) / alignment * alignment;
}

// Writes a u64 / bytes at the cursor and advances it.
void PutU64(void*& cursor, uint64_t value);
void PutBytes(void*& cursor, const void* data, uint64_t n);

// A table being written: its definition, keys, columns and record count.
struct ImageContent {
  bool inlineDefinition = false;
  std::string definition;
  std::string keyText;
  const TypeTraitsCollection* fields = nullptr;
  std::vector<bool> isKey;                                        // per top-level field
  std::vector<std::unique_ptr<TableDataSet>>* columns = nullptr;  // per field
  uint64_t records = 0;
};

// The image's size as laid out above, trailer excluded.
uint64_t ImageSize(const ImageContent& content);
// Writes the image into `image` of ImageSize + 8 bytes, the trailer last;
// each column is deleted once written. Object sections are filled through
// WriteToObject with `cache`. `stop` (when given) is asked between sections
// and every 65536 objects: when it answers true the writing ends without the
// trailer and the result is false.
bool WriteImage(const ImageContent& content, char* image, ObjectCache& cache,
                bool (*stop)() = nullptr);

// A bounds-checked reader over a mapped image. Every read past the end
// throws "(table) Invalid lookup table image: '%s'." with the object name.
class ImageCursor {
 public:
  ImageCursor(const char* begin, const char* end, std::string name)
      : begin_(begin), pos_(begin), end_(end), name_(std::move(name)) {}

  uint64_t U64();
  // n bytes at the cursor; the cursor moves past them.
  const char* Bytes(uint64_t n);
  // Moves the cursor to the next multiple of `alignment` from the start.
  void Align(uint64_t alignment);
  // The presence part of a column of `records` records: its bits.
  const char* PresenceBits(uint64_t records);
  // Throws unless `ok`.
  void Check(bool ok) const {
    if (!ok) Invalid();
  }
  [[noreturn]] void Invalid() const;

  uint64_t Remaining() const { return static_cast<uint64_t>(end_ - pos_); }
  const char* Position() const { return pos_; }
  const std::string& Name() const { return name_; }

 private:
  const char* begin_;
  const char* pos_;
  const char* end_;
  std::string name_;
};

}  // namespace kiv
