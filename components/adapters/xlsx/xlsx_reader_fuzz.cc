// Fuzz target: the XLSX reader (the zip package, the workbook and shared
// strings parts, one worksheet streamed row by row) and the XLSX slots of
// the field types. The input is a workbook file. Each worksheet's rows are
// read after the header row as kiv_read_xlsx reads them, field i from column
// i, until a blank row, a field that cannot take its cell (described as the
// failure message describes it), or a fault. The
// records read are written with the XLSX writer; that workbook reads back to
// the same records.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/runtime/io/file_output.h"
#include "common/runtime/io/memory_input.h"
#include "testing/fuzz_fields.h"
#include "testing/memory_file.h"
#include "components/adapters/xlsx/xlsx_reader.h"
#include "components/adapters/xlsx/xlsx_workbook.h"
#include "components/adapters/xlsx/xlsx_writer.h"

namespace {

using namespace kiv;
using fuzz::Check;

constexpr size_t kMaxInput = 65536;
constexpr size_t kMaxSheets = 4;
constexpr uint64_t kMaxRows = 64;

// Types whose values the writer's numbers carry exactly (no 64-bit integers,
// no doubles of 17 digits).
TypeTraitsCollection& Fields() {
  static TypeTraitsCollection fields = fuzz::Define(
      "i int null\nuc uchar null\ns string null\nfs string(3) null\nu ustring null\n"
      "f float null\nm decimal(10,2) null\nd date null\ndt datetime null\nt time null\n",
      &TypeTraits::IsXlsxSupported);
  return fields;
}

struct MemoryFile {
  MemoryFile() : fd(memfd_create("xlsx", 0)) { Check(fd >= 0); }
  ~MemoryFile() { close(fd); }
  std::string Path() const { return "/proc/self/fd/" + std::to_string(fd); }
  int fd;
};

// The held values in the binary record stream, one record.
std::string RecordBytes() {
  testing::MemoryFile file;
  {
    BufferedFileOutput out(file.get(), false);
    for (const auto& field : Fields()) field->Write(out);
  }
  return file.str();
}

bool AllNull() {
  for (const auto& field : Fields())
    if (!field->IsNull()) return false;
  return true;
}

// The records of one worksheet (after its header row). `complete` tells
// whether the rows ended at a blank row or the sheet's end rather than at a
// field or a fault.
std::vector<std::string> ReadSheet(XlsxSheet& sheet, bool date1904, bool& complete,
                                   bool& allNullSeen) {
  XlsxReader reader(sheet, date1904);
  TypeTraitsCollection& fields = Fields();
  for (size_t i = 0; i < fields.size(); ++i) reader.columns.push_back(i);
  std::vector<std::string> records;
  complete = false;
  if (!reader.HasRow(1)) return records;
  reader.row = 1;
  for (uint64_t column = 0; column < fields.size(); ++column) {
    const char* name = nullptr;
    if (reader.HeaderName(column, name)) Check(name != nullptr);
  }
  while (records.size() < kMaxRows && reader.HasRow(reader.row + 1)) {
    if (reader.IsBlankRow(reader.row + 1)) break;
    ++reader.row;
    for (reader.position = 0; reader.position < fields.size(); ++reader.position) {
      if (!fields[reader.position]->Read(reader)) {
        // The failure message's view of the cell: never empty, never cut
        // past its bound (kind, 32 bytes of text escaped at most 4 times).
        const std::string description = reader.DescribeCell();
        Check(!description.empty() && description.size() <= 32 + 32 * 4 + 8);
        return records;
      }
    }
    allNullSeen = allNullSeen || AllNull();
    records.push_back(RecordBytes());
  }
  complete = reader.Intact() && records.size() < kMaxRows;
  // After a blank row, the last row with a value lies beyond it.
  if (complete && reader.HasRow(reader.row + 1)) {
    const uint64_t last = reader.LastRowWithValue(reader.row + 1);
    Check(last == 0 || last > reader.row + 1);
  }
  return records;
}

// Reads every worksheet of the workbook at `path` (up to kMaxSheets).
// False when the workbook does not open.
bool ReadWorkbook(const std::string& path, std::vector<std::vector<std::string>>& sheets,
                  std::vector<char>& complete, bool& allNullSeen) {
  XlsxWorkbook workbook;
  if (!workbook.Open(path)) return false;
  for (size_t i = 0; i < workbook.Sheets().size() && i < kMaxSheets; ++i) {
    if (!workbook.Sheets()[i].worksheet) continue;
    std::unique_ptr<XlsxSheet> sheet = workbook.OpenSheet(i);
    if (!sheet) continue;
    bool done = false;
    sheets.push_back(ReadSheet(*sheet, workbook.Date1904(), done, allNullSeen));
    complete.push_back(done ? 1 : 0);
  }
  return true;
}

// Writes the records (held again by reading their bytes) as one worksheet
// with a header row; false when the writer refuses a value.
bool WriteSheet(const std::vector<std::string>& records, const std::string& path) {
  TypeTraitsCollection& fields = Fields();
  XlsxWriter writer(false);
  if (writer.Open(path) != LXW_NO_ERROR) return false;
  writer.SetColumnFormats(fields, {});
  std::vector<std::string> header;
  for (const auto& field : fields) header.push_back(field->name);
  if (!writer.WriteHeader(header)) return false;
  for (const std::string& record : records) {
    std::unique_ptr<IMemoryInput> input = IMemoryInput::Create(false, record.data(), record.size());
    for (const auto& field : fields) {
      unsigned long size = 0;
      bool isNull = false;
      Check(field->Read(*input, size, isNull) == 0);
      if (!field->Write(writer)) return false;
    }
    writer.NextRow();
  }
  return writer.Close() == LXW_NO_ERROR;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fields();
  if (size == 0 || size > kMaxInput) return 0;
  MemoryFile input;
  Check(write(input.fd, data, size) == static_cast<ssize_t>(size));
  std::vector<std::vector<std::string>> sheets;
  std::vector<char> complete;
  bool allNullSeen = false;
  if (!ReadWorkbook(input.Path(), sheets, complete, allNullSeen)) return 0;
  // An all-NULL record writes a blank row, which ends the rows read back.
  if (allNullSeen) return 0;
  for (size_t i = 0; i < sheets.size(); ++i) {
    if (sheets[i].empty()) continue;
    MemoryFile output;
    if (!WriteSheet(sheets[i], output.Path())) continue;
    std::vector<std::vector<std::string>> again;
    std::vector<char> againComplete;
    bool againAllNull = false;
    Check(ReadWorkbook(output.Path(), again, againComplete, againAllNull));
    Check(again.size() == 1 && again[0] == sheets[i]);
  }
  return 0;
}
