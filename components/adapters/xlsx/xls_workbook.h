// A BIFF8 workbook (Excel 97 to 2003) as kiv_read_xls needs it: from the
// workbook globals the worksheets (names and positions), the shared string
// table, the number formats of the cell formats (which numbers are dates)
// and the date system; from one worksheet its cells, by record kind.
//
// Cell kinds are BIFF record numbers: NUMBER (also RK, MULRK and a
// formula's cached number), LABELSST, STRING (a text held in the cell: a
// LABEL, or a formula's cached text, empty for an empty result), BLANK
// (also MULBLANK, and any cell the sheet does not hold) and BOOLERR
// (boolean and error cells, and formulas caching one). In a workbook of the
// 1904 date system, numbers of 1 and more with a date format get 1462 added,
// so that every date reads as the day number of the 1900 system.
//
// Hostile input: every record length, string length and index is checked
// against the record and the stream it lives in; a failure is a short
// English reason. One thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/runtime/io/non_copyable.h"

namespace kiv {

enum XlsKind : uint16_t {
  kXlsLabelSst = 0x00FD,
  kXlsBlank = 0x0201,
  kXlsNumber = 0x0203,
  kXlsBoolErr = 0x0205,
  kXlsString = 0x0207,
  kXlsRk = 0x027E,
};

struct XlsCell {
  uint16_t row;
  uint16_t column;
  uint16_t kind;
  uint32_t text;  // LABELSST and STRING: where the text starts in its pool;
                  // BOOLERR: 1 for an error, 0 for a boolean
  double number;  // NUMBER; BOOLERR: the value or error code
};

class XlsWorkbook;

// The cells of one worksheet, sorted by row and column.
class XlsSheet : private NonCopyable {
 public:
  // Rows up to the last one holding a cell (its zero-based index plus one).
  uint64_t Rows() const { return rowStart_.empty() ? 0 : rowStart_.size() - 1; }
  // The cell at zero-based `row` and `column`; null when the sheet has none.
  const XlsCell* Cell(uint64_t row, uint64_t column) const;
  // Every cell, by row and column.
  const std::vector<XlsCell>& Cells() const { return cells_; }
  // The text of a LABELSST or STRING cell (UTF-8, NUL-terminated).
  const char* Text(const XlsCell& cell) const {
    return (cell.kind == kXlsLabelSst ? sst_->data() : texts_.data()) + cell.text;
  }

 private:
  friend class XlsWorkbook;
  std::vector<XlsCell> cells_;
  std::vector<uint32_t> rowStart_;    // first cell of each row; one more entry at the end
  std::string texts_;                 // the STRING cells' texts, each NUL-terminated
  const std::string* sst_ = nullptr;  // the workbook's shared strings
};

class XlsWorkbook : private NonCopyable {
 public:
  // Reads the workbook globals of the compound document `file`; null on
  // success, else the reason.
  const char* Open(std::string file);
  // Reads the file at `path` and opens it.
  const char* OpenPath(const std::string& path);

  uint64_t SheetCount() const { return sheets_.size(); }
  const std::string& SheetName(uint64_t index) const { return sheets_[index].name; }
  bool Date1904() const { return date1904_; }

  // Reads worksheet `index` (below SheetCount) into `sheet`; null or the
  // reason.
  const char* ReadSheet(uint64_t index, XlsSheet& sheet) const;

 private:
  struct Sheet {
    std::string name;
    uint32_t offset;  // of its BOF record in the stream
  };

  bool isDate(uint16_t xf) const { return xf < xfDate_.size() && xfDate_[xf]; }

  std::string stream_;
  std::vector<Sheet> sheets_;
  std::string sst_;              // the shared strings, each NUL-terminated
  std::vector<uint32_t> sstAt_;  // where each starts
  std::vector<bool> xfDate_;     // per cell format: whether its number format shows a date
  bool date1904_ = false;
};

// Opens the file at `path` for reading; null when it cannot be read as a
// file, with `reason` set: "file not found", or the system's text for the
// error ("Permission denied", "Is a directory").
std::FILE* OpenWorkbookFile(const std::string& path, const char*& reason);

// Whether `file`, from its current position, is a compound document holding
// a workbook stream: an XLS workbook (not, for one, an encrypted XLSX
// package). Closes the file.
bool IsXlsWorkbook(std::FILE* file);

// Whether number format `code` shows a date or a time: letters of days,
// months, years, hours or seconds outside quotes, escapes and brackets
// ([h], [mm] and [ss] count), and more of them than digit places.
bool IsDateFormat(std::string_view code);

}  // namespace kiv
