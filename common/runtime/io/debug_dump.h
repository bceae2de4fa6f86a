// Writing the debug dump file of a failed record. Best effort: a file that
// cannot be created is a DEBUG log line, never a failure of the run.
#pragma once

#include <string>

#include "common/runtime/io/data_input.h"

namespace kiv {

class Buffer;

// Writes the bytes the input keeps for the dump to path (nothing when the
// input keeps none or the path is empty).
void LogDebugDump(const IInputDebugDump& input, const std::string& path);
// Writes the bytes the buffer holds in memory to path (nothing when the path
// is empty).
void LogDebugDump(const Buffer& buffer, const std::string& path);

}  // namespace kiv
