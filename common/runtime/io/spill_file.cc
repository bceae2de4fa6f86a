/*
 * Creates, fills, reads back and deletes a temporary file through one stdio stream. Each transfer
 * seeks first, which also meets stdio's rule for switching between reading and writing.
 */
#include "common/runtime/io/spill_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "common/runtime/io/io_env.h"

namespace kiv::internal {

FILE* CreateSpillFile(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "w+b");
  // The file was created just above, so it is removed again; left behind, it would make the next
  // exclusive creation fail.
  if (file == nullptr) {
    ::close(fd);
    ::unlink(name.c_str());
    return nullptr;
  }
  std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

bool OpenSpillFile(FILE*& file, const std::string& name) {
  if (file != nullptr) return true;
  file = CreateSpillFile(name);
  if (file != nullptr) return true;
  IoFail("Can't open temporary file for writing: '%s'.", name);
  return false;
}

bool WriteSpill(FILE* file, uint64_t offset, const void* data, size_t n) {
  if (n == 0) return true;
  if (::fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  const bool ok = std::fwrite(data, 1, n, file) == n && std::fflush(file) == 0;
  // Resets the sticky error flag, so one failed transfer does not mark later ones.
  std::clearerr(file);
  return ok;
}

bool ReadSpill(FILE* file, uint64_t offset, void* data, size_t n) {
  if (n == 0) return true;
  if (::fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  const bool ok = std::fread(data, 1, n, file) == n;
  std::clearerr(file);
  return ok;
}

void RemoveSpillFile(FILE* file, const std::string& name) {
  std::fclose(file);
  ::unlink(name.c_str());
}

}  // namespace kiv::internal
