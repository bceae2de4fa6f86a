// Teradata form of the byte-string field types: VARCHAR, a little-endian
// uint16 length and the bytes; values longer than 64000 bytes are cut there,
// a stored length above 64000 fails. NULL is a zero length.
#include <cstdint>

#include "common/types/classes/string_type_traits.h"
#include "common/types/teradata/teradata_slots.h"

namespace kiv {

const int& StringTypeTraits::ReadTeradata(IDataInput& input, bool isNull) {
  if (isNull) {
    setValue(nullptr, 0);
    return status = input.Skip(2);
  }
  uint16_t length;
  if (const int r = input.Read(&length, sizeof length); r != 0) return status = r;
  if (length > kTeradataMax) return status = 2;
  token.resize(length);
  if (length > 0 && input.Read(token.data(), length) != 0) return status = 2;
  setValue(token.data(), length);
  return status = 0;
}

unsigned long StringTypeTraits::GetTeradataWriteSize(bool& isNull) const {
  isNull = value.data == nullptr;
  return 2 + (isNull ? 0 : (value.size < kTeradataMax ? value.size : kTeradataMax));
}

void StringTypeTraits::WriteTeradata(BufferedFileOutput& out) const {
  const uint16_t length = value.data == nullptr       ? 0
                          : value.size < kTeradataMax ? static_cast<uint16_t>(value.size)
                                                      : static_cast<uint16_t>(kTeradataMax);
  out.Put(length);
  if (length > 0) out.Write(value.data, length);
}

}  // namespace kiv
