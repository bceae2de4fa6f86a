// kiv::FlowDataSet: abstract streaming column of one field's values over a run
// of consecutive records, addressed by absolute record index. The field type
// is not owned. Pointers from GetRecord stay valid until the next append or
// until the record is released. One thread at a time.
#pragma once

#include <memory>

#include "common/runtime/io/non_copyable.h"
#include "common/types/type_traits.h"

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
  virtual void FillObject(unsigned long index, ObjectCache& cache, ObjectRecord& record,
                          unsigned long field) const = 0;

  void WriteRecord(unsigned long index, IFileOutput& output) const;

  TypeTraits* type;  // not owned
  bool textInput;
  bool textOutput;
  int status = 0;
};

}  // namespace kiv
