#include "components/adapters/xlsx/xls_reader.h"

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
  if (found == nullptr) {
    text = nullptr;
    return true;
  }
  if (found->kind != kXlsLabelSst && found->kind != kXlsString) return false;
  text = sheet_.Text(*found);
  return true;
}

bool XlsReader::IsBlank(uint64_t row, uint64_t column) {
  const XlsCell* found = cell(row, column);
  return found == nullptr || (found->kind == kXlsString && *sheet_.Text(*found) == '\0');
}

bool XlsReader::HeaderName(uint64_t column, const char*& text) {
  const XlsCell* found = cell(1, column);
  if (found == nullptr || (found->kind != kXlsLabelSst && found->kind != kXlsString)) return false;
  text = sheet_.Text(*found);
  return true;
}

}  // namespace kiv
