// kiv::ObjectRecord: one record of a record definition held as one typed value
// object per top-level field (object mode). The definition is not owned and
// must outlive the record; each field's object storage is owned; nested
// objects come from a kiv::ObjectCache and are valid until it is recycled.
// A null value pointer is a NULL. One thread at a time.
#pragma once

#include <vector>

#include "common/types/type_traits.h"

namespace kiv {

class IDataInput;
class IFileOutput;
class MemoryRecord;
class ObjectCache;

class ObjectRecord {
 public:
  void Init(const TypeTraitsCollection& fields);
  void Reset(ObjectCache& cache);
  void FromMemory(ObjectCache& cache, unsigned long index, const void* data, unsigned long size);
  void FromMemory(ObjectCache& cache, const MemoryRecord& record);
  const int& ReadField(ObjectCache& cache, IDataInput& input, unsigned long index, bool text);
  void Write(IFileOutput& output, bool text) const;

  const TypeTraitsCollection* definition = nullptr;  // not owned
  std::vector<void*> storages;                       // one object per field, owned
  std::vector<void*> values;                         // null for NULL
  int status = 0;
};

}  // namespace kiv
