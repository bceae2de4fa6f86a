// The flow shared by kiv_read_xlsx and kiv_read_xls: options, sheet
// selection, the header row (skipped, or matched to the fields by name), the
// rows read one by one into the fields through a kiv::SheetReader until the
// sheet's last row or the first row whose read cells are all blank, and the
// messages of both programs. The workbook itself (opening it, its sheets)
// comes from the program through SheetComponent's hooks.
//
// Single-threaded; one component per process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/runtime/io/non_copyable.h"
#include "common/types/xlsx/xlsx_base.h"
#include "components/skeleton/component.h"

namespace kiv {

// A cell source placed on one sheet: the column list (zero-based sheet
// columns, one per field read, in read order), the current row (rows
// consumed, also the one-based number of the row being read) and the
// current field position (index into the column list). The reader
// operations read the cell at (row, columns[position]).
class SheetReader : public XlsxReaderBase, private NonCopyable {
 public:
  // Whether the sheet reaches one-based `row` (it has that row or a later
  // one); the XLSX reader moves forward to it, so rows are asked in
  // increasing order.
  virtual bool HasRow(uint64_t row) = 0;
  // Whether the cell at one-based `row` (the row last asked with HasRow) and
  // zero-based `column` is blank for the end-of-data test.
  virtual bool IsBlank(uint64_t row, uint64_t column) = 0;
  // The text of a header cell (row 1, zero-based `column`) that can name a
  // field; false for any other cell, which ends the header.
  virtual bool HeaderName(uint64_t column, const char*& text) = 0;
  // False when the sheet turned out malformed while rows were read.
  virtual bool Intact() const { return true; }
  // What the cell at zero-based `column` of the current row (the row last
  // asked with HasRow) holds, for messages: "empty cell", or its kind and
  // text (CellDescription).
  virtual std::string DescribeCellAt(uint64_t column) const = 0;
  // The same of the current cell, which its field could not read.
  std::string DescribeCell() const { return DescribeCellAt(column()); }
  // The last one-based row after `row` (the row last asked with HasRow)
  // with a cell that is not blank in any column; 0 for none. Moves the
  // reader to the end of the sheet: no row can be read after it.
  virtual uint64_t LastRowWithValue(uint64_t row) = 0;
  // Whether every read column of one-based `row` (the row last asked with
  // HasRow) is blank: the end of the data. True without columns.
  bool IsBlankRow(uint64_t row) {
    for (const uint64_t column : columns)
      if (!IsBlank(row, column)) return false;
    return true;
  }

  std::vector<uint64_t> columns;
  uint64_t row = 0;
  uint64_t position = 0;

 protected:
  uint64_t column() const { return columns[position]; }
};

// A1-style name of the cell at one-based `column` and `row`: B3; columns of
// 16384 and more are XFD, below 1 A.
std::string CellName(uint64_t column, uint64_t row);

// "'<text>'" safe for a log line: the whole characters of its first 32
// bytes and "..." when it is longer; backslash, control bytes and bytes of
// no UTF-8 character escaped (\\, \t, \n, \r, \xHH).
std::string LogQuote(std::string_view text);

// "<kind> cell '<text>'", the text as LogQuote gives it.
std::string CellDescription(const char* kind, std::string_view text);

class SheetComponent : public Component {
 public:
  explicit SheetComponent(std::string programName);

  // The steps in the programs' order (the input path and the option
  // conflict are checked before the definition).
  int Main(int argc, char** argv);
  int Run() override;

 protected:
  // Opens the workbook at `path`; false after its FAIL line.
  virtual bool OpenWorkbook(const std::string& path) = 0;
  virtual uint64_t SheetCount() const = 0;
  virtual std::string SheetName(uint64_t index) const = 0;
  // The reader over sheet `index` (below SheetCount); null after its FAIL
  // line.
  virtual std::unique_ptr<SheetReader> OpenSheet(uint64_t index) = 0;
  // The header check before row 1 is taken as the header; false after its
  // FAIL line. Default: none.
  virtual bool CheckHeaderRow(SheetReader& reader);

 private:
  bool OnOption(int code, const char* arg) override;
  void TakePositional() override;
  void LogInputs() override;

  bool selectSheet(uint64_t& index);
  bool readHeader(SheetReader& reader);
  int readRows(SheetReader& reader);

  std::string inputPath_;
  uint64_t sheetIndex_ = 0;
  std::string sheetName_;
  bool matchFields_ = false;
  bool noHeader_ = false;
  std::vector<TypeTraits*> readList_;  // fields read from a column, in definition order
};

}  // namespace kiv
