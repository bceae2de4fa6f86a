// Shared by the fuzz targets of the file-format readers: a prepared
// definition, the binary record form of the held values, the bytes a
// writer puts out, and the input as a file for readers that open a path.
// Fuzzing only; one thread.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/boot.h"
#include "common/runtime/io/file_output.h"
#include "common/types/classes/type_traits.h"
#include "components/skeleton/json_fields.h"
#include "testing/buffered_output.h"
#include "testing/fuzz_fields.h"

namespace kiv::fuzz {

// The fields of `definition`, parsed and prepared; each must satisfy
// `supported`.
inline TypeTraitsCollection PrepareFields(const char* program, const char* definition,
                                          FormatSupported supported) {
  Boot(program);
  TypeTraitsCollection fields;
  Check(!TypeTraitsParser::ParseFields(definition, fields));
  for (auto& field : fields) {
    field->Prepare();
    Check(((*field).*supported)());
  }
  fields.back()->lastField = true;
  return fields;
}

// The held values in the binary record form; none when one of them has
// no such form (the programs refuse the record with a FAIL line).
inline std::optional<std::string> HeldRecord(TypeTraitsCollection& fields) {
  bool written = true;
  std::string bytes = testing::Written([&](BufferedFileOutput& out) {
    for (auto& field : fields) written = written && field->Write(out) != 0;
  });
  if (!written) return std::nullopt;
  return bytes;
}

// `data` as the content of a memory file of this process (one per `name`,
// never removed from any disk); its path.
inline const std::string& AsFile(const char* name, const void* data, size_t size) {
  static const int fd = ::memfd_create(name, MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  Check(fd >= 0 && ::ftruncate(fd, 0) == 0);
  Check(::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
  return path;
}

}  // namespace kiv::fuzz
