// kiv::XlsReader: the cell source over one worksheet of a legacy XLS
// workbook read by FreeXL. FreeXL's cell types answer as the BIFF record
// kinds would: INT and DOUBLE cells ReadFloat; TEXT (a STRING record) and
// SST_TEXT (LABELSST) ReadString with their text; NULL (BLANK, or no cell)
// ReadString with a null text; ReadInteger never. DATE, DATETIME and TIME
// cells, which FreeXL hands out as texts, answer ReadFloat with their day
// number again (XlsDayNumber). Cells past the sheet's rows or columns are
// NULL.
//
// Borrows the FreeXL handle with the sheet selected; the owner closes it
// after the reader is gone. Texts it hands out belong to FreeXL and stay
// valid while the handle is open. One thread.
#pragma once

#include <optional>

#include "components/adapters/xlsx/sheet_reader.h"

struct FreeXL_CellValue_str;

namespace kiv {

// A short English text for a FreeXL error code.
const char* FreeXlErrorText(int code);

// The 1900-system day number of a date, date-time or time text as FreeXL
// writes it ("YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS", "HH:MM:SS"): FreeXL's own
// count inverted (day 1 is 1900-01-01, or 1904-01-02 in a 1904 workbook,
// whose numbers then get 1462 added; every year divisible by 4 is a leap
// year) plus the seconds as a fraction of the day. Empty for another text.
std::optional<double> XlsDayNumber(const char* text, bool date1904);

class XlsReader : public SheetReader {
 public:
  // `rows` and `columns`: the counts FreeXL gives for the selected sheet.
  XlsReader(const void* handle, uint64_t rows, uint64_t columns, bool date1904)
      : handle_(handle), rows_(rows), columns_(columns), date1904_(date1904) {}

  bool ReadInteger(long& value) override;
  bool ReadFloat(double& value) override;
  bool ReadString(const char*& text) override;

  bool HasRow(uint64_t row) override { return row <= rows_; }
  bool IsBlank(uint64_t row, uint64_t column) override;
  bool HeaderName(uint64_t column, const char*& text) override;

 private:
  // The cell at one-based `row` and zero-based `column`; its type, and its
  // value in `value`.
  int cell(uint64_t row, uint64_t column, FreeXL_CellValue_str& value) const;

  const void* handle_;
  uint64_t rows_;
  uint64_t columns_;
  bool date1904_;
};

}  // namespace kiv
