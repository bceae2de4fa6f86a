// kiv::FlowDataSet: abstract streaming column of one field's values over a run
// of consecutive records, addressed by absolute record index. The field type
// is not owned. Pointers from GetRecord stay valid until the next append or
// until the record is released. One thread at a time.
#pragma once

#include <memory>

#include "common/runtime/io/flow_buffer.h"
#include "common/runtime/io/non_copyable.h"
#include "common/types/classes/type_traits.h"

namespace kiv {

class IDataInput;
class IFileOutput;
class ObjectCache;
class ObjectRecord;
class ParquetReaderBase;

class FlowDataSet : private NonCopyable {
 public:
  FlowDataSet(TypeTraits* type, bool textInput, bool textOutput)
      : type(type), textInput(textInput), textOutput(textOutput) {}
  virtual ~FlowDataSet() = default;

  // Appends one value in record-memory form; null is NULL.
  virtual void AddRecord(const void* data, unsigned long size) = 0;
  // Reads the next value and appends it; heldBytes grows by the live bytes.
  virtual const int& ReadRecord(IDataInput& input, unsigned long& heldBytes) = 0;
  virtual bool ReadRecord(ParquetReaderBase& reader) = 0;
  // The bytes of record `index` (absolute); null for NULL.
  virtual const void* GetRecord(unsigned long index, unsigned long& size) const = 0;
  virtual void ReleaseRecords(unsigned long n) = 0;
  // Fills field `field` of an object record from record `index`
  // (ObjectRecord::FromMemory with GetRecord's bytes).
  virtual void FillObject(unsigned long index, ObjectCache& cache, ObjectRecord& record,
                          unsigned long field) const;

  // Writes record `index` (record-memory Print on the output's FILE for text
  // output, Write for binary; no null flag). The Print/Write result: 0 when
  // the output failed or the field cannot carry the value (NULL in a field
  // that is not nullable).
  int WriteRecord(unsigned long index, IFileOutput& output) const;

  // The data set for the field type: fixed or variable size, nullable or not.
  static std::unique_ptr<FlowDataSet> Create(TypeTraits& type, bool textInput, bool textOutput);

  TypeTraits* type;  // not owned
  bool textInput;
  bool textOutput;
  int status = 0;
};

// Values of a fixed data size; record i at data offset i x size.
class FlowFixedSizeDataSet : public FlowDataSet {
 public:
  FlowFixedSizeDataSet(TypeTraits* type, bool textInput, bool textOutput);

  void AddRecord(const void* data, unsigned long size) override;
  const int& ReadRecord(IDataInput& input, unsigned long& heldBytes) override;
  bool ReadRecord(ParquetReaderBase& reader) override;
  const void* GetRecord(unsigned long index, unsigned long& size) const override;
  void ReleaseRecords(unsigned long n) override;

  FlowBuffer data;
  uint64_t count = 0;

 protected:
  // Reads one value into reserved bytes; false (bytes taken back) on failure.
  // isNull tells whether the value read is NULL.
  bool readValue(IDataInput& input, bool& isNull);
  // Appends one value read through the Parquet reader.
  bool readParquetValue(ParquetReaderBase& reader, bool& isNull);
};

// Fixed size with one presence byte per record (1 value, 0 NULL).
class FlowFixedSizeNullableDataSet : public FlowFixedSizeDataSet {
 public:
  using FlowFixedSizeDataSet::FlowFixedSizeDataSet;

  void AddRecord(const void* data, unsigned long size) override;
  const int& ReadRecord(IDataInput& input, unsigned long& heldBytes) override;
  bool ReadRecord(ParquetReaderBase& reader) override;
  const void* GetRecord(unsigned long index, unsigned long& size) const override;
  void ReleaseRecords(unsigned long n) override;

  FlowBuffer presence;
};

// Values of variable size: their bytes, and one u64 absolute data offset per
// record in the offset window.
class FlowVariableSizeDataSet : public FlowDataSet {
 public:
  using FlowDataSet::FlowDataSet;

  void AddRecord(const void* data, unsigned long size) override;
  const int& ReadRecord(IDataInput& input, unsigned long& heldBytes) override;
  bool ReadRecord(ParquetReaderBase& reader) override;
  const void* GetRecord(unsigned long index, unsigned long& size) const override;
  void ReleaseRecords(unsigned long n) override;

  FlowBuffer data;
  FlowBuffer offsets;
  uint64_t count = 0;
  uint64_t releasedRecords = 0;
  uint64_t releasedBytes = 0;

 protected:
  // Appends the held value of the field type (after a read of size bytes).
  void appendHeld(unsigned long size, bool isNull);
  uint64_t offsetOf(uint64_t index) const;
};

// Variable size with one presence byte per record.
class FlowVariableSizeNullableDataSet : public FlowVariableSizeDataSet {
 public:
  using FlowVariableSizeDataSet::FlowVariableSizeDataSet;

  void AddRecord(const void* data, unsigned long size) override;
  const int& ReadRecord(IDataInput& input, unsigned long& heldBytes) override;
  bool ReadRecord(ParquetReaderBase& reader) override;
  const void* GetRecord(unsigned long index, unsigned long& size) const override;
  void ReleaseRecords(unsigned long n) override;

  FlowBuffer presence;
};

}  // namespace kiv
