// kiv_write_teradata_fastload: reads records from standard input (binary
// record stream, or text with text-input) and writes them to standard
// output as Teradata FastLoad indicator records: a little-endian uint16
// length L, one NULL bit per top-level field (the first field in the high
// bit of the first byte), then the fields in their Teradata form. L is
// summed from the field types' sizes and checked (at most 65535), and every
// value is checked to be writable, before any byte of the record is
// written; a failure ends the run with status 20 and leaves no partial
// record.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "common/runtime/io/file_input.h"
#include "common/runtime/logger.h"
#include "components/skeleton/bulk_formats.h"

namespace {

using kiv::TypeTraits;

constexpr unsigned long kMaxRecord = 65535;

class WriteTeradataFastLoad : public kiv::BulkFormatComponent {
 public:
  WriteTeradataFastLoad()
      : BulkFormatComponent("kiv_write_teradata_fastload", true, &TypeTraits::IsTeradataSupported) {
  }

  int Run() override {
    std::vector<unsigned char> indicators((fields.size() - 1) / 8 + 1);
    std::unique_ptr<kiv::IFileInput> input = StartRun();
    for (;;) {
      const unsigned long recordNo = records + 1;
      const int status = ReadRecordOrDump(*input, recordNo);
      if (status == 1) break;
      if (status != 0) return Failure();
      std::memset(indicators.data(), 0, indicators.size());
      unsigned long length = indicators.size();
      for (size_t i = 0; i < fields.size(); ++i) {
        bool isNull = false;
        length += fields[i]->GetTeradataWriteSize(isNull);
        if (isNull) indicators[i / 8] |= static_cast<unsigned char>(0x80u >> (i % 8));
      }
      if (!kiv::CheckWritable(fields, &TypeTraits::IsTeradataWritable, recordNo)) return Failure();
      if (length > kMaxRecord) {
        kiv::g_Logger->Log(
            kiv::FAIL,
            "Record size exceeds maximum allowed size of %lu bytes (record no. %lu, %lu bytes).",
            kMaxRecord, recordNo, length);
        return Failure();
      }
      output->Put(static_cast<uint16_t>(length));
      output->Write(indicators.data(), indicators.size());
      for (auto& field : fields) field->WriteTeradata(*output);
      ++records;
      stats->Tick();
    }
    return Succeed();
  }
};

}  // namespace

int main(int argc, char** argv) {
  WriteTeradataFastLoad component;
  return component.Main(argc, argv);
}
