/*
 * Turns one worksheet into output records, whatever the workbook's format. Main reads the options
 * and the definition, then Run opens the workbook, picks the sheet and obtains its SheetReader.
 * readList_ and reader.columns are kept in step: entry i of one is a field, entry i of the other
 * its sheet column, and reader.position indexes both. reader.row counts consumed rows, so the
 * header step has to set it before readRows asks for the next one.
 */
#include "components/adapters/xlsx/sheet_reader.h"

#include <getopt.h>

#include <algorithm>
#include <cstdlib>

#include "common/runtime/errors.h"
#include "common/runtime/escape.h"
#include "common/runtime/io/utf8_scan.h"
#include "common/runtime/logger.h"
#include "common/types/classes/names.h"
#include "components/skeleton/json_fields.h"

namespace kiv {

namespace {

enum : int {
  kMatchFields = Component::FIRST_OWN_CODE,
  kNoHeader,
  kSheetIndex,
  kSheetName,
};

}  // namespace

// The letters have no zero digit, so the column is first reduced by the first column with as many
// letters, 27 for AA and 703 for AAA, and the rest is split in base 26. Column 28 gives c = 1 and
// AB; column 16383 gives c = 15680 and XFC.
std::string CellName(uint64_t column, uint64_t row) {
  std::string name;
  if (column >= 16384) {
    name = "XFD";
  } else if (column >= 703) {
    const uint64_t c = column - 703;
    name = {static_cast<char>('A' + c / 676), static_cast<char>('A' + (c / 26) % 26),
            static_cast<char>('A' + c % 26)};
  } else if (column >= 27) {
    const uint64_t c = column - 27;
    name = {static_cast<char>('A' + c / 26), static_cast<char>('A' + c % 26)};
  } else {
    name = static_cast<char>('A' + (column >= 1 ? column - 1 : 0));
  }
  return name + std::to_string(row);
}

std::string LogQuote(std::string_view text) {
  constexpr size_t kShown = 32;
  std::string out = "'";
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    const size_t n = Utf8SequenceLength(bytes + i, text.size() - i);
    // The limit counts input bytes, not the escaped output, and a character that would cross it is
    // left out whole: after 31 ASCII bytes a two-byte character gives 33 and stops the loop. A
    // byte of no character (n = 0) counts as one.
    if (i + std::max<size_t>(n, 1) > kShown) break;
    const char c = text[i];
    if (n > 1) {
      out.append(text.substr(i, n));
    } else if (c == '\\') {
      out += "\\\\";
    } else if (n == 0 || IsControlByte(c)) {
      AppendControlEscape(out, c);
    } else {
      out += c;
    }
    i += std::max<size_t>(n, 1);
  }
  if (i < text.size()) out += "...";
  return out + "'";
}

std::string CellDescription(const char* kind, std::string_view text) {
  return std::string(kind) + " cell " + LogQuote(text);
}

bool SheetComponent::CheckHeaderRow(SheetReader&) { return true; }

SheetComponent::SheetComponent(std::string programName)
    : Component(std::move(programName), ":d:y", DATA_DEFINITION | TEXT_OUTPUT | UNBUFFERED,
                {{"match-fields", no_argument, kMatchFields},
                 {"no-header", no_argument, kNoHeader},
                 {"sheet-index", required_argument, kSheetIndex},
                 {"sheet-name", required_argument, kSheetName}}) {}

bool SheetComponent::OnOption(int code, const char* arg) {
  switch (code) {
    case kMatchFields:
      matchFields_ = true;
      EchoOption("match-fields", "");
      break;
    case kNoHeader:
      noHeader_ = true;
      EchoOption("no-header", "");
      break;
    case kSheetIndex:
      sheetIndex_ = std::strtoull(arg, nullptr, 10);
      EchoOption("sheet-index", std::to_string(sheetIndex_));
      break;
    case kSheetName:
      sheetName_ = arg;
      EchoOption("sheet-name", sheetName_);
      break;
  }
  return true;
}

void SheetComponent::TakePositional() {
  if (positional.empty()) return;
  inputPath_ = std::move(positional.front());
  positional.pop_front();
}

void SheetComponent::LogInputs() {
  if (!inputPath_.empty()) g_Logger->Info("input file", inputPath_);
}

int SheetComponent::Main(int argc, char** argv) {
  return Guard([&] {
    if (!ParseOptions(argc, argv) || !LoadDefinition()) return kFailureStatus;
    TakePositional();
    LogFields();
    if (inputPath_.empty()) return FailText("Unspecified input file."), kFailureStatus;
    if (matchFields_ && noHeader_)
      return FailText("Can't match fields with no header."), kFailureStatus;
    if (!CheckDefinition() || !CheckSupported(fields, &TypeTraits::IsXlsxSupported))
      return kFailureStatus;
    PrepareFields();
    return Run();
  });
}

int SheetComponent::Run() {
  StartStats();
  StartProfiler();
  if (!OpenWorkbook(inputPath_)) return Failure();
  uint64_t index = sheetIndex_;
  if (!selectSheet(index)) return Failure();
  std::unique_ptr<SheetReader> reader = OpenSheet(index);
  if (!reader) return Failure();
  // Without matching, field i reads sheet column i; readHeader replaces both lists when fields are
  // matched by name.
  for (size_t i = 0; i < fields.size(); ++i) {
    readList_.push_back(fields[i].get());
    reader->columns.push_back(i);
  }
  if (!noHeader_) {
    if (!CheckHeaderRow(*reader)) return Failure();
    // Marks row 1 as consumed, so the data starts at row 2; with no header it starts at row 1.
    // This has to precede readHeader, whose messages describe cells of the current row.
    reader->row = 1;
    if (matchFields_ && !readHeader(*reader)) return Failure();
  }
  CreateOutput();
  return readRows(*reader);
}

bool SheetComponent::selectSheet(uint64_t& index) {
  const uint64_t count = SheetCount();
  if (!sheetName_.empty()) {
    // The count stands for "not found", since no sheet has that index. A given name overrides the
    // index option, and the first sheet with exactly that name is taken.
    index = count;
    for (uint64_t i = 0; i < count && index == count; ++i)
      if (SheetName(i) == sheetName_) index = i;
    if (index == count) {
      g_Logger->Log(FAIL, "Error reading sheet (name: '%s').", sheetName_.c_str());
      return false;
    }
  }
  if (index >= count) {
    g_Logger->Log(FAIL, "Error reading sheet (index: %lu).", static_cast<unsigned long>(index));
    return false;
  }
  return true;
}

namespace {

// "Header names read: 'a', 'b'; the header ends at cell 'C1' (empty cell).":
// the names (the first 32 of them) and the cell at zero-based `end` of the
// header row that is no name.
std::string HeaderEnd(const std::vector<std::string>& names, uint64_t end,
                      const SheetReader& reader) {
  constexpr size_t kListed = 32;
  std::string text = "Header names read: ";
  if (names.empty()) text += "none";
  for (size_t i = 0; i < names.size() && i < kListed; ++i)
    text += (i > 0 ? ", " : "") + LogQuote(names[i]);
  if (names.size() > kListed) text += ", ... (" + std::to_string(names.size()) + " names)";
  // `end` is zero-based while CellName counts from one: after two names `end` is 2 and the cell is
  // C1.
  return text + "; the header ends at cell '" + CellName(end + 1, 1) + "' (" +
         reader.DescribeCellAt(end) + ").";
}

}  // namespace

// Names are taken from column A on without a gap, so a name's index in `names` is also its sheet
// column. Both lists are then rebuilt in definition order, without the fields that match no name.
// Of equal header names the leftmost is used.
bool SheetComponent::readHeader(SheetReader& reader) {
  std::vector<std::string> names;
  const char* text = nullptr;
  uint64_t end = 0;
  while (reader.HeaderName(end, text)) {
    names.push_back(NormalizeName(text));
    ++end;
  }
  readList_.clear();
  reader.columns.clear();
  for (auto& field : fields) {
    uint64_t p = 0;
    while (p < names.size() && names[p] != field->name) ++p;
    if (p < names.size()) {
      readList_.push_back(field.get());
      reader.columns.push_back(p);
    } else if (field->nullable) {
      unsigned long size = 0;
      // Set once for all records: the field stays off readList_, so readRows reads nothing into
      // it.
      field->Null(size, false);
      g_Logger->Log(WARNING, "Field '%s' is in no header cell and is NULL in every record. %s",
                    field->GetFullName({}).c_str(), HeaderEnd(names, end, reader).c_str());
    } else {
      g_Logger->Log(FAIL, "Can't assign null value to non-nullable field: '%s'. %s",
                    field->GetFullName({}).c_str(), HeaderEnd(names, end, reader).c_str());
      return false;
    }
  }
  return true;
}

int SheetComponent::readRows(SheetReader& reader) {
  uint64_t blank = 0;  // the blank row that ended the data, 0 at the sheet's end
  while (reader.HasRow(reader.row + 1)) {
    const uint64_t row = reader.row + 1;
    if (reader.IsBlankRow(row)) {
      blank = row;
      break;
    }
    reader.row = row;
    // The position is kept in the reader because column() and DescribeCell use it: after a failed
    // Read it still points to the cell that the message describes.
    for (reader.position = 0; reader.position < readList_.size(); ++reader.position) {
      TypeTraits& field = *readList_[reader.position];
      if (!field.Read(reader)) {
        g_Logger->Log(FAIL,
                      "Field reading failed: '%s' (record no. %lu), cell '%s' is not '%s' (%s).",
                      field.GetFullName({}).c_str(), records + 1,
                      CellName(reader.columns[reader.position] + 1, row).c_str(),
                      field.GetTypeDesc().c_str(), reader.DescribeCell().c_str());
        return Failure();
      }
    }
    if (!WriteRecord(*output, records + 1)) return Failure();
    ++records;
    stats->Tick();
  }
  // HasRow can also return false because the sheet is malformed, so the end of the loop alone does
  // not mean success.
  if (!reader.Intact()) {
    g_Logger->Log(FAIL, "Error reading input file.");
    return Failure();
  }
  if (blank != 0) {
    // Has to follow the record loop, as no row can be read afterwards. With row 4 blank and a
    // value in row 7 it returns 7; 0 means that no value was left unread, and there is no warning.
    if (const uint64_t last = reader.LastRowWithValue(blank))
      g_Logger->Log(WARNING,
                    "Row %lu has no value in the columns read and ends the data; the rows after "
                    "it, up to the sheet's last row %lu, are not read.",
                    static_cast<unsigned long>(blank), static_cast<unsigned long>(last));
  }
  return Succeed();
}

}  // namespace kiv
