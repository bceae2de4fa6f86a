// format_records avro-write / avro-read.
#include <string>

#include "common/runtime/errors.h"
#include "common/types/classes/names.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/logger.h"
#include "components/skeleton/record_failures.h"
#include "formats/avro_data_file.h"
#include "formats/testing/format_records.h"

namespace kiv::format_records {

// avro-write: the records of standard input into FILE, deflate blocks.
int AvroWrite(TypeTraitsCollection& fields, const std::string& path) {
  AvroDataFileWriter writer;
  if (auto error = writer.Open(path, ToAvroScheme(fields), AvroDataFileWriter::Codec::Deflate))
    return Fail(*error);
  const int status = ForEachInputRecord(fields, [&](unsigned long) {
    for (auto& field : fields)
      if (HasAvroForm(*field)) field->Write(writer);
    if (auto error = writer.EndRecord()) return Fail(*error) == 0;
    return true;
  });
  if (status != 0) return status;
  if (auto error = writer.Close()) return Fail(*error);
  return 0;
}

// avro-read: the records of FILE to standard output.
int AvroRead(TypeTraitsCollection& fields, const std::string& path) {
  AvroDataFileReader reader;
  if (auto error = reader.Open(path, ToAvroScheme(fields))) return Fail(*error);
  std::unique_ptr<IFileOutput> out = IFileOutput::Create(stdout, false);
  for (unsigned long recordNo = 1;; ++recordNo) {
    const int status = reader.NextRecord();
    if (status == 1) return FinishOutput(*out);
    if (status != 0) return Fail(reader.Error());
    for (auto& field : fields) {
      unsigned long size = 0;
      bool isNull = true;
      // A field without an Avro form is not in the file: NULL when it may be.
      if (!HasAvroForm(*field) && field->nullable) {
        field->Null(size, true);
        continue;
      }
      if (!HasAvroForm(*field) || !field->Read(reader, size, isNull)) {
        if (!reader.ok) return Fail(reader.Error());
        ReportReadFailure(*field, recordNo, false);
        return kiv::kFailureStatus;
      }
    }
    if (auto error = reader.EndRecord()) return Fail(*error);
    if (!WriteHeldRecord(fields, *out, recordNo)) return kiv::kFailureStatus;
  }
}

}  // namespace kiv::format_records
