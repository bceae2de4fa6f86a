// What the bulk-load format components share (PostgreSQL binary COPY,
// Teradata FastLoad/FastExport): the component frame, the COPY file
// signature and the check that every field of a record can be carried
// before any byte of it is written. Single-threaded, like every component.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/runtime/io/file_input.h"
#include "common/types/classes/type_traits.h"
#include "components/skeleton/component.h"
#include "components/skeleton/json_fields.h"

namespace kiv {

// "PGCOPY\n\377\r\n\0".
inline constexpr unsigned char kPgCopySignature[11] = {0x50, 0x47, 0x43, 0x4F, 0x50, 0x59,
                                                       0x0A, 0xFF, 0x0D, 0x0A, 0x00};

// A predicate of the held value (IsPostgreWritable, IsTeradataWritable).
using FormatWritable = bool (TypeTraits::*)() const;

// FAIL "Field writing failed: '%s' (record no. %lu), value out of range."
// for the first top-level field whose held value the format cannot carry;
// false then.
bool CheckWritable(const TypeTraitsCollection& fields, FormatWritable writable,
                   unsigned long recordNo);

// Why a bulk-format read failed: the field whose read failed, or else the
// text of the FAIL line.
struct BulkReadFailure {
  const TypeTraits* field = nullptr;
  std::string message;
};

// Logs the FAIL line of `failure` (a field's "Field reading failed: ...").
void LogBulkReadFailure(const BulkReadFailure& failure, unsigned long recordNo);

// The reading of the two input forms over any input; nothing is logged. The
// record reads return 0 with the record in the fields' held values, 1 at the
// clean end, 2 on failure (described in `failure`); a failed record is never
// a record.
//
// The COPY header: signature, no critical flag (bits 0-16), extension
// skipped. False on failure.
bool ReadPgCopyHeader(IDataInput& input, BulkReadFailure& failure);
// One tuple: one field per top-level field; the end is the trailer.
int ReadPgCopyTuple(IDataInput& input, TypeTraitsCollection& fields, unsigned long recordNo,
                    BulkReadFailure& failure);
// One FastExport indicator record; `indicators` holds (fields - 1) / 8 + 1
// bytes. The end is the end of input where a length word would begin; a
// declared length other than the bytes the record took fails.
int ReadFastExportRecord(IDataInput& input, TypeTraitsCollection& fields,
                         std::vector<unsigned char>& indicators, unsigned long recordNo,
                         BulkReadFailure& failure);

// The frame of the four programs. A writer ("kiv_write_…") has the options
// d, x, allow-missing-separator-at-eof, unbuffered and debug-file, a reader
// d, y and unbuffered. Every positional argument after the definition is
// ignored; a top-level field without the format's form is refused, and so
// is allow-missing-separator-at-eof without text-input.
class BulkFormatComponent : public Component {
 public:
  BulkFormatComponent(std::string programName, bool writer, FormatSupported supported);

  void TakePositional() override { IgnorePositional(); }
  void LogInputs() override {}
  bool CheckOptions() override;

 protected:
  // The run objects in order: record counter, profiler, the input over
  // standard input (returned), the output over standard output.
  std::unique_ptr<IFileInput> StartRun();

 private:
  bool writer_;
  FormatSupported supported_;
};

}  // namespace kiv
