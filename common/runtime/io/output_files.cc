/*
 * Opens output streams of three kinds: a file, a pipe to a command taken from an environment
 * variable, and a copy of a descriptor. The first two report trouble as a failure or a warning, as
 * the caller's flag asks. A pipe must be closed with CloseOutputHadoopPipe, because only the
 * command's exit status tells whether the output arrived.
 */
#include "common/runtime/io/output_files.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/runtime/io/io_env.h"
#include "common/runtime/string_helpers.h"

namespace kiv {

namespace {

void Report(bool failure, const char* format, const std::string& arg) {
  if (failure) {
    internal::IoFail(format, arg);
  } else {
    internal::IoWarning(format, arg);
  }
}

}  // namespace

FILE* OpenOutputFile(const char* path, open_mode mode, bool failure) {
  std::filesystem::path dir(path);
  dir.remove_filename();
  if (!dir.empty()) {
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) {
      std::filesystem::create_directories(dir, ec);
      if (ec) {
        Report(failure, "Error creating directory: '%s'.", dir.string());
        return nullptr;
      }
    }
  }
  // The x makes fopen fail on an existing file, whereas "wb" empties it.
  const char* how = mode == open_mode::create_new ? "wxb" : mode == open_mode::append ? "ab" : "wb";
  FILE* file = std::fopen(path, how);
  if (file == nullptr) Report(failure, "Can't open file for output: '%s'.", path);
  return file;
}

FILE* OpenOutputHadoopPipe(const char* path, open_mode mode, bool failure) {
  const char* name = mode == open_mode::create_new ? "HADOOP_FS_PUT"
                     : mode == open_mode::append   ? "HADOOP_FS_APPEND"
                                                   : "HADOOP_FS_PUT_FORCE";
  const char* command = std::getenv(name);
  if (command == nullptr) {
    Report(failure, "%s variable is not defined.", name);
    return nullptr;
  }
  if (*command == '\0') {
    Report(failure, "%s variable doesn't contain any characters.", name);
    return nullptr;
  }
  // The command goes to the shell as it stands, so it may carry its own arguments; the path is
  // quoted to stay one word.
  const std::string line = std::string(command) + " - " + ShellQuote(path);
  FILE* pipe = ::popen(line.c_str(), "w");
  if (pipe == nullptr) Report(failure, "Can't open pipe stream to process: '%s'.", line);
  return pipe;
}

bool CloseOutputHadoopPipe(FILE* pipe) {
  if (pipe == nullptr) return false;
  // Flushed here so that a failed last write is noticed; pclose still runs afterwards to collect
  // the child process.
  const bool flushed = std::fflush(pipe) == 0 && !std::ferror(pipe);
  const int status = ::pclose(pipe);
  return flushed && status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

FILE* OpenOutputDescriptor(int fd) {
  // Closing the returned stream closes only this copy, and the caller's descriptor stays open.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  FILE* file = ::fdopen(copy, "wb");
  // A failed fdopen does not close the descriptor, so the copy would leak.
  if (file == nullptr) ::close(copy);
  return file;
}

}  // namespace kiv
