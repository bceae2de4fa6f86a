// Shared by the fuzz targets of the file-format readers: a prepared
// definition, the binary record form of the held values, the bytes a
// writer puts out, and the input as a file for readers that open a path.
// Fuzzing only; one thread.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/boot.h"
#include "common/runtime/io/file_output.h"
#include "common/types/fuzz_fields.h"
#include "common/types/type_traits.h"
#include "components/skeleton/json_fields.h"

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

// The bytes written through a BufferedFileOutput by `write`.
template <typename Write>
std::string Written(Write write) {
  char* bytes = nullptr;
  size_t length = 0;
  FILE* file = open_memstream(&bytes, &length);
  Check(file != nullptr);
  {
    BufferedFileOutput out(file, false);
    write(out);
    Check(out.Finish());
  }
  std::fclose(file);
  std::string result(bytes, length);
  std::free(bytes);
  return result;
}

// The held values in the binary record form.
inline std::string HeldRecord(TypeTraitsCollection& fields) {
  return Written([&](BufferedFileOutput& out) {
    for (auto& field : fields) Check(field->Write(out) != 0);
  });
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
