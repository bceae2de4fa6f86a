// kiv_write_pg: reads records from standard input (binary record stream, or
// text with text-input) and writes them to standard output as one
// PostgreSQL binary COPY file: the 19-byte header, one tuple per record (the
// field count, then each top-level field as the field type writes it) and
// the trailer. A record is written only after all its fields were read and
// every value was found writable, so a failure leaves no partial tuple (and
// no trailer); it ends the run with status 20.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>

#include "common/runtime/io/file_input.h"
#include "components/skeleton/bulk_formats.h"

namespace {

using kiv::TypeTraits;

class WritePg : public kiv::BulkFormatComponent {
 public:
  WritePg() : BulkFormatComponent("kiv_write_pg", true, &TypeTraits::IsPostgreSupported) {}

  int Run() override {
    std::unique_ptr<kiv::IFileInput> input = StartRun();
    // Signature, flags 0, header extension length 0.
    unsigned char header[19] = {};
    std::copy(std::begin(kiv::kPgCopySignature), std::end(kiv::kPgCopySignature), header);
    output->Write(header, sizeof header);
    const uint16_t count = __builtin_bswap16(static_cast<uint16_t>(fields.size()));
    for (;;) {
      const unsigned long recordNo = records + 1;
      const int status = ReadRecordOrDump(*input, recordNo);
      if (status == 1) break;
      if (status != 0) return Failure();
      if (!kiv::CheckWritable(fields, &TypeTraits::IsPostgreWritable, recordNo)) return Failure();
      output->Put(count);
      for (auto& field : fields) field->WritePostgre(*output);
      ++records;
      stats->Tick();
    }
    output->Put(uint16_t{0xFFFF});
    return Succeed();
  }
};

}  // namespace

int main(int argc, char** argv) {
  WritePg component;
  return component.Main(argc, argv);
}
