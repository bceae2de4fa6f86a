/*
 * Keeps one field's values as a sliding window over byte buffers: records are appended at the end
 * and released from the front. Values arrive from memory, from a text or binary input, or from a
 * Parquet reader. Fixed-size values are located by multiplication and variable-size ones through a
 * parallel buffer of offsets, while the nullable variants add a parallel buffer of presence bytes.
 * Indexes and offsets count from the first append, so a release does not renumber the records that
 * remain. An append or a release must cover the parallel buffers together, or the same index would
 * mean different records in them.
 */
#include "common/records/flow_data_set.h"

#include <cstdlib>
#include <cstring>

#include "common/runtime/io/data_input.h"
#include "common/runtime/io/file_output.h"
#include "common/records/object_record.h"

namespace kiv {

void FlowDataSet::FillObject(unsigned long index, ObjectCache& cache, ObjectRecord& record,
                             unsigned long field) const {
  unsigned long size = 0;
  const void* data = GetRecord(index, size);
  // For a nullable field, NULL is told by the pointer and not by the size, which is then the fixed
  // size or 0.
  record.FromMemory(cache, field, data, size);
}

// A fixedSize that is not positive selects the offset-based classes. The set keeps the address of
// `type`, so the type must outlive it.
std::unique_ptr<FlowDataSet> FlowDataSet::Create(TypeTraits& type, bool textInput,
                                                 bool textOutput) {
  if (type.fixedSize > 0) {
    if (type.nullable)
      return std::make_unique<FlowFixedSizeNullableDataSet>(&type, textInput, textOutput);
    return std::make_unique<FlowFixedSizeDataSet>(&type, textInput, textOutput);
  }
  if (type.nullable)
    return std::make_unique<FlowVariableSizeNullableDataSet>(&type, textInput, textOutput);
  return std::make_unique<FlowVariableSizeDataSet>(&type, textInput, textOutput);
}

int FlowDataSet::WriteRecord(unsigned long index, IFileOutput& output) const {
  unsigned long size = 0;
  const void* cursor = GetRecord(index, size);
  return textOutput ? type->Print(output.GetFile(), cursor, size, false)
                    : type->Write(output, cursor, size, false);
}

// --- fixed size

FlowFixedSizeDataSet::FlowFixedSizeDataSet(TypeTraits* type, bool textInput, bool textOutput)
    : FlowDataSet(type, textInput, textOutput) {}

// `size` must equal the type's fixedSize, because GetRecord multiplies by that: among 4-byte
// values, one append of 3 bytes would shift each later record by a byte.
void FlowFixedSizeDataSet::AddRecord(const void* value, unsigned long size) {
  data.AddData(value, size);
  ++count;
}

bool FlowFixedSizeDataSet::readValue(IDataInput& input, bool& isNull) {
  const uint64_t size = type->fixedSize;
  // The value is read straight into its reserved bytes. A NULL keeps them too, so that later
  // records stay at index x size.
  void* cursor = data.At(data.IncreaseSize(size));
  status = textInput ? type->ParseFixedSize(input, cursor) : type->ReadFixedSize(input, cursor);
  if (status != 0) {
    data.DecreaseSize(size);
    return false;
  }
  // The cursor started at the reserved bytes, so a null here means that the read call reset it to
  // report NULL.
  isNull = cursor == nullptr;
  ++count;
  return true;
}

bool FlowFixedSizeDataSet::readParquetValue(ParquetReaderBase& reader, bool& isNull) {
  unsigned long size = 0;
  isNull = false;
  // The type holds the value until Dump copies it out, so a failed read returns before anything is
  // reserved and there is nothing to take back.
  if (!type->Read(reader, size, isNull)) return false;
  void* cursor = data.At(data.IncreaseSize(type->fixedSize));
  if (!isNull) type->Dump(cursor, false);
  ++count;
  return true;
}

const int& FlowFixedSizeDataSet::ReadRecord(IDataInput& input, unsigned long& heldBytes) {
  bool isNull = false;
  readValue(input, isNull);
  // Adds the whole live length, not just the new value, and does so after a failed read too; a
  // caller that wants the size of one set starts from 0.
  heldBytes += data.Length();
  return status;
}

bool FlowFixedSizeDataSet::ReadRecord(ParquetReaderBase& reader) {
  bool isNull = false;
  return readParquetValue(reader, isNull);
}

const void* FlowFixedSizeDataSet::GetRecord(unsigned long index, unsigned long& size) const {
  size = type->fixedSize;
  return data.At(index * size);
}

void FlowFixedSizeDataSet::ReleaseRecords(unsigned long n) { data.Flush(n * type->fixedSize); }

// --- fixed size, nullable

void FlowFixedSizeNullableDataSet::AddRecord(const void* value, unsigned long size) {
  const unsigned char present = value != nullptr ? 1 : 0;
  if (value != nullptr)
    data.AddData(value, size);
  else
    data.IncreaseSize(type->fixedSize);
  presence.AddData(&present, 1);
  ++count;
}

const int& FlowFixedSizeNullableDataSet::ReadRecord(IDataInput& input, unsigned long& heldBytes) {
  bool isNull = false;
  // A presence byte is added only for a record that was really appended, which keeps presence in
  // step with count.
  if (readValue(input, isNull)) {
    const unsigned char present = isNull ? 0 : 1;
    presence.AddData(&present, 1);
  }
  heldBytes += presence.Length() + data.Length();
  return status;
}

bool FlowFixedSizeNullableDataSet::ReadRecord(ParquetReaderBase& reader) {
  bool isNull = false;
  if (!readParquetValue(reader, isNull)) return false;
  const unsigned char present = isNull ? 0 : 1;
  presence.AddData(&present, 1);
  return true;
}

const void* FlowFixedSizeNullableDataSet::GetRecord(unsigned long index,
                                                    unsigned long& size) const {
  // Set before the NULL test, so a NULL record also reports the fixed size.
  size = type->fixedSize;
  if (*presence.At(index) == 0) return nullptr;
  return data.At(index * size);
}

void FlowFixedSizeNullableDataSet::ReleaseRecords(unsigned long n) {
  FlowFixedSizeDataSet::ReleaseRecords(n);
  presence.Flush(n);
}

// --- variable size

uint64_t FlowVariableSizeDataSet::offsetOf(uint64_t index) const {
  uint64_t offset;
  // Copied bytewise, since the buffer hands out plain bytes; entry 3, for example, occupies bytes
  // 24 to 31.
  std::memcpy(&offset, offsets.At(index * sizeof(uint64_t)), sizeof(offset));
  return offset;
}

void FlowVariableSizeDataSet::AddRecord(const void* value, unsigned long size) {
  // NULL takes no data bytes and records the current end. Appending "ab", NULL, "cde" gives the
  // offsets 0, 2, 2 with the data ending at 5.
  const uint64_t offset = value != nullptr ? data.AddData(value, size) : data.EndOffset();
  offsets.AddData(&offset, sizeof(offset));
  ++count;
}

void FlowVariableSizeDataSet::appendHeld(unsigned long size, bool isNull) {
  uint64_t offset = data.EndOffset();
  if (!isNull) {
    offset = data.IncreaseSize(size);
    // The address is taken after the buffer has grown, because growing may move the bytes.
    void* cursor = data.At(offset);
    type->Dump(cursor, false);
  }
  offsets.AddData(&offset, sizeof(offset));
  ++count;
}

const int& FlowVariableSizeDataSet::ReadRecord(IDataInput& input, unsigned long& heldBytes) {
  unsigned long size = 0;
  bool isNull = false;
  status = textInput ? type->Parse(input, size, isNull) : type->Read(input, size, isNull);
  if (status == 0) appendHeld(size, isNull);
  heldBytes += data.Length() + offsets.Length();
  return status;
}

bool FlowVariableSizeDataSet::ReadRecord(ParquetReaderBase& reader) {
  unsigned long size = 0;
  bool isNull = false;
  if (!type->Read(reader, size, isNull)) return false;
  appendHeld(size, isNull);
  return true;
}

const void* FlowVariableSizeDataSet::GetRecord(unsigned long index, unsigned long& size) const {
  const uint64_t offset = offsetOf(index);
  // A value ends where the next one starts, and the newest ends at the end of the data. With
  // offsets 0, 2, 2 and end 5, the sizes are 2, 0 and 3.
  const uint64_t end = index + 1 < count ? offsetOf(index + 1) : data.EndOffset();
  size = end - offset;
  return data.At(offset);
}

void FlowVariableSizeDataSet::ReleaseRecords(unsigned long n) {
  if (n == 0) return;
  // When all live records go, no following offset entry exists, so the end of the data serves
  // instead. With offsets 0, 2, 2 and end 5, releasing one record frees 2 bytes, and releasing the
  // other two then frees 5 - 2 = 3. `n` must not exceed the number of live records.
  const uint64_t end =
      n == count - releasedRecords ? data.EndOffset() : offsetOf(releasedRecords + n);
  const uint64_t bytes = end - releasedBytes;
  data.Flush(bytes);
  offsets.Flush(sizeof(uint64_t) * n);
  releasedRecords += n;
  releasedBytes += bytes;
}

// --- variable size, nullable

void FlowVariableSizeNullableDataSet::AddRecord(const void* value, unsigned long size) {
  const unsigned char present = value != nullptr ? 1 : 0;
  FlowVariableSizeDataSet::AddRecord(value, size);
  presence.AddData(&present, 1);
}

const int& FlowVariableSizeNullableDataSet::ReadRecord(IDataInput& input,
                                                       unsigned long& heldBytes) {
  unsigned long size = 0;
  bool isNull = false;
  // The base class's read is repeated here because it does not hand out isNull, which the presence
  // byte needs.
  status = textInput ? type->Parse(input, size, isNull) : type->Read(input, size, isNull);
  if (status == 0) {
    appendHeld(size, isNull);
    const unsigned char present = isNull ? 0 : 1;
    presence.AddData(&present, 1);
  }
  heldBytes += offsets.Length() + presence.Length() + data.Length();
  return status;
}

bool FlowVariableSizeNullableDataSet::ReadRecord(ParquetReaderBase& reader) {
  unsigned long size = 0;
  bool isNull = false;
  if (!type->Read(reader, size, isNull)) return false;
  appendHeld(size, isNull);
  const unsigned char present = isNull ? 0 : 1;
  presence.AddData(&present, 1);
  return true;
}

const void* FlowVariableSizeNullableDataSet::GetRecord(unsigned long index,
                                                       unsigned long& size) const {
  // Without presence, a NULL and an empty string would look alike, as both span zero bytes.
  if (*presence.At(index) == 0) {
    size = 0;
    return nullptr;
  }
  return FlowVariableSizeDataSet::GetRecord(index, size);
}

void FlowVariableSizeNullableDataSet::ReleaseRecords(unsigned long n) {
  FlowVariableSizeDataSet::ReleaseRecords(n);
  presence.Flush(n);
}

}  // namespace kiv
