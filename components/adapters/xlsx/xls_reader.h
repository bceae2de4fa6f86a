// kiv::XlsReader: the cell source over one worksheet of a legacy XLS
// workbook, answering by the cell's record kind: NUMBER (and RK) cells
// ReadFloat; LABELSST and STRING cells ReadString with their text; BLANK
// cells, and cells the sheet does not hold, ReadString with a null text;
// ReadInteger never; BOOLERR cells nothing.
//
// Borrows the sheet, which must outlive the reader. One thread.
#pragma once

#include "components/adapters/xlsx/sheet_reader.h"
#include "components/adapters/xlsx/xls_workbook.h"

namespace kiv {

class XlsReader : public SheetReader {
 public:
  explicit XlsReader(const XlsSheet& sheet) : sheet_(sheet) {}

  bool ReadInteger(long& value) override;
  bool ReadFloat(double& value) override;
  bool ReadString(const char*& text) override;

  bool HasRow(uint64_t row) override { return row <= sheet_.Rows(); }
  bool IsBlank(uint64_t row, uint64_t column) override;
  bool HeaderName(uint64_t column, const char*& text) override;
  std::string DescribeCellAt(uint64_t column) const override;
  uint64_t LastRowWithValue(uint64_t row) override;

 private:
  // The cell at one-based `row` and zero-based `column`; null for a blank.
  const XlsCell* cell(uint64_t row, uint64_t column) const {
    const XlsCell* found = row >= 1 ? sheet_.Cell(row - 1, column) : nullptr;
    return found != nullptr && found->kind != kXlsBlank ? found : nullptr;
  }

  // Whether a cell the sheet holds is blank for the end-of-data test: BLANK,
  // or a STRING cell with an empty text.
  bool isBlank(const XlsCell& cell) const {
    return cell.kind == kXlsBlank || (cell.kind == kXlsString && *sheet_.Text(cell) == '\0');
  }

  const XlsSheet& sheet_;
};

}  // namespace kiv
