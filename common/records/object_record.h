// kiv::ObjectRecord: one record of a record definition held as one typed value
// object per top-level field (object mode). The definition is not owned and
// must outlive the record; each field's object storage is owned; nested
// objects come from a kiv::ObjectCache and are valid until it is recycled.
// A null value pointer is a NULL. Reads report through `status` (0 read, 1
// clean end of input at field 0, 2 error) and never log; Write reports the
// first field it could not write. One thread at a time.
#pragma once

#include <optional>
#include <vector>

#include "common/types/classes/type_traits.h"

namespace kiv {

class IDataInput;
class IFileOutput;
class MemoryRecord;
class ObjectCache;

// Why a field of an object record was not written.
struct ObjectWriteError {
  enum Kind {
    OUTPUT,        // the output failed
    NULL_VALUE,    // a NULL (at any depth) in a field that is not nullable
    OUT_OF_RANGE,  // a value the field's record form cannot hold
  };
  Kind kind;
  unsigned long field;  // top-level index
};

class ObjectRecord {
 public:
  ObjectRecord() = default;
  ObjectRecord(const ObjectRecord&) = delete;
  ObjectRecord& operator=(const ObjectRecord&) = delete;
  ~ObjectRecord();

  // Binds the record: one storage object per field (CreateObjects), every
  // value pointer null. Called before any other operation; binding again
  // first destroys the objects of the previous definition, which must still
  // be alive then.
  void Init(const TypeTraitsCollection& fields);
  // Every field gets its starting value (never NULL); nested objects from cache.
  void Reset(ObjectCache& cache);
  // Field `index` from its record-memory bytes (null data: NULL), no null flag.
  void FromMemory(ObjectCache& cache, unsigned long index, const void* data, unsigned long size);
  void FromMemory(ObjectCache& cache, const MemoryRecord& record);
  // Reads field `index` straight into its object (ParseObject or ReadObject);
  // an end of input at any field but the first becomes 2.
  const int& ReadField(ObjectCache& cache, IDataInput& input, unsigned long index, bool text);
  // Every field in order (PrintObject on the output's FILE, or WriteObject);
  // stops at the first field that fails and tells which and why. A NULL in a
  // field that is not nullable (at any depth) fails before anything is
  // written.
  std::optional<ObjectWriteError> Write(IFileOutput& output, bool text) const;

  const TypeTraitsCollection* definition = nullptr;  // not owned
  std::vector<void*> storages;                       // one object per field, owned
  std::vector<void*> values;                         // null for NULL
  int status = 0;

 private:
  // Destroys and frees the storage objects.
  void release();
};

}  // namespace kiv
