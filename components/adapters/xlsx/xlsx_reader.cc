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

std::string XlsxReader::DescribeCell() const {
  const XlsxCell* cell = worksheet_.Find(column());
  const char* kind = cell != nullptr ? KindName(*cell) : nullptr;
  return kind != nullptr ? CellDescription(kind, cell->Text()) : "empty cell";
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
