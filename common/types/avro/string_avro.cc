// Avro form of the byte-string field types: an Avro string of the value's
// bytes. string(n) applies its length fit on reading (a value of other than
// n bytes or characters would not fit its record form).
#include <vector>

#include "common/types/avro/avro_slots.h"
#include "common/types/classes/string_type_traits.h"

namespace kiv {

bool StringTypeTraits::Read(AvroDataFileReaderBase& reader, unsigned long& size, bool& isNull) {
  const bool countFlag = isNull;
  switch (internal::ReadAvroUnion(*this, reader, size, countFlag)) {
    case internal::AvroTake::Failed:
      return false;
    case internal::AvroTake::Null:
      setValue(nullptr, 0);
      isNull = true;
      return true;
    case internal::AvroTake::Value:
      break;
  }
  thread_local std::vector<char> bytes;
  if (!reader.ReadBytes(bytes)) return false;
  token.assign(bytes.data(), bytes.size());
  isNull = false;
  return takeToken(size, countFlag);
}

static void WriteAvroString(const StringTypeTraits& field, AvroDataFileWriterBase& writer,
                            const char* data, uint64_t length) {
  if (internal::WriteAvroUnion(field, writer, data != nullptr)) writer.WriteBytes(data, length);
}

void StringTypeTraits::Write(AvroDataFileWriterBase& writer) const {
  WriteAvroString(*this, writer, value.data, value.size);
}

void StringTypeTraits::Write(AvroDataFileWriterBase& writer, const void*& cursor,
                             unsigned long size, bool withNullFlag) const {
  uint64_t length = 0;
  const char* data = locate(cursor, size, withNullFlag, length);
  WriteAvroString(*this, writer, data, length);
}

}  // namespace kiv
