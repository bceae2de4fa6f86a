// Fuzz target: the PostgreSQL binary COPY reader. The input is a COPY file
// for the fields below. The header and every tuple either read or fail with
// a message; a tuple read is written again in the COPY form and reads back
// to the same held values, taking exactly the bytes written.
#include <cstddef>
#include <cstdint>

#include "common/runtime/io/memory_input.h"
#include "components/skeleton/bulk_formats.h"
#include "components/skeleton/reader_fuzz.h"

namespace {

using namespace kiv;

TypeTraitsCollection& Fields() {
  static TypeTraitsCollection fields = fuzz::PrepareFields(
      "pg_copy_reader_fuzz",
      "a int null\nb short\nc long null\nd uchar null\ne string null\nf string(3) null\n"
      "g decimal(10,2) pg:money null\nh decimal(38,4) null\ni double null\nj float null\n"
      "k date null\nl datetime null\nm timestamp null\n",
      &TypeTraits::IsPostgreSupported);
  return fields;
}

bool Writable(const TypeTraitsCollection& fields) {
  for (const auto& field : fields)
    if (!field->IsPostgreWritable()) return false;
  return true;
}

void CheckRoundTrip(TypeTraitsCollection& fields, const std::string& held) {
  const std::string copy = testing::Written([&](BufferedFileOutput& out) {
    for (auto& field : fields) field->WritePostgre(out);
  });
  std::unique_ptr<IMemoryInput> again = IMemoryInput::Create(false, copy.data(), copy.size());
  for (auto& field : fields) fuzz::Check(field->ReadPostgre(*again) == 0);
  fuzz::Check(again->GetPosition() == copy.size());
  fuzz::Check(fuzz::HeldRecord(fields) == held);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TypeTraitsCollection& fields = Fields();
  std::unique_ptr<IMemoryInput> input = IMemoryInput::Create(false, data, size);
  BulkReadFailure failure;
  if (!ReadPgCopyHeader(*input, failure)) {
    fuzz::Check(failure.field == nullptr && !failure.message.empty());
    return 0;
  }
  for (unsigned long recordNo = 1;; ++recordNo) {
    failure = BulkReadFailure();
    const int status = ReadPgCopyTuple(*input, fields, recordNo, failure);
    if (status == 1) return 0;
    if (status != 0) {
      fuzz::Check(status == 2 && (failure.field != nullptr || !failure.message.empty()));
      return 0;
    }
    const auto held = fuzz::HeldRecord(fields);
    if (!held) return 0;
    if (Writable(fields)) CheckRoundTrip(fields, *held);
  }
}
