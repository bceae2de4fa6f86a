// Internal to the test helper format_records: its modes and what they share.
// A mode gets the prepared fields of DEF and the file argument and returns
// the exit status (0, or 20 after one FAIL line). Single-threaded.
#pragma once

#include <functional>
#include <string>

#include "common/types/classes/type_traits.h"

namespace kiv {

class BufferedFileOutput;

namespace format_records {

// Logs FAIL `message`; returns 20.
int Fail(const std::string& message);

// Reads DEF's binary records from standard input into the fields' held
// values and calls `record` (record number from 1) after each; 0 at the end
// of the input, 20 after a FAIL line (a read failure, or `record` false,
// which has logged its own).
int ForEachInputRecord(TypeTraitsCollection& fields,
                       const std::function<bool(unsigned long recordNo)>& record);

// Writes the fields' held values as one binary record; false after a FAIL line.
bool WriteHeldRecord(TypeTraitsCollection& fields, BufferedFileOutput& out, unsigned long recordNo);

// Ends standard output: 0, or 20 after a FAIL line.
int FinishOutput(BufferedFileOutput& out);

// The modes, one file per format (format_records_<format>.cc).
int AvroWrite(TypeTraitsCollection& fields, const std::string& path);
int AvroRead(TypeTraitsCollection& fields, const std::string& path);
int ParquetWrite(TypeTraitsCollection& fields, const std::string& path);
int ParquetRead(TypeTraitsCollection& fields, const std::string& path);
int QvxWrite(TypeTraitsCollection& fields, const std::string& path);
int Asn1Read(TypeTraitsCollection& fields, const std::string& path);

}  // namespace format_records
}  // namespace kiv
