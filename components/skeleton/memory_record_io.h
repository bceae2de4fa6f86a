// The read and the checked write of a whole kiv::MemoryRecord, with the FAIL
// lines and the debug dump of the record loop. The record and its definition
// belong to the caller. Stateless; single-threaded.
#pragma once

#include <string>
#include <string_view>

#include "common/records/memory_record.h"
#include "common/runtime/io/data_input.h"
#include "common/runtime/io/file_output.h"

namespace kiv {

// Reads one record into `record` (text or binary record stream), the record
// start marked for the debug dump: 0 read, 1 clean end (end of input at the
// first field), 2 read failure: FAIL line for recordNo (and inputNo, from 1,
// when not 0) and the debug dump written to debugFile.
int ReadMemoryRecord(MemoryRecord& record, IDataInput& input, bool text, unsigned long recordNo,
                     const std::string& debugFile, unsigned long inputNo = 0);

// Writes every field of the record (Print for text, Write for binary), with
// `debug` after the output-error check. False after the FAIL line of the
// failed write, which names `outputName` and recordNo.
bool WriteMemoryRecord(const MemoryRecord& record, IFileOutput& output, bool text, bool debug,
                       unsigned long recordNo, std::string_view outputName = "standard output");

}  // namespace kiv
