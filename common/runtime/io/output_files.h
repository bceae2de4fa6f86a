// Opening further outputs: files in one of three open modes (missing parent
// directories created), numbered descriptors, and pipes to a Hadoop
// file-system command for "hdfs://" paths. No state is kept; the caller owns
// and closes what is returned. Failures are WARNING lines and a null result.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kiv {

enum class open_mode : int {
  create = 0,      // create or overwrite
  create_new = 1,  // create only when the file does not exist
  append = 2,
};

// Opened file, or null (WARNING logged, FAIL with `failure`). Close with fclose.
FILE* OpenOutputFile(const char* path, open_mode mode, bool failure = false);

// Write end of a pipe to the command of HADOOP_FS_PUT_FORCE, HADOOP_FS_PUT or
// HADOOP_FS_APPEND (by mode), which receives "-" and the path as one quoted
// argument; null on failure (WARNING logged, FAIL with `failure`). Close with
// CloseOutputHadoopPipe.
FILE* OpenOutputHadoopPipe(const char* path, open_mode mode, bool failure = false);

// pclose of a pipe from OpenOutputHadoopPipe. True only when the command
// exited with status 0 (a failed put is a failure of the output).
bool CloseOutputHadoopPipe(FILE* pipe);

// A stream writing to an already open descriptor (e.g. 3), over a duplicate
// of it so that fclose leaves the descriptor itself open and nothing is
// truncated. Null when the descriptor is not open. Close with fclose.
FILE* OpenOutputDescriptor(int fd);

}  // namespace kiv
