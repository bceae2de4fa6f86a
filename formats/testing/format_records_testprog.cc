// format_records MODE DEF.qrd FILE: test helper for the data-file formats.
// The write modes (avro-write, ...) take DEF's binary record stream on
// standard input and write FILE; the read modes (avro-read, ...) read FILE
// and write DEF's binary record stream to standard output. Exit status 0,
// or 20 after a FAIL line.
#include <cstring>
#include <memory>
#include <string>

#include "common/definitions/definitions.h"
#include "common/runtime/boot.h"
#include "common/runtime/errors.h"
#include "common/runtime/io/file_input.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/logger.h"
#include "components/skeleton/record_failures.h"
#include "formats/testing/format_records.h"

namespace kiv::format_records {

int Fail(const std::string& message) {
  g_Logger->Log(FAIL, message);
  return kiv::kFailureStatus;
}

int ForEachInputRecord(TypeTraitsCollection& fields,
                       const std::function<bool(unsigned long recordNo)>& record) {
  std::unique_ptr<IFileInput> input = IFileInput::Create(stdin, false, false, false);
  for (unsigned long recordNo = 1;; ++recordNo) {
    for (size_t i = 0; i < fields.size(); ++i) {
      unsigned long size = 0;
      bool isNull = true;
      const int status = fields[i]->Read(*input, size, isNull);
      if (status == 1 && i == 0) return 0;
      if (status != 0) {
        ReportReadFailure(*fields[i], recordNo, false);
        return kiv::kFailureStatus;
      }
    }
    if (!record(recordNo)) return kiv::kFailureStatus;
  }
}

bool WriteHeldRecord(TypeTraitsCollection& fields, BufferedFileOutput& out,
                     unsigned long recordNo) {
  for (auto& field : fields)
    if (!CheckWrite(field->Write(out), *field, out, recordNo)) return false;
  return true;
}

int FinishOutput(BufferedFileOutput& out) {
  if (out.Finish()) return 0;
  ReportOutputFailure("standard output");
  return kiv::kFailureStatus;
}

namespace {

using Mode = int (*)(TypeTraitsCollection& fields, const std::string& path);

struct ModeEntry {
  const char* name;
  Mode run;
};

// One line per mode.
// clang-format off
const ModeEntry kModes[] = {
    {"avro-write", AvroWrite},
    {"avro-read", AvroRead},
    {"parquet-write", ParquetWrite},
    {"parquet-read", ParquetRead},
    {"qvx-write", QvxWrite},
    {"asn1-read", Asn1Read},
};
// clang-format on

int Run(int argc, char** argv) {
  Boot("format_records");
  const ModeEntry* mode = nullptr;
  if (argc == 4)
    for (const ModeEntry& entry : kModes)
      if (std::strcmp(argv[1], entry.name) == 0) mode = &entry;
  if (mode == nullptr) {
    std::string names;
    for (const ModeEntry& entry : kModes) {
      if (!names.empty()) names += '|';
      names += entry.name;
    }
    return Fail("usage: format_records " + names + " DEF.qrd FILE");
  }
  TypeTraitsCollection fields;
  if (auto error = LoadAndParseFields(argv[2], fields)) return Fail(*error);
  if (auto error = CheckPresenceAndUniqueness(fields)) return Fail(*error);
  for (auto& field : fields) field->Prepare();
  return mode->run(fields, argv[3]);
}

}  // namespace
}  // namespace kiv::format_records

// Under the leak sanitizer: avro-c does not free what it allocated when
// opening a damaged file fails (the program ends right after).
extern "C" const char* __lsan_default_suppressions() { return "leak:libavro.so\n"; }

int main(int argc, char** argv) { return kiv::format_records::Run(argc, argv); }
