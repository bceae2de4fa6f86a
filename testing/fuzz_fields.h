// Shared by the fuzz targets of the field types: a definition of every kind
// of field, parsed and prepared once, and the invariant of a value held after
// Parse/Read/Generate. Fuzzing only; one thread.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/boot.h"
#include "common/types/classes/type_traits.h"

namespace kiv::fuzz {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// Fields separated by ",", records by a line feed.
inline TypeTraitsCollection& Fields() {
  static TypeTraitsCollection fields = [] {
    ::setenv("KIV_DEFAULT_FIELD_SEPARATOR", ",", 1);
    ::setenv("KIV_DEFAULT_RECORD_SEPARATOR", "\n", 1);
    Boot("fields_fuzz");
    TypeTraitsCollection f;
    const auto error = TypeTraitsParser::ParseFields(
        "i int null=\"-\"\n"
        "c uchar\n"
        "s string null=\"-\"\n"
        "q string(3)\n"
        "m decimal(12,2) null=\"-\"\n"
        "x double\n"
        "d date null=\"-\"\n"
        "t timestamp\n"
        "v vector\n"
        "  long\n"
        "st struct\n"
        "  u ustring null=\"-\"\n"
        "  w vector\n"
        "    string\n",
        f);
    Check(!error);
    for (auto& field : f) field->Prepare();
    f.back()->lastField = true;
    return f;
  }();
  return fields;
}

// A definition parsed from `text` (the process booted first), keeping the
// top-level fields of the types `supported` answers true for, prepared.
inline TypeTraitsCollection Define(const char* text, bool (TypeTraits::*supported)() const) {
  Fields();
  TypeTraitsCollection f;
  Check(!TypeTraitsParser::ParseFields(text, f));
  std::erase_if(f, [&](const auto& field) { return !((*field).*supported)(); });
  Check(!f.empty());
  for (auto& field : f) field->Prepare();
  f.back()->lastField = true;
  return f;
}

// The held value dumps to exactly the size that Parse/Read/Generate reported
// (without the flag byte) and compares equal to itself.
inline void CheckHeldValue(TypeTraits& field, unsigned long size, bool isNull) {
  static std::vector<char> memory;
  if (memory.size() < size + 1) memory.resize(size + 1);
  void* cursor = memory.data();
  field.Dump(cursor, false);
  Check(static_cast<char*>(cursor) == memory.data() + size);
  if (isNull) return;
  static CompareFunctor equal;
  equal = field.getEqualFunctor(false);
  // Types without an equality (struct) have an empty functor.
  if (!equal.empty()) Check(equal.Test(memory.data(), size, memory.data(), size));
}

// Appends the held value to `record`: a null mark, then the dump, which
// must fill exactly the size that the read reported (without the flag byte).
inline void AppendHeldValue(TypeTraits& field, unsigned long size, std::string& record) {
  static std::vector<char> memory;
  if (memory.size() < size + 1) memory.resize(size + 1);
  void* cursor = memory.data();
  field.Dump(cursor, false);
  Check(static_cast<char*>(cursor) == memory.data() + size);
  record.push_back(field.IsNull() ? 'N' : 'V');
  record.append(memory.data(), size);
}

}  // namespace kiv::fuzz
