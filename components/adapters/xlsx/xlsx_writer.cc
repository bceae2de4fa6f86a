/*
 * Writes records to an XLSX file through libxlsxwriter and puts the file in place only once it is
 * whole. Open creates a temporary file beside the target and a workbook in constant-memory mode,
 * so rows have to be written from the top down. Header, data and footer cells go to row_, and a
 * refused cell leaves its code and reason in error_ and failReason. Finish closes the workbook and
 * checks its parts, Close then renames the file to the target, and Discard, which the destructor
 * runs too, drops what was not closed.
 */
#include "components/adapters/xlsx/xlsx_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/functions/byte_string.h"
#include "common/runtime/logger.h"

namespace kiv {

namespace {

// Pairs a colour name, as it stands after the prefix of a format item, with the value the library
// takes.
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
  // The rest of the item must match a name exactly, letter case included: with the prefix
  // "color:", "color:red" gives 0xFF0000 and "color:Red" gives nothing. `value` changes only on
  // success.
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
  // The characters are tested in order, so the terminator of a short text fails the test and
  // nothing after it is read.
  if (p[0] != '_' || p[1] != 'x') return false;
  for (int i = 2; i < 6; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(p[i]))) return false;
  return p[6] == '_';
}

// The placeholder in a footer item for the cells of its own column; WriteFooter fills it in.
constexpr char kColumnRange[] = "$COLUMN_RANGE";

// Whether every XML part of the zip archive at `path` is whole: it ends
// with the end tag of its first element (libzip checks the data against
// its CRC as it reads).
bool PartsComplete(const std::string& path) {
  int error = 0;
  // ZIP_CHECKCONS makes the opening itself compare the archive's directory with the entries'
  // headers, so a damaged structure fails here.
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) return false;
  bool complete = true;
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  std::string head;
  std::string tail;
  char buffer[65536];
  for (zip_int64_t i = 0; complete && i < entries; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    if (name == nullptr) {
      complete = false;
      break;
    }
    const std::string_view entry(name);
    if (!entry.ends_with(".xml") && !entry.ends_with(".rels")) continue;
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (file == nullptr) {
      complete = false;
      break;
    }
    head.clear();
    tail.clear();
    zip_int64_t n;
    // Only the two ends of a part are kept, so a large sheet is not held in memory: `head` for the
    // name of the root element, `tail` for its end tag. The reading must still go to the end,
    // where the CRC is compared.
    while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) {
      if (head.size() < 512)
        head.append(buffer, static_cast<size_t>(std::min<zip_int64_t>(n, 512)));
      tail.append(buffer, static_cast<size_t>(n));
      if (tail.size() > 512) tail.erase(0, tail.size() - 512);
    }
    // zip_fclose stands first, so that the entry is closed after a failed read as well.
    if (zip_fclose(file) != 0 || n < 0) complete = false;
    // The first element's name: after the declaration, not a comment.
    size_t at = head.find('<');
    while (at != std::string::npos && at + 1 < head.size() &&
           (head[at + 1] == '?' || head[at + 1] == '!'))
      at = head.find('<', at + 1);
    const size_t end = at == std::string::npos ? at : head.find_first_of(" \t\r\n/>", at);
    // An empty part, or one whose first name does not end within `head`, counts as incomplete.
    if (end == std::string::npos) {
      complete = false;
      break;
    }
    // For an XML declaration followed by "<worksheet xmlns=...", `at` is the second '<' and `end`
    // the space after the name, so the tail must end with "</worksheet>".
    const std::string closing = "</" + head.substr(at + 1, end - at - 1) + ">";
    while (!tail.empty() && std::isspace(static_cast<unsigned char>(tail.back()))) tail.pop_back();
    complete = complete && (tail.ends_with(closing) ||
                            (head.compare(end, 2, "/>") == 0 && tail.ends_with("/>")));
  }
  zip_discard(archive);
  return complete;
}

}  // namespace

// Applies one item, such as "font:bold" or "bg-color:silver", to the format. Items add up over
// several calls, and of two that set the same property the later one holds. A known prefix with an
// unknown colour falls through to the warning, which leaves the format as it was.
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

// A writer that was never closed leaves no temporary file behind; after Close there is nothing
// left to discard.
XlsxWriter::~XlsxWriter() { Discard(); }

lxw_error XlsxWriter::Open(const std::string& path) {
  // The library opens the file only when it closes the workbook; a
  // directory that cannot be written fails here, before the records are
  // read. The temporary name is hidden and unique in the target's directory.
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // In the target's own directory, so that the rename in Close stays within one file system.
  // "out/a.xlsx" gives "out/.a.xlsx.XXXXXX", and mkstemp replaces the six X in place.
  std::string temporary = directory + "." + name + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return LXW_ERROR_CREATING_XLSX_FILE;
  // The mode a newly created file gets (mkstemp gives 0600).
  const mode_t mask = umask(0);
  // The mask can be read only by setting it, so the old value is put back at once.
  umask(mask);
  // With a mask of 022 the mode is 0666 & ~022 = 0644.
  const bool created = fchmod(fd, 0666 & ~mask) == 0;
  // Only the name is needed from here on, as the library opens the file itself.
  if (::close(fd) != 0 || !created) {
    unlink(temporary.c_str());
    return LXW_ERROR_CREATING_XLSX_FILE;
  }
  // Set only once the file exists: a temporary_ that is not empty tells Finish and Discard that
  // there is a file to deal with.
  path_ = path;
  temporary_ = std::move(temporary);
  lxw_workbook_options options = {};
  // The library moves finished rows out to a temporary file, so a cell of an earlier row can no
  // longer be written.
  options.constant_memory = LXW_TRUE;
  options.tmpdir = nullptr;
  workbook_ = workbook_new_opt(temporary_.c_str(), &options);
  if (workbook_ == nullptr) return LXW_ERROR_MEMORY_MALLOC_FAILED;
  worksheet_ = workbook_add_worksheet(workbook_, nullptr);
  headerFormat_ = workbook_add_format(workbook_);
  if (worksheet_ == nullptr || headerFormat_ == nullptr) return LXW_ERROR_MEMORY_MALLOC_FAILED;
  return LXW_NO_ERROR;
}

// Needs a successful Open, which creates headerFormat_.
void XlsxWriter::AddHeaderFormat(const std::string& item) {
  ParseHeaderFormat(headerFormat_, item);
}

// Each column gets a footer format of its own, since number formats differ between columns, but a
// cell format only when its field has a number format; otherwise the entry stays null. The formats
// belong to the workbook and are not freed here.
void XlsxWriter::SetColumnFormats(const TypeTraitsCollection& fields,
                                  const std::vector<std::string>& footerFormat) {
  for (size_t j = 0; j < fields.size(); ++j) {
    // The lists only grow and keep their entries, so a second call goes on with the formats
    // already made.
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
  // Rows are zero-based, so the records start in the sheet's second row. Without header texts
  // neither value is touched.
  row_ = firstDataRow_ = 1;
  column_ = 0;
  return true;
}

bool XlsxWriter::WriteFooter(const std::vector<std::string>& items, uint64_t records) {
  for (size_t k = 0; k < items.size(); ++k) {
    // Tested before the casts below, because lxw_col_t is narrower than `k` and would cut a large
    // index.
    if (!cellFits(k)) return false;
    std::string text = items[k];
    // With firstDataRow_ 1, ten records and `k` 2, the range runs over rows 1 to 10 and reads
    // "C2:C11". Without records the last row would lie above the first.
    if (records > 0) {
      char range[64];
      lxw_rowcol_to_range(range, firstDataRow_, static_cast<lxw_col_t>(k),
                          static_cast<lxw_row_t>(firstDataRow_ + records - 1),
                          static_cast<lxw_col_t>(k));
      text = str_replace(text, kColumnRange, range);
    }
    lxw_format* format = k < footerFormats_.size() ? footerFormats_[k] : nullptr;
    // Decided after the replacement and by the first character alone: "=SUM($COLUMN_RANGE)"
    // becomes a formula, "Total" a text.
    const bool written = starts_with(text, "=") ? writeFormula(k, text.c_str(), format)
                                                : writeString(k, text.c_str(), format);
    if (!written) return false;
  }
  return true;
}

lxw_error XlsxWriter::Finish() {
  // A repeated call returns the stored result without further work, so Close can follow a Finish
  // made by the caller.
  if (finished_ || (workbook_ == nullptr && temporary_.empty())) return closeError_;
  finished_ = true;
  lxw_error result = LXW_NO_ERROR;
  // The library does not check its writes into temporary files (their
  // parts come out short, which PartsComplete sees) nor keep the reason of a
  // failed write. The rows' file, the largest, is asked first (a write that
  // failed before is tried again); errno after the close stands for the
  // rest, as far as it lasts.
  int systemError = 0;
  if (workbook_ != nullptr) {
    if (FILE* rows = worksheet_->optimize_tmpfile; rows != nullptr) {
      errno = 0;
      if (std::fflush(rows) != 0 || std::ferror(rows)) systemError = errno;
    }
    lxw_workbook* workbook = workbook_;
    // workbook_close frees the workbook and its worksheets whatever it returns, so both pointers
    // are dropped before the call.
    workbook_ = nullptr;
    worksheet_ = nullptr;
    errno = 0;
    result = workbook_close(workbook);
    if (systemError == 0) systemError = errno;
  }
  if (result == LXW_NO_ERROR && !PartsComplete(temporary_)) result = LXW_ERROR_READING_TMPFILE;
  if (result != LXW_NO_ERROR) {
    unlink(temporary_.c_str());
    temporary_.clear();
  }
  closeError_ = result;
  // A close that succeeded may still leave errno set, so the value counts only together with an
  // error.
  closeErrno_ = result == LXW_NO_ERROR ? 0 : systemError;
  return result;
}

lxw_error XlsxWriter::Close() {
  // An empty temporary_ here means that there is no file left to rename, as after an earlier
  // Close.
  if (Finish() != LXW_NO_ERROR || temporary_.empty()) return closeError_;
  // The target keeps its old content up to this step, which replaces it whole.
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    closeError_ = LXW_ERROR_CREATING_XLSX_FILE;
    // Taken before unlink, which may change errno.
    closeErrno_ = errno;
    unlink(temporary_.c_str());
  }
  // Cleared in either case, so that Discard does not unlink this name later.
  temporary_.clear();
  return closeError_;
}

// Joins the library's sentence and the system's reason, without the full stop between them: "Error
// writing a temporary file." with ENOSPC becomes "Error writing a temporary file: No space left on
// device".
std::string XlsxWriter::closeFailure() const {
  std::string text = closeError_ == LXW_ERROR_READING_TMPFILE ? "Error writing a temporary file."
                                                              : lxw_strerror(closeError_);
  if (closeErrno_ == 0) return text;
  if (text.ends_with('.')) text.pop_back();
  return text + ": " + std::strerror(closeErrno_);
}

void XlsxWriter::Discard() {
  if (workbook_ == nullptr && temporary_.empty()) return;
  if (workbook_ != nullptr) {
    // Closing is the library's one way to let go of the rows' temporary file.
    workbook_close(workbook_);
    workbook_ = nullptr;
    worksheet_ = nullptr;
  }
  // Comes after the close, which still writes the file under this name. When Finish ran without
  // Close, this is the only step left to do.
  unlink(temporary_.c_str());
  temporary_.clear();
}

bool XlsxWriter::WriteNumber(double value) {
  // column_ moves on only after a successful write, so a refused value leaves the position where
  // it was.
  if (!cellFits(column_)) return false;
  // A NaN or an infinity would be written as a text no spreadsheet reads.
  if (!std::isfinite(value)) return refuse(LXW_ERROR_PARAMETER_VALIDATION, XlsxNumberFault(value));
  if (!done(worksheet_write_number(worksheet_, row_, static_cast<lxw_col_t>(column_), value,
                                   cellFormat(column_))))
    return false;
  ++column_;
  return true;
}

// Dates are written as plain numbers; it is the column's number format that shows them as dates.
// 1899-12-31 06:30:00 gives 23400 / 86400.0, about 0.2708, and other values go through
// XlsxDayNumber.
bool XlsxWriter::WriteDateTime(const datetime& value) {
  // 1899-12-31 stands for a time without a date: the bare day fraction.
  if (value.year() == 1899 && value.month() == 12 && value.day() == 31)
    return WriteNumber((value.hour() * 3600 + value.minute() * 60 + value.second()) / 86400.0);
  return WriteNumber(XlsxDayNumber(value));
}

// A text that begins with '=' stays a text here, unlike in WriteFooter.
bool XlsxWriter::WriteString(const char* text) {
  if (!writeString(column_, text, nullptr)) return false;
  ++column_;
  return true;
}

// Checks the position before a write; `column` comes in 64 bits, so it is compared before it is
// cast. The limits are counts: with 1048576 rows, index 1048575 is the last to pass, and index
// 1048576 is reported as row 1048577.
bool XlsxWriter::cellFits(uint64_t column) {
  if (worksheet_ != nullptr && row_ < LXW_ROW_MAX && column < LXW_COL_MAX) return true;
  if (worksheet_ == nullptr)
    return refuse(LXW_ERROR_NULL_PARAMETER_IGNORED, "the workbook is not open");
  // One-based, as a spreadsheet shows them.
  return refuse(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE,
                row_ >= LXW_ROW_MAX ? "row " + std::to_string(row_ + 1ul) + " is beyond the " +
                                          std::to_string(LXW_ROW_MAX) + " rows of a sheet"
                                    : "column " + std::to_string(column + 1) + " is beyond the " +
                                          std::to_string(LXW_COL_MAX) + " columns of a sheet");
}

// Turns a result of the library into this class's own way of failing; the full stop goes because
// the reason is a part of a message.
bool XlsxWriter::done(lxw_error result) {
  if (result == LXW_NO_ERROR) return true;
  std::string reason = lxw_strerror(result);
  if (reason.ends_with('.')) reason.pop_back();
  return refuse(result, "libxlsxwriter refused the cell: " + reason);
}

// Always returns false, so that a caller can fail with a single return statement. A later refusal
// replaces the stored code and reason.
bool XlsxWriter::refuse(lxw_error error, std::string reason) {
  error_ = error;
  failReason = std::move(reason);
  return false;
}

// The length, in bytes, only chooses the error code; whether the text passes is up to IsXlsxText.
bool XlsxWriter::checkText(const char* text) {
  const size_t size = std::strlen(text);
  if (IsXlsxText(text, size)) return true;
  return refuse(size > kXlsxMaxTextLength ? LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED
                                          : LXW_ERROR_PARAMETER_VALIDATION,
                XlsxTextFault(text, size));
}

// Protects texts that look like an escape, so that a reader gives them back unchanged: "_x000D_"
// is written as "_x005F_x000D_". Without such a place the argument itself is returned and nothing
// is copied; otherwise the result lies in escaped_ and holds until the next call that escapes.
const char* XlsxWriter::escapeText(const char* text) {
  const char* p = std::strstr(text, "_x");
  while (p != nullptr && !IsEscapeAt(p)) p = std::strstr(p + 1, "_x");
  if (p == nullptr) return text;
  escaped_.assign(text, p);
  for (; *p != '\0'; ++p) {
    // Each underscore is tested by itself, because one may end an escape and begin the next:
    // "_x0041_x0042_" becomes "_x005F_x0041_x005F_x0042_".
    if (IsEscapeAt(p)) escaped_ += "_x005F";
    escaped_ += *p;
  }
  return escaped_.c_str();
}

bool XlsxWriter::writeString(uint64_t column, const char* text, lxw_format* format) {
  if (!cellFits(column)) return false;
  // The check sees the text before escaping, so the characters added do not count towards its
  // length, and a refused text does not reach the library.
  return checkText(text) &&
         done(worksheet_write_string(worksheet_, row_, static_cast<lxw_col_t>(column),
                                     escapeText(text), format));
}

// The formula goes to the library as it stands, without the escaping that writeString applies.
bool XlsxWriter::writeFormula(uint64_t column, const char* formula, lxw_format* format) {
  if (!cellFits(column)) return false;
  return checkText(formula) &&
         done(worksheet_write_formula(worksheet_, row_, static_cast<lxw_col_t>(column), formula,
                                      format));
}

}  // namespace kiv
