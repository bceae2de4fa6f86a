// kiv_read_xlsx: reads one worksheet of an XLSX workbook named on the command
// line and writes one record per sheet row to standard output, in the binary
// record stream or, with text-output, the text record stream (the flow of
// kiv::SheetComponent over kiv::XlsxReader). A file that is no readable
// workbook fails with "Error reading input file." (with ": '<reason>'" when
// the path cannot be read as a file or holds an XLS workbook), a chartsheet
// (or another sheet that is no worksheet) with "Unsupported sheet type
// (index: %lu).", a sheet without rows, unless no-header, with "Error
// reading sheet header.".
#include <cstdio>
#include <memory>
#include <string>

#include "common/runtime/logger.h"
#include "components/adapters/xlsx/xls_workbook.h"
#include "components/adapters/xlsx/xlsx_reader.h"

namespace {

using kiv::FAIL;

class ReadXlsx : public kiv::SheetComponent {
 public:
  ReadXlsx() : SheetComponent("kiv_read_xlsx") {}

 private:
  bool OpenWorkbook(const std::string& path) override {
    if (workbook_.Open(path)) return true;
    // The reason, worded as kiv_read_xls words it, where it is known: a
    // path that cannot be read as a file, or an XLS workbook.
    const char* reason = nullptr;
    if (std::FILE* file = kiv::OpenWorkbookFile(path, reason))
      if (kiv::IsXlsWorkbook(file)) reason = "XLS workbook (read it with kiv_read_xls)";
    if (reason != nullptr)
      kiv::g_Logger->Log(FAIL, "Error reading input file: '%s'.", reason);
    else
      kiv::g_Logger->Log(FAIL, "Error reading input file.");
    return false;
  }

  uint64_t SheetCount() const override { return workbook_.Sheets().size(); }

  std::string SheetName(uint64_t index) const override { return workbook_.Sheets()[index].name; }

  std::unique_ptr<kiv::SheetReader> OpenSheet(uint64_t index) override {
    if (!workbook_.Sheets()[index].worksheet) {
      kiv::g_Logger->Log(FAIL, "Unsupported sheet type (index: %lu).",
                         static_cast<unsigned long>(index));
      return nullptr;
    }
    sheet_ = workbook_.OpenSheet(index);
    if (!sheet_) {
      kiv::g_Logger->Log(FAIL, "Error reading input file.");
      return nullptr;
    }
    return std::make_unique<kiv::XlsxReader>(*sheet_, workbook_.Date1904());
  }

  bool CheckHeaderRow(kiv::SheetReader& reader) override {
    if (reader.HasRow(1)) return true;
    kiv::g_Logger->Log(
        FAIL, reader.Intact() ? "Error reading sheet header." : "Error reading input file.");
    return false;
  }

  kiv::XlsxWorkbook workbook_;
  std::unique_ptr<kiv::XlsxSheet> sheet_;
};

}  // namespace

int main(int argc, char** argv) {
  ReadXlsx component;
  return component.Main(argc, argv);
}
