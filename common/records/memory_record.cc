/*
 * Moves one record at a time between a stream and one byte buffer per field. Init has to run
 * first, as it binds the definition and sizes the vectors; ReadField then fills a buffer and sets
 * its data pointer, and the write methods all go through writeField. The data pointer alone tells
 * whether a field is NULL.
 */
#include "common/records/memory_record.h"

#include "common/runtime/io/data_input.h"
#include "common/runtime/io/file_output.h"

namespace kiv {

void MemoryRecord::Init(const TypeTraitsCollection& fields) {
  definition = &fields;
  buffers.assign(fields.size(), std::string());
  // Fixed-size values are read straight into the buffer, so it needs its full length beforehand.
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i]->fixedSize > 0) buffers[i].resize(fields[i]->fixedSize);
  data.assign(fields.size(), nullptr);
  status = 0;
}

const int& MemoryRecord::ReadField(IDataInput& input, unsigned long index, bool text) {
  TypeTraits& field = *(*definition)[index];
  std::string& buffer = buffers[index];
  if (field.fixedSize > 0) {
    void* cursor = buffer.data();
    status = text ? field.ParseFixedSize(input, cursor) : field.ReadFixedSize(input, cursor);
    // A cursor set to null by the call means NULL; otherwise the value starts at the buffer's
    // beginning, wherever the cursor ended.
    data[index] = cursor == nullptr ? nullptr : buffer.data();
  } else {
    unsigned long size = 0;
    bool isNull = false;
    status = text ? field.Parse(input, size, isNull) : field.Read(input, size, isNull);
    if (status == 0) {
      if (isNull) {
        data[index] = nullptr;
      } else {
        // The size is known only after the read, and resize may move the bytes, so the data
        // pointer is taken afterwards.
        buffer.resize(size);
        void* cursor = buffer.data();
        field.Dump(cursor, false);
        data[index] = buffer.data();
      }
    }
  }
  // Only an end before field 0 is a clean end; later it means a record cut short.
  if (index != 0 && status == 1) status = 2;
  return status;
}

void MemoryRecord::WriteField(IFileOutput& output, unsigned long index, TypeTraits& type,
                              bool text) const {
  writeField(output, index, type, text);
}

int MemoryRecord::writeField(IFileOutput& output, unsigned long index, TypeTraits& type,
                             bool text) const {
  const void* cursor = data[index];
  unsigned long size = type.fixedSize;
  if (size == 0 && cursor != nullptr) size = buffers[index].size();
  // A zero-length value keeps a non-null cursor: it is not NULL.
  if (cursor != nullptr && type.fixedSize == 0) cursor = buffers[index].data();
  return text ? type.Print(output.GetFile(), cursor, size, false)
              : type.Write(output, cursor, size, false);
}

void MemoryRecord::WriteField(IFileOutput& output, unsigned long index, bool text) const {
  writeField(output, index, *(*definition)[index], text);
}

void MemoryRecord::WriteFields(IFileOutput& output, bool text) const {
  for (unsigned long i = 0; i < definition->size(); ++i)
    writeField(output, i, *(*definition)[i], text);
}

}  // namespace kiv
