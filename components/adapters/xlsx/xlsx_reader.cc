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

std::string XlsxReader::DescribeCell() const {
  const XlsxCell* cell = worksheet_.Find(column());
  if (cell == nullptr) return "empty cell";
  const char* kind = "unknown";
  switch (cell->kind) {
    case XlsxCellKind::Empty:
      return "empty cell";
    case XlsxCellKind::String:
      kind = "text";
      break;
    case XlsxCellKind::Integer:
      kind = "integer";
      break;
    case XlsxCellKind::Float:
      kind = "number";
      break;
    case XlsxCellKind::Boolean:
      kind = "boolean";
      break;
    case XlsxCellKind::Error:
      // Of a number cell: a text that is no number.
      kind = cell->type == 'n'   ? "malformed number"
             : cell->type == 'e' ? "error"
             : cell->type == 'd' ? "ISO date"
                                 : "unknown";
      break;
  }
  return CellDescription(kind, cell->Text());
}

bool XlsxReader::IsBlank(uint64_t, uint64_t column) {
  const XlsxCell* cell = worksheet_.Find(column);
  return cell == nullptr || (cell->kind == XlsxCellKind::String && *cell->Text() == '\0');
}

bool XlsxReader::HeaderName(uint64_t column, const char*& text) {
  if (!worksheet_.Reach(1)) return false;
  const XlsxCell* cell = worksheet_.Find(column);
  if (cell == nullptr || cell->kind != XlsxCellKind::String) return false;
  text = cell->Text();
  return true;
}

}  // namespace kiv
