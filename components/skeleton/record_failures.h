// The FAIL lines of a failed field read or record write, shared by the
// component skeleton, the sort code and kiv_lookup_create. Each logs exactly one line; the
// bool functions return false so that callers can `return Report...(...)`.
// Stateless.
#pragma once

#include <string>
#include <string_view>

namespace kiv {

class TypeTraits;
class BufferedFileOutput;

// "Field reading failed: ..." in its text-input form (full name, record
// number, shortened token, type text) or its binary form; with an input
// number (from 1) "Field (input no. %lu) reading failed: ...".
void ReportReadFailure(const TypeTraits& field, unsigned long recordNo, bool text,
                       unsigned long inputNo = 0);

// The failure half of CheckWrite: "Output writing failed: '%s' (record no.
// %lu)." when the output failed, else "Field writing failed: ..., NULL in
// non-nullable field.".
bool ReportWriteFailure(const TypeTraits& field, const BufferedFileOutput& output,
                        unsigned long recordNo, std::string_view outputName);

// Judges the result of one field's Print/Write: non-zero passes.
inline bool CheckWrite(int result, const TypeTraits& field, const BufferedFileOutput& output,
                       unsigned long recordNo, std::string_view outputName = "standard output") {
  return result != 0 || ReportWriteFailure(field, output, recordNo, outputName);
}

// "Field write error: '%s' (record no. %lu)." of a document writer (XML,
// JSON, XLSX) that refused a field's value; the reason, when the writer gave one,
// follows the record number: "..., nan has no JSON form.".
void ReportFieldWriteError(const TypeTraits& field, unsigned long recordNo,
                           const std::string& reason);

// "Output writing failed: '%s' (record no. %lu)." / "Output writing failed: '%s'.".
bool ReportOutputFailure(std::string_view outputName, unsigned long recordNo);
bool ReportOutputFailure(std::string_view outputName);

// FAIL "Input records aren't sorted according to key: '%s' (record no. %lu)."
// or, with an input number (from 1), "Input records (input no. %lu) aren't
// sorted according to key: ...". Returns false.
bool ReportUnsortedRecord(const TypeTraits& keyField, unsigned long recordNo);
bool ReportUnsortedRecord(const TypeTraits& keyField, unsigned long inputNo,
                          unsigned long recordNo);

}  // namespace kiv
