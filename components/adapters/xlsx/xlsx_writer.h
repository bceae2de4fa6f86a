// kiv::XlsxWriter: kiv::XlsxWriterBase over libxlsxwriter, writing one
// workbook of one worksheet (the library's default sheet name) to a file.
// Rows go out as they are written (constant-memory mode: rows in order,
// texts as inline strings), so memory does not grow with the row count.
// The workbook is built under a temporary name in the target's directory;
// Finish writes it and checks that every XML part of it is complete (the
// library does not notice a temporary part cut short, by a file size limit
// or a full disk), and only then Close renames it to the target. A workbook
// that is not closed well is removed, so no file that looks complete is left
// behind.
//
// Layout: an optional header row of texts (row 0) in the header format, one
// row per record with one cell per top-level field from column 0, and an
// optional footer row of texts or formulas (a text beginning with "=") in
// the footer format of its column, in which "$COLUMN_RANGE" stands for the
// range of the column's data rows. Data cells written by WriteNumber and
// WriteDateTime take the number format of their column (the field's
// GetXlsxFormat); text cells take none.
//
// Every cell write is checked: a cell past the sheet (row 1,048,576 or
// column 16,384 and beyond), a text that is no cell text (IsXlsxText: a NUL
// byte, invalid UTF-8, U+FFFE, U+FFFF, more than 32,767 characters), a
// number that is not finite, or a library error answers false, writes
// nothing, leaves the column where it was, keeps the library error in
// `error()` and says why in failReason (the library's text for its own
// errors). Texts that
// hold "_xHHHH_" are stored with the underscore escaped ("_x005F_"), so a
// reader that resolves such escapes gets the text back as written.
//
// Owns the workbook (its worksheet and formats belong to it); the destructor
// discards a workbook Close did not close. One thread.
#pragma once

#include <xlsxwriter.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/runtime/io/non_copyable.h"
#include "common/types/classes/type_traits.h"
#include "common/types/xlsx/xlsx_base.h"

namespace kiv {

// Applies one header or footer format item ("font:bold", "color:red", ...)
// to `format`; an unknown item draws WARNING "Unknown header format: '%s'."
// and leaves the format as it was.
void ParseHeaderFormat(lxw_format* format, const std::string& item);

class XlsxWriter : public XlsxWriterBase, private NonCopyable {
 public:
  explicit XlsxWriter(bool textOutput);
  ~XlsxWriter() override;

  // Creates the temporary file beside `path` (so that a directory that
  // cannot be written fails before any record is read), the workbook, its
  // worksheet and the header format. LXW_NO_ERROR, or the error that
  // stopped it.
  lxw_error Open(const std::string& path);

  // Applies a header format item to the header format.
  void AddHeaderFormat(const std::string& item);
  // The cell format and the footer format of every top-level field's column
  // (the field's GetXlsxFormat on both), then every footer format item
  // applied to every footer format, column by column. Fields are prepared.
  void SetColumnFormats(const TypeTraitsCollection& fields,
                        const std::vector<std::string>& footerFormat);

  // The header texts as text cells of row 0 (never formulas); the data then
  // start in row 1. False when a cell could not be written.
  bool WriteHeader(const std::vector<std::string>& texts);
  // The next record's row: row + 1, column 0.
  void NextRow() {
    ++row_;
    column_ = 0;
  }
  // The footer row at the current row: item k in column k, "$COLUMN_RANGE"
  // replaced by the range of column k's `records` data rows (unchanged when
  // there are none), with the footer format of the column (none beyond the
  // fields). False when a cell could not be written.
  bool WriteFooter(const std::vector<std::string>& items, uint64_t records);

  // Writes the workbook and checks its parts, leaving it whole under the
  // temporary name; LXW_NO_ERROR, or the error of workbook_close,
  // LXW_ERROR_READING_TMPFILE for a part cut short. On an error the
  // temporary file is removed. Called again, it does nothing and answers
  // the last result of Finish or Close.
  lxw_error Finish();
  // Finish unless done, then renames the workbook to the target;
  // LXW_NO_ERROR, the error of Finish, or LXW_ERROR_CREATING_XLSX_FILE when
  // the rename fails. On an error the temporary file is removed. A second
  // call does nothing and answers as the first.
  lxw_error Close();
  // Why Finish or Close failed, as a message text: the library's text (for a
  // part cut short: a temporary file that could not be written whole),
  // followed by the system's reason when the failure left one.
  std::string closeFailure() const;
  // Frees the workbook without writing it and removes the temporary file.
  void Discard();

  // The library error of the last failed write (LXW_NO_ERROR before one).
  lxw_error error() const { return error_; }
  // The workbook's file until Close renames it (empty before Open, after
  // Close or Discard, and after a failed Finish).
  const std::string& temporaryPath() const { return temporary_; }

  bool WriteNumber(double value) override;
  bool WriteDateTime(const datetime& value) override;
  bool WriteString(const char* text) override;

 private:
  // Checks a cell position and a library result; false keeps `error_` and
  // sets failReason.
  bool cellFits(uint64_t column);
  bool done(lxw_error result);
  // False with `error_` and failReason set.
  bool refuse(lxw_error error, std::string reason);
  // Whether `text` can be a cell text (IsXlsxText); false keeps `error_`.
  bool checkText(const char* text);
  // `text` with the underscore of every "_xHHHH_" escaped (in `escaped_`
  // when there is one).
  const char* escapeText(const char* text);
  bool writeString(uint64_t column, const char* text, lxw_format* format);
  bool writeFormula(uint64_t column, const char* formula, lxw_format* format);
  lxw_format* cellFormat(uint64_t column) const {
    return column < cellFormats_.size() ? cellFormats_[column] : nullptr;
  }

  uint32_t row_ = 0;
  uint64_t column_ = 0;
  uint32_t firstDataRow_ = 0;
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* worksheet_ = nullptr;
  lxw_format* headerFormat_ = nullptr;
  std::vector<lxw_format*> cellFormats_;
  std::vector<lxw_format*> footerFormats_;
  lxw_error error_ = LXW_NO_ERROR;
  bool finished_ = false;                // Finish ran
  lxw_error closeError_ = LXW_NO_ERROR;  // of Finish or Close
  int closeErrno_ = 0;                   // the system's error behind it, 0 when none
  std::string path_;                     // the target
  std::string temporary_;                // the workbook's file until Close renames it
  std::string escaped_;                  // the escaped form of the text being written
};

}  // namespace kiv
