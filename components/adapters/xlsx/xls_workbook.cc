/*
 * Loads a BIFF8 workbook from a compound file and turns its worksheets into sorted cell lists.
 * Open keeps the workbook stream and fills the tables the sheets share: their offsets, the shared
 * strings, the date formats and the date system. ReadSheet, called after Open, walks one sheet's
 * records, resolves its cells against those tables and builds the row index that XlsSheet::Cell
 * searches. Texts lie zero-terminated in long strings, one shared and one per sheet, and text
 * cells hold offsets into them.
 */
#include "components/adapters/xlsx/xls_workbook.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

#include "common/runtime/io/file_input.h"
#include "components/adapters/xlsx/compound_file.h"

namespace kiv {

namespace {

enum : uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kDateMode = 0x0022,
  kFilePass = 0x002F,
  kContinue = 0x003C,
  kBoundSheet = 0x0085,
  kMulRk = 0x00BD,
  kMulBlank = 0x00BE,
  kXf = 0x00E0,
  kSst = 0x00FC,
  kLabel = 0x0204,
  kFormat = 0x041E,
  kBof = 0x0809,
};

constexpr uint16_t kBiff8 = 0x0600;
constexpr uint16_t kGlobals = 0x0005;

double F64(std::string_view data, size_t at) {
  const uint64_t bits = Le32(data, at) | uint64_t{Le32(data, at + 4)} << 32;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Unpacks a 32-bit number: bit 0 asks for a division by 100, and bit 1 tells a signed 30-bit
// integer from the top 30 bits of a double whose other bits are zero. 1003 has both bits set: 1003
// >> 2 is 250, which gives 2.5.
double Rk(uint32_t rk) {
  double value;
  if (rk & 2) {
    value = static_cast<int32_t>(rk) >> 2;
  } else {
    const uint64_t bits = uint64_t{rk & 0xFFFFFFFCu} << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return rk & 1 ? value / 100 : value;
}

// Expects a code point that is no surrogate; chars() replaces those beforehand. 0x20AC takes three
// bytes, E2 82 AC.
void PutUtf8(uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The records of a BIFF stream. The data of the current record reads on
// into the CONTINUE records that follow it.
class Records {
 public:
  Records(std::string_view stream, size_t at) : stream_(stream), next_(at) {}

  // Moves to the record after the current one and its continuations; false
  // at the end of the stream or when the record overruns it (error()).
  bool Next() { return advance(false); }
  // Stays the id of the main record while its continuations are read, whereas data() then gives
  // the continuation's bytes.
  uint16_t id() const { return id_; }
  // The current record's own data.
  std::string_view data() const { return data_; }
  const char* error() const { return error_; }

  // Whether the record and its continuations are read to their end.
  bool AtEnd() {
    return pos_ == data_.size() &&
           (next_ + 4 > stream_.size() || Le16(stream_, next_) != kContinue);
  }

  bool Skip(uint64_t n) {
    while (n > 0) {
      if (pos_ == data_.size() && !advance(true)) return false;
      const uint64_t take = std::min<uint64_t>(n, data_.size() - pos_);
      pos_ += take;
      n -= take;
    }
    return true;
  }

  bool Byte(uint8_t& value) {
    if (pos_ == data_.size() && !advance(true)) return false;
    value = static_cast<uint8_t>(data_[pos_++]);
    return true;
  }

  template <typename T>
  bool Number(T& value) {
    value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
      // Read byte by byte, lowest first, because a number can be split between a record and its
      // continuation.
      uint8_t byte = 0;
      if (!Byte(byte)) return false;
      value = static_cast<T>(value | static_cast<T>(byte) << (8 * i));
    }
    return true;
  }

  // A Unicode string with a `lengthBytes` (1 or 2) character count, as
  // UTF-8 appended to `out`; rich-text runs and phonetic data are skipped.
  bool String(size_t lengthBytes, std::string& out) {
    uint16_t count = 0;
    uint8_t flags = 0;
    uint16_t runs = 0;
    uint32_t phonetic = 0;
    if (lengthBytes == 1) {
      uint8_t shortCount = 0;
      if (!Byte(shortCount)) return false;
      count = shortCount;
    } else if (!Number(count)) {
      return false;
    }
    // The optional counts stand before the characters, but the data they measure stands after
    // them, so they are read here and used for skipping below. Flag 8 announces runs of four bytes
    // each, flag 4 a phonetic block measured in bytes, flag 1 two-byte characters. On failure
    // `out` may hold part of the text.
    if (!Byte(flags) || ((flags & 8) && !Number(runs)) || ((flags & 4) && !Number(phonetic)))
      return false;
    return chars(count, flags & 1, out) && Skip(4 * uint64_t{runs}) && Skip(phonetic);
  }

 private:
  // Steps over one record header (id and length, two bytes each) and takes its data. When a
  // continuation is wanted but another record follows, nothing moves and that record is left for
  // Next. CONTINUE records that were not read come out of Next as records of their own, which both
  // record loops pass over.
  bool advance(bool continuation) {
    if (next_ + 4 > stream_.size()) {
      if (next_ < stream_.size() && !continuation) error_ = "truncated record";
      return false;
    }
    const uint16_t id = Le16(stream_, next_);
    const size_t length = Le16(stream_, next_ + 2);
    if (continuation && id != kContinue) return false;
    if (next_ + 4 + length > stream_.size()) {
      error_ = "truncated record";
      return false;
    }
    if (!continuation) id_ = id;
    data_ = stream_.substr(next_ + 4, length);
    pos_ = 0;
    next_ += 4 + length;
    return true;
  }

  // `count` characters, one byte (Latin-1) or two (UTF-16LE) each; a
  // continuation in the middle starts with a flags byte of its own.
  bool chars(size_t count, bool wide, std::string& out) {
    // Kept across a change of record, so a split surrogate pair is still joined: D83D and DE00
    // give 0x10000 + 0xF400 + 0x200 = 0x1F600.
    uint32_t high = 0;  // a pending high surrogate
    for (; count > 0; --count) {
      if (pos_ == data_.size()) {
        uint8_t flags = 0;
        if (!advance(true) || !Byte(flags)) return false;
        // The width can change here: a string may go on with one-byte characters after two-byte
        // ones.
        wide = flags & 1;
      }
      uint32_t unit = static_cast<uint8_t>(data_[pos_++]);
      if (wide) {
        if (pos_ == data_.size()) return false;
        unit |= static_cast<uint32_t>(static_cast<uint8_t>(data_[pos_++])) << 8;
      }
      if (high != 0) {
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
          PutUtf8(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), out);
          high = 0;
          continue;
        }
        PutUtf8(0xFFFD, out);
        high = 0;
      }
      if (unit >= 0xD800 && unit <= 0xDBFF)
        high = unit;
      else
        PutUtf8(unit >= 0xDC00 && unit <= 0xDFFF ? 0xFFFD : unit, out);
    }
    if (high != 0) PutUtf8(0xFFFD, out);
    return true;
  }

  std::string_view stream_;
  size_t next_;
  uint16_t id_ = 0;
  std::string_view data_;
  size_t pos_ = 0;
  const char* error_ = nullptr;
};

// Built-in number formats that show dates or times.
bool BuiltinDate(uint16_t format) {
  return (format >= 14 && format <= 22) || (format >= 27 && format <= 36) ||
         (format >= 45 && format <= 47) || (format >= 50 && format <= 58);
}

}  // namespace

// Weighs date letters against digit placeholders, leaving out quoted and escaped text. yyyy-mm-dd
// counts 8 to 0 and is a date, mm:ss.0 counts 4 to 1 and is one too, 0.00 counts 0 to 3 and is
// not. A tie, as for General or an empty code, is no date.
bool IsDateFormat(std::string_view code) {
  int dates = 0;
  int digits = 0;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      i = std::min(code.find('"', i + 1), code.size());
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;  // the next character is shown or fills, not a code
    } else if (c == '[') {
      const size_t end = std::min(code.find(']', i), code.size());
      const std::string_view inside = code.substr(i + 1, end - i - 1);
      // [h] and the like show elapsed time and count once; other brackets, such as [Red], count
      // nothing.
      if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos) ++dates;
      i = end;
    } else if (std::strchr("yYmMdDhHsS", c) != nullptr && c != '\0') {
      ++dates;
    } else if (c == '0' || c == '#' || c == '?') {
      ++digits;
    }
  }
  return dates > digits;
}

const XlsCell* XlsSheet::Cell(uint64_t row, uint64_t column) const {
  // Row r occupies cells_ from rowStart_[r] up to rowStart_[r + 1], so the index has one entry
  // more than the rows it covers. A sheet without cells has an empty index and ends here. The
  // binary search below relies on ReadSheet's order by column.
  if (row + 1 >= rowStart_.size()) return nullptr;
  const auto begin = cells_.begin() + rowStart_[row];
  const auto end = cells_.begin() + rowStart_[row + 1];
  const auto it = std::lower_bound(begin, end, column,
                                   [](const XlsCell& cell, uint64_t c) { return cell.column < c; });
  return it != end && it->column == column ? &*it : nullptr;
}

std::FILE* OpenWorkbookFile(const std::string& path, const char*& reason) {
  std::FILE* file = OpenInputFile(path.c_str());
  if (file == nullptr) reason = errno == ENOENT ? "file not found" : std::strerror(errno);
  return file;
}

namespace {

// Appends the rest of `file` to `bytes` and closes it; null or the reason.
const char* ReadAndClose(std::FILE* file, std::string& bytes) {
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  // fread returns 0 at the end and on an error alike, and the flag has to be read before the
  // stream is closed.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return failed ? "read error" : nullptr;
}

}  // namespace

// Takes over `file` and closes it on each path. The signature is tested first so that other files
// are not read whole; it stays in `bytes`, and ReadAndClose appends the rest.
bool IsXlsWorkbook(std::FILE* file) {
  static constexpr char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  std::string bytes(sizeof kSignature - 1, '\0');
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      bytes != std::string_view(kSignature, sizeof kSignature - 1)) {
    std::fclose(file);
    return false;
  }
  std::string stream;
  CompoundFile container;
  // A stream that exists but cannot be read still counts as a workbook: only kNoStream says that
  // it is absent.
  return ReadAndClose(file, bytes) == nullptr && container.Open(bytes) == nullptr &&
         (container.ReadStream("Workbook", stream) != CompoundFile::kNoStream ||
          container.ReadStream("Book", stream) != CompoundFile::kNoStream);
}

const char* XlsWorkbook::OpenPath(const std::string& path) {
  const char* reason = nullptr;
  std::FILE* file = OpenWorkbookFile(path, reason);
  if (file == nullptr) return reason;
  std::string bytes;
  if (const char* error = ReadAndClose(file, bytes)) return error;
  return Open(std::move(bytes));
}

const char* XlsWorkbook::Open(std::string file) {
  sheets_.clear();
  sst_.clear();
  sstAt_.clear();
  xfDate_.clear();
  date1904_ = false;
  stream_.clear();
  CompoundFile container;
  if (const char* error = container.Open(file)) return error;
  const char* error = container.ReadStream("Workbook", stream_);
  if (error == CompoundFile::kNoStream) error = container.ReadStream("Book", stream_);
  if (error == CompoundFile::kNoStream) return "no workbook stream";
  if (error != nullptr) return error;
  // The workbook stream is a copy by now, so the file's memory is given back. `container` borrows
  // those bytes and must not be used from here on.
  file.clear();
  file.shrink_to_fit();

  Records records(stream_, 0);
  if (!records.Next() || records.id() != kBof || records.data().size() < 4 ||
      Le16(records.data(), 2) != kGlobals)
    return "invalid workbook record";
  if (Le16(records.data(), 0) != kBiff8) return "unsupported BIFF version";
  std::vector<uint16_t> xfFormats;
  std::map<uint16_t, bool> formats;
  std::string text;
  while (records.Next() && records.id() != kEof) {
    // Taken before any string is read: reading into a continuation changes data(), while this view
    // stays on the main record, where the sheet case still needs the type and the offset.
    const std::string_view data = records.data();
    switch (records.id()) {
      case kFilePass:
        return "encrypted workbook";
      case kDateMode:
        if (data.size() >= 2) date1904_ = Le16(data, 0) == 1;
        break;
      case kXf:
        // A short record still takes its place, as cells refer to these entries by position.
        xfFormats.push_back(data.size() >= 4 ? Le16(data, 2) : 0);
        break;
      case kFormat: {
        uint16_t format = 0;
        text.clear();
        if (!records.Number(format) || !records.String(2, text)) return "invalid number format";
        formats[format] = IsDateFormat(text);
        break;
      }
      case kBoundSheet: {
        text.clear();
        if (data.size() < 8 || !records.Skip(6) || !records.String(1, text))
          return "invalid sheet record";
        // Only type 0 is kept, so sheet indexes count worksheets and pass over charts and other
        // types.
        if (data[5] == 0) sheets_.push_back({text, Le32(data, 0)});
        break;
      }
      case kSst: {
        uint32_t count = 0;
        if (!records.Skip(4) || !records.Number(count)) return "invalid shared string table";
        // The table may hold fewer strings than it announces; ReadSheet refuses an index past
        // those found.
        for (uint32_t i = 0; i < count && !records.AtEnd(); ++i) {
          if (sst_.size() > UINT32_MAX / 2) return "invalid shared string table";
          sstAt_.push_back(static_cast<uint32_t>(sst_.size()));
          if (!records.String(2, sst_)) return "invalid shared string table";
          sst_ += '\0';
        }
        break;
      }
    }
  }
  if (records.error() != nullptr) return records.error();
  // Resolved after the loop, so XF and FORMAT records may come in either order. A format that the
  // file defines takes precedence over the built-in meaning of its number.
  xfDate_.resize(xfFormats.size());
  for (size_t i = 0; i < xfFormats.size(); ++i) {
    const auto it = formats.find(xfFormats[i]);
    xfDate_[i] = it != formats.end() ? it->second : BuiltinDate(xfFormats[i]);
  }
  return nullptr;
}

// Needs an index below SheetCount. The sheet points to sst_, so the workbook must outlive it, and
// a new Open changes the shared texts under it. After an error the sheet may be partly filled.
const char* XlsWorkbook::ReadSheet(uint64_t index, XlsSheet& sheet) const {
  sheet.cells_.clear();
  sheet.rowStart_.clear();
  sheet.texts_.clear();
  sheet.sst_ = &sst_;
  std::vector<XlsCell>& cells = sheet.cells_;
  const auto number = [&](uint16_t xf, double value) {
    // Moves dates counted from 1904 to the 1900 count, 1462 days apart: 1.5 becomes 1463.5. Values
    // below 1 are times without a day and stay as they are.
    return date1904_ && value >= 1 && isDate(xf) ? value + 1462 : value;
  };
  const auto add = [&](std::string_view data, size_t column, uint16_t kind, double value = 0) {
    cells.push_back({Le16(data, 0), static_cast<uint16_t>(Le16(data, 2) + column), kind, 0, value});
  };
  // The string at the reading position as the text of `cell`.
  const auto readText = [&](Records& records, XlsCell& cell) {
    cell.text = static_cast<uint32_t>(sheet.texts_.size());
    const bool read = records.String(2, sheet.texts_);
    sheet.texts_ += '\0';
    return read && sheet.texts_.size() < UINT32_MAX / 2;
  };

  Records records(stream_, sheets_[index].offset);
  if (sheets_[index].offset >= stream_.size() || !records.Next() || records.id() != kBof ||
      records.data().size() < 4 || Le16(records.data(), 0) != kBiff8)
    return "no worksheet at the sheet's position";
  // Where the next STRING record puts a formula's text.
  size_t formula = SIZE_MAX;
  // Depth 1 is the sheet itself, whose BOF is already consumed. A nested BOF raises the depth and
  // its EOF lowers it again, so a nested EOF does not end the sheet.
  for (int depth = 1; depth > 0 && records.Next();) {
    const std::string_view data = records.data();
    const uint16_t id = records.id();
    if (id == kBof || id == kEof) {
      depth += id == kBof ? 1 : -1;
      continue;
    }
    if (depth > 1) continue;  // an embedded chart
    const size_t size = data.size();
    bool valid = true;
    switch (id) {
      case kXlsNumber:
        if ((valid = size >= 14)) add(data, 0, kXlsNumber, number(Le16(data, 4), F64(data, 6)));
        break;
      case kXlsRk:
        if ((valid = size >= 10))
          add(data, 0, kXlsNumber, number(Le16(data, 4), Rk(Le32(data, 6))));
        break;
      case kMulRk:
      case kMulBlank: {
        const size_t width = id == kMulRk ? 6 : 2;
        const size_t n = size >= 6 ? (size - 6) / width : 0;
        // The layout is row, first column, n entries, last column. An 18-byte MULRK has (18 - 6) /
        // 6 = 2 entries, so a first column of 3 needs a last one of 4. n > 0 is tested first
        // because it also proves that the record has the bytes read after it.
        valid = n > 0 && (size - 6) % width == 0 && Le16(data, 2) + n - 1 == Le16(data, size - 2);
        for (size_t i = 0; valid && i < n; ++i) {
          const size_t at = 4 + width * i;
          if (id == kMulRk)
            add(data, i, kXlsNumber, number(Le16(data, at), Rk(Le32(data, at + 2))));
          else
            add(data, i, kXlsBlank);
        }
        break;
      }
      case kXlsBlank:
        if ((valid = size >= 6)) add(data, 0, kXlsBlank);
        break;
      case kXlsBoolErr:
        if ((valid = size >= 8)) {
          add(data, 0, kXlsBoolErr, static_cast<uint8_t>(data[6]));
          cells.back().text = data[7] != 0;
        }
        break;
      case kXlsLabelSst:
        if (size < 10 || Le32(data, 6) >= sstAt_.size()) return "invalid shared string index";
        add(data, 0, kXlsLabelSst);
        cells.back().text = sstAt_[Le32(data, 6)];
        break;
      case kLabel:
        if ((valid = size >= 6)) {
          add(data, 0, kXlsString);
          valid = records.Skip(6) && readText(records, cells.back());
        }
        break;
      case kFormula:
        if (!(valid = size >= 20)) break;
        // 0xFFFF in the top two bytes of the result means that it is no number; data[6] then gives
        // its type, and data[8] the boolean or the error code.
        if (Le16(data, 12) != 0xFFFF) {
          add(data, 0, kXlsNumber, number(Le16(data, 4), F64(data, 6)));
        } else if (data[6] == 0 || data[6] == 3) {
          // A text: empty, or given by the STRING record that follows.
          add(data, 0, kXlsString);
          cells.back().text = static_cast<uint32_t>(sheet.texts_.size());
          sheet.texts_ += '\0';
          // An index rather than a pointer, as `cells` may be reallocated. The `continue` passes
          // over the reset at the loop's end, which keeps the formula waiting for its STRING
          // record.
          formula = data[6] == 0 ? cells.size() - 1 : SIZE_MAX;
          continue;
        } else {
          add(data, 0, kXlsBoolErr, static_cast<uint8_t>(data[8]));
          cells.back().text = data[6] == 2;
        }
        break;
      case kXlsString:
        if (formula != SIZE_MAX) {
          // Replaces the formula's empty text; it is the last text so far.
          sheet.texts_.resize(cells[formula].text);
          valid = readText(records, cells[formula]);
        }
        break;
      default:
        // Passes over the reset too, so other records may stand between a formula and its text,
        // while a further cell record ends the wait.
        continue;
    }
    if (!valid) return "invalid cell record";
    formula = SIZE_MAX;
  }
  if (records.error() != nullptr) return records.error();

  // Rows in order; of two records for one cell the later one counts.
  std::stable_sort(cells.begin(), cells.end(), [](const XlsCell& a, const XlsCell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  // Run backwards, unique keeps the first of equal cells it meets, which is the later record, and
  // packs the kept ones at the vector's end; last.base() is where they begin. This relies on the
  // sort being stable.
  const auto last = std::unique(
      cells.rbegin(), cells.rend(),
      [](const XlsCell& a, const XlsCell& b) { return a.row == b.row && a.column == b.column; });
  cells.erase(cells.begin(), last.base());
  if (cells.empty()) return nullptr;
  sheet.rowStart_.assign(cells.back().row + 2u, 0);
  // Counts go one place ahead, then running sums turn them into starts: cells in rows 0, 0 and 2
  // give 0 2 0 1 and then 0 2 2 3, so row 1 is empty and row 2 begins at cell 2.
  for (const XlsCell& cell : cells) ++sheet.rowStart_[cell.row + 1u];
  for (size_t r = 1; r < sheet.rowStart_.size(); ++r) sheet.rowStart_[r] += sheet.rowStart_[r - 1];
  return nullptr;
}

}  // namespace kiv
