// Fuzz target: an XLS workbook read whole (every worksheet, every cell
// through the reader operations and described as a failure message describes
// it). It opens or fails with a reason; a second read of the same bytes gives
// the same cells.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "components/adapters/xlsx/xls_reader.h"

namespace {

// The cells of every sheet of `bytes` as one text; false when the workbook
// or a sheet fails.
bool Dump(const std::string& bytes, std::string& out) {
  kiv::XlsWorkbook workbook;
  if (workbook.Open(bytes) != nullptr) return false;
  out = workbook.Date1904() ? "1904" : "1900";
  for (uint64_t index = 0; index < workbook.SheetCount(); ++index) {
    out += '|' + workbook.SheetName(index);
    kiv::XlsSheet sheet;
    if (workbook.ReadSheet(index, sheet) != nullptr) {
      out += "|failed";
      continue;
    }
    kiv::XlsReader reader(sheet);
    reader.columns.push_back(0);
    for (const kiv::XlsCell& cell : sheet.Cells()) {
      if (cell.row >= sheet.Rows()) std::abort();
      reader.row = cell.row + 1u;
      reader.columns[0] = cell.column;
      double number = 0;
      const char* text = nullptr;
      long integer = 0;
      char bits[sizeof number];
      const bool isNumber = reader.ReadFloat(number);
      std::memcpy(bits, &number, sizeof bits);
      out += std::to_string(cell.row) + ',' + std::to_string(cell.column) + ',' +
             std::to_string(cell.kind) + ',' + std::string(bits, sizeof bits);
      if (reader.ReadString(text) && text != nullptr) out += text;
      if (reader.ReadInteger(integer) || isNumber != (cell.kind == kiv::kXlsNumber) ||
          reader.IsBlank(cell.row + 1u, cell.column) !=
              (cell.kind == kiv::kXlsBlank ||
               (cell.kind == kiv::kXlsString && text != nullptr && *text == '\0')) ||
          sheet.Cell(cell.row, cell.column) != &cell)
        std::abort();
      reader.HeaderName(cell.column, text);
      out += reader.DescribeCell();
    }
    if (reader.LastRowWithValue(0) > sheet.Rows()) std::abort();
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string first;
  std::string second;
  if (Dump(bytes, first) && (!Dump(bytes, second) || first != second)) std::abort();
  return 0;
}
