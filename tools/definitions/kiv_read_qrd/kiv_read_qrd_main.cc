// kiv_read_qrd: reads a record definition from standard input and writes one
// field-description record per field, at every nesting level, in the layout
// of record.qrd: the binary record stream, or text with -y.
#include <cstdio>
#include <memory>
#include <string>

#include "common/definitions/definitions.h"
#include "common/runtime/errors.h"
#include "common/runtime/object_cache.h"
#include "common/records/object_record.h"
#include "common/runtime/boot.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/logger.h"
#include "components/skeleton/object_write_failure.h"
#include "components/skeleton/record_failures.h"
#include "tools/definitions/lib/field_description.h"
#include "tools/definitions/lib/program.h"

namespace kiv {
namespace {

// Reads and checks the whole definition before it loads the record layout, then walks the
// top-level fields and writes the descriptions DescribeField returns for them. One ObjectRecord is
// reused: for each description it is reset, filled by FieldDescriptionToRecord and written. An
// error on the way ends the run with kFailureStatus.
int Run(int argc, char** argv) {
  Boot("kiv_read_qrd");
  bool textOutput = false;
  const std::vector<option> options = {{"text-output", no_argument, nullptr, 'y'}};
  const auto onOption = [&](int, const char*) {
    // y is the one option registered, so the code needs no check.
    textOutput = true;
    g_Logger->Info("text-output", "");
    return true;
  };
  if (!ParseProgramOptions(argc, argv, ":y", options, onOption)) return kFailureStatus;

  std::string text;
  if (auto error = ReadAll(stdin, text)) return Fail(*error);
  TypeTraitsCollection fields;
  if (auto error = TypeTraitsParser::ParseFields(text, fields)) return Fail(*error);
  if (auto error = CheckPresenceAndUniqueness(fields)) return Fail(*error);
  for (const auto& field : fields)
    if (auto error = CheckDescribable(*field)) return Fail(*error);
  PrepareFields(fields);

  TypeTraitsCollection layout;
  if (auto error = LoadRecordDefinition(layout)) return Fail(*error);

  std::unique_ptr<IFileOutput> output = IFileOutput::Create(stdout, false);
  ObjectCache& cache = *g_ObjectCache;
  ObjectRecord record;
  record.Init(layout);
  unsigned long written = 0;
  for (auto& field : fields) {
    for (const FieldDescription& description : DescribeField(*field)) {
      // Recycle precedes Reset, which draws on the cache again; the values of the previous record
      // have been written by then.
      cache.Recycle();
      record.Reset(cache);
      FieldDescriptionToRecord(description, record);
      // Counted before the write, so a failure reports the record by its number starting from 1.
      ++written;
      if (auto error = record.Write(*output, textOutput)) {
        ReportObjectWriteFailure(record, *error, written);
        return kFailureStatus;
      }
    }
  }
  // Output may be buffered, so an error can show up as late as here.
  if (!output->Finish()) {
    ReportOutputFailure("standard output");
    return kFailureStatus;
  }
  return 0;
}

}  // namespace
}  // namespace kiv

int main(int argc, char** argv) { return kiv::Run(argc, argv); }
