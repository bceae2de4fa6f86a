// kiv_read_teradata_fastexport: reads Teradata FastExport indicator records
// from standard input and writes them as records to standard output (binary
// record stream, or text with text-output). The only clean end is the end
// of input where a record's length word would begin; an input cut inside a
// record fails, and so does a record whose declared length differs from
// the bytes its indicators and fields took (a definition that does not
// match the file) or a NULL bit on a field that is not nullable. Every
// failure is one FAIL line and status 20; the records written before it
// stay written.
#include <memory>
#include <vector>

#include "common/runtime/io/file_input.h"
#include "components/skeleton/bulk_formats.h"

namespace {

using kiv::TypeTraits;

class ReadTeradataFastExport : public kiv::BulkFormatComponent {
 public:
  ReadTeradataFastExport()
      : BulkFormatComponent("kiv_read_teradata_fastexport", false,
                            &TypeTraits::IsTeradataSupported) {}

  int Run() override {
    std::vector<unsigned char> indicators((fields.size() - 1) / 8 + 1);
    std::unique_ptr<kiv::IFileInput> input = StartRun();
    kiv::BulkReadFailure failure;
    for (;;) {
      const unsigned long recordNo = records + 1;
      const int status = kiv::ReadFastExportRecord(*input, fields, indicators, recordNo, failure);
      if (status == 1) break;
      if (status != 0) return kiv::LogBulkReadFailure(failure, recordNo), Failure();
      // A NULL bit on a field that is not nullable is never a short record.
      for (auto& field : fields)
        if (!field->nullable && field->IsNull())
          return kiv::ReportWriteFailure(*field, *output, recordNo, "standard output"), Failure();
      if (!WriteRecord(*output, recordNo)) return Failure();
      ++records;
      stats->Tick();
    }
    return Succeed();
  }
};

}  // namespace

int main(int argc, char** argv) {
  ReadTeradataFastExport component;
  return component.Main(argc, argv);
}
