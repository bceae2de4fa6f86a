/*
 * Sizes, writes and reads back a lookup table image. The caller takes ImageSize, provides that
 * many bytes plus 8 for the trailer and runs WriteImage. Both walk the fields in the same order
 * and ask GetSectionKind, so a change to a section's layout has to be made in both. The writer
 * advances one cursor without checking the buffer's end, whereas ImageCursor sends its reads
 * through Bytes, which tests the remaining length first.
 */
#include "common/records/lookup_image.h"

#include <cstring>

#include "common/runtime/errors.h"

namespace kiv {

// A key stays a column even when its objects are trivially copyable; a field that is no candidate
// of either sort takes no bytes.
SectionKind GetSectionKind(const TypeTraits& field, bool isKey) {
  if (!field.IsKeyCandidate() && !field.IsTableLookupCandidate()) return SectionKind::None;
  if (!isKey && field.IsObjectTriviallyCopyable()) return SectionKind::Objects;
  return SectionKind::Column;
}

void PutU64(void*& cursor, uint64_t value) { PutBytes(cursor, &value, sizeof value); }

void PutBytes(void*& cursor, const void* data, uint64_t n) {
  // memcpy needs valid pointers even for zero bytes, so an empty piece skips it.
  if (n != 0) std::memcpy(cursor, data, n);
  cursor = static_cast<char*>(cursor) + n;
}

uint64_t ImageSize(const ImageContent& content) {
  // 25 is the flag byte plus three 8-byte numbers: a 10-byte definition and a 2-byte key text put
  // the first section at offset 37.
  uint64_t size = 25 + content.definition.size() + content.keyText.size();
  const TypeTraitsCollection& fields = *content.fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    const SectionKind kind = GetSectionKind(*fields[i], content.isKey[i]);
    if (kind == SectionKind::None) continue;
    unsigned long dataBytes = 0, nullBytes = 0;
    (*content.columns)[i]->GetSize(dataBytes, nullBytes);
    if (kind == SectionKind::Column) {
      size += dataBytes + nullBytes;
      continue;
    }
    // Presence comes before the padding: at offset 37 with 9 presence bytes, alignment 8 and three
    // 8-byte objects, 46 rounds up to 48 and the section ends at 72.
    size += nullBytes;
    if (content.records != 0)
      size = AlignUp(size, fields[i]->objectAlignment) + content.records * fields[i]->objectSize;
  }
  return size;
}

bool WriteImage(const ImageContent& content, char* image, ObjectCache& cache, bool (*stop)()) {
  const auto stopped = [stop] { return stop != nullptr && stop(); };
  void* cursor = image;
  const unsigned char flag = content.inlineDefinition ? 1 : 0;
  PutBytes(cursor, &flag, 1);
  PutU64(cursor, content.definition.size());
  PutBytes(cursor, content.definition.data(), content.definition.size());
  PutU64(cursor, content.keyText.size());
  PutBytes(cursor, content.keyText.data(), content.keyText.size());
  PutU64(cursor, content.records);
  const TypeTraitsCollection& fields = *content.fields;
  void* none = nullptr;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (stopped()) return false;
    std::unique_ptr<TableDataSet>& column = (*content.columns)[i];
    const SectionKind kind = GetSectionKind(*fields[i], content.isKey[i]);
    if (kind == SectionKind::Column) {
      // Data first, then presence: each call gets a null cursor for the part it leaves out.
      column->Dump(cursor, none);
      column->Dump(none, cursor);
    } else if (kind == SectionKind::Objects) {
      const TypeTraits& field = *fields[i];
      column->Dump(none, cursor);
      if (content.records != 0) {
        char* objects = image + AlignUp(static_cast<uint64_t>(static_cast<char*>(cursor) - image),
                                        field.objectAlignment);
        std::memset(cursor, 0, static_cast<size_t>(objects - static_cast<char*>(cursor)));
        field.CreateObjects(objects, content.records);
        for (uint64_t r = 0; r < content.records; ++r) {
          // First asked at r = 65535, so a shorter section runs through without a question.
          if (r % 65536 == 65535 && stopped()) return false;
          unsigned long size = 0;
          const void* value = column->GetRecord(r, size);
          void* nested = nullptr;
          field.WriteToObject(cache, objects + r * field.objectSize, nested, value, size, false);
        }
        cursor = objects + content.records * field.objectSize;
      }
    }
    // Frees each column as soon as it is written; ImageSize dereferences the columns, so it must
    // be called before this.
    column.reset();
  }
  if (stopped()) return false;
  PutBytes(cursor, kImageTrailer, sizeof kImageTrailer);
  return true;
}

uint64_t ImageCursor::U64() {
  uint64_t v;
  std::memcpy(&v, Bytes(sizeof v), sizeof v);
  return v;
}

const char* ImageCursor::Bytes(uint64_t n) {
  // Compares lengths instead of forming pos_ + n, which a huge n from the image could carry past
  // the address range.
  Check(n <= Remaining());
  const char* p = pos_;
  pos_ += n;
  return p;
}

void ImageCursor::Align(uint64_t alignment) {
  const uint64_t offset = static_cast<uint64_t>(pos_ - begin_);
  // At offset 46 with alignment 8 this skips 2 bytes, checked like any other read.
  Bytes(AlignUp(offset, alignment) - offset);
}

const char* ImageCursor::PresenceBits(uint64_t records) {
  const uint64_t n = U64();
  // One bit per record, rounded up to whole bytes: 9 records need exactly 2.
  Check(n == (records + 7) / 8);
  return Bytes(n);
}

void ImageCursor::Invalid() const {
  throw __detail::user_space_error("(table) Invalid lookup table image: '" + name_ + "'.");
}

}  // namespace kiv
