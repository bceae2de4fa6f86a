// Fuzz target: the Teradata FastExport reader. The input is indicator
// records for the fields below. Every record either reads or fails with a
// message; a record read whose values the FastLoad form can carry is written
// (length word, indicators, fields), and those bytes read back, taking all
// of them, to values that write the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/runtime/io/memory_input.h"
#include "components/skeleton/bulk_formats.h"
#include "components/skeleton/reader_fuzz.h"

namespace {

using namespace kiv;

TypeTraitsCollection& Fields() {
  static TypeTraitsCollection fields = fuzz::PrepareFields(
      "fastexport_reader_fuzz",
      "a int null\nb decimal(9,2) null\nc date null\nd datetime null\n"
      "e timestamp(\"%Y-%m-%d %H:%M:%E3S\") null\nf string null\ng double null\n"
      "h ushort null\ni short\nj decimal(38,4) null\nk string(3) null\nl long null\n",
      &TypeTraits::IsTeradataSupported);
  return fields;
}

// The record in the FastLoad form; empty when a value cannot be carried.
std::string FastLoadRecord(TypeTraitsCollection& fields) {
  std::vector<unsigned char> indicators((fields.size() - 1) / 8 + 1);
  unsigned long length = indicators.size();
  for (size_t i = 0; i < fields.size(); ++i) {
    bool isNull = false;
    length += fields[i]->GetTeradataWriteSize(isNull);
    if (isNull) indicators[i / 8] |= static_cast<unsigned char>(0x80u >> (i % 8));
    if (!fields[i]->IsTeradataWritable() || (isNull && !fields[i]->nullable)) return {};
  }
  if (length > 65535) return {};
  return testing::Written([&](BufferedFileOutput& out) {
    out.Put(static_cast<uint16_t>(length));
    out.Write(indicators.data(), indicators.size());
    for (auto& field : fields) field->WriteTeradata(out);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TypeTraitsCollection& fields = Fields();
  static std::vector<unsigned char> indicators((fields.size() - 1) / 8 + 1);
  std::unique_ptr<IMemoryInput> input = IMemoryInput::Create(false, data, size);
  for (unsigned long recordNo = 1;; ++recordNo) {
    BulkReadFailure failure;
    const int status = ReadFastExportRecord(*input, fields, indicators, recordNo, failure);
    if (status == 1) return 0;
    if (status != 0) {
      fuzz::Check(status == 2 && (failure.field != nullptr || !failure.message.empty()));
      return 0;
    }
    if (!fuzz::HeldRecord(fields)) return 0;
    const std::string record = FastLoadRecord(fields);
    if (record.empty()) continue;
    // The text forms parse more than they write (a timestamp's extra
    // fraction digits): what was written reads back and writes the same.
    std::unique_ptr<IMemoryInput> again = IMemoryInput::Create(false, record.data(), record.size());
    fuzz::Check(ReadFastExportRecord(*again, fields, indicators, recordNo, failure) == 0);
    fuzz::Check(again->GetPosition() == record.size());
    fuzz::Check(FastLoadRecord(fields) == record);
  }
}
