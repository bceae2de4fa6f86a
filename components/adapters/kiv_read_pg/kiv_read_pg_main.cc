// kiv_read_pg: reads one PostgreSQL binary COPY file from standard input and
// writes each tuple as a record to standard output (binary record stream, or
// text with text-output). The header must carry the signature and no
// critical flag (bits 0-16); its extension is skipped. Tuples must have one
// field per top-level field and end with the trailer: a file cut anywhere,
// even right after a field count, fails. Every failure is one FAIL line and
// status 20; the records written before it stay written.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/runtime/io/file_input.h"
#include "common/runtime/logger.h"
#include "components/skeleton/bulk_formats.h"

namespace {

using kiv::TypeTraits;

class ReadPg : public kiv::BulkFormatComponent {
 public:
  ReadPg() : BulkFormatComponent("kiv_read_pg", false, &TypeTraits::IsPostgreSupported) {}

  int Run() override {
    std::unique_ptr<kiv::IFileInput> input = StartRun();
    if (!readHeader(*input)) return Failure();
    for (;;) {
      const unsigned long recordNo = records + 1;
      uint16_t count;
      if (input->Read(&count, sizeof count) != 0) {
        kiv::g_Logger->Log(kiv::FAIL, "Error reading field count (record no. %lu).", recordNo);
        return Failure();
      }
      if (count == 0xFFFF) break;
      count = __builtin_bswap16(count);
      if (count != fields.size()) {
        kiv::g_Logger->Log(kiv::FAIL, "Unexpected number of fields: %d (record no. %lu).",
                           static_cast<int>(count), recordNo);
        return Failure();
      }
      for (auto& field : fields) {
        if (field->ReadPostgre(*input) != 0) {
          kiv::ReportReadFailure(*field, recordNo, false);
          return Failure();
        }
      }
      if (!WriteRecord(*output, recordNo)) return Failure();
      ++records;
      stats->Tick();
    }
    return Succeed();
  }

 private:
  static bool fail(const char* message) {
    kiv::g_Logger->Log(kiv::FAIL, "%s", message);
    return false;
  }

  static bool readHeader(kiv::IFileInput& input) {
    unsigned char header[15];
    if (input.Read(header, sizeof header) != 0) return fail("Error reading data header.");
    uint32_t flags;
    std::memcpy(&flags, header + 11, sizeof flags);
    // Bits 0-16 are critical (bit 16: OIDs follow); 17-31 may be ignored.
    if (std::memcmp(header, kiv::kPgCopySignature, sizeof kiv::kPgCopySignature) != 0 ||
        (__builtin_bswap32(flags) & 0x1FFFFu) != 0)
      return fail("Invalid data header.");
    uint32_t extension;
    if (input.Read(&extension, sizeof extension) != 0)
      return fail("Error reading data header extension length.");
    extension = __builtin_bswap32(extension);
    if (extension != 0 && input.Skip(extension) != 0)
      return fail("Error reading data header extension.");
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  ReadPg component;
  return component.Main(argc, argv);
}
