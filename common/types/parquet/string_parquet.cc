// Parquet form of the byte-string field types: string(n) as a
// FIXED_LEN_BYTE_ARRAY column of n bytes, string and string(n) under a UTF-8
// locale (fixed size 0) as a BYTE_ARRAY column. The values are read as they
// are, without the length fit of the other formats.
#include "common/types/classes/data_file_base.h"
#include "common/types/classes/string_type_traits.h"

namespace kiv {

void StringTypeTraits::AddParquetColumn(ParquetWriterBase& writer) const {
  if (fixedSize != 0)
    writer.AddFixedLenByteArrayColumn(name, nullable, fixedSize);
  else
    writer.AddByteArrayColumn(name, nullable);
}

bool StringTypeTraits::CheckParquetColumnType(ParquetReaderBase& reader,
                                              unsigned long column) const {
  return fixedSize != 0 ? reader.CheckFixedLenByteArrayColumn(column, nullable, fixedSize)
                        : reader.CheckByteArrayColumn(column, nullable);
}

bool StringTypeTraits::Read(ParquetReaderBase& reader, unsigned long& size, bool& isNull) {
  const bool countFlag = isNull;
  if (nullable && countFlag) ++size;
  bool present;
  if (fixedSize != 0) {
    token.resize(fixedSize);
    char* p = token.data();
    if (!reader.ReadFixedLenByteArray(p, fixedSize)) return false;
    present = p != nullptr;
  } else {
    std::string* p = &token;
    if (!reader.ReadByteArray(p)) return false;
    present = p != nullptr;
  }
  if (!present) {
    setValue(nullptr, 0);
    isNull = true;
    return true;
  }
  setValue(token.data(), token.size());
  countValue(size, countFlag);
  isNull = false;
  return true;
}

void StringTypeTraits::Write(ParquetWriterBase& writer, const void* data,
                             unsigned long size) const {
  const char* bytes = static_cast<const char*>(data);
  if (fixedSize != 0)
    writer.WriteFixedLenByteArray(bytes);
  else
    writer.WriteByteArray(bytes, size);
}

}  // namespace kiv
