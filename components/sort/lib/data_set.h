// Sort columns: kiv::DataSet and its four kinds. A column holds the values
// of one top-level field for every record read, value i belonging to record
// i, in the field's record-memory form without a null flag (NULL lives in a
// presence bit); a decimal of precision 18 or less is held compactly in 8
// bytes (its binary-stream form, which every value read fits) and widened to
// its 16-byte record-memory form where it is read. Its buffers can move to
// temporary files (file storage, about 64 KiB of memory per buffer) and back;
// values are addressable only while the column is in memory.
//
// Ownership: the column refers to its field type, which the record
// definition owns and which must outlive the column; the column owns its
// buffers, and its destructor removes their temporary files. Every spill
// file is registered for removal on SIGINT/SIGTERM/SIGHUP (temporary_files.h).
// Single-threaded.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/runtime/io/buffer.h"
#include "common/runtime/io/non_copyable.h"
#include "common/types/classes/type_traits.h"

namespace kiv {

class IDataInput;
class BufferedFileOutput;

// Room for one value widened from its compact column form.
struct WideValue {
  alignas(16) unsigned char bytes[16];
};

// Direct read access to the values of a column in memory; valid until the
// column changes (a value appended or a storage switch).
struct ColumnView {
  const char* data = nullptr;
  uint64_t dataSize = 0;
  uint64_t fixedSize = 0;         // record-memory size; 0: variable-size, offsets used
  uint64_t stride = 0;            // bytes per fixed-size value held: fixedSize or 8 (compact)
  const char* offsets = nullptr;  // one uint64_t per value
  const unsigned char* presence = nullptr;  // null: not nullable
  uint64_t count = 0;

  // Variable-size values: `data` holds them one after another, `offsets`
  // one uint64_t per value.
  static ColumnView Variable(const Buffer& data, const Buffer& offsets, uint64_t count) {
    ColumnView view;
    view.data = data.GetData();
    view.dataSize = data.GetUsed();
    view.offsets = offsets.GetData();
    view.count = count;
    return view;
  }

  bool present(uint64_t i) const {
    return presence == nullptr || ((presence[i >> 3] >> (i & 7)) & 1);
  }

  uint64_t offset(uint64_t i) const {
    uint64_t o;
    std::memcpy(&o, offsets + i * sizeof(uint64_t), sizeof o);
    return o;
  }

  // Where value i is held (fixed size: whether NULL or not).
  const char* At(uint64_t i) const { return fixedSize != 0 ? data + i * stride : data + offset(i); }

  // Value i in record memory and its size; null for NULL (size: the fixed
  // size, or 0). A compact value is widened into `wide`, which must outlive
  // the use of the result.
  const void* Get(uint64_t i, uint64_t& size, WideValue& wide) const {
    if (fixedSize != 0) {
      size = fixedSize;
      if (!present(i)) return nullptr;
      const char* at = data + i * stride;
      if (stride == fixedSize) return at;
      int64_t narrow;
      std::memcpy(&narrow, at, sizeof narrow);
      const __int128 value = narrow;
      std::memcpy(wide.bytes, &value, sizeof value);
      return wide.bytes;
    }
    if (!present(i)) {
      size = 0;
      return nullptr;
    }
    const uint64_t o = offset(i);
    size = (i + 1 < count ? offset(i + 1) : dataSize) - o;
    return data + o;
  }
};

class DataSet : private NonCopyable {
 public:
  static constexpr int kMemory = 0;
  static constexpr int kFile = 1;

  // The column kind the field needs: fixed or variable size by its fixed
  // data size, nullable by its flag. textInput: values are parsed from the
  // text record stream, else read from the binary one.
  static std::unique_ptr<DataSet> Create(TypeTraits& field, bool textInput);

  virtual ~DataSet();

  // Moves every buffer to file storage (kFile) or back into memory
  // (kMemory). False when a buffer failed: its file could not be created
  // (FAIL logged by the buffer) or a spill write or read-back failed
  // (GetFailedFileName names it; nothing logged).
  virtual bool SetStorage(int mode) = 0;
  // Reads the field's next value and appends it; the read status (0, 1, 2).
  // A failed read leaves the column as it was.
  virtual const int& ReadValue(IDataInput& input) = 0;
  // Appends a value given in record memory (null: NULL), as ReadValue would
  // have read it. Touches no field type.
  virtual void AppendValue(const void* value, uint64_t size) = 0;
  // Value i (below count) and its size; null for NULL. Memory storage only.
  const void* GetValue(uint64_t i, uint64_t& size, WideValue& wide) const {
    return GetView().Get(i, size, wide);
  }
  // Value i in the binary record stream / as a text token, through the field
  // type's record-memory Write / Print: its result (0: failed). Memory only.
  int WriteValue(uint64_t i, BufferedFileOutput& output) const;
  int PrintValue(uint64_t i, FILE* output) const;

  // Read access for the sort; memory storage only.
  virtual ColumnView GetView() const = 0;
  // The path of a buffer whose spill write or read-back failed, or null.
  virtual const std::string* GetFailedFileName() const = 0;

  uint64_t GetCount() const { return count; }
  int GetStorage() const { return storageMode; }
  TypeTraits& GetField() const { return field; }
  // Whether ReadValue parses text records or reads binary ones.
  void SetTextInput(bool text) { textInput = text; }

 protected:
  DataSet(TypeTraits& field, bool textInput);

  // Switches one buffer and registers its spill file; signals blocked.
  template <typename B>
  bool switchBuffer(B& buffer, int mode);

  TypeTraits& field;
  int storageMode = kMemory;
  int status = 0;
  bool textInput;
  uint64_t count = 0;

 private:
  std::vector<std::string> registered_;
};

class FixedSizeDataSet : public DataSet {
 public:
  FixedSizeDataSet(TypeTraits& field, bool textInput);

  bool SetStorage(int mode) override;
  const int& ReadValue(IDataInput& input) override;
  void AppendValue(const void* value, uint64_t size) override;
  ColumnView GetView() const override;
  const std::string* GetFailedFileName() const override;

 protected:
  // Reads the value and appends it (NULL: zero bytes); isNull receives the
  // null flag.
  const int& readFixed(IDataInput& input, bool& isNull);
  // Holds a value in record memory (null: NULL, zero bytes) at `at`,
  // narrowed when compact.
  void place(char* at, const void* value) const;

  uint64_t size_;
  uint64_t stride_;  // size_, or 8 for a compact decimal
  Buffer data_;
};

class FixedSizeNullableDataSet : public FixedSizeDataSet {
 public:
  FixedSizeNullableDataSet(TypeTraits& field, bool textInput);

  bool SetStorage(int mode) override;
  const int& ReadValue(IDataInput& input) override;
  void AppendValue(const void* value, uint64_t size) override;
  ColumnView GetView() const override;
  const std::string* GetFailedFileName() const override;

 private:
  BitBuffer presence_;
};

class VariableSizeDataSet : public DataSet {
 public:
  VariableSizeDataSet(TypeTraits& field, bool textInput);

  bool SetStorage(int mode) override;
  const int& ReadValue(IDataInput& input) override;
  void AppendValue(const void* value, uint64_t size) override;
  ColumnView GetView() const override;
  const std::string* GetFailedFileName() const override;

 protected:
  // Parses or reads the value into the field type; appends its bytes and
  // offset unless it is NULL. isNull receives the null flag.
  const int& readVariable(IDataInput& input, bool& isNull);

  Buffer data_;
  Buffer offsets_;
};

class VariableSizeNullableDataSet : public VariableSizeDataSet {
 public:
  VariableSizeNullableDataSet(TypeTraits& field, bool textInput);

  bool SetStorage(int mode) override;
  const int& ReadValue(IDataInput& input) override;
  void AppendValue(const void* value, uint64_t size) override;
  ColumnView GetView() const override;
  const std::string* GetFailedFileName() const override;

 private:
  BitBuffer presence_;
};

// SetStorage with exactly one FAIL line on failure: the buffer's own line
// when a file cannot be created, else "Can't write temporary file: '%s'."
// (to file) or "Can't read temporary file: '%s'." (to memory).
bool SwitchStorage(DataSet& column, int mode);

}  // namespace kiv
