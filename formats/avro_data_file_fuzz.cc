// Fuzz target: the Avro container reader. The input is a container file for
// the fields below. Opening either succeeds or fails with a message; so does
// every record. A record read is encoded again by the writer and decodes to
// the same held values, taking its whole datum.
#include <cstddef>
#include <cstdint>

#include "common/types/classes/names.h"
#include "components/skeleton/reader_fuzz.h"
#include "formats/avro_data_file.h"

namespace {

using namespace kiv;

TypeTraitsCollection& Fields() {
  static TypeTraitsCollection fields = fuzz::PrepareFields(
      "avro_data_file_fuzz",
      "c char\nuc uchar null\ns short\nus ushort null\ni int\nui uint null\nl long\n"
      "ul ulong null\nh int128\nuh uint128 null\nf float\nd double null\n"
      "small decimal(10,2)\nbig decimal(30,4) null\nday date\nmoment datetime null\n"
      "ts timestamp(\"%Y-%m-%d %H:%M:%E6S\")\ntz timestamp_tz(\"%Y-%m-%d %H:%M:%E6S%Ez\") null\n"
      "t time\ntn time_ns null\ncode string(4)\ntext string null\n"
      "customer struct null\n  name string\n  zip int null\n"
      "tags vector\n  string null\n"
      "lines vector null\n  struct\n    sku string(3)\n    qty int null\n",
      &TypeTraits::IsAvroSupported);
  return fields;
}

// Reads the fields from `reader`; false when a read failed.
bool ReadRecord(TypeTraitsCollection& fields, AvroDataFileReader& reader) {
  for (auto& field : fields) {
    unsigned long size = 0;
    bool isNull = false;
    if (!field->Read(reader, size, isNull)) return false;
    fuzz::CheckHeldValue(*field, size, isNull);
  }
  return true;
}

void CheckRoundTrip(TypeTraitsCollection& fields) {
  AvroDataFileWriter writer;
  for (auto& field : fields) field->Write(writer);
  if (!writer.ok) return;  // a value the Avro type cannot carry
  const auto held = fuzz::HeldRecord(fields);
  if (!held) return;
  AvroDataFileReader again;
  again.SetDatum(writer.Datum().data(), writer.Datum().size());
  fuzz::Check(ReadRecord(fields, again) && !again.EndRecord());
  fuzz::Check(fuzz::HeldRecord(fields) == held);
}

}  // namespace

// avro-c's schema parser loses what it had built when it refuses a schema
// (a damaged header's, e.g. two named types of one name).
extern "C" const char* __lsan_default_suppressions() { return "leak:libavro.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TypeTraitsCollection& fields = Fields();
  static const std::string schema = ToAvroScheme(fields);
  const std::string& path = fuzz::AsFile("avro_data_file_fuzz", data, size);
  AvroDataFileReader reader;
  if (auto error = reader.Open(path, schema)) {
    fuzz::Check(!error->empty() && *error == reader.Error());
    return 0;
  }
  for (;;) {
    const int status = reader.NextRecord();
    if (status == 1) return 0;
    if (status != 0) {
      fuzz::Check(status == 2 && !reader.ok && !reader.Error().empty());
      return 0;
    }
    // A failed field read is reported by the caller with the field's name.
    if (!ReadRecord(fields, reader) || reader.EndRecord()) return 0;
    CheckRoundTrip(fields);
  }
}
