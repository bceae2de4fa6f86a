// Cell-text check and day numbers shared by the XLSX slots and writers, and
// the non-template part of the slot frame.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/runtime/io/utf8_scan.h"
#include "common/runtime/text_fault.h"
#include "common/types/xlsx/xlsx_base.h"
#include "common/types/xlsx/xlsx_slots.h"

namespace kiv {

namespace {
// Day number of 1970-01-01.
constexpr long kEpochDay = 25569;

// Character: bytes that are not UTF-8, or U+FFFE or U+FFFF.
enum class CellTextFault : unsigned char { None, Nul, Character, TooLong };

// The first fault of a cell text and its byte offset (for TooLong: the
// UTF-16 units counted).
struct CellTextScan {
  CellTextFault fault;
  unsigned long at;
};

CellTextScan ScanCellText(const char* data, unsigned long size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  unsigned long units = 0;
  for (unsigned long i = 0; i < size;) {
    if (p[i] < 0x80) {
      if (p[i] == 0) return {CellTextFault::Nul, i};
      ++i;
      ++units;
      continue;
    }
    const size_t n = Utf8SequenceLength(p + i, size - i);
    if (n == 0 || IsXmlNonCharacter(p + i, n)) return {CellTextFault::Character, i};
    i += n;
    units += n == 4 ? 2 : 1;
  }
  if (units > kXlsxMaxTextLength) return {CellTextFault::TooLong, units};
  return {CellTextFault::None, 0};
}

}  // namespace

bool IsXlsxText(const char* data, unsigned long size) {
  return ScanCellText(data, size).fault == CellTextFault::None;
}

std::string XlsxTextFault(const char* data, unsigned long size) {
  const std::string_view text(data, size);
  const CellTextScan scan = ScanCellText(data, size);
  switch (scan.fault) {
    case CellTextFault::None:
      return {};
    case CellTextFault::Nul:
      return TextExcerpt(text, scan.at) + " holds U+0000 at byte offset " +
             std::to_string(scan.at) + ", which a cell cannot hold";
    case CellTextFault::Character:
      return DescribeTextFaultAt(text, scan.at);
    case CellTextFault::TooLong:
      return "the text has " + std::to_string(scan.at) +
             " characters (UTF-16 units), more than the " + std::to_string(kXlsxMaxTextLength) +
             " a cell holds";
  }
  return {};
}

std::string XlsxNumberFault(double x) {
  if (std::isfinite(x)) {
    // The cell keeps 16 significant digits; the largest doubles round beyond
    // the range, to a cell no reader takes back.
    if (std::fabs(x) < 1.797693134862315e308) return {};
    char cell[32];
    std::snprintf(cell, sizeof cell, "%.16G", x);
    if (!std::isinf(std::strtod(cell, nullptr))) return {};
    char value[32];
    std::snprintf(value, sizeof value, "%.17g", x);
    return std::string("a number cell cannot hold ") + value + ": its 16 digits " + cell +
           " are beyond the largest double";
  }
  return std::string("a number cell cannot hold ") + (std::isnan(x) ? "nan"
                                                      : x < 0       ? "-inf"
                                                                    : "inf");
}

double XlsxDayNumber(const datetime& value) {
  return internal::XlsxDayNumberOfSeconds(value.epoch_time());
}

namespace internal {

double XlsxDayNumberOfSeconds(long seconds) {
  // Whole days and the seconds into the day apart, so that no sum overflows
  // and the fraction keeps its precision.
  long days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) {
    --days;
    rest += 86400;
  }
  return static_cast<double>(days + kEpochDay) + static_cast<double>(rest) / 86400.0;
}

XlsxTake ReadXlsxToken(TypeTraits& field, XlsxReaderBase& reader) {
  const char* text;
  if (!reader.ReadString(text)) return XlsxTake::Other;
  if (text != nullptr)
    field.token.assign(text);
  else
    field.token.clear();
  return field.isParseTokenNull() ? XlsxTake::Null : XlsxTake::Text;
}

bool WriteXlsxText(XlsxWriterBase& writer, std::string_view text) {
  if (!IsXlsxText(text.data(), text.size())) {
    writer.failReason = XlsxTextFault(text.data(), text.size());
    return false;
  }
  // The writer takes a NUL-terminated text; the views passed here need not
  // be terminated. The copy keeps its capacity from cell to cell.
  thread_local std::string copy;
  copy.assign(text);
  return writer.WriteString(copy.c_str());
}

bool RefuseXlsxType(const TypeTraits& field, XlsxWriterBase& writer) {
  writer.failReason = "the type '" + field.GetTypeDesc() + "' has no cell form";
  return false;
}

}  // namespace internal

}  // namespace kiv
