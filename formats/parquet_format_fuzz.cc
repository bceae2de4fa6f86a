// Fuzz target: the Thrift compact decoding of the Parquet footer and page
// header. The first byte chooses the struct; the rest is its encoding. A
// struct decoded is encoded again, and that encoding decodes and encodes to
// itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "testing/fuzz_fields.h"
#include "formats/parquet_format.h"

namespace {

using namespace kiv;

template <typename Struct>
void CheckRoundTrip(const uint8_t* data, size_t size) {
  Struct first;
  thrift::CompactReader in(data, size);
  if (!parquet::Decode(in, first)) return;
  fuzz::Check(in.ok() && in.Position() <= size);
  std::string encoded;
  parquet::Encode(first, encoded);
  Struct second;
  thrift::CompactReader again(encoded.data(), encoded.size());
  fuzz::Check(parquet::Decode(again, second) && again.Position() == encoded.size());
  std::string reencoded;
  parquet::Encode(second, reencoded);
  fuzz::Check(reencoded == encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1)
    CheckRoundTrip<parquet::PageHeader>(data + 1, size - 1);
  else
    CheckRoundTrip<parquet::FileMetaData>(data + 1, size - 1);
  return 0;
}
