// Test helpers for the record loop's fast paths: prepared fields from a
// definition text and generated records in the binary or text stream. One
// thread; the fields own nothing of the caller's.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/io/file_output.h"
#include "testing/memory_file.h"
#include "testing/numeric_fields.h"

namespace kiv::testing {

// Prepared fields separated by default by ',' and '\n' (or the given
// separators; the process defaults are restored afterwards).
inline TypeTraitsCollection DefineFields(const std::string& text,
                                         Separator field = Separator{{',', 0}, 1},
                                         Separator record = Separator{{'\n', 0}, 1}) {
  EnsureOptions();
  const auto fieldSeparator = g_TypeTraitsOptions->fieldSeparator;
  const auto recordSeparator = g_TypeTraitsOptions->recordSeparator;
  g_TypeTraitsOptions->fieldSeparator = field;
  g_TypeTraitsOptions->recordSeparator = record;
  TypeTraitsCollection fields;
  const auto error = TypeTraitsParser::ParseFields(text, fields);
  EXPECT_FALSE(error) << *error;
  for (auto& f : fields) f->Prepare();
  g_TypeTraitsOptions->fieldSeparator = fieldSeparator;
  g_TypeTraitsOptions->recordSeparator = recordSeparator;
  return fields;
}

// n generated records, as the binary stream (or the text stream).
inline std::string GenerateRecords(TypeTraitsCollection& fields, int n, bool text = false) {
  MemoryFile m;
  {
    BufferedFileOutput out(m.get(), false);
    for (int i = 0; i < n; ++i)
      for (auto& f : fields) {
        unsigned long size = 0;
        bool isNull = false;
        f->Generate(size, isNull);
        if (text) {
          out.flush();
          f->Print(m.get());
        } else {
          f->Write(out);
        }
      }
  }
  return m.str();
}

}  // namespace kiv::testing
