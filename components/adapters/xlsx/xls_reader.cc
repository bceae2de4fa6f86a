/*
 * Answers the field readers from an XlsSheet held in memory. Lookups go through cell(), which
 * takes a one-based row and turns BLANK records into null, so null covers a missing and a blank
 * cell alike; the cell's kind then decides which operation accepts it.
 */
#include "components/adapters/xlsx/xls_reader.h"

#include <charconv>
#include <string_view>
#include <utility>

namespace kiv {

bool XlsReader::ReadInteger(long&) { return false; }

bool XlsReader::ReadFloat(double& value) {
  const XlsCell* found = cell(row, column());
  if (found == nullptr || found->kind != kXlsNumber) return false;
  value = found->number;
  return true;
}

bool XlsReader::ReadString(const char*& text) {
  const XlsCell* found = cell(row, column());
  // An empty cell is read successfully, as a null text; only a cell of another kind is refused.
  if (found == nullptr) {
    text = nullptr;
    return true;
  }
  if (found->kind != kXlsLabelSst && found->kind != kXlsString) return false;
  text = sheet_.Text(*found);
  return true;
}

std::string XlsReader::DescribeCellAt(uint64_t column) const {
  const XlsCell* found = cell(row, column);
  if (found == nullptr) return "empty cell";
  if (found->kind == kXlsLabelSst || found->kind == kXlsString)
    return CellDescription("text", sheet_.Text(*found));
  if (found->kind == kXlsNumber) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, found->number).ptr;
    return CellDescription("number", std::string_view(text, static_cast<size_t>(end - text)));
  }
  // In a BOOLERR cell `text` is no offset but a flag set by XlsWorkbook::ReadSheet: 0 for a
  // boolean, 1 for an error.
  if (found->text == 0) return CellDescription("boolean", found->number != 0 ? "1" : "0");
  // The error codes of the file format.
  static constexpr std::pair<int, const char*> kErrors[] = {
      {0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"}, {0x17, "#REF!"},
      {0x1D, "#NAME?"}, {0x24, "#NUM!"},   {0x2A, "#N/A"}};
  for (const auto& [code, name] : kErrors)
    if (found->number == code) return CellDescription("error", name);
  return CellDescription("error", "");
}

bool XlsReader::IsBlank(uint64_t row, uint64_t column) {
  const XlsCell* found = cell(row, column);
  return found == nullptr || isBlank(*found);
}

uint64_t XlsReader::LastRowWithValue(uint64_t row) {
  const std::vector<XlsCell>& cells = sheet_.Cells();
  // Searches backwards from the last cell in sheet order. it->row is zero-based and `row`
  // one-based, so >= means strictly after: for row 4, a cell with it->row 6 gives 7.
  for (auto it = cells.rbegin(); it != cells.rend() && it->row >= row; ++it)
    if (!isBlank(*it)) return it->row + uint64_t{1};
  return 0;
}

bool XlsReader::HeaderName(uint64_t column, const char*& text) {
  const XlsCell* found = cell(1, column);
  if (found == nullptr || (found->kind != kXlsLabelSst && found->kind != kXlsString)) return false;
  text = sheet_.Text(*found);
  return true;
}

}  // namespace kiv
