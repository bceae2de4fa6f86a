// kiv::XlsxReader: the cell source over one streamed XLSX worksheet
// (kiv::XlsxSheet). A cell answers the reader operation of its kind
// (kiv::XlsxCellKind): an Integer cell ReadInteger, a Float cell ReadFloat, a
// String cell ReadString with its text, a cell the sheet does not hold
// ReadString with a null text; Boolean and Error cells answer none. A
// number's text is read without the XML white space around it. Number
// cells keep the workbook's own count; in a 1904 workbook DayNumberOffset
// makes them 1900-system day numbers for the date slots.
//
// Borrows the sheet, which must outlive it; texts it hands out belong to the
// sheet or the workbook and stay valid until the sheet moves on. One thread.
#pragma once

#include "components/adapters/xlsx/sheet_reader.h"
#include "components/adapters/xlsx/xlsx_workbook.h"

namespace kiv {

class XlsxReader : public SheetReader {
 public:
  // `date1904`: the workbook counts dates in the 1904 date system.
  XlsxReader(XlsxSheet& worksheet, bool date1904) : worksheet_(worksheet), date1904_(date1904) {}

  bool ReadInteger(long& value) override;
  bool ReadFloat(double& value) override;
  bool ReadString(const char*& text) override;

  bool HasRow(uint64_t row) override { return worksheet_.Reach(row); }
  bool IsBlank(uint64_t row, uint64_t column) override;
  bool HeaderName(uint64_t column, const char*& text) override;
  bool Intact() const override { return worksheet_.ok(); }
  std::string DescribeCellAt(uint64_t column) const override;
  uint64_t LastRowWithValue(uint64_t row) override;
  long DayNumberOffset() const override { return date1904_ ? 1462 : 0; }

 private:
  XlsxSheet& worksheet_;
  bool date1904_;
};

}  // namespace kiv
