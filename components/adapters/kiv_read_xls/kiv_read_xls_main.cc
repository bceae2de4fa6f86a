// kiv_read_xls: reads one worksheet of a legacy XLS workbook (BIFF) named on
// the command line and writes one record per sheet row to standard output,
// in the binary record stream or, with text-output, the text record stream
// (the flow of kiv::SheetComponent over kiv::XlsReader, on FreeXL). A file
// FreeXL cannot open fails with "Error reading input file: '%s'." and the
// reason; every sheet is taken as a worksheet and an empty sheet is no
// error.
#include <freexl.h>

#include <memory>
#include <string>

#include "common/runtime/logger.h"
#include "components/adapters/xlsx/xls_reader.h"

namespace {

using kiv::FAIL;

class ReadXls : public kiv::SheetComponent {
 public:
  ReadXls() : SheetComponent("kiv_read_xls") {}
  ~ReadXls() override {
    if (handle_ != nullptr) freexl_close(handle_);
  }

 private:
  bool OpenWorkbook(const std::string& path) override {
    const int code = freexl_open(path.c_str(), &handle_);
    if (code == FREEXL_OK) return true;
    kiv::g_Logger->Log(FAIL, "Error reading input file: '%s'.", kiv::FreeXlErrorText(code));
    return false;
  }

  uint64_t SheetCount() const override { return info(FREEXL_BIFF_SHEET_COUNT); }

  std::string SheetName(uint64_t index) const override {
    const char* name = nullptr;
    if (freexl_get_worksheet_name(handle_, static_cast<unsigned short>(index), &name) !=
            FREEXL_OK ||
        name == nullptr)
      return {};
    return name;
  }

  std::unique_ptr<kiv::SheetReader> OpenSheet(uint64_t index) override {
    unsigned rows = 0;
    unsigned short columns = 0;
    int code = index <= 0xFFFF
                   ? freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index))
                   : FREEXL_BIFF_ILLEGAL_SHEET_INDEX;
    if (code == FREEXL_OK) code = freexl_worksheet_dimensions(handle_, &rows, &columns);
    if (code != FREEXL_OK) {
      kiv::g_Logger->Log(FAIL, "Error parsing sheet: '%s'.", kiv::FreeXlErrorText(code));
      return nullptr;
    }
    return std::make_unique<kiv::XlsReader>(
        handle_, rows, columns, info(FREEXL_BIFF_DATEMODE) == FREEXL_BIFF_DATEMODE_1904);
  }

  unsigned info(unsigned short what) const {
    unsigned value = 0;
    return freexl_get_info(handle_, what, &value) == FREEXL_OK ? value : 0;
  }

  const void* handle_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  ReadXls component;
  return component.Main(argc, argv);
}
