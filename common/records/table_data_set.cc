/*
 * Stores one record field as a column of values, either collected one at a time from an input or
 * viewed in place inside a lookup table image. A fixed-size column keeps its values end to end and
 * finds record i by multiplication; a variable-size column adds a list of start offsets, and the
 * nullable forms add one presence bit per record. GetSize gives the byte counts that Dump writes,
 * and the attach constructors read the same parts back through a shared ImageCursor. Values,
 * offsets and bits must stay in step, so a failed read adds to none of them.
 */
#include "common/records/table_data_set.h"

#include <cstring>

#include "common/records/lookup_image.h"
#include "common/runtime/io/data_input.h"
#include "common/types/classes/type_traits.h"

namespace kiv {

namespace {

// Copies the bytes instead of dereferencing a cast pointer, so p may have any alignment.
uint64_t LoadU64(const void* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Eight records share a byte, rounded up: 8 records take 1 byte, 9 take 2 and 0 take none.
uint64_t PresenceBytes(uint64_t records) { return (records + 7) / 8; }

// The byte count goes ahead of the bits; it is the extra 8 bytes that the nullable GetSize methods
// add.
void DumpPresence(const BitBuffer& bits, void*& nullCursor) {
  if (nullCursor == nullptr) return;
  const uint64_t n = PresenceBytes(bits.GetSize());
  PutU64(nullCursor, n);
  PutBytes(nullCursor, bits.GetData(), n);
}

// Drops const so that image bytes can be handed to the buffer constructors. Nothing may write
// through the result: the mapping is read-only, and ReadRecord is for built columns.
void* Writable(const char* p) { return const_cast<char*>(p); }

}  // namespace

TableDataSet::~TableDataSet() = default;

// A fixedSize of 0 marks a field whose values differ in length and so need offsets.
std::unique_ptr<TableDataSet> TableDataSet::Create(TypeTraits& field, bool textInput) {
  if (field.fixedSize != 0) {
    if (field.nullable) return std::make_unique<TableFixedSizeNullableDataSet>(field, textInput);
    return std::make_unique<TableFixedSizeDataSet>(field, textInput);
  }
  if (field.nullable) return std::make_unique<TableVariableSizeNullableDataSet>(field, textInput);
  return std::make_unique<TableVariableSizeDataSet>(field, textInput);
}

// Makes the same choice as Create, so the field must have the fixed size and nullability it had
// when the image was dumped.
std::unique_ptr<TableDataSet> TableDataSet::Attach(TypeTraits& field, ImageCursor& cursor,
                                                   uint64_t records) {
  if (field.fixedSize != 0) {
    if (field.nullable)
      return std::make_unique<TableFixedSizeNullableDataSet>(field, cursor, records);
    return std::make_unique<TableFixedSizeDataSet>(field, cursor, records);
  }
  if (field.nullable)
    return std::make_unique<TableVariableSizeNullableDataSet>(field, cursor, records);
  return std::make_unique<TableVariableSizeDataSet>(field, cursor, records);
}

// --- fixed size

TableFixedSizeDataSet::TableFixedSizeDataSet(TypeTraits& field, bool textInput)
    : TableDataSet(field, textInput), width_(field.fixedSize), data_(std::string()) {}

namespace {
// The value bytes of a fixed-size column image: L = records x width.
Buffer FixedPart(ImageCursor& cursor, uint64_t width, uint64_t records) {
  const uint64_t length = cursor.U64();
  // Dividing avoids the overflow that records x width could have, and the zero test must come
  // first to guard the division. With width 4 and 3 records, 12 passes; 14 also divides to 3 but
  // is refused for its remainder of 2.
  cursor.Check(width != 0 && length / width == records && length % width == 0);
  return Buffer(Writable(cursor.Bytes(length)), length);
}
}  // namespace

TableFixedSizeDataSet::TableFixedSizeDataSet(TypeTraits& field, ImageCursor& cursor,
                                             uint64_t records)
    : TableDataSet(field, false),
      width_(field.fixedSize),
      data_(FixedPart(cursor, field.fixedSize, records)) {}

TableFixedSizeDataSet::~TableFixedSizeDataSet() = default;

// Reserves the bytes first so the field can write straight into the column. A NULL keeps its
// reserved width, which holds record i at i x width_; a failure gives the bytes back, so Count is
// unchanged.
int TableFixedSizeDataSet::readValue(IDataInput& input, void*& dst) {
  dst = data_.IncreaseSize(width_).second;
  status_ = textInput_ ? field_.ParseFixedSize(input, dst) : field_.ReadFixedSize(input, dst);
  if (status_ != 0) data_.DecreaseSize(width_);
  return status_;
}

const int& TableFixedSizeDataSet::ReadRecord(IDataInput& input) {
  void* dst;
  readValue(input, dst);
  return status_;
}

// The 8 is the length word that Dump writes first: 3 records of width 4 need 12 + 8 = 20 bytes.
void TableFixedSizeDataSet::GetSize(unsigned long& dataBytes, unsigned long& nullBytes) const {
  dataBytes = data_.GetUsed() + 8;
  nullBytes = 0;
}

void TableFixedSizeDataSet::Dump(void*& dataCursor, void*&) const {
  if (dataCursor == nullptr) return;
  PutU64(dataCursor, data_.GetUsed());
  PutBytes(dataCursor, data_.GetData(), data_.GetUsed());
}

TableFixedSizeNullableDataSet::TableFixedSizeNullableDataSet(TypeTraits& field, bool textInput)
    : TableFixedSizeDataSet(field, textInput), bits_(std::string()) {}

// The base class is built first and moves the cursor past the value bytes, which leaves it at the
// presence bits.
TableFixedSizeNullableDataSet::TableFixedSizeNullableDataSet(TypeTraits& field, ImageCursor& cursor,
                                                             uint64_t records)
    : TableFixedSizeDataSet(field, cursor, records),
      bits_(Writable(cursor.PresenceBits(records)), PresenceBytes(records)) {}

TableFixedSizeNullableDataSet::~TableFixedSizeNullableDataSet() = default;

const int& TableFixedSizeNullableDataSet::ReadRecord(IDataInput& input) {
  void* dst;
  // A bit is added only after a successful read, so bit i always belongs to value i. A set bit
  // means the value is present.
  if (readValue(input, dst) == 0) bits_.Add(dst != nullptr);
  return status_;
}

void TableFixedSizeNullableDataSet::GetSize(unsigned long& dataBytes,
                                            unsigned long& nullBytes) const {
  // The base call sets nullBytes to 0, so the real count must be stored after it. Nine records
  // give 2 + 8 = 10.
  TableFixedSizeDataSet::GetSize(dataBytes, nullBytes);
  nullBytes = PresenceBytes(bits_.GetSize()) + 8;
}

void TableFixedSizeNullableDataSet::Dump(void*& dataCursor, void*& nullCursor) const {
  TableFixedSizeDataSet::Dump(dataCursor, nullCursor);
  DumpPresence(bits_, nullCursor);
}

// --- variable size

TableVariableSizeDataSet::TableVariableSizeDataSet(TypeTraits& field, bool textInput)
    : TableDataSet(field, textInput), data_(std::string()), offsets_(std::string()) {}

namespace {
// Reads the variable data part's count and value bytes; checks the count.
Buffer VariableData(ImageCursor& cursor, uint64_t records) {
  // The record count comes before the data length, the order in which Dump writes them.
  cursor.Check(cursor.U64() == records);
  const uint64_t length = cursor.U64();
  return Buffer(Writable(cursor.Bytes(length)), length);
}

// The offsets: 8 x records bytes, non-decreasing and within the data, so no
// GetRecord reads outside it.
Buffer VariableOffsets(ImageCursor& cursor, uint64_t records, uint64_t dataLength) {
  const uint64_t m = cursor.U64();
  // Tested by division, since 8 x records could overflow for a corrupt count.
  cursor.Check(m / 8 == records && m % 8 == 0);
  const char* p = cursor.Bytes(m);
  uint64_t previous = 0;
  for (uint64_t i = 0; i < records; ++i) {
    const uint64_t offset = LoadU64(p + 8 * i);
    // Equal neighbours are allowed, as a NULL or empty value takes no bytes. With 5 data bytes,
    // offsets 0, 3, 3 pass; 0, 3, 2 and 0, 3, 6 are refused.
    cursor.Check(offset >= previous && offset <= dataLength);
    previous = offset;
  }
  return Buffer(Writable(p), m);
}
}  // namespace

// Members are initialized in declaration order, and this relies on it: data_ must be read before
// offsets_, both to advance the cursor and to supply the length that bounds the offsets.
TableVariableSizeDataSet::TableVariableSizeDataSet(TypeTraits& field, ImageCursor& cursor,
                                                   uint64_t records)
    : TableDataSet(field, false),
      count_(records),
      data_(VariableData(cursor, records)),
      offsets_(VariableOffsets(cursor, records, data_.GetUsed())) {}

TableVariableSizeDataSet::~TableVariableSizeDataSet() = default;

// The field first takes in the value and reports its size, and only then is room made and the
// value dumped into it. A failure therefore returns before either buffer has changed.
int TableVariableSizeDataSet::readValue(IDataInput& input, bool& isNull) {
  unsigned long size = 0;
  isNull = false;
  status_ = textInput_ ? field_.Parse(input, size, isNull) : field_.Read(input, size, isNull);
  if (status_ != 0) return status_;
  // With isNull clear on entry, size is the value's bytes alone.
  const uint64_t start = data_.GetUsed();
  if (!isNull) {
    void* cursor = data_.IncreaseSize(size).second;
    field_.Dump(cursor, false);
  }
  // A NULL gets an offset too, so there is one per record: sizes 3, NULL, 2 give offsets 0, 3, 3.
  // Offsets, unlike pointers, stay valid when the buffer grows or the image is mapped elsewhere.
  offsets_.AddData(&start, sizeof start);
  ++count_;
  return status_;
}

const int& TableVariableSizeDataSet::ReadRecord(IDataInput& input) {
  bool isNull;
  readValue(input, isNull);
  return status_;
}

// A value ends where the next one starts, and the last ends with the data. Offsets 0, 3, 3 over 5
// bytes give sizes 3, 0 and 2.
const void* TableVariableSizeDataSet::GetRecord(unsigned long i, unsigned long& size) const {
  const uint64_t start = LoadU64(offsets_.GetData() + 8 * i);
  const uint64_t end = i + 1 < count_ ? LoadU64(offsets_.GetData() + 8 * (i + 1)) : data_.GetUsed();
  size = end - start;
  return data_.GetData() + start;
}

void TableVariableSizeDataSet::GetSize(unsigned long& dataBytes, unsigned long& nullBytes) const {
  // The 24 covers three 8-byte words: the record count, the data length and the offsets length.
  dataBytes = data_.GetUsed() + offsets_.GetUsed() + 24;
  nullBytes = 0;
}

// VariableData and VariableOffsets read these parts in exactly this order, so a change here needs
// the same change there.
void TableVariableSizeDataSet::Dump(void*& dataCursor, void*&) const {
  if (dataCursor == nullptr) return;
  PutU64(dataCursor, count_);
  PutU64(dataCursor, data_.GetUsed());
  PutBytes(dataCursor, data_.GetData(), data_.GetUsed());
  PutU64(dataCursor, offsets_.GetUsed());
  PutBytes(dataCursor, offsets_.GetData(), offsets_.GetUsed());
}

TableVariableSizeNullableDataSet::TableVariableSizeNullableDataSet(TypeTraits& field,
                                                                   bool textInput)
    : TableVariableSizeDataSet(field, textInput), bits_(std::string()) {}

TableVariableSizeNullableDataSet::TableVariableSizeNullableDataSet(TypeTraits& field,
                                                                   ImageCursor& cursor,
                                                                   uint64_t records)
    : TableVariableSizeDataSet(field, cursor, records),
      bits_(Writable(cursor.PresenceBits(records)), PresenceBytes(records)) {}

TableVariableSizeNullableDataSet::~TableVariableSizeNullableDataSet() = default;

const int& TableVariableSizeNullableDataSet::ReadRecord(IDataInput& input) {
  bool isNull;
  // The bit is inverted from isNull, because a set bit means present.
  if (readValue(input, isNull) == 0) bits_.Add(!isNull);
  return status_;
}

const void* TableVariableSizeNullableDataSet::GetRecord(unsigned long i,
                                                        unsigned long& size) const {
  // The bit must be asked first: a NULL and an empty value have the same offsets. Unlike the
  // fixed-size form, NULL reports size 0 here.
  if (!bits_.Get(i)) {
    size = 0;
    return nullptr;
  }
  return TableVariableSizeDataSet::GetRecord(i, size);
}

void TableVariableSizeNullableDataSet::GetSize(unsigned long& dataBytes,
                                               unsigned long& nullBytes) const {
  TableVariableSizeDataSet::GetSize(dataBytes, nullBytes);
  nullBytes = PresenceBytes(bits_.GetSize()) + 8;
}

// The two parts are written independently, so a caller may pass a null cursor for either one.
void TableVariableSizeNullableDataSet::Dump(void*& dataCursor, void*& nullCursor) const {
  TableVariableSizeDataSet::Dump(dataCursor, nullCursor);
  DumpPresence(bits_, nullCursor);
}

}  // namespace kiv
