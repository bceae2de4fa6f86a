// kiv_read_xls: reads one worksheet of a legacy XLS workbook (BIFF8) named
// on the command line and writes one record per sheet row to standard
// output, in the binary record stream or, with text-output, the text record
// stream (the flow of kiv::SheetComponent over kiv::XlsReader). A file that
// cannot be read as a workbook fails with "Error reading input file: '%s'."
// and the reason, a sheet that cannot be read with "Error parsing sheet:
// '%s'."; every sheet is taken as a worksheet and an empty sheet is no error.
#include <memory>
#include <string>

#include "common/runtime/logger.h"
#include "components/adapters/xlsx/xls_reader.h"

namespace {

using kiv::FAIL;

class ReadXls : public kiv::SheetComponent {
 public:
  ReadXls() : SheetComponent("kiv_read_xls") {}

 private:
  bool OpenWorkbook(const std::string& path) override {
    const char* error = workbook_.OpenPath(path);
    if (error == nullptr) return true;
    kiv::g_Logger->Log(FAIL, "Error reading input file: '%s'.", error);
    return false;
  }

  uint64_t SheetCount() const override { return workbook_.SheetCount(); }

  std::string SheetName(uint64_t index) const override { return workbook_.SheetName(index); }

  std::unique_ptr<kiv::SheetReader> OpenSheet(uint64_t index) override {
    if (const char* error = workbook_.ReadSheet(index, sheet_)) {
      kiv::g_Logger->Log(FAIL, "Error parsing sheet: '%s'.", error);
      return nullptr;
    }
    return std::make_unique<kiv::XlsReader>(sheet_);
  }

  kiv::XlsWorkbook workbook_;
  kiv::XlsSheet sheet_;
};

}  // namespace

int main(int argc, char** argv) {
  ReadXls component;
  return component.Main(argc, argv);
}
