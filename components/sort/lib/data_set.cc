/*
 * Holds the values of one field, in the order they were added, in buffers that can be moved
 * between memory and temporary files. Create picks the class by fixed or variable size and by
 * nullability. ReadValue takes a value from a stream and AppendValue one from memory; both must
 * add one entry to each buffer of the set and raise count, or the buffers no longer match by
 * index. Views and the write and print methods then address values by that index. SwitchStorage
 * moves a whole set and reports a failure.
 */
#include "components/sort/lib/data_set.h"

#include <algorithm>

#include "common/runtime/io/data_input.h"
#include "common/runtime/io/file_output.h"
#include "common/types/classes/decimal_type_traits.h"
#include "components/sort/lib/sort_log.h"
#include "components/sort/lib/temporary_files.h"

namespace kiv {

// A fixedSize of 0 marks a field of variable size. The nullable classes add a presence buffer,
// which other fields do without.
std::unique_ptr<DataSet> DataSet::Create(TypeTraits& field, bool textInput) {
  if (field.fixedSize != 0) {
    if (field.nullable) return std::make_unique<FixedSizeNullableDataSet>(field, textInput);
    return std::make_unique<FixedSizeDataSet>(field, textInput);
  }
  if (field.nullable) return std::make_unique<VariableSizeNullableDataSet>(field, textInput);
  return std::make_unique<VariableSizeDataSet>(field, textInput);
}

DataSet::DataSet(TypeTraits& field, bool textInput) : field(field), textInput(textInput) {}

// The buffers (members of the derived classes) are gone and their files
// removed; only the registry entries remain.
DataSet::~DataSet() {
  if (registered_.empty()) return;
  // The registry is changed with stop signals held back, as in switchBuffer.
  StopSignalBlock block;
  for (const std::string& path : registered_) UnregisterTemporaryFile(path);
}

// Moves one buffer and keeps the registry of temporary files in step. The signal block spans both
// the switch and the registration, so a stop between them can't leave a file that the registry
// doesn't know.
template <typename B>
bool DataSet::switchBuffer(B& buffer, int mode) {
  StopSignalBlock block;
  const bool ok = buffer.SetFileStorage(mode == kFile);
  if (ok && mode == kFile) {
    const std::string& path = buffer.GetSpillFileName();
    // A buffer may go to file more than once; its path is registered the first time and stays so
    // until the destructor.
    if (std::find(registered_.begin(), registered_.end(), path) == registered_.end()) {
      RegisterTemporaryFile(path);
      registered_.push_back(path);
    }
  }
  return ok;
}

// `wide` gives GetValue room for a value that isn't held in its record-memory form. It has to live
// until the write is done, as the cursor may point into it.
int DataSet::WriteValue(uint64_t i, BufferedFileOutput& output) const {
  uint64_t size;
  WideValue wide;
  const void* cursor = GetValue(i, size, wide);
  return field.Write(output, cursor, size, false);
}

int DataSet::PrintValue(uint64_t i, FILE* output) const {
  uint64_t size;
  WideValue wide;
  const void* cursor = GetValue(i, size, wide);
  return field.Print(output, cursor, size, false);
}

// --- fixed size

namespace {

// Bytes per value held: 8 for a decimal whose binary-stream form is 8 bytes
// (every value read, from the stream or from text below 10^precision, fits
// them), else the record-memory size.
uint64_t StrideOf(const TypeTraits& field) {
  const DecimalType* decimal = field.AsDecimal();
  // A decimal of 16 bytes in memory and 8 in the stream is held in 8, so a million values take 8
  // MB instead of 16. For other fields the stride equals the size, and the class tells compact
  // values by the two being different.
  if (decimal != nullptr && field.fixedSize == sizeof(__int128) && decimal->StreamWidth() == 8)
    return sizeof(int64_t);
  return field.fixedSize;
}

}  // namespace

FixedSizeDataSet::FixedSizeDataSet(TypeTraits& field, bool textInput)
    : DataSet(field, textInput),
      size_(field.fixedSize),
      stride_(StrideOf(field)),
      data_(TemporaryFileName("buffer", field.name)) {}

// storageMode holds the requested mode even after a failed switch, so callers must go by the
// result.
bool FixedSizeDataSet::SetStorage(int mode) {
  storageMode = mode;
  return switchBuffer(data_, mode);
}

// Returns 0 when a value was added; otherwise the buffer and count are as before and isNull is not
// set. A value that isn't compact is read straight into its slot, which saves a copy. The result
// refers to the member `status`, which the next read overwrites.
const int& FixedSizeDataSet::readFixed(IDataInput& input, bool& isNull) {
  // A compact value is read whole and narrowed once it is complete.
  WideValue wide;
  const bool compact = stride_ != size_;
  char* at = compact ? nullptr : data_.IncreaseSize(size_).second;
  void* cursor = compact ? static_cast<void*>(wide.bytes) : at;
  // The field sets the cursor to null for a NULL, so `at` keeps the address of the slot.
  status = textInput ? field.ParseFixedSize(input, cursor) : field.ReadFixedSize(input, cursor);
  if (status != 0) {
    // Gives back the slot reserved before the read; a compact value has reserved none yet.
    if (!compact) data_.DecreaseSize(size_);
    return status;
  }
  isNull = cursor == nullptr;
  if (compact) at = data_.IncreaseSize(stride_).second;
  // A value read in place is passed with its own address, for which place has nothing to copy.
  place(at, isNull ? nullptr : compact ? static_cast<const void*>(wide.bytes) : at);
  ++count;
  return status;
}

// Fills one slot of stride_ bytes from a value in record-memory form, or from null for a NULL.
void FixedSizeDataSet::place(char* at, const void* value) const {
  // A NULL keeps its place; its bytes are defined so that spills write no
  // uninitialised memory.
  if (value == nullptr) {
    std::memset(at, 0, stride_);
  } else if (stride_ != size_) {
    // Copying through a local avoids any demand on the alignment of `value`. The cast loses
    // nothing, as StrideOf picks the short form only where the values fit: -5 in 16 bytes becomes
    // -5 in 8.
    __int128 wide;
    std::memcpy(&wide, value, sizeof wide);
    const int64_t narrow = static_cast<int64_t>(wide);
    std::memcpy(at, &narrow, sizeof narrow);
  } else if (value != at) {
    std::memcpy(at, value, size_);
  }
}

const int& FixedSizeDataSet::ReadValue(IDataInput& input) {
  bool isNull = false;
  return readFixed(input, isNull);
}

// The size is ignored: `value` must have the full size_ bytes, 16 for a compact decimal too.
void FixedSizeDataSet::AppendValue(const void* value, uint64_t) {
  place(data_.IncreaseSize(stride_).second, value);
  ++count;
}

// The view is a snapshot of pointer, size and count, so it must be taken again after values are
// added. It carries both size and stride, by which a reader can tell compact values.
ColumnView FixedSizeDataSet::GetView() const {
  ColumnView view;
  view.data = data_.GetData();
  view.dataSize = data_.GetUsed();
  view.fixedSize = size_;
  view.stride = stride_;
  view.count = count;
  return view;
}

const std::string* FixedSizeDataSet::GetFailedFileName() const {
  return data_.HasFailed() ? &data_.GetSpillFileName() : nullptr;
}

FixedSizeNullableDataSet::FixedSizeNullableDataSet(TypeTraits& field, bool textInput)
    : FixedSizeDataSet(field, textInput), presence_(TemporaryFileName("nullbuffer", field.name)) {}

bool FixedSizeNullableDataSet::SetStorage(int mode) {
  storageMode = mode;
  // The second switch is tried only if the first succeeded.
  return switchBuffer(data_, mode) && switchBuffer(presence_, mode);
}

const int& FixedSizeNullableDataSet::ReadValue(IDataInput& input) {
  bool isNull = false;
  // A failed read adds no value, so it must add no presence entry either.
  if (readFixed(input, isNull) == 0) presence_.Add(!isNull);
  return status;
}

void FixedSizeNullableDataSet::AppendValue(const void* value, uint64_t size) {
  FixedSizeDataSet::AppendValue(value, size);
  presence_.Add(value != nullptr);
}

ColumnView FixedSizeNullableDataSet::GetView() const {
  ColumnView view = FixedSizeDataSet::GetView();
  view.presence = presence_.GetData();
  return view;
}

// Null means that no buffer has failed; with two failures the data buffer is the one named.
const std::string* FixedSizeNullableDataSet::GetFailedFileName() const {
  if (const std::string* name = FixedSizeDataSet::GetFailedFileName()) return name;
  return presence_.HasFailed() ? &presence_.GetSpillFileName() : nullptr;
}

// --- variable size

VariableSizeDataSet::VariableSizeDataSet(TypeTraits& field, bool textInput)
    : DataSet(field, textInput),
      data_(TemporaryFileName("buffer", field.name)),
      offsets_(TemporaryFileName("indexbuffer", field.name)) {}

bool VariableSizeDataSet::SetStorage(int mode) {
  storageMode = mode;
  return switchBuffer(data_, mode) && switchBuffer(offsets_, mode);
}

// The size is known only after the read, so the field object keeps the value until space is
// reserved, and Dump then copies it there. A failed read has touched no buffer.
const int& VariableSizeDataSet::readVariable(IDataInput& input, bool& isNull) {
  unsigned long size = 0;
  isNull = false;
  status = textInput ? field.Parse(input, size, isNull) : field.Read(input, size, isNull);
  if (status != 0) return status;
  uint64_t offset;
  if (isNull) {
    // A NULL takes no bytes and gets the current end as its offset. Values of 3 bytes, NULL and 2
    // bytes have the offsets 0, 3 and 3. An empty value looks the same, so only the presence
    // buffer tells the two apart.
    offset = data_.GetSize();
  } else {
    const auto reserved = data_.IncreaseSize(size);
    offset = reserved.first;
    void* cursor = reserved.second;
    field.Dump(cursor, false);
  }
  offsets_.AddData(&offset, sizeof offset);
  ++count;
  return status;
}

const int& VariableSizeDataSet::ReadValue(IDataInput& input) {
  bool isNull = false;
  return readVariable(input, isNull);
}

void VariableSizeDataSet::AppendValue(const void* value, uint64_t size) {
  // Same offsets as in readVariable; for a null `value` the size is not used.
  const uint64_t offset = value == nullptr ? data_.GetSize() : data_.AddData(value, size);
  offsets_.AddData(&offset, sizeof offset);
  ++count;
}

ColumnView VariableSizeDataSet::GetView() const {
  return ColumnView::Variable(data_, offsets_, count);
}

const std::string* VariableSizeDataSet::GetFailedFileName() const {
  if (data_.HasFailed()) return &data_.GetSpillFileName();
  return offsets_.HasFailed() ? &offsets_.GetSpillFileName() : nullptr;
}

VariableSizeNullableDataSet::VariableSizeNullableDataSet(TypeTraits& field, bool textInput)
    : VariableSizeDataSet(field, textInput),
      presence_(TemporaryFileName("nullbuffer", field.name)) {}

bool VariableSizeNullableDataSet::SetStorage(int mode) {
  storageMode = mode;
  // All three buffers have to move for the switch to succeed; the first failure ends it.
  return switchBuffer(data_, mode) && switchBuffer(offsets_, mode) && switchBuffer(presence_, mode);
}

const int& VariableSizeNullableDataSet::ReadValue(IDataInput& input) {
  bool isNull = false;
  if (readVariable(input, isNull) == 0) presence_.Add(!isNull);
  return status;
}

void VariableSizeNullableDataSet::AppendValue(const void* value, uint64_t size) {
  VariableSizeDataSet::AppendValue(value, size);
  presence_.Add(value != nullptr);
}

ColumnView VariableSizeNullableDataSet::GetView() const {
  ColumnView view = VariableSizeDataSet::GetView();
  view.presence = presence_.GetData();
  return view;
}

const std::string* VariableSizeNullableDataSet::GetFailedFileName() const {
  if (const std::string* name = VariableSizeDataSet::GetFailedFileName()) return name;
  return presence_.HasFailed() ? &presence_.GetSpillFileName() : nullptr;
}

// Moves a column and logs the reason if that fails. Moving to file fails on writing and moving
// back to memory on reading, so the mode picks the message.
bool SwitchStorage(DataSet& column, int mode) {
  if (column.SetStorage(mode)) return true;
  if (const std::string* path = column.GetFailedFileName()) {
    return mode == DataSet::kFile ? ReportTemporaryFileWriteFailure(*path)
                                  : ReportTemporaryFileReadFailure(*path);
  }
  // To file: the buffer that could not create its file has logged.
  if (mode == DataSet::kFile) return false;
  // No buffer reports itself as failed here, so the message uses a name formed like that of the
  // data buffer.
  return ReportTemporaryFileReadFailure(TemporaryFileName("buffer", column.GetField().name));
}

}  // namespace kiv
