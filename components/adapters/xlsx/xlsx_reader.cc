#include "components/adapters/xlsx/xlsx_reader.h"

namespace kiv {

bool XlsxReader::ReadInteger(long& value) {
  const XlsxCell* cell = worksheet_.Find(column());
  if (cell == nullptr || cell->kind != XlsxCellKind::Integer) return false;
  value = cell->integer;
  return true;
}

bool XlsxReader::ReadFloat(double& value) {
  const XlsxCell* cell = worksheet_.Find(column());
  if (cell == nullptr || cell->kind != XlsxCellKind::Float) return false;
  value = cell->number;
  return true;
}

bool XlsxReader::ReadString(const char*& text) {
  const XlsxCell* cell = worksheet_.Find(column());
  if (cell == nullptr) {
    text = nullptr;
    return true;
  }
  if (cell->kind != XlsxCellKind::String) return false;
  text = cell->Text();
  return true;
}

namespace {

// A cell the blank-row test takes as blank (beside cells the sheet does not
// hold): the empty text.
bool IsBlankCell(const XlsxCell& cell) {
  return cell.kind == XlsxCellKind::String && *cell.Text() == '\0';
}

// What a failure message calls a cell of this kind; null for an empty cell.
const char* KindName(const XlsxCell& cell) {
  switch (cell.kind) {
    case XlsxCellKind::Empty:
      return nullptr;
    case XlsxCellKind::String:
      return "text";
    case XlsxCellKind::Integer:
      return "integer";
    case XlsxCellKind::Float:
      return "number";
    case XlsxCellKind::Boolean:
      return "boolean";
    case XlsxCellKind::Error:
      break;
  }
  // Of a number cell: a text that is no number.
  return cell.type == 'n'   ? "malformed number"
         : cell.type == 'e' ? "error"
         : cell.type == 'd' ? "ISO date"
                            : "unknown";
}

}  // namespace

std::string XlsxReader::DescribeCellAt(uint64_t column) const {
  const XlsxCell* cell = worksheet_.Find(column);
  const char* kind = cell != nullptr ? KindName(*cell) : nullptr;
  return kind != nullptr ? CellDescription(kind, cell->Text()) : "empty cell";
}

bool XlsxReader::IsBlank(uint64_t, uint64_t column) {
  const XlsxCell* cell = worksheet_.Find(column);
  return cell == nullptr || IsBlankCell(*cell);
}

uint64_t XlsxReader::LastRowWithValue(uint64_t row) {
  uint64_t last = 0;
  // The row reached may lie beyond `row` already (rows the sheet skips).
  for (uint64_t next = row + 1; worksheet_.Reach(next); next = worksheet_.ParsedRow() + 1)
    if (worksheet_.AnyCell([](const XlsxCell& cell) { return !IsBlankCell(cell); }))
      last = worksheet_.ParsedRow();
  return last;
}

bool XlsxReader::HeaderName(uint64_t column, const char*& text) {
  if (!worksheet_.Reach(1)) return false;
  const XlsxCell* cell = worksheet_.Find(column);
  if (cell == nullptr || cell->kind != XlsxCellKind::String) return false;
  text = cell->Text();
  return true;
}

}  // namespace kiv
