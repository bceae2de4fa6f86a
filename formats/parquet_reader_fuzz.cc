// Fuzz target: the Parquet reader. The input is a Parquet file for the
// fields below (column i is field i). Opening either succeeds or fails with
// a message; then every value either reads, held as its size says, or fails
// (a failed reader keeps its message).
#include <cstddef>
#include <cstdint>

#include "components/skeleton/reader_fuzz.h"
#include "formats/parquet_reader.h"

namespace {

using namespace kiv;

// Records read per input at most: a few bytes of levels can declare
// billions of NULLs.
constexpr uint64_t kMaxRecords = 4096;

TypeTraitsCollection& Fields() {
  static TypeTraitsCollection fields = fuzz::PrepareFields(
      "parquet_reader_fuzz",
      "c char\nuc uchar null\ns short null\nus ushort\ni int\nui uint null\nl long null\n"
      "ul ulong\nflag int128 parquet:bool null\nyes short parquet:bool\nf float null\n"
      "d double\nsmall decimal(10,2) null\nbig decimal(30,4)\nday date null\n"
      "moment datetime\nts timestamp(\"%Y-%m-%d %H:%M:%E9S\") null\n"
      "tz timestamp_tz(\"%Y-%m-%d %H:%M:%E9S%Ez\")\nt time null\ntn time_ns\n"
      "code string(4) null\ntext string null\n",
      &TypeTraits::IsParquetSupported);
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TypeTraitsCollection& fields = Fields();
  ParquetFileReader reader;
  if (auto error = reader.Open(fuzz::AsFile("parquet_reader_fuzz", data, size))) {
    fuzz::Check(!error->empty() && !reader.ok);
    return 0;
  }
  // A file of other columns is refused by the caller, which names them.
  if (reader.ColumnCount() != fields.size()) return 0;
  for (unsigned long i = 0; i < fields.size(); ++i)
    if (!fields[i]->CheckParquetColumnType(reader, i)) return 0;
  for (uint64_t record = 0; record < reader.RowCount() && record < kMaxRecords; ++record) {
    for (auto& field : fields) {
      unsigned long valueSize = 0;
      bool isNull = false;
      if (!field->Read(reader, valueSize, isNull)) {
        // A value the field cannot hold is reported by the caller.
        fuzz::Check(reader.ok || !reader.Error().empty());
        return 0;
      }
      fuzz::CheckHeldValue(*field, valueSize, isNull);
    }
  }
  return 0;
}
