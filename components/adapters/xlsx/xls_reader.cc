#include "components/adapters/xlsx/xls_reader.h"

#include <freexl.h>

#include <cstdio>

namespace kiv {

namespace {

bool IsLeap(long year) { return year % 4 == 0; }

// Days from January 1st of `epoch` (a leap year, not after `year`) to the
// date, every year divisible by 4 a leap year (FreeXL's calendar).
long DaysSince(long epoch, long year, unsigned month, unsigned day) {
  static constexpr unsigned kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const long years = year - epoch;
  return 365 * years + (years + 3) / 4 + kBefore[month - 1] + (month > 2 && IsLeap(year) ? 1 : 0) +
         day - 1;
}

// FreeXL rounds to the second, so the last half second of a day shows as
// 24:00:00.
bool ValidTime(unsigned hour, unsigned minute, unsigned second) {
  return (hour < 24 && minute < 60 && second < 60) || (hour == 24 && minute == 0 && second == 0);
}

}  // namespace

const char* FreeXlErrorText(int code) {
  switch (code) {
    case FREEXL_FILE_NOT_FOUND:
      return "file not found";
    case FREEXL_NULL_HANDLE:
    case FREEXL_INVALID_HANDLE:
      return "invalid handle";
    case FREEXL_INSUFFICIENT_MEMORY:
      return "out of memory";
    case FREEXL_NULL_ARGUMENT:
    case FREEXL_INVALID_INFO_ARG:
      return "invalid argument";
    case FREEXL_INVALID_CFBF_HEADER:
      return "not a compound document file";
    case FREEXL_CFBF_READ_ERROR:
      return "read error or truncated file";
    case FREEXL_CFBF_SEEK_ERROR:
      return "seek error";
    case FREEXL_CFBF_INVALID_SIGNATURE:
      return "invalid compound document signature";
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
      return "invalid sector size";
    case FREEXL_CFBF_EMPTY_FAT_CHAIN:
      return "empty sector chain";
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
      return "invalid sector chain";
    case FREEXL_BIFF_INVALID_BOF:
      return "invalid workbook record";
    case FREEXL_BIFF_INVALID_SST:
      return "invalid shared string table";
    case FREEXL_BIFF_ILLEGAL_SST_INDEX:
      return "invalid shared string index";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
      return "no workbook stream";
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
      return "invalid sheet index";
    case FREEXL_BIFF_UNSELECTED_SHEET:
      return "no sheet selected";
    case FREEXL_INVALID_CHARACTER:
      return "invalid character";
    case FREEXL_UNSUPPORTED_CHARSET:
      return "unsupported character set";
    case FREEXL_ILLEGAL_CELL_ROW_COL:
      return "cell outside the sheet";
    case FREEXL_ILLEGAL_RK_VALUE:
      return "invalid number";
    case FREEXL_INVALID_MINI_STREAM:
      return "invalid mini stream";
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
      return "invalid mini sector chain";
    case FREEXL_CRAFTED_FILE:
      return "corrupt file";
    default:
      return "unknown error";
  }
}

std::optional<double> XlsDayNumber(const char* text, bool date1904) {
  long year = 0;
  unsigned month = 0;
  unsigned day = 0;
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  int end = 0;
  double days = 0;
  if (std::sscanf(text, "%u:%u:%u%n", &hour, &minute, &second, &end) == 3 && text[end] == '\0') {
    if (!ValidTime(hour, minute, second)) return std::nullopt;
    // A time of day only: 24:00:00 is the next day's 00:00:00.
    if (hour == 24) hour = 0;
  } else {
    hour = minute = second = 0;
    const int n = std::sscanf(text, "%ld-%u-%u%n %u:%u:%u%n", &year, &month, &day, &end, &hour,
                              &minute, &second, &end);
    const long epoch = date1904 ? 1904 : 1900;
    if ((n != 3 && n != 6) || text[end] != '\0' || year < epoch || month < 1 || month > 12 ||
        day < 1 || day > 31 || !ValidTime(hour, minute, second))
      return std::nullopt;
    // Day 1 is 1900-01-01, or 1904-01-02 in a 1904 workbook, whose day 0
    // (1904-01-01) is day 1462 of the 1900 system.
    days = static_cast<double>(DaysSince(epoch, year, month, day) + (date1904 ? 1462 : 1));
  }
  return days + (hour * 3600 + minute * 60 + second) / 86400.0;
}

int XlsReader::cell(uint64_t row, uint64_t column, FreeXL_CellValue& value) const {
  if (row < 1 || row > rows_ || column >= columns_ ||
      freexl_get_cell_value(handle_, static_cast<unsigned>(row - 1),
                            static_cast<unsigned short>(column), &value) != FREEXL_OK)
    value.type = FREEXL_CELL_NULL;
  return value.type;
}

bool XlsReader::ReadInteger(long&) { return false; }

bool XlsReader::ReadFloat(double& result) {
  FreeXL_CellValue value;
  switch (cell(row, column(), value)) {
    case FREEXL_CELL_INT:
      result = value.value.int_value;
      return true;
    case FREEXL_CELL_DOUBLE:
      result = value.value.double_value;
      return true;
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      if (const auto days = XlsDayNumber(value.value.text_value, date1904_)) {
        result = *days;
        return true;
      }
      return false;
    default:
      return false;
  }
}

bool XlsReader::ReadString(const char*& text) {
  FreeXL_CellValue value;
  switch (cell(row, column(), value)) {
    case FREEXL_CELL_NULL:
      text = nullptr;
      return true;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
      text = value.value.text_value;
      return true;
    default:
      return false;
  }
}

bool XlsReader::IsBlank(uint64_t row, uint64_t column) {
  FreeXL_CellValue value;
  const int type = cell(row, column, value);
  return type == FREEXL_CELL_NULL ||
         (type == FREEXL_CELL_TEXT &&
          (value.value.text_value == nullptr || *value.value.text_value == '\0'));
}

bool XlsReader::HeaderName(uint64_t column, const char*& text) {
  FreeXL_CellValue value;
  const int type = cell(1, column, value);
  if ((type != FREEXL_CELL_TEXT && type != FREEXL_CELL_SST_TEXT) ||
      value.value.text_value == nullptr)
    return false;
  text = value.value.text_value;
  return true;
}

}  // namespace kiv
