// The records that kiv_merge and kiv_uniq hold and the order of their keys.
// A kiv::KeyedRecord is held either as its bytes in the binary record stream
// (a record a fast path took whole) or as a kiv::MemoryRecord (a record read
// field by field). kiv::RecordKeyOrder compares two held records key by key
// with each key field's cached three-way functor, as CompareRecordKeys does,
// finding a key's value in the bytes where it lies; a cached prefix of the
// first key (kiv::KeyPrefix) decides first where the prefixes differ.
//
// The order refers to the fields, which must outlive it (prepared, key
// directions applied). One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/records/memory_record.h"
#include "common/types/classes/type_traits.h"
#include "common/types/fastpaths/record_paths.h"
#include "components/sort/lib/key_prefix.h"

namespace kiv {

struct KeyedRecord {
  const char* bytes = nullptr;  // binary-stream form; null: held in `record`
  size_t size = 0;
  uint64_t prefix = 0;         // of the first key (RecordKeyOrder::Load)
  size_t keyAt = 0;            // where the first key lies in the bytes
  const char* text = nullptr;  // the text record the bytes were converted from
  size_t textSize = 0;
  MemoryRecord record;
  std::vector<char> copy;  // the bytes and text, kept past the block they lay in

  // Moves the bytes form and its text into `copy` (its capacity reused).
  void Keep() {
    if (bytes == nullptr || bytes == copy.data()) return;
    copy.assign(bytes, bytes + size);
    if (text != nullptr) copy.insert(copy.end(), text, text + textSize);
    bytes = copy.data();
    if (text != nullptr) text = copy.data() + size;
  }
};

class RecordKeyOrder {
 public:
  RecordKeyOrder(const TypeTraitsCollection& fields, const std::vector<uint64_t>& keyIndices,
                 bool ignoreCase);

  // Whether the keys are found in the bytes form; else every record must be
  // held as a MemoryRecord.
  bool BytesUsable() const { return bytesUsable_; }

  // Caches where the record's first key lies and its prefix; after every
  // read into it.
  void Load(KeyedRecord& r) const {
    if (keys_.empty()) return;
    const Key& first = keys_.front();
    if (r.bytes != nullptr && first.offset < 0) r.keyAt = walk(r, first.field);
    if (!prefix_.get) return;
    const void* data;
    unsigned long size;
    alignas(16) unsigned char wide[16];
    value(r, 0, data, size, wide);
    r.prefix = prefix_.get(data, size);
  }

  // Key i's value (record memory; data null for NULL) in a record's bytes
  // in the binary record stream; BytesUsable only. A compact decimal is
  // widened into `wide`. Reads nothing but the bytes: any thread.
  void ValueIn(const char* bytes, size_t size, size_t i, const void*& data, unsigned long& length,
               unsigned char* wide) const {
    valueAt(bytes,
            keys_[i].offset >= 0 ? static_cast<size_t>(keys_[i].offset)
                                 : walk(bytes, size, keys_[i].field),
            i, data, length, wide);
  }

  // CompareRecordKeys over held records: the first key that differs decides
  // and its field index goes to `deciding`.
  CompareResult Compare(const KeyedRecord& left, const KeyedRecord& right,
                        uint64_t& deciding) const {
    size_t i = 0;
    if (prefix_.get) {
      if (left.prefix != right.prefix) {
        deciding = keys_.front().field;
        return left.prefix < right.prefix ? CompareResult::Less : CompareResult::Greater;
      }
      if (prefix_.exact) i = 1;
    }
    return compareFrom(i, left, right, deciding);
  }

 private:
  // How a key's record-memory value lies in the stream.
  enum class Form : uint8_t {
    Raw,      // fixed-size bytes as they are
    Compact,  // a decimal of 8 stream bytes, widened to 16
    Counted,  // 32-bit length, then the bytes
  };
  struct Key {
    uint64_t field;
    const CompareFunctor* compare;
    Form form;
    bool nullable;
    uint64_t width;      // Raw and Compact: stream bytes of the value
    uint64_t fixedSize;  // the field's; the size GetField gives a NULL
    int64_t offset;      // constant offset in the record, or -1
  };

  CompareResult compareFrom(size_t i, const KeyedRecord& left, const KeyedRecord& right,
                            uint64_t& deciding) const;
  // Key i's value as GetField gives it (data null for NULL); a compact
  // value is widened into `wide`.
  void value(const KeyedRecord& r, size_t i, const void*& data, unsigned long& size,
             unsigned char* wide) const;
  // Key i's value whose stream form lies at bytes + at.
  void valueAt(const char* bytes, size_t at, size_t i, const void*& data, unsigned long& size,
               unsigned char* wide) const;
  // The offset of a field in the bytes form, past the fields before it.
  size_t walk(const char* bytes, size_t size, uint64_t field) const;
  size_t walk(const KeyedRecord& r, uint64_t field) const { return walk(r.bytes, r.size, field); }

  std::vector<Key> keys_;
  std::vector<BinaryRecordFrame> frames_;  // per top-level field up to the last key
  KeyPrefix prefix_;
  bool bytesUsable_ = true;
};

}  // namespace kiv
