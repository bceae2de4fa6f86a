// Avro form of struct and vector: a struct is an Avro record of its members
// that have an Avro form (kiv::HasAvroForm; the schema leaves the others
// out, and they read as NULL), a vector an Avro array written as one block
// of all its elements. A nullable struct or vector is the union
// ["null", value]. Members and elements read and write through their own
// Avro slots.
#include <cstring>

#include "common/types/classes/names.h"
#include "common/types/avro/avro_slots.h"
#include "common/types/classes/output_error.h"
#include "common/types/classes/struct_type_traits.h"
#include "common/types/classes/vector_type_traits.h"

namespace kiv {

namespace {

// Steps over a value without an Avro form in record memory.
void SkipMember(const TypeTraits& member, const void*& cursor, unsigned long size) {
  thread_local OutputErrorContext ctx;
  member.FindOutputErrors(ctx, cursor, size, true);
  ctx.errors.clear();
  ctx.path.clear();
}

}  // namespace

// --- struct

bool StructTypeTraits::Read(AvroDataFileReaderBase& reader, unsigned long& size, bool& isNull) {
  switch (internal::ReadAvroUnion(*this, reader, size, isNull)) {
    case internal::AvroTake::Failed:
      return false;
    case internal::AvroTake::Null:
      valueIsNull = true;
      isNull = true;
      return true;
    case internal::AvroTake::Value:
      break;
  }
  valueIsNull = false;
  isNull = false;
  for (const auto& m : members) {
    if (!HasAvroForm(*m)) {
      if (!m->nullable) return false;
      m->Null(size, true);
      continue;
    }
    bool flag = true;
    if (!m->Read(reader, size, flag)) return false;
  }
  return true;
}

void StructTypeTraits::Write(AvroDataFileWriterBase& writer) const {
  if (!internal::WriteAvroUnion(*this, writer, !valueIsNull)) return;
  for (const auto& m : members)
    if (HasAvroForm(*m)) m->Write(writer);
}

void StructTypeTraits::Write(AvroDataFileWriterBase& writer, const void*& cursor,
                             unsigned long size, bool withNullFlag) const {
  if (!internal::WriteAvroUnion(*this, writer,
                                getDataAndAdvance(cursor, 0, withNullFlag) != nullptr))
    return;
  for (const auto& m : members) {
    if (HasAvroForm(*m)) {
      m->Write(writer, cursor, size, true);
    } else {
      SkipMember(*m, cursor, size);
    }
  }
}

// --- vector

bool VectorTypeTraits::Read(AvroDataFileReaderBase& reader, unsigned long& size, bool& isNull) {
  switch (internal::ReadAvroUnion(*this, reader, size, isNull)) {
    case internal::AvroTake::Failed:
      return false;
    case internal::AvroTake::Null:
      valuePtr = nullptr;
      isNull = true;
      return true;
    case internal::AvroTake::Value:
      break;
  }
  TypeTraits& e = *element;
  value.Clear();
  valuePtr = &value;
  uint64_t count = 0;
  value.AddData(&count, sizeof count);
  for (unsigned long block = reader.ArrayStart(); block != 0; block = reader.ArrayNext()) {
    for (unsigned long i = 0; i < block; ++i, ++count) {
      unsigned long scratch = 0;
      bool flag = true;
      if (!e.Read(reader, scratch, flag)) return false;
      void* dst = value.IncreaseSize(scratch).second;
      e.Dump(dst, true);
    }
  }
  if (!reader.ok) return false;
  std::memcpy(value.GetData(), &count, sizeof count);
  size += value.GetUsed();
  isNull = false;
  return true;
}

namespace {

void WriteElements(const TypeTraits& e, AvroDataFileWriterBase& writer, const void* countData,
                   const void*& cursor, unsigned long size) {
  uint64_t count;
  std::memcpy(&count, countData, sizeof count);
  writer.ArrayStart();
  writer.SetItemCount(count);
  for (uint64_t i = 0; i < count; ++i) {
    writer.StartItem();
    e.Write(writer, cursor, size, true);
  }
  writer.ArrayEnd();
}

}  // namespace

void VectorTypeTraits::Write(AvroDataFileWriterBase& writer) const {
  if (!internal::WriteAvroUnion(*this, writer, valuePtr != nullptr)) return;
  const void* cursor = value.GetData() + sizeof(uint64_t);
  WriteElements(*element, writer, value.GetData(), cursor, value.GetUsed());
}

void VectorTypeTraits::Write(AvroDataFileWriterBase& writer, const void*& cursor,
                             unsigned long size, bool withNullFlag) const {
  const void* p = getDataAndAdvance(cursor, sizeof(uint64_t), withNullFlag);
  if (!internal::WriteAvroUnion(*this, writer, p != nullptr)) return;
  WriteElements(*element, writer, p, cursor, size);
}

}  // namespace kiv
