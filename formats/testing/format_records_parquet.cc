// format_records parquet-write / parquet-read: field i is column i.
#include <string>

#include "common/records/memory_record.h"
#include "common/runtime/errors.h"
#include "common/runtime/io/file_input.h"
#include "common/runtime/io/file_output.h"
#include "components/skeleton/record_failures.h"
#include "formats/testing/format_records.h"
#include "formats/parquet_reader.h"
#include "formats/parquet_writer.h"

namespace kiv::format_records {

namespace {

// The FAIL line of a field without a Parquet form; 0 when every field has one.
int RefuseUnsupported(const TypeTraitsCollection& fields) {
  // Stops at the first unsupported field. Fail returns a nonzero status, which both callers pass
  // on as their own exit status before they open any file.
  for (const auto& field : fields)
    if (!field->IsParquetSupported())
      return Fail("'" + field->name + "' field data type is not supported: '" +
                  field->GetTypeDesc() + "'.");
  return 0;
}

}  // namespace

// parquet-write: the records of standard input into FILE, snappy pages.
int ParquetWrite(TypeTraitsCollection& fields, const std::string& path) {
  if (const int status = RefuseUnsupported(fields)) return status;
  ParquetFileWriter writer;
  if (auto error = writer.Open(path, ParquetFileWriter::Options())) return Fail(*error);
  // Columns are added in field order, the same order by which ParquetRead matches column i to
  // field i.
  for (const auto& field : fields) field->AddParquetColumn(writer);
  MemoryRecord record;
  record.Init(fields);
  std::unique_ptr<IFileInput> input = IFileInput::Create(stdin, false, false, false);
  for (unsigned long recordNo = 1;; ++recordNo) {
    // The whole record is read before any of it goes to the writer, so input that breaks off in
    // mid-record never leaves some columns one value longer than others.
    for (unsigned long i = 0; i < fields.size(); ++i) {
      const int status = record.ReadField(*input, i, false);
      // Status 1 is a normal end only before the first field. At a later field it means a cut-off
      // record and falls through to the failure below. Empty input also ends here, closing a file
      // without rows.
      if (status == 1 && i == 0) {
        if (auto error = writer.Close()) return Fail(*error);
        return 0;
      }
      if (status != 0) {
        ReportReadFailure(*fields[i], recordNo, false);
        return kiv::kFailureStatus;
      }
    }
    for (unsigned long i = 0; i < fields.size(); ++i) {
      const void* data;
      unsigned long size;
      record.GetField(i, data, size);
      fields[i]->Write(writer, data, size);
    }
    // The Write calls above return nothing that is checked here, so the writer's ok flag is tested
    // once per record.
    if (!writer.ok) return Fail(writer.Error());
  }
}

// parquet-read: the records of FILE to standard output.
int ParquetRead(TypeTraitsCollection& fields, const std::string& path) {
  if (const int status = RefuseUnsupported(fields)) return status;
  ParquetFileReader reader;
  if (auto error = reader.Open(path)) return Fail(*error);
  // Has to come before the column checks, which use the field's index as the column's index and
  // would run past the last column of a narrower file.
  if (reader.ColumnCount() != fields.size())
    return Fail("Parquet file '" + path + "' has " + std::to_string(reader.ColumnCount()) +
                " columns for " + std::to_string(fields.size()) + " fields.");
  for (unsigned long i = 0; i < fields.size(); ++i)
    if (!fields[i]->CheckParquetColumnType(reader, i))
      return Fail("Parquet column '" + reader.ColumnName(i) + "' (" + reader.ColumnDescription(i) +
                  ") does not fit field '" + fields[i]->name + "' (" + fields[i]->GetTypeDesc() +
                  ").");
  std::unique_ptr<IFileOutput> out = IFileOutput::Create(stdout, false);
  for (unsigned long recordNo = 1; recordNo <= reader.RowCount(); ++recordNo) {
    for (auto& field : fields) {
      unsigned long size = 0;
      bool isNull = false;
      if (!field->Read(reader, size, isNull)) {
        // When the reader itself has failed, its own error text is reported; otherwise the failure
        // is put down to this field and record number.
        if (!reader.ok) return Fail(reader.Error());
        ReportReadFailure(*field, recordNo, false);
        return kiv::kFailureStatus;
      }
    }
    // Written only after every field has been read, so a failed read leaves no partial record in
    // the output.
    if (!WriteHeldRecord(fields, *out, recordNo)) return kiv::kFailureStatus;
  }
  return FinishOutput(*out);
}

}  // namespace kiv::format_records
