// Fuzz target: the text and binary record readers. The first byte chooses the
// form; the rest are records of the fields of fuzz_fields.h. Every value read
// dumps to the size reported and compares equal to itself.
#include <cstddef>
#include <cstdint>

#include "common/runtime/io/memory_input.h"
#include "testing/fuzz_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kiv;
  TypeTraitsCollection& fields = fuzz::Fields();
  if (size == 0) return 0;
  const bool text = (data[0] & 1) != 0;
  std::unique_ptr<IMemoryInput> input = IMemoryInput::Create(false, data + 1, size - 1);
  for (int record = 0; record < 64; ++record) {
    for (auto& field : fields) {
      unsigned long valueSize = 0;
      bool isNull = false;
      const int status =
          text ? field->Parse(*input, valueSize, isNull) : field->Read(*input, valueSize, isNull);
      if (status != 0) return 0;
      fuzz::CheckHeldValue(*field, valueSize, isNull);
    }
  }
  return 0;
}
