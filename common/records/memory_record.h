// kiv::MemoryRecord: one record of a record definition held as the
// record-memory bytes of each top-level field (no null flag; NULL is a null
// data pointer). The definition is not owned and must outlive the record;
// the field buffers are owned and reused record after record, so a field's
// bytes stay valid until that field is read again. One thread at a time.
#pragma once

#include <string>
#include <vector>

#include "common/types/classes/type_traits.h"

namespace kiv {

class IDataInput;
class IFileOutput;

class MemoryRecord {
 public:
  // Binds the record to the definition: one buffer per top-level field, every
  // data pointer null.
  void Init(const TypeTraitsCollection& fields);

  // Reads field `index` (text: Parse family, binary: Read family); an end of
  // input at any field but the first becomes 2.
  const int& ReadField(IDataInput& input, unsigned long index, bool text);

  // The bytes of field `index`: a fixed-size field gives its data pointer
  // (null for NULL) and its fixed size; a variable-size field its bytes, or a
  // null pointer and 0 for NULL.
  void GetField(unsigned long index, const void*& data, unsigned long& size) const {
    const TypeTraits& field = *(*definition)[index];
    data = this->data[index];
    if (field.fixedSize > 0) {
      size = field.fixedSize;
    } else if (data != nullptr) {
      data = buffers[index].data();
      size = buffers[index].size();
    } else {
      size = 0;
    }
  }

  // Writes field `index` through `type` (record-memory Print on the output's
  // FILE for text, Write for binary; no null flag).
  void WriteField(IFileOutput& output, unsigned long index, TypeTraits& type, bool text) const;
  void WriteField(IFileOutput& output, unsigned long index, bool text) const;
  void WriteFields(IFileOutput& output, bool text) const;
  // WriteField with the Print/Write result: 0 when the output failed or the
  // type cannot carry the value (a NULL in a field that is not nullable).
  int writeField(IFileOutput& output, unsigned long index, TypeTraits& type, bool text) const;

  const TypeTraitsCollection* definition = nullptr;  // not owned
  std::vector<std::string> buffers;                  // one per top-level field
  std::vector<const void*> data;                     // null for NULL
  int status = 0;
};

}  // namespace kiv
