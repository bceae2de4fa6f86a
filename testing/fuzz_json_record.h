// Shared by the fuzz targets that read JSON records into field types: one
// record read the way kiv_read_json reads it with match-fields. Fuzzing
// only; one thread.
#pragma once

#include <string>
#include <vector>

#include "common/runtime/io/json_reader.h"
#include "testing/fuzz_fields.h"
#include "common/types/classes/read_context.h"

namespace kiv::fuzz {

// Reads one record's members (the opening brace taken) into the fields by
// name; unknown and repeated members are skipped, missing ones made NULL.
// True with the record's values in `record`; false with the problem in ctx
// or the parse error in the reader.
inline bool ReadJsonRecord(JsonReader& reader, TypeTraitsCollection& fields, ReadContext& ctx,
                           std::string& record) {
  static std::vector<unsigned long> sizes;
  static std::vector<char> seen;
  sizes.assign(fields.size(), 0);
  seen.assign(fields.size(), 0);
  while (reader.ReadKey()) {
    size_t i = 0;
    while (i < fields.size() && fields[i]->name != reader.key) ++i;
    if (i == fields.size() || seen[i]) {
      if (!reader.Skip()) return false;
      continue;
    }
    bool isNull = false;
    fields[i]->Read(reader, sizes[i], isNull, ctx);
    if (ctx.status != 0) {
      Check(ctx.status == 2);
      return false;
    }
    Check(isNull == fields[i]->IsNull());
    seen[i] = 1;
  }
  if (reader.kind != JsonReader::OBJECT_END) return false;
  record.clear();
  for (size_t i = 0; i < fields.size(); ++i) {
    TypeTraits& field = *fields[i];
    if (!seen[i]) {
      if (!field.nullable) return false;
      field.Null(sizes[i], false);
    }
    AppendHeldValue(field, sizes[i], record);
  }
  return true;
}

}  // namespace kiv::fuzz
