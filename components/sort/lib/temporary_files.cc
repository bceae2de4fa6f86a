/*
 * Names, creates and removes temporary files so that a stop signal leaves none of the registered
 * ones behind. CreateTemporaryFile opens and registers a path, and TemporaryFile::reset unlinks
 * and unregisters it, both under a StopSignalBlock. Until then the path stays in the vector behind
 * Registry(), which OnTerminatingSignal reaches through g_registry once
 * InstallTemporaryFileCleanup has set it.
 */
#include "components/sort/lib/temporary_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/runtime/boot.h"
#include "common/runtime/signals.h"
#include "common/runtime/string_helpers.h"

namespace kiv {
namespace {

// Paths of this process's temporary files. Changed only with the signals
// blocked; read by the handler.
std::vector<std::string>& Registry() {
  // Allocated and not deleted, so the vector outlives static destruction and the handler can still
  // read it during exit.
  static std::vector<std::string>* registry = new std::vector<std::string>();
  return *registry;
}

std::vector<std::string>* g_registry = nullptr;

void OnTerminatingSignal(int signal) {
  // Goes through the plain pointer, so the handler does not run the first-use initialisation
  // inside Registry().
  if (g_registry != nullptr)
    for (const std::string& path : *g_registry) ::unlink(path.c_str());
  EndBySignal(signal);
}

bool SafeNameByte(unsigned char c) {
  // '%' and ':' are left out because they mark an escape and separate the parts of the file name;
  // '/' would add a directory. "a/b" becomes "a%2Fb".
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

// A file-name component stays well below NAME_MAX (255) with kind and pid.
constexpr size_t kMaxEncodedField = 160;

}  // namespace

std::string EncodeTemporaryFileField(std::string_view fieldName) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(fieldName.size());
  for (const char ch : fieldName) {
    // A plain char can be negative, which would make the shifted value a bad index into kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (SafeNameByte(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  if (out.size() > kMaxEncodedField) {
    // FNV-1a of the whole name keeps long names apart.
    uint64_t hash = 14695981039346656037ull;
    for (const char ch : fieldName) {
      hash ^= static_cast<unsigned char>(ch);
      hash *= 1099511628211ull;
    }
    // 143 bytes are kept, and '~' with 16 hex digits brings the result to exactly 160.
    out.resize(kMaxEncodedField - 17);
    out += FormatString("~%016lx", static_cast<unsigned long>(hash));
  }
  return out;
}

std::string TemporaryFileName(std::string_view kind, std::string_view fieldName) {
  const std::string& prefix = std::get<TEMPORARY_FILES_PATH>(*g_Options);
  return prefix + "kiv_sort:" + std::string(kind) + ":" + EncodeTemporaryFileField(fieldName) +
         ":" + std::to_string(static_cast<long>(::getpid()));
}

void InstallTemporaryFileCleanup() {
  StopSignalBlock block;
  if (g_registry != nullptr) return;
  // Set before the handler is installed. Paths registered earlier are covered too, as they are in
  // the same vector.
  g_registry = &Registry();
  InstallSignalHandler(kStopSignals, OnTerminatingSignal);
  // A file that outgrows RLIMIT_FSIZE fails its write (reported, files
  // removed on the way out) instead of killing the process.
  ::signal(SIGXFSZ, SIG_IGN);
}

void RegisterTemporaryFile(const std::string& path) {
  std::vector<std::string>& registry = Registry();
  if (std::find(registry.begin(), registry.end(), path) == registry.end())
    registry.push_back(path);
}

void UnregisterTemporaryFile(const std::string& path) {
  std::vector<std::string>& registry = Registry();
  const auto it = std::find(registry.begin(), registry.end(), path);
  if (it != registry.end()) registry.erase(it);
}

FILE* CreateTemporaryFile(const std::string& path) {
  // Held from the open to the registration; a signal in between would otherwise end the process
  // with a file the handler does not know.
  StopSignalBlock block;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "w+b");
  if (file == nullptr) {
    ::close(fd);
    ::unlink(path.c_str());
    return nullptr;
  }
  RegisterTemporaryFile(path);
  return file;
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), path_(std::move(other.path_)) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  // Without this test, a self-assignment would close and unlink the object's own file.
  if (this != &other) {
    reset();
    file_ = std::exchange(other.file_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

void TemporaryFile::reset() {
  // A null file_ marks an empty or moved-from object, so a path is not unlinked twice.
  if (file_ == nullptr) return;
  StopSignalBlock block;
  std::fclose(file_);
  file_ = nullptr;
  ::unlink(path_.c_str());
  UnregisterTemporaryFile(path_);
}

}  // namespace kiv
