// Temporary files of kiv_sort: their names, their exclusive creation, and
// their removal when the process is ended by SIGINT, SIGTERM or SIGHUP.
//
// Names are KIV_TEMPORARY_FILES_PATH (verbatim, no "/" added) followed by
// "kiv_sort:<kind>:<field>:<pid>"; bytes of the field name other than
// letters, digits, '_', '-' and '.' are written as "%XX", and a very long
// name is cut and completed by a hash, so a field name never adds a path
// component and never makes the file name too long.
//
// Every path that holds a file of this process is registered; the signal
// handler (InstallTemporaryFileCleanup) unlinks the registered paths and
// then ends the process by the same signal. The registry is changed only
// by the main thread, while those signals are blocked (StopSignalBlock);
// the other threads of a sort with temporary files start with them blocked
// (StartThread), so the handler runs on the main thread alone and never
// sees the registry half changed.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "common/runtime/signals.h"

namespace kiv {

// The field name as it appears in a temporary file name.
std::string EncodeTemporaryFileField(std::string_view fieldName);

// KIV_TEMPORARY_FILES_PATH + "kiv_sort:<kind>:<encoded field>:<pid>".
std::string TemporaryFileName(std::string_view kind, std::string_view fieldName);

// Installs the handlers (signals that are ignored stay ignored) and ignores
// SIGXFSZ, so that a file over the size limit is a failed write. Idempotent.
void InstallTemporaryFileCleanup();

// Adds or removes a path of the registry; call with the signals blocked.
void RegisterTemporaryFile(const std::string& path);
void UnregisterTemporaryFile(const std::string& path);

// Creates the file exclusively (mode 0600, an existing file or link is never
// followed or reused) for reading and writing, and registers it. Null when
// it cannot be created.
FILE* CreateTemporaryFile(const std::string& path);

// A file made by CreateTemporaryFile: closed, unlinked and unregistered on
// destruction.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  ~TemporaryFile() { reset(); }
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  FILE* get() const { return file_; }
  const std::string& path() const { return path_; }
  void reset();

 private:
  FILE* file_ = nullptr;
  std::string path_;
};

}  // namespace kiv
