// The record loop of binary records printed as text, both ways, for the
// tests and the fuzz target of kiv::TextRecordPrinter: every record read by
// every field's Read and printed by its Print, or runs of the printer up to
// multiples of 1000 records with the general path for each record it leaves.
// Tests only; one thread.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "common/runtime/io/memory_input.h"
#include "common/types/fastpaths/record_printer.h"

namespace kiv::testing {

struct PrintOutcome {
  size_t records = 0;   // printed
  size_t failedAt = 0;  // the record whose printing failed (0: none)
  size_t fast = 0;      // records the printer took
};

// One record at bytes[at...] read by every field's Read and printed by its
// Print; false at the end or when a read or print fails.
inline bool PrintOne(TypeTraitsCollection& fields, const std::string& bytes, size_t& at, FILE* out,
                     PrintOutcome& o) {
  MemoryInput in(false, bytes.data() + at, bytes.size() - at);
  for (auto& f : fields) {
    unsigned long size = 0;
    bool isNull = false;
    if (f->Read(in, size, isNull) != 0) return false;
  }
  at += in.GetPosition();
  for (auto& f : fields)
    if (f->Print(out) == 0) {
      o.failedAt = o.records + 1;
      return false;
    }
  ++o.records;
  return true;
}

inline PrintOutcome PrintGeneral(TypeTraitsCollection& fields, const std::string& bytes,
                                 FILE* out) {
  PrintOutcome o;
  size_t at = 0;
  while (PrintOne(fields, bytes, at, out, o)) {
  }
  return o;
}

inline PrintOutcome PrintFast(TextRecordPrinter& printer, TypeTraitsCollection& fields,
                              const std::string& bytes, FILE* out) {
  PrintOutcome o;
  size_t at = 0;
  for (;;) {
    size_t n = 0;
    bool failed = false;
    at += printer.Print(out, bytes.data() + at, bytes.size() - at, 1000 - o.records % 1000, n,
                        failed);
    o.records += n;
    o.fast += n;
    if (failed) {
      o.failedAt = o.records + 1;
      return o;
    }
    if (!PrintOne(fields, bytes, at, out, o)) return o;
  }
}

}  // namespace kiv::testing
