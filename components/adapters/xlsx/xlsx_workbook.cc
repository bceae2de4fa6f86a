/*
 * Opens an XLSX package and streams its worksheets as typed cells. Opening has a fixed order: the
 * relationships map ids to part paths, the workbook part turns its sheet entries into a list
 * through those ids, and the shared strings are loaded into one buffer. XML is read through
 * XmlPart, a pull reader over one zip entry whose faults stick: once ok() is false, Read gives
 * nothing more. XlsxSheet drives such a reader forward, holds the cells of one row at a time and
 * takes shared strings from the workbook. Depths count from 0 at a part's root element.
 */
#include "components/adapters/xlsx/xlsx_workbook.h"

#include <libxml/xmlreader.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace kiv {

namespace {

// Bytes of a part held whole in memory (workbook, relationships).
constexpr uint64_t kMaxMetaPart = uint64_t{64} << 20;
// Bytes and count of the shared strings.
constexpr uint64_t kMaxSharedText = uint64_t{1} << 30;
constexpr size_t kMaxSharedStrings = size_t{1} << 26;
// Bytes of the texts of one row.
constexpr size_t kMaxRowText = size_t{64} << 20;
// The sheet's size: 1,048,576 rows of 16,384 columns (A to XFD).
constexpr uint64_t kMaxRow = 1048576;
constexpr uint32_t kColumns = 16384;

// `a` may be null, as a reader node need not have a name, and then matches nothing; `b` must not
// be null.
bool Is(const char* a, const char* b) { return a != nullptr && std::strcmp(a, b) == 0; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The code unit of an escape _xHHHH_ at `p` (7 bytes available), or -1.
long Escape(const char* p) {
  if (p[0] != '_' || p[1] != 'x' || p[6] != '_') return -1;
  long unit = 0;
  // Four digits give 0 to 0xFFFF, so -1 cannot be mistaken for a code unit: _x000D_ adds up 0, 0,
  // 0, 13 to 13.
  for (int i = 2; i < 6; ++i) {
    const int d = HexDigit(p[i]);
    if (d < 0) return -1;
    unit = unit * 16 + d;
  }
  return unit;
}

// Writes `cp` as one to four bytes without a terminator and returns their number. U+20AC takes the
// three-byte branch and gives E2 82 AC. Surrogates and values past U+10FFFF are not tested here;
// ResolveXlsxEscapes does not pass them on.
size_t PutUtf8(char* out, unsigned long cp) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value text without the XML white space around it, as a number's
// lexical form is collapsed (white space inside stays and fails the number).
std::string_view Collapse(const std::string& text) {
  // The view points into `text`, so it holds only while that string is unchanged.
  size_t begin = 0, end = text.size();
  while (begin < end && IsXmlSpace(text[begin])) ++begin;
  while (end > begin && IsXmlSpace(text[end - 1])) --end;
  return std::string_view(text).substr(begin, end - begin);
}

// A number text of a cell, collapsed: Empty (white space only), Integer (an
// optional '-' and digits that fit 64 bits), Float (any other finite
// number), else Error.
XlsxCellKind ClassifyNumber(const std::string& value, long& integer, double& number) {
  // The two outputs mean something only for the kind returned: "12.5" leaves 12 in `integer`
  // before it turns out to be a Float.
  const std::string_view text = Collapse(value);
  if (text.empty()) return XlsxCellKind::Empty;
  const char* begin = text.data();
  const char* end = begin + text.size();
  {
    const auto [p, ec] = std::from_chars(begin, end, integer);
    // The whole text must be used up. "12.0" stops at the point and "9223372036854775808" is out
    // of range, so both go on to the Float test.
    if (ec == std::errc() && p == end) return XlsxCellKind::Integer;
  }
  // from_chars would accept "inf" and "nan"; the first character rules them out. "-inf" gets past
  // this test and is stopped by isfinite below.
  if (!(std::isdigit(static_cast<unsigned char>(*begin)) || *begin == '-' || *begin == '.'))
    return XlsxCellKind::Error;
  const auto [p, ec] = std::from_chars(begin, end, number);
  // A number too large for a double, such as 1E400, comes back as out of range; trailing
  // characters leave p short of the end.
  if (ec != std::errc() || p != end || !std::isfinite(number)) return XlsxCellKind::Error;
  return XlsxCellKind::Float;
}

// A part's path from a relationship target of a part in `base` (ending in
// '/'): absolute targets start at the package root; "." and ".." segments
// are resolved.
std::string ResolveTarget(const std::string& base, const char* target) {
  // With the base "xl/", both "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" give
  // "xl/worksheets/sheet1.xml", without a leading slash, as zip entries are named.
  const std::string joined = target[0] == '/' ? std::string(target + 1) : base + target;
  std::vector<std::string> segments;
  size_t start = 0;
  // `start` steps past the end after the last segment, which ends the loop. Empty segments, from a
  // double or trailing slash, are dropped.
  while (start <= joined.size()) {
    size_t slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    const std::string segment = joined.substr(start, slash - start);
    if (segment == "..") {
      // A ".." at the package root has nothing to remove and is ignored.
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = slash + 1;
  }
  std::string path;
  for (const std::string& s : segments) path += (path.empty() ? "" : "/") + s;
  return path;
}

// The last segment of a relationship type URI.
const char* TypeName(const char* type) {
  // The transitional and the strict form of a type URI differ before the last slash only in their
  // base, so the last segment serves for both.
  const char* slash = std::strrchr(type, '/');
  return slash != nullptr ? slash + 1 : type;
}

}  // namespace

// Working in place is possible because escapes shrink: seven bytes become at most three and a pair
// of fourteen becomes four, so the write index `w` never passes the read index `i`. A character
// produced is not scanned again, which is why _x005F_x000D_ gives _x000D_ and not a carriage
// return.
void ResolveXlsxEscapes(std::string& text) {
  const size_t size = text.size();
  if (text.find("_x") == std::string::npos) return;
  char* s = text.data();
  size_t w = 0;
  size_t i = 0;
  while (i < size) {
    if (s[i] == '_' && i + 7 <= size) {
      const long unit = Escape(s + i);
      // What fails here and is no complete surrogate pair falls through to the copy below: one
      // byte is taken as it is and the scan resumes right after it.
      if (unit > 0 && (unit < 0xD800 || unit > 0xDFFF)) {
        w += PutUtf8(s + w, static_cast<unsigned long>(unit));
        i += 7;
        continue;
      }
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 14 <= size) {
        const long low = Escape(s + i + 7);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // For _xD83D__xDE00_ this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The highest pair
          // gives 0x10FFFF, so four bytes always suffice.
          w += PutUtf8(s + w, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
          i += 14;
          continue;
        }
      }
    }
    s[w++] = s[i++];
  }
  text.resize(w);
}

bool ParseXlsxColumn(const char* reference, uint32_t& column, const char*& rest) {
  // Letters count as digits 1 to 26 in base 26: "AA" is 1 * 26 + 1 = 27, zero-based 26, and "XFD"
  // is 24 * 676 + 6 * 26 + 4 = 16384, the last one allowed. At most three letters are taken, so
  // `value` cannot overflow.
  uint32_t value = 0;
  const char* p = reference;
  while (*p >= 'A' && *p <= 'Z' && p - reference < 3) value = value * 26 + (*p++ - 'A' + 1);
  // A fourth letter is refused here. On failure `column` and `rest` keep their old values.
  if (p == reference || value > kColumns || (*p >= 'A' && *p <= 'Z')) return false;
  column = value - 1;
  rest = p;
  return true;
}

// --- XmlPart: one part of the package through the libxml2 text reader.

class XmlPart : private NonCopyable {
 public:
  // ok() is false when the entry is missing or cannot be read. More than
  // `limit` bytes fail the part.
  XmlPart(zip* archive, const std::string& name, uint64_t limit) : limit_(limit) {
    // Entry names match without regard to letter case, so a relationship may spell a part
    // differently from the archive.
    zip_int64_t index = zip_name_locate(archive, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return;
    file_ = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (file_ == nullptr) return;
    // No network, no DTD loading, no entity substitution.
    reader_ = xmlReaderForIO(&XmlPart::read, nullptr, this, nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_COMPACT);
    if (reader_ == nullptr) return;
    // Anything but a warning fails the part, even an error the parser could continue after. The
    // reader keeps `this`, so the object must stay at its address.
    xmlTextReaderSetStructuredErrorHandler(
        reader_,
        [](void* self, xmlErrorPtr error) {
          if (error == nullptr || error->level != XML_ERR_WARNING)
            static_cast<XmlPart*>(self)->ok_ = false;
        },
        this);
    // Set last, so that each early return above leaves ok() false.
    ok_ = true;
  }

  // The reader goes first because it reads from file_. It was given no close callback, so the zip
  // entry is closed here.
  ~XmlPart() {
    if (reader_ != nullptr) xmlFreeTextReader(reader_);
    if (file_ != nullptr) zip_fclose(file_);
  }

  bool ok() const { return ok_; }

  // The next node; false at the end of the document and on a fault.
  bool Read() {
    if (!ok_ || ended_) return false;
    // Skip has already moved to this node and taken its type and depth. Handing it out once keeps
    // a caller's loop from missing the node after a skipped element.
    if (ahead_) {
      ahead_ = false;
      return true;
    }
    const int r = xmlTextReaderRead(reader_);
    if (r < 0) ok_ = false;
    // The error handler may clear ok_ during a call that still returns 1, hence both tests.
    if (r != 1 || !ok_) return false;
    takeNode();
    // A document type stands before the root element, so such a part fails before its content is
    // seen.
    if (type_ == XML_READER_TYPE_DOCUMENT_TYPE) ok_ = false;
    return ok_;
  }

  // Skips the current element with its subtree; the next Read gives the node
  // after it.
  bool Skip() {
    // Afterwards Type() and Depth() already describe the following node, so a caller that needs
    // the skipped element's depth must save it first. The end of the document is no fault: Skip
    // returns true and the next Read returns false.
    const int r = xmlTextReaderNext(reader_);
    if (r < 0 || !ok_) {
      ok_ = false;
      return false;
    }
    ahead_ = r == 1;
    ended_ = r == 0;
    if (ahead_) takeNode();
    return true;
  }

  int Type() const { return type_; }
  int Depth() const { return depth_; }
  bool IsEmpty() const { return xmlTextReaderIsEmptyElement(reader_) == 1; }
  const char* Name() const {
    return reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader_));
  }
  // A start tag named `name` at `depth`.
  bool IsStart(const char* name, int depth) const {
    // Only the local name is compared, so a part that writes its elements with a namespace prefix
    // is read the same way.
    return Type() == XML_READER_TYPE_ELEMENT && Depth() == depth && Is(Name(), name);
  }
  bool IsEnd(int depth) const { return Type() == XML_READER_TYPE_END_ELEMENT && Depth() == depth; }

  // Calls f(local name, value) for each attribute of the current element; a
  // value is valid only during its call.
  template <typename F>
  void ForEachAttribute(F&& f) {
    if (xmlTextReaderMoveToFirstAttribute(reader_) != 1) return;
    do {
      const char* value = reinterpret_cast<const char*>(xmlTextReaderConstValue(reader_));
      f(Name(), value != nullptr ? value : "");
    } while (xmlTextReaderMoveToNextAttribute(reader_) == 1);
    // Back from the last attribute to the element. On an attribute the reader would deny that the
    // element is empty, and callers that ask IsEmpty next would wait for an end tag that never
    // comes.
    xmlTextReaderMoveToElement(reader_);
  }

  // Appends the text of the current element up to its end tag (child
  // elements skipped); false on a fault or when `out` grows past `limit`.
  bool AppendText(std::string& out, size_t limit) {
    if (IsEmpty()) return true;
    // Saved now, as reading on changes Depth(). The text may arrive in several nodes, such as
    // plain text beside CDATA, and is joined.
    const int depth = Depth();
    while (Read()) {
      switch (Type()) {
        case XML_READER_TYPE_END_ELEMENT:
          if (Depth() == depth) return true;
          break;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE: {
          const auto* value = reinterpret_cast<const char*>(xmlTextReaderConstValue(reader_));
          if (value != nullptr) out += value;
          // Text that `out` held before the call counts too. The test follows the append, so `out`
          // may pass the limit by one node before the call fails.
          if (out.size() > limit) return false;
          break;
        }
        case XML_READER_TYPE_ELEMENT:
          if (!Skip()) return false;
          break;
        default:
          break;
      }
    }
    return false;
  }

  // Appends the texts of the <t> elements under the current element (runs of
  // rich text joined), phonetic runs (<rPh>) left out.
  bool AppendRichText(std::string& out, size_t limit) {
    if (IsEmpty()) return true;
    // Elements such as <r> are entered, not skipped, so <r><t>ab</t></r><r><t>cd</t></r> gives
    // "abcd". AppendText stops on </t>, which lies deeper than this element and so does not end
    // the loop.
    const int depth = Depth();
    while (Read()) {
      if (IsEnd(depth)) return true;
      if (Type() != XML_READER_TYPE_ELEMENT) continue;
      if (Is(Name(), "t")) {
        if (!AppendText(out, limit)) return false;
      } else if (Is(Name(), "rPh")) {
        if (!Skip()) return false;
      }
    }
    return false;
  }

 private:
  // Keeps the type and depth of the node just reached.
  void takeNode() {
    type_ = xmlTextReaderNodeType(reader_);
    depth_ = xmlTextReaderDepth(reader_);
  }

  // The reader's input callback. It counts bytes after decompression, so the limit does not rest
  // on the size the archive states. A part of exactly limit_ bytes passes; -1 is a read error to
  // libxml2.
  static int read(void* context, char* buffer, int length) {
    auto* self = static_cast<XmlPart*>(context);
    const zip_int64_t n = zip_fread(self->file_, buffer, static_cast<zip_uint64_t>(length));
    if (n < 0) return -1;
    self->bytes_ += static_cast<uint64_t>(n);
    if (self->bytes_ > self->limit_) return -1;
    return static_cast<int>(n);
  }

  zip_file_t* file_ = nullptr;
  xmlTextReaderPtr reader_ = nullptr;
  uint64_t limit_;
  uint64_t bytes_ = 0;
  int type_ = 0;
  int depth_ = 0;
  bool ok_ = false;
  bool ahead_ = false;  // Skip already moved to the next node
  bool ended_ = false;  // Skip reached the end of the document
};

// --- XlsxSheet

XlsxSheet::XlsxSheet(const XlsxWorkbook& workbook, std::unique_ptr<XmlPart> part)
    : workbook_(workbook), part_(std::move(part)) {}

// Defined here, where XmlPart is complete, as the unique_ptr needs to delete it.
XlsxSheet::~XlsxSheet() = default;

// The sheet may leave rows out. With rows 2 and 5 in the file, Reach(3) parses up to row 5 and
// returns true; Reach(4) and Reach(5) then read nothing more.
bool XlsxSheet::Reach(uint64_t row) {
  reachedRow_ = row;
  while (parsedRow_ < row)
    if (!nextRow()) return false;
  return true;
}

const XlsxCell* XlsxSheet::Find(uint64_t column) const {
  // The held row can lie past the one asked for, and its cells must not answer for the gap: after
  // Reach(3) with row 5 held, every column is empty.
  if (parsedRow_ != reachedRow_) return nullptr;
  // cells_ never shrinks, so slots from used_ on hold leftovers and stay out of the search. Before
  // that the columns increase strictly, as readRow ensures and the binary search needs.
  const auto end = cells_.begin() + static_cast<long>(used_);
  const auto it = std::lower_bound(cells_.begin(), end, column,
                                   [](const XlsxCell& c, uint64_t col) { return c.column < col; });
  return it != end && it->column == column ? &*it : nullptr;
}

// The depths are fixed: sheetData at 1, row at 2, c at 3, v and is at 4. Before sheetData the
// nodes pass one by one; inside it, elements other than rows are skipped whole.
bool XlsxSheet::nextRow() {
  if (ended_ || !ok_) return false;
  while (part_->Read()) {
    if (!started_) {
      if (!part_->IsStart("sheetData", 1)) continue;
      // An empty sheetData has no end tag. started_ must stay false for it, or the check after the
      // loop would take it for an unclosed one.
      if (part_->IsEmpty()) break;
      started_ = true;
      continue;
    }
    if (part_->IsEnd(1)) break;
    if (part_->Type() != XML_READER_TYPE_ELEMENT) continue;
    if (part_->IsStart("row", 2)) return readRow();
    if (!part_->Skip()) break;
  }
  // Keeps later calls from reading on into the elements after sheetData.
  ended_ = true;
  // A sheet without sheetData is empty; sheetData must be closed.
  if (!part_->ok() || (started_ && !part_->IsEnd(1))) ok_ = false;
  return false;
}

bool XlsxSheet::readRow() {
  uint64_t number = parsedRow_ + 1;
  bool valid = true;
  part_->ForEachAttribute([&](const char* name, const char* value) {
    if (!Is(name, "r")) return;
    const auto [p, ec] = std::from_chars(value, value + std::strlen(value), number);
    valid = ec == std::errc() && *p == '\0';
  });
  // Reach and Find rely on parsedRow_ only growing, so a repeated or smaller number is refused,
  // and so is row 0.
  if (!valid || number <= parsedRow_ || number > kMaxRow) {
    ok_ = false;
    return false;
  }
  parsedRow_ = number;
  // Only the count is reset; the cells stay allocated, so their strings' buffers serve the next
  // row.
  used_ = 0;
  rowText_ = 0;
  if (part_->IsEmpty()) return true;
  // Signed and starting at -1, so that column 0 passes the increasing test and a first cell
  // without a reference gets column 0.
  int64_t last = -1;
  while (part_->Read()) {
    if (part_->IsEnd(2)) return true;
    if (part_->Type() != XML_READER_TYPE_ELEMENT) continue;
    if (!part_->IsStart("c", 3)) {
      if (!part_->Skip()) break;
      continue;
    }
    uint32_t column = static_cast<uint32_t>(last + 1);
    // A cell without "t" is a number. Longer type names are cut to 15 characters, which leaves
    // room for "inlineStr", the longest one readCell compares.
    char type[16] = "n";
    part_->ForEachAttribute([&](const char* name, const char* value) {
      if (Is(name, "r")) {
        const char* rest = nullptr;
        uint64_t rowOfCell = 0;
        valid = ParseXlsxColumn(value, column, rest);
        if (valid) {
          const auto [p, ec] = std::from_chars(rest, rest + std::strlen(rest), rowOfCell);
          // The reference must agree with its row element: in row 3, "B3" passes and "B4" fails.
          valid = ec == std::errc() && *p == '\0' && rowOfCell == number;
        }
      } else if (Is(name, "t")) {
        std::strncpy(type, value, sizeof type - 1);
        type[sizeof type - 1] = '\0';
      }
    });
    // A cell without a reference after the last column, 16383, gets 16384 and fails the last test.
    if (!valid || static_cast<int64_t>(column) <= last || column >= kColumns) break;
    last = column;
    if (!readCell(column, type)) break;
  }
  // Each break above and a document that ends inside the row lead here; a good row leaves at its
  // end tag.
  ok_ = false;
  return false;
}

bool XlsxSheet::readCell(uint32_t column, const char* type) {
  // A cell without content, such as one that only carries a style, takes no slot, so Find answers
  // as for a missing cell.
  if (part_->IsEmpty()) return true;
  if (used_ == cells_.size()) cells_.emplace_back();
  XlsxCell& cell = cells_[used_];
  cell.column = column;
  cell.shared = nullptr;
  cell.own.clear();
  value_.clear();
  bool hasValue = false;
  // Cannot wrap below zero, because the sheet fails as soon as rowText_ passes kMaxRowText.
  const size_t limit = kMaxRowText - rowText_;
  bool closed = false;
  // Only <v> and <is> are kept. Other children such as <f> are skipped, so a formula cell counts
  // by its stored result.
  while (!closed && part_->Read()) {
    if (part_->IsEnd(3)) {
      closed = true;
    } else if (part_->Type() != XML_READER_TYPE_ELEMENT) {
      continue;
    } else if (part_->IsStart("v", 4)) {
      hasValue = true;
      if (!part_->AppendText(value_, limit)) return false;
    } else if (part_->IsStart("is", 4)) {
      if (!part_->AppendRichText(cell.own, limit)) return false;
    } else if (!part_->Skip()) {
      return false;
    }
  }
  if (!closed) return false;
  if (Is(type, "inlineStr")) {
    cell.kind = XlsxCellKind::String;
    ResolveXlsxEscapes(cell.own);
  } else if (Is(type, "s")) {
    size_t index = 0;
    const std::string_view text = Collapse(value_);
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), index);
    // SharedString does not check its index, so it is checked here. An empty <v> is no index and
    // fails the sheet too.
    if (ec != std::errc() || p != text.data() + text.size() ||
        index >= workbook_.SharedStringCount())
      return false;
    cell.kind = XlsxCellKind::String;
    // Points into the workbook's buffer and is not counted in rowText_, so a long string repeated
    // along a row is not copied.
    cell.shared = workbook_.SharedString(index);
  } else if (Is(type, "str")) {
    cell.kind = XlsxCellKind::String;
    // The swap hands the old buffer of cell.own to value_ for the next cell instead of copying the
    // text.
    cell.own.swap(value_);
    ResolveXlsxEscapes(cell.own);
  } else {
    if (Is(type, "b")) {
      cell.kind = XlsxCellKind::Boolean;
    } else if (Is(type, "n")) {
      cell.kind = ClassifyNumber(value_, cell.integer, cell.number);
    } else {
      // "e" and the ISO date texts of "d": no reader operation takes them.
      cell.kind = hasValue ? XlsxCellKind::Error : XlsxCellKind::Empty;
    }
    // The value text as the file holds it, for messages.
    cell.own.swap(value_);
  }
  cell.type = type[0];
  rowText_ += cell.own.size();
  if (rowText_ > kMaxRowText) return false;
  // An Empty cell leaves used_ alone, and the next cell overwrites its slot.
  if (cell.kind != XlsxCellKind::Empty) ++used_;
  return true;
}

// --- XlsxWorkbook

XlsxWorkbook::XlsxWorkbook() = default;

XlsxWorkbook::~XlsxWorkbook() {
  // The archive is only read, so there are no changes to write back.
  if (archive_ != nullptr) zip_discard(archive_);
}

bool XlsxWorkbook::Open(const std::string& path) {
  int error = 0;
  archive_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive_ == nullptr) return false;
  std::vector<std::pair<std::string, Sheet>> targets;
  std::string sharedStrings;
  // readSheets needs the targets found first. A workbook without a shared strings relationship is
  // accepted; a cell of type "s" then fails its sheet.
  return readRelationships(targets, sharedStrings) && readSheets(targets) &&
         (sharedStrings.empty() || readSharedStrings(sharedStrings));
}

bool XlsxWorkbook::readRelationships(std::vector<std::pair<std::string, Sheet>>& targets,
                                     std::string& sharedStrings) {
  XmlPart part(archive_, "xl/_rels/workbook.xml.rels", kMaxMetaPart);
  while (part.Read()) {
    if (!part.IsStart("Relationship", 1)) continue;
    std::string id;
    std::string type;
    std::string target;
    bool external = false;
    part.ForEachAttribute([&](const char* name, const char* value) {
      if (Is(name, "Id")) id = value;
      if (Is(name, "Type")) type = TypeName(value);
      if (Is(name, "Target")) target = value;
      if (Is(name, "TargetMode")) external = Is(value, "External");
    });
    if (external || target.empty()) continue;
    const std::string resolved = ResolveTarget("xl/", target.c_str());
    // The other types are all kept, styles and themes too, with `worksheet` false; readSheets
    // picks from them by id.
    if (type == "sharedStrings") {
      sharedStrings = resolved;
    } else {
      Sheet sheet;
      sheet.worksheet = type == "worksheet";
      sheet.part = resolved;
      targets.emplace_back(id, std::move(sheet));
    }
  }
  return part.ok();
}

bool XlsxWorkbook::readSheets(const std::vector<std::pair<std::string, Sheet>>& targets) {
  XmlPart part(archive_, "xl/workbook.xml", kMaxMetaPart);
  bool inSheets = false;
  bool seen = false;
  while (part.Read()) {
    if (part.IsStart("workbookPr", 1)) {
      part.ForEachAttribute([&](const char* name, const char* value) {
        if (Is(name, "date1904")) date1904_ = Is(value, "1") || Is(value, "true");
      });
    } else if (part.IsStart("sheets", 1)) {
      // An empty <sheets/> counts as seen, but has no end tag that would clear inSheets again.
      inSheets = !part.IsEmpty();
      seen = true;
    } else if (inSheets && part.IsEnd(1)) {
      inSheets = false;
    } else if (inSheets && part.IsStart("sheet", 2)) {
      Sheet sheet;
      std::string id;
      part.ForEachAttribute([&](const char* name, const char* value) {
        if (Is(name, "name")) sheet.name = value;
        // Matches r:id by its local name; sheetId is a different name and is not taken.
        if (Is(name, "id")) id = value;
      });
      for (const auto& [key, target] : targets) {
        if (key != id) continue;
        sheet.worksheet = target.worksheet;
        sheet.part = target.part;
        break;
      }
      // Added even when no relationship matches, so that an index into the list stays the sheet's
      // position in the workbook.
      sheets_.push_back(std::move(sheet));
    }
  }
  return part.ok() && seen;
}

bool XlsxWorkbook::readSharedStrings(const std::string& name) {
  // The part has no byte limit of its own; the checks in the loop bound what is kept in memory.
  XmlPart part(archive_, name, UINT64_MAX);
  std::string text;
  while (part.Read()) {
    if (!part.IsStart("si", 1)) continue;
    text.clear();
    if (!part.AppendRichText(text, kMaxSharedText)) return false;
    ResolveXlsxEscapes(text);
    // The 1 is for the terminator. An empty <si> gets an entry as well, so that the indexes in the
    // cells stay right.
    if (sharedText_.size() + text.size() + 1 > kMaxSharedText ||
        sharedOffsets_.size() == kMaxSharedStrings)
      return false;
    // Offsets and not pointers, because sharedText_ may move while it grows.
    sharedOffsets_.push_back(sharedText_.size());
    sharedText_.append(text.c_str(), text.size() + 1);
  }
  return part.ok();
}

std::unique_ptr<XlsxSheet> XlsxWorkbook::OpenSheet(size_t index) const {
  if (index >= sheets_.size() || !sheets_[index].worksheet) return nullptr;
  // No byte limit, as the sheet is streamed and only one row is held.
  auto part = std::make_unique<XmlPart>(archive_, sheets_[index].part, UINT64_MAX);
  if (!part->ok()) return nullptr;
  // make_unique cannot reach the private constructor; this class can, as a friend.
  return std::unique_ptr<XlsxSheet>(new XlsxSheet(*this, std::move(part)));
}

}  // namespace kiv
