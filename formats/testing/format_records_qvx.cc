// format_records qvx-write: the records of standard input as a QVX file: the
// XML table header with one QvxFieldHeader per field (the fields' own
// lines), a NUL byte, then each record as its fields' QVX values.
#include <cstdio>
#include <string>

#include "common/runtime/errors.h"
#include "common/runtime/io/file_output.h"
#include "components/skeleton/json_fields.h"
#include "components/skeleton/record_failures.h"
#include "formats/testing/format_records.h"

namespace kiv::format_records {

int QvxWrite(TypeTraitsCollection& fields, const std::string& path) {
  if (!CheckSupported(fields, &TypeTraits::IsQvxSupported)) return kiv::kFailureStatus;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return Fail("Can't open file for output: '" + path + "'.");
  int status;
  {
    BufferedFileOutput out(file, false);
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<QvxTableHeader>\n"
        "  <MajorVersion>1</MajorVersion>\n"
        "  <MinorVersion>0</MinorVersion>\n"
        "  <TableName>records</TableName>\n"
        "  <Fields>\n";
    out.Write(head.data(), head.size());
    for (auto& field : fields) {
      out.Write("    <QvxFieldHeader>\n", 21);
      field->WriteQvxHeader(out);
      out.Write("    </QvxFieldHeader>\n", 22);
    }
    const char tail[] = "  </Fields>\n</QvxTableHeader>\n";
    out.Write(tail, sizeof tail);  // with its NUL byte
    status = ForEachInputRecord(fields, [&](unsigned long recordNo) {
      for (auto& field : fields) field->WriteQvx(out);
      return !out.HasFailed() || ReportOutputFailure(path, recordNo);
    });
    if (!out.Finish() && status == 0) {
      ReportOutputFailure(path);
      status = kiv::kFailureStatus;
    }
  }
  if (std::fclose(file) != 0 && status == 0) {
    ReportOutputFailure(path);
    status = kiv::kFailureStatus;
  }
  return status;
}

}  // namespace kiv::format_records
