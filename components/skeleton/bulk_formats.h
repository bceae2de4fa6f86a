// What the bulk-load format components share (PostgreSQL binary COPY,
// Teradata FastLoad/FastExport): the COPY file signature and the check that
// every field of a record can be carried before any byte of it is written.
// Stateless.
#pragma once

#include "common/types/type_traits.h"

namespace kiv {

// "PGCOPY\n\377\r\n\0".
inline constexpr unsigned char kPgCopySignature[11] = {0x50, 0x47, 0x43, 0x4F, 0x50, 0x59,
                                                       0x0A, 0xFF, 0x0D, 0x0A, 0x00};

// A predicate of the held value (IsPostgreWritable, IsTeradataWritable).
using FormatWritable = bool (TypeTraits::*)() const;

// FAIL "Field writing failed: '%s' (record no. %lu), value out of range."
// for the first top-level field whose held value the format cannot carry;
// false then.
bool CheckWritable(const TypeTraitsCollection& fields, FormatWritable writable,
                   unsigned long recordNo);

}  // namespace kiv
