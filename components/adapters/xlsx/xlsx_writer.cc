#include "components/adapters/xlsx/xlsx_writer.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/functions/byte_string.h"
#include "common/runtime/logger.h"

namespace kiv {

namespace {

struct NamedColour {
  const char* name;
  lxw_color_t value;
};

// Black is the library's black (0 means no colour).
constexpr NamedColour kColours[] = {
    {"black", 0x1000000}, {"blue", 0x0000FF},   {"brown", 0x800000}, {"cyan", 0x00FFFF},
    {"gray", 0x808080},   {"green", 0x008000},  {"lime", 0x00FF00},  {"magenta", 0xFF00FF},
    {"navy", 0x000080},   {"orange", 0xFF6600}, {"pink", 0xFF00FF},  {"purple", 0x800080},
    {"red", 0xFF0000},    {"silver", 0xC0C0C0}, {"white", 0xFFFFFF}, {"yellow", 0xFFFF00},
};

// The colour named after `prefix` in `item`; false when the item does not
// begin with the prefix or names no colour.
bool FindColour(const std::string& item, const char* prefix, lxw_color_t& value) {
  if (!starts_with(item, prefix)) return false;
  const char* name = item.c_str() + std::strlen(prefix);
  for (const NamedColour& colour : kColours) {
    if (std::strcmp(colour.name, name) == 0) {
      value = colour.value;
      return true;
    }
  }
  return false;
}

// "_x" followed by four hex digits and "_": a text a reader would take as
// an escaped character.
bool IsEscapeAt(const char* p) {
  if (p[0] != '_' || p[1] != 'x') return false;
  for (int i = 2; i < 6; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(p[i]))) return false;
  return p[6] == '_';
}

constexpr char kColumnRange[] = "$COLUMN_RANGE";

}  // namespace

void ParseHeaderFormat(lxw_format* format, const std::string& item) {
  lxw_color_t colour = 0;
  if (item == "font:bold") {
    format_set_bold(format);
  } else if (item == "font:italic") {
    format_set_italic(format);
  } else if (item == "underline:single") {
    format_set_underline(format, LXW_UNDERLINE_SINGLE);
  } else if (item == "underline:double") {
    format_set_underline(format, LXW_UNDERLINE_DOUBLE);
  } else if (item == "align:left") {
    format_set_align(format, LXW_ALIGN_LEFT);
  } else if (item == "align:center") {
    format_set_align(format, LXW_ALIGN_CENTER);
  } else if (item == "align:right") {
    format_set_align(format, LXW_ALIGN_RIGHT);
  } else if (FindColour(item, "color:", colour)) {
    format_set_font_color(format, colour);
  } else if (FindColour(item, "bg-color:", colour)) {
    format_set_bg_color(format, colour);
  } else {
    g_Logger->Log(WARNING, "Unknown header format: '%s'.", item.c_str());
  }
}

XlsxWriter::XlsxWriter(bool textOutput) : XlsxWriterBase(textOutput) {}

XlsxWriter::~XlsxWriter() { Close(); }

lxw_error XlsxWriter::Open(const std::string& path) {
  // The library opens the file only when it closes the workbook; a path
  // that cannot be written fails here, before the records are read.
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fclose(file) != 0) return LXW_ERROR_CREATING_XLSX_FILE;
  lxw_workbook_options options = {};
  options.constant_memory = LXW_FALSE;
  options.tmpdir = nullptr;
  workbook_ = workbook_new_opt(path.c_str(), &options);
  if (workbook_ == nullptr) return LXW_ERROR_MEMORY_MALLOC_FAILED;
  worksheet_ = workbook_add_worksheet(workbook_, nullptr);
  headerFormat_ = workbook_add_format(workbook_);
  if (worksheet_ == nullptr || headerFormat_ == nullptr) return LXW_ERROR_MEMORY_MALLOC_FAILED;
  return LXW_NO_ERROR;
}

void XlsxWriter::AddHeaderFormat(const std::string& item) {
  ParseHeaderFormat(headerFormat_, item);
}

void XlsxWriter::SetColumnFormats(const TypeTraitsCollection& fields,
                                  const std::vector<std::string>& footerFormat) {
  for (size_t j = 0; j < fields.size(); ++j) {
    if (cellFormats_.size() < j + 1) cellFormats_.resize(j + 1, nullptr);
    if (footerFormats_.size() < j + 1) footerFormats_.resize(j + 1, nullptr);
    if (footerFormats_[j] == nullptr) footerFormats_[j] = workbook_add_format(workbook_);
    const std::optional<std::string> numberFormat = fields[j]->GetXlsxFormat();
    if (numberFormat && !numberFormat->empty()) {
      if (cellFormats_[j] == nullptr) cellFormats_[j] = workbook_add_format(workbook_);
      format_set_num_format(cellFormats_[j], numberFormat->c_str());
      format_set_num_format(footerFormats_[j], numberFormat->c_str());
    }
  }
  for (lxw_format* format : footerFormats_)
    for (const std::string& item : footerFormat) ParseHeaderFormat(format, item);
}

bool XlsxWriter::WriteHeader(const std::vector<std::string>& texts) {
  if (texts.empty()) return true;
  for (size_t i = 0; i < texts.size(); ++i)
    if (!writeString(i, texts[i].c_str(), headerFormat_)) return false;
  row_ = firstDataRow_ = 1;
  column_ = 0;
  return true;
}

bool XlsxWriter::WriteFooter(const std::vector<std::string>& items, uint64_t records) {
  for (size_t k = 0; k < items.size(); ++k) {
    if (!cellFits(k)) return false;
    std::string text = items[k];
    if (records > 0) {
      char range[64];
      lxw_rowcol_to_range(range, firstDataRow_, static_cast<lxw_col_t>(k),
                          static_cast<lxw_row_t>(firstDataRow_ + records - 1),
                          static_cast<lxw_col_t>(k));
      text = str_replace(text, kColumnRange, range);
    }
    lxw_format* format = k < footerFormats_.size() ? footerFormats_[k] : nullptr;
    const bool written = starts_with(text, "=") ? writeFormula(k, text.c_str(), format)
                                                : writeString(k, text.c_str(), format);
    if (!written) return false;
  }
  return true;
}

lxw_error XlsxWriter::Close() {
  if (workbook_ == nullptr) return LXW_NO_ERROR;
  lxw_workbook* workbook = workbook_;
  workbook_ = nullptr;
  worksheet_ = nullptr;
  return workbook_close(workbook);
}

bool XlsxWriter::WriteNumber(double value) {
  if (!cellFits(column_)) return false;
  // A NaN or an infinity would be written as a text no spreadsheet reads.
  if (!std::isfinite(value)) return done(LXW_ERROR_PARAMETER_VALIDATION);
  if (!done(worksheet_write_number(worksheet_, row_, static_cast<lxw_col_t>(column_), value,
                                   cellFormat(column_))))
    return false;
  ++column_;
  return true;
}

bool XlsxWriter::WriteDateTime(const datetime& value) {
  // 1899-12-31 stands for a time without a date: the bare day fraction.
  if (value.year() == 1899 && value.month() == 12 && value.day() == 31)
    return WriteNumber((value.hour() * 3600 + value.minute() * 60 + value.second()) / 86400.0);
  return WriteNumber(XlsxDayNumber(value));
}

bool XlsxWriter::WriteString(const char* text) {
  if (!writeString(column_, text, nullptr)) return false;
  ++column_;
  return true;
}

bool XlsxWriter::cellFits(uint64_t column) {
  if (worksheet_ != nullptr && row_ < LXW_ROW_MAX && column < LXW_COL_MAX) return true;
  return done(worksheet_ == nullptr ? LXW_ERROR_NULL_PARAMETER_IGNORED
                                    : LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
}

bool XlsxWriter::done(lxw_error result) {
  if (result == LXW_NO_ERROR) return true;
  error_ = result;
  return false;
}

bool XlsxWriter::checkText(const char* text) {
  const size_t size = std::strlen(text);
  if (IsXlsxText(text, size)) return true;
  return done(size > kXlsxMaxTextLength ? LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED
                                        : LXW_ERROR_PARAMETER_VALIDATION);
}

const char* XlsxWriter::escapeText(const char* text) {
  const char* p = std::strstr(text, "_x");
  while (p != nullptr && !IsEscapeAt(p)) p = std::strstr(p + 1, "_x");
  if (p == nullptr) return text;
  escaped_.assign(text, p);
  for (; *p != '\0'; ++p) {
    if (IsEscapeAt(p)) escaped_ += "_x005F";
    escaped_ += *p;
  }
  return escaped_.c_str();
}

bool XlsxWriter::writeString(uint64_t column, const char* text, lxw_format* format) {
  if (!cellFits(column)) return false;
  return checkText(text) &&
         done(worksheet_write_string(worksheet_, row_, static_cast<lxw_col_t>(column),
                                     escapeText(text), format));
}

bool XlsxWriter::writeFormula(uint64_t column, const char* formula, lxw_format* format) {
  if (!cellFits(column)) return false;
  return checkText(formula) &&
         done(worksheet_write_formula(worksheet_, row_, static_cast<lxw_col_t>(column), formula,
                                      format));
}

}  // namespace kiv
