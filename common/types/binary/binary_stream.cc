// Binary record frame and the record-memory walk of the field types: the
// null flag byte and the value pointer of a value in record memory.

#include "common/runtime/io/data_input.h"
#include "common/runtime/io/file_output.h"
#include "common/types/classes/type_traits.h"

namespace kiv {

// Here NULL is the exact flag value 1, while readNullFlag tests only the low bit of a stream's
// flag.
bool TypeTraits::getNull(const void* p) const {
  return nullable && *static_cast<const unsigned char*>(p) == 1;
}

// Steps over one byte without checking nullable, so the caller must know that a flag is there.
void TypeTraits::advanceNull(const void*& cursor) const {
  cursor = static_cast<const char*>(cursor) + 1;
}

const void* TypeTraits::getDataAndAdvance(const void*& cursor, unsigned long size,
                                          bool withNullFlag) const {
  if (withNullFlag && nullable) {
    const bool isNull = *static_cast<const unsigned char*>(cursor) == 1;
    advanceNull(cursor);
    // A NULL has no value bytes after its flag, so size is not added.
    if (isNull) return nullptr;
  } else if (cursor == nullptr) {
    return nullptr;
  }
  const void* data = cursor;
  cursor = static_cast<const char*>(cursor) + size;
  return data;
}

TypeTraits::FlagWrite TypeTraits::writeNullFlag(BufferedFileOutput& out, bool isNull) const {
  // A field that is not nullable has no flag byte: a value goes on with nothing written, and a
  // NULL fails.
  if (!nullable) return isNull ? FlagWrite::Failed : FlagWrite::Value;
  const unsigned char flag = isNull ? 1 : 0;
  if (!out.Put(flag)) return FlagWrite::Failed;
  return isNull ? FlagWrite::Null : FlagWrite::Value;
}

bool TypeTraits::readNullFlag(IDataInput& input, unsigned long& size, bool countFlag,
                              bool& isNull) {
  // Counted before the read, so size includes the flag byte even when the read then fails.
  if (countFlag) size += 1;
  return readNullFlag(input, isNull);
}

bool TypeTraits::readNullFlag(IDataInput& input, bool& isNull) {
  unsigned char flag = 0;
  const int& s = input.Read(&flag, 1);
  if (s != 0) {
    status = s;
    return false;
  }
  isNull = (flag & 1) != 0;
  return true;
}

}  // namespace kiv
