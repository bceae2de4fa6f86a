// Fuzz target: the BER reader. The first byte chooses the mode.
// Primitives: identifier and length pairs are read until the input ends; a
// definite length never exceeds what the input still holds, and each pair
// encoded again reads back the same. Records: BER elements read into a struct
// of every field type that has a BER form (the record loop of
// format_records), over an input whose end is known or not; a record either
// holds values that dump to the size reported, or leaves its problem in the
// read context, and reading stops there.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/runtime/io/asn1_reader.h"
#include "common/runtime/io/memory_input.h"
#include "testing/fuzz_fields.h"
#include "common/types/classes/read_context.h"

namespace {

using namespace kiv;
using fuzz::Check;

constexpr size_t kMaxInput = 16384;
constexpr int kMaxRecords = 64;

// One struct of every field type with a BER form.
TypeTraitsCollection& Record() {
  static TypeTraitsCollection fields = fuzz::Define(
      "rec struct\n"
      "  id int asn1:tag=\"0\"\n"
      "  small short asn1:tag=\"1\"\n"
      "  neg long asn1:tag=\"2\"\n"
      "  u uchar asn1:tag=\"3\"\n"
      "  name string asn1:tag=\"4\"\n"
      "  code string(3) null asn1:tag=\"5\"\n"
      "  opt int null asn1:tag=\"6\"\n"
      "  big uint128 null asn1:tag=\"7\"\n"
      "  inner struct null asn1:tag=\"8\"\n"
      "    x ushort asn1:tag=\"0\"\n"
      "    y string null asn1:tag=\"1\"\n"
      "  list vector null asn1:tag=\"9\"\n"
      "    int asn1:tag=\"0\"\n"
      "  choice struct null asn1:choice asn1:tag=\"10\"\n"
      "    n int null asn1:tag=\"0\"\n"
      "    t string null asn1:tag=\"1\"\n"
      "  choices vector null asn1:tag=\"11\"\n"
      "    struct asn1:choice\n"
      "      n int null asn1:tag=\"0\"\n"
      "      t string null asn1:tag=\"1\"\n"
      "  wide int128 null asn1:tag=\"12\"\n"
      "  text string null asn1:tag=\"13\"\n"
      "  count ulong null asn1:tag=\"14\"\n",
      &TypeTraits::IsAsn1Supported);
  return fields;
}

// The BER identifier and length in their shortest forms (a universal
// primitive tag 0 as "00 00", the way the reader reads a leading 0 byte).
std::string Encode(const Asn1Identifier& id, const std::optional<unsigned long>& length) {
  std::string out;
  const char first = static_cast<char>((id.tagClass << 6) | (id.constructed ? 0x20 : 0));
  if (id.tag < 31) {
    out.push_back(static_cast<char>(first | id.tag));
    if (out[0] == 0) out.push_back(0);
  } else {
    out.push_back(static_cast<char>(first | 0x1F));
    char groups[10];
    int n = 0;
    for (uint64_t t = id.tag; t != 0; t >>= 7) groups[n++] = static_cast<char>(t & 0x7F);
    while (n > 0) {
      --n;
      out.push_back(static_cast<char>(groups[n] | (n > 0 ? 0x80 : 0)));
    }
  }
  if (!length) {
    out.push_back(static_cast<char>(0x80));
  } else if (*length < 0x80) {
    out.push_back(static_cast<char>(*length));
  } else {
    int n = 0;
    while (n < 8 && (*length >> (8 * n)) != 0) ++n;
    out.push_back(static_cast<char>(0x80 | n));
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<char>(*length >> (8 * i)));
  }
  return out;
}

void Primitives(const uint8_t* data, size_t size) {
  MemoryInput input(false, data, size);
  Asn1Reader reader(input);
  for (;;) {
    Asn1Identifier id;
    const int status = reader.ReadIdentifier(id);
    if (status != 0) {
      Check(status == 1 || status == 2);
      return;
    }
    std::optional<unsigned long> length;
    if (reader.ReadLength(length) != 0) return;
    if (length) Check(*length <= reader.Remaining());

    const std::string encoded = Encode(id, length);
    MemoryInput again(false, encoded.data(), encoded.size());
    Asn1Reader decoder(again, Asn1Reader::kNoLimit);
    Asn1Identifier id2;
    std::optional<unsigned long> length2;
    Check(decoder.ReadIdentifier(id2) == 0 && decoder.ReadLength(length2) == 0);
    Check(id2.tagClass == id.tagClass && id2.tag == id.tag && id2.constructed == id.constructed);
    Check(length2 == length);
    Check(decoder.GetPosition() == encoded.size());
  }
}

void Records(const uint8_t* data, size_t size, bool endKnown) {
  TypeTraits& record = *Record()[0];
  MemoryInput input(false, data, size);
  Asn1Reader reader(input, endKnown ? size : Asn1Reader::kNoLimit);
  uint64_t records = 0;
  ReadContext ctx(records);
  for (; records < kMaxRecords; ++records) {
    Asn1Identifier id;
    const int r = reader.ReadIdentifier(id);
    if (r == 1) return;
    if (r != 0) return;
    ctx.status = 0;
    ctx.path.clear();
    unsigned long valueSize = 0;
    bool isNull = true;
    record.ReadAsn1(reader, valueSize, isNull, ctx);
    if (ctx.status != 0) {
      Check(ctx.status == 2);
      return;
    }
    Check(!isNull && !record.IsNull());
    std::string bytes;
    fuzz::AppendHeldValue(record, valueSize, bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Record();
  if (size == 0 || size > kMaxInput) return 0;
  switch (data[0] % 3) {
    case 0:
      Primitives(data + 1, size - 1);
      break;
    case 1:
      Records(data + 1, size - 1, true);
      break;
    default:
      Records(data + 1, size - 1, false);
      break;
  }
  return 0;
}
