// FAIL lines of the sort code: field read failures, output write failures
// and temporary-file failures. Each function logs exactly one line and
// returns false, so callers can end with `return Report...(...)`. Stateless.
#pragma once

#include <string>
#include <string_view>

namespace kiv {

class TypeTraits;
class BufferedFileOutput;

// "Field reading failed: ..." in its text-input form (full name, record
// number, shortened token, type text) or its binary form.
bool ReportFieldReadFailure(const TypeTraits& field, unsigned long recordNo, bool text);

// Judges a record-memory Print/Write result: non-zero passes; 0 is an output
// failure ("Output writing failed: '%s' (record no. %lu).") when the output
// failed, else a NULL the field cannot carry.
bool CheckFieldWrite(int result, const TypeTraits& field, const BufferedFileOutput& output,
                     unsigned long recordNo, std::string_view outputName);

bool ReportTemporaryFileCreateFailure(const std::string& path);
bool ReportTemporaryFileWriteFailure(const std::string& path);
bool ReportTemporaryFileReadFailure(const std::string& path);

}  // namespace kiv
