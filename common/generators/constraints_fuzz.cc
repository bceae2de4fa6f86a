// Fuzz target: the generator constraints reader. The input is a constraints
// document; each member configures the generator of the field it names, and
// every generated value dumps to the size reported and compares equal to
// itself.
#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>

#include "common/definitions/definitions.h"
#include "testing/fuzz_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kiv;
  TypeTraitsCollection& fields = fuzz::Fields();
  rapidjson::Document document;
  document.Parse<rapidjson::kParseIterativeFlag>(reinterpret_cast<const char*>(data), size);
  if (document.HasParseError() || !document.IsObject()) return 0;
  // Vectors of up to 10^9 elements are allowed; their memory is not what is
  // tested here.
  for (auto it = document.MemberBegin(); it != document.MemberEnd(); ++it) {
    if (!it->value.IsObject()) continue;
    for (const char* bound : {"min-elements", "max-elements"})
      if (it->value.HasMember(bound) && it->value[bound].IsNumber() &&
          !(it->value[bound].GetDouble() <= 1000))
        return 0;
  }
  for (auto it = document.MemberBegin(); it != document.MemberEnd(); ++it) {
    const std::string name(it->name.GetString(), it->name.GetStringLength());
    if (TypeTraits* field = FindField(fields, name)) field->SetupGenerator(it->value);
  }
  for (int record = 0; record < 4; ++record) {
    for (auto& field : fields) {
      unsigned long valueSize = 0;
      bool isNull = false;
      field->Generate(valueSize, isNull);
      fuzz::CheckHeldValue(*field, valueSize, isNull);
    }
  }
  // Later inputs start from the default constraints.
  rapidjson::Document empty;
  empty.SetObject();
  for (auto& field : fields) field->SetupGenerator(empty);
  return 0;
}
