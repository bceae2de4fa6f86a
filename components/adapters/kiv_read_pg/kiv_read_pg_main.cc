// kiv_read_pg: reads one PostgreSQL binary COPY file from standard input and
// writes each tuple as a record to standard output (binary record stream, or
// text with text-output). The header must carry the signature and no
// critical flag (bits 0-16); its extension is skipped. Tuples must have one
// field per top-level field and end with the trailer: a file cut anywhere,
// even right after a field count, fails. Every failure is one FAIL line and
// status 20; the records written before it stay written.
#include <memory>

#include "common/runtime/io/file_input.h"
#include "components/skeleton/bulk_formats.h"

namespace {

using kiv::TypeTraits;

class ReadPg : public kiv::BulkFormatComponent {
 public:
  ReadPg() : BulkFormatComponent("kiv_read_pg", false, &TypeTraits::IsPostgreSupported) {}

  int Run() override {
    std::unique_ptr<kiv::IFileInput> input = StartRun();
    kiv::BulkReadFailure failure;
    if (!kiv::ReadPgCopyHeader(*input, failure)) return fail(failure, 0);
    for (;;) {
      const unsigned long recordNo = records + 1;
      const int status = kiv::ReadPgCopyTuple(*input, fields, recordNo, failure);
      if (status == 1) break;
      if (status != 0) return fail(failure, recordNo);
      if (!WriteRecord(*output, recordNo)) return Failure();
      ++records;
      stats->Tick();
    }
    return Succeed();
  }

 private:
  int fail(const kiv::BulkReadFailure& failure, unsigned long recordNo) {
    kiv::LogBulkReadFailure(failure, recordNo);
    return Failure();
  }
};

}  // namespace

int main(int argc, char** argv) {
  ReadPg component;
  return component.Main(argc, argv);
}
