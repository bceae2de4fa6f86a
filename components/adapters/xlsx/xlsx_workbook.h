// The XLSX package as the reader needs it, on libzip and the libxml2 text
// reader: the sheet list and the date system of xl/workbook.xml with each
// sheet's kind from the workbook's relationships, the shared strings, and
// one worksheet streamed row by row from its zip entry.
//
// Hostile input: every part is parsed without network access, without DTDs
// (a document type declaration fails the part) and without entity
// expansion; libxml2's own limits bound each text node; the parts held in
// memory (workbook, relationships, shared strings) have size caps; a sheet
// is never held whole. Anything malformed makes the operation answer false
// (no message; the caller reports it).
//
// Ownership: XlsxWorkbook owns the archive and the shared strings; an
// XlsxSheet borrows the workbook, which must outlive it. One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/runtime/io/non_copyable.h"
#include "common/types/xlsx/xlsx_base.h"

struct zip;
struct _xmlTextReader;

namespace kiv {

// Resolves the XML string escapes _xHHHH_ (HHHH: four hex digits, a UTF-16
// code unit; a surrogate pair is two escapes) in place, as UTF-8. _x005F_
// stands for the underscore, so _x005F_x000D_ is the text _x000D_. An escape
// of U+0000 or of an unpaired surrogate is kept as written.
void ResolveXlsxEscapes(std::string& text);

// Zero-based column of the letters at the start of a cell reference ("B3":
// 1); `rest` points after the letters. False without letters or past XFD.
bool ParseXlsxColumn(const char* reference, uint32_t& column, const char*& rest);

// One cell of a streamed row.
struct XlsxCell {
  uint32_t column = 0;  // zero-based
  XlsxCellKind kind = XlsxCellKind::Empty;
  long integer = 0;
  double number = 0;
  char type = 'n';               // first letter of the cell's type ("n", "s", "b", "e", ...)
  const char* shared = nullptr;  // a shared string's text, else null
  std::string own;  // inline or formula text (String without `shared`), else the value text

  const char* Text() const { return shared != nullptr ? shared : own.c_str(); }
};

class XmlPart;
class XlsxWorkbook;

// A worksheet read forward row by row. Rows and cells must come in
// increasing order (as every producer writes them); a row or cell without
// its reference follows the previous one.
class XlsxSheet : private NonCopyable {
 public:
  ~XlsxSheet();

  // Moves forward to sheet row `row` (one-based, never below an earlier
  // call): true when the sheet has a row element numbered `row` or later,
  // false at the end of the sheet data and on a fault (ok() false).
  bool Reach(uint64_t row);
  // The cell at zero-based `column` of the row last reached; null for a
  // cell the sheet does not hold (empty).
  const XlsxCell* Find(uint64_t column) const;
  // Number of the row whose cells are held (the first one at or after the
  // row last reached); 0 before the first.
  uint64_t ParsedRow() const { return parsedRow_; }
  // Whether `test` holds for a cell of row ParsedRow().
  template <typename Test>
  bool AnyCell(Test test) const {
    for (size_t i = 0; i < used_; ++i)
      if (test(cells_[i])) return true;
    return false;
  }
  // False once the sheet was found malformed.
  bool ok() const { return ok_; }

 private:
  friend class XlsxWorkbook;
  XlsxSheet(const XlsxWorkbook& workbook, std::unique_ptr<XmlPart> part);
  // Parses the next row element into the cells; false at the end of the
  // sheet data or on a fault.
  bool nextRow();
  bool readRow();
  bool readCell(uint32_t column, const char* type);
  bool finishCell(XlsxCell& cell, const char* type, bool hasValue);

  const XlsxWorkbook& workbook_;
  std::unique_ptr<XmlPart> part_;
  bool ok_ = true;
  bool started_ = false;     // inside sheetData
  bool ended_ = false;       // sheetData closed (or absent)
  uint64_t parsedRow_ = 0;   // number of the row whose cells are held, 0 for none
  uint64_t reachedRow_ = 0;  // row of the last Reach
  std::vector<XlsxCell> cells_;
  size_t used_ = 0;     // cells of the parsed row
  size_t rowText_ = 0;  // bytes of the parsed row's texts
  std::string value_;   // scratch: the <v> text of a cell
};

class XlsxWorkbook : private NonCopyable {
 public:
  struct Sheet {
    std::string name;
    bool worksheet = false;  // false: chartsheet, dialog or macro sheet, or no target
    std::string part;        // zip entry of the sheet
  };

  XlsxWorkbook();
  ~XlsxWorkbook();

  // Opens the file: the zip archive, the workbook's relationships, the sheet
  // list and the shared strings. False when the file is not a readable
  // workbook.
  bool Open(const std::string& path);

  const std::vector<Sheet>& Sheets() const { return sheets_; }
  // Whether the workbook counts its dates in the 1904 date system
  // (workbookPr date1904 "1" or "true").
  bool Date1904() const { return date1904_; }
  // The worksheet at zero-based `index`; null when it is no worksheet or its
  // part cannot be opened.
  std::unique_ptr<XlsxSheet> OpenSheet(size_t index) const;

  size_t SharedStringCount() const { return sharedOffsets_.size(); }
  const char* SharedString(size_t index) const {
    return sharedText_.data() + sharedOffsets_[index];
  }

 private:
  bool readRelationships(std::vector<std::pair<std::string, Sheet>>& targets,
                         std::string& sharedStrings);
  bool readSheets(const std::vector<std::pair<std::string, Sheet>>& targets);
  bool readSharedStrings(const std::string& part);

  zip* archive_ = nullptr;
  std::vector<Sheet> sheets_;
  bool date1904_ = false;
  std::string sharedText_;               // the shared strings, each NUL-terminated
  std::vector<uint64_t> sharedOffsets_;  // start of each in sharedText_
};

}  // namespace kiv
