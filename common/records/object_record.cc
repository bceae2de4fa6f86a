/*
 * Keeps one constructed object per top-level field, fills it from a stream or from record-memory
 * bytes, and writes it out. Init allocates the storages, the fill methods build in them and set
 * values, and Write looks only at values, where null stands for NULL. The definition must outlive
 * the record, because release needs each field's destroy call and alignment.
 */
#include "common/records/object_record.h"

#include <cstdio>
#include <new>

#include "common/records/memory_record.h"
#include "common/runtime/object_cache.h"
#include "common/runtime/io/data_input.h"
#include "common/runtime/io/file_output.h"
#include "common/records/output_error.h"

namespace kiv {

ObjectRecord::~ObjectRecord() { release(); }

// Each object is destroyed before its memory goes back, with the alignment it was allocated with.
// Without storages the definition is not touched, so a record never initialised can be destroyed
// too.
void ObjectRecord::release() {
  for (size_t i = 0; i < storages.size(); ++i) {
    const TypeTraits& field = *(*definition)[i];
    field.DestroyObjects(storages[i], 1);
    ::operator delete(storages[i], std::align_val_t(field.objectAlignment));
  }
  storages.clear();
}

void ObjectRecord::Init(const TypeTraitsCollection& fields) {
  // Has to precede the new definition, since the old storages are destroyed through the old
  // fields.
  release();
  definition = &fields;
  // With the room reserved, push_back cannot fail and lose a storage just allocated.
  storages.reserve(fields.size());
  for (const auto& field : fields) {
    void* storage = ::operator new(field->objectSize != 0 ? field->objectSize : 1,
                                   std::align_val_t(field->objectAlignment));
    field->CreateObjects(storage, 1);
    storages.push_back(storage);
  }
  values.assign(fields.size(), nullptr);
  status = 0;
}

void ObjectRecord::Reset(ObjectCache& cache) {
  for (size_t i = 0; i < values.size(); ++i)
    (*definition)[i]->ResetObject(cache, storages[i], values[i]);
}

void ObjectRecord::FromMemory(ObjectCache& cache, unsigned long index, const void* data,
                              unsigned long size) {
  const void* cursor = data;
  (*definition)[index]->WriteToObject(cache, storages[index], values[index], cursor, size, false);
}

void ObjectRecord::FromMemory(ObjectCache& cache, const MemoryRecord& record) {
  for (unsigned long i = 0; i < values.size(); ++i) {
    const void* data;
    unsigned long size;
    // A NULL arrives as a null pointer, even where the size is that of a fixed-size field.
    record.GetField(i, data, size);
    FromMemory(cache, i, data, size);
  }
}

const int& ObjectRecord::ReadField(ObjectCache& cache, IDataInput& input, unsigned long index,
                                   bool text) {
  TypeTraits& field = *(*definition)[index];
  status = text ? field.ParseObject(input, cache, storages[index], values[index])
                : field.ReadObject(input, cache, storages[index], values[index]);
  // An end of input after the first field is a broken record, not a clean end.
  if (index != 0 && status == 1) status = 2;
  return status;
}

std::optional<ObjectWriteError> ObjectRecord::Write(IFileOutput& output, bool text) const {
  // A NULL the record cannot hold fails the record before any of it is
  // written, in both streams (text would print it as an empty value).
  thread_local OutputErrorContext check;
  for (unsigned long i = 0; i < values.size(); ++i) {
    // The context is reused across fields and calls; a leftover NULL error would otherwise fail
    // the next field.
    check.errors.clear();
    check.path.clear();
    (*definition)[i]->FindObjectOutputErrors(check, values[i]);
    for (const OutputErrorData& e : check.errors)
      if (e.kind == OutputErrorData::NULL_IN_NOT_NULLABLE)
        return ObjectWriteError{ObjectWriteError::NULL_VALUE, i};
  }
  FILE* file = output.GetFile();
  for (unsigned long i = 0; i < values.size(); ++i) {
    TypeTraits& field = *(*definition)[i];
    // Here nonzero means success, unlike the status of ReadField.
    if ((text ? field.PrintObject(file, values[i]) : field.WriteObject(output, values[i])) != 0)
      continue;
    // The stream is asked first, so a failed output is not blamed on the value; what is neither
    // that nor a NULL is reported as out of range.
    if (output.HasFailed() || (file != nullptr && std::ferror(file)))
      return ObjectWriteError{ObjectWriteError::OUTPUT, i};
    OutputErrorContext ctx(false);
    field.FindObjectOutputErrors(ctx, values[i]);
    for (const OutputErrorData& e : ctx.errors)
      if (e.kind == OutputErrorData::NULL_IN_NOT_NULLABLE)
        return ObjectWriteError{ObjectWriteError::NULL_VALUE, i};
    return ObjectWriteError{ObjectWriteError::OUT_OF_RANGE, i};
  }
  return std::nullopt;
}

}  // namespace kiv
