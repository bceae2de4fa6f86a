// Dispatch over the field-type classes and the shared field helpers.
#include <string_view>

#include "common/types/classes/date_time_type_traits.h"
#include "common/types/classes/date_type_traits.h"
#include "common/types/classes/decimal_type_traits.h"
#include "common/types/classes/floating_type_traits.h"
#include "common/types/classes/integral_type_traits.h"
#include "common/types/classes/string_type_traits.h"
#include "common/types/classes/struct_type_traits.h"
#include "common/types/classes/time_type_traits.h"
#include "common/types/classes/timestamp_type_traits.h"
#include "common/types/classes/ustring_type_traits.h"
#include "common/types/classes/vector_type_traits.h"
#include "tools/definitions/lib/field_description.h"

namespace kiv {
namespace {

// The fold over || stops at the first match: the comma expression calls Visit and then yields
// true, so later classes are not tried. A field that matches no class gets no visit and no error.
template <typename... Classes>
void dispatchAs(TypeTraits& field, TypeDispatcher& dispatcher) {
  // The first class the field is an instance of gets the visit.
  (void)((dynamic_cast<Classes*>(&field) != nullptr &&
          (dispatcher.Visit(*dynamic_cast<Classes*>(&field)), true)) ||
         ...);
}

}  // namespace

// The list has 26 classes for the 25 type keywords, because "string" stands for both the fixed and
// the variable class. dynamic_cast also accepts derived classes, so if one listed class derived
// from another, the derived one would have to come first to get its own visit.
void Dispatch(TypeTraits& field, TypeDispatcher& dispatcher) {
  dispatchAs<
      IntegralTypeTraits<signed char>, IntegralTypeTraits<unsigned char>, IntegralTypeTraits<short>,
      IntegralTypeTraits<unsigned short>, IntegralTypeTraits<int>, IntegralTypeTraits<unsigned int>,
      IntegralTypeTraits<long>, IntegralTypeTraits<unsigned long>, IntegralTypeTraits<__int128>,
      IntegralTypeTraits<unsigned __int128>, FloatingPointTypeTraits<float>,
      FloatingPointTypeTraits<double>, DateType, DateTimeType, TimeStampType, TimeStampOffsetType,
      TimeType, TimeNanoType, IntervalType, IntervalNanoType, DecimalType, FixedStringTypeTraits,
      VariableStringTypeTraits, UnicodeStringTypeTraits, StructTypeTraits, VectorTypeTraits>(
      field, dispatcher);
}

void PrepareFields(TypeTraitsCollection& fields) {
  for (auto& field : fields) field->Prepare();
}

// Compares the whole text exactly, so "Long" and the empty string are both rejected.
bool IsTypeKeyword(const std::string& type) {
  // The views point at string literals, so the table needs no allocation and stays valid for the
  // whole run.
  static constexpr std::string_view kKeywords[] = {
      "char",     "uchar",     "short",        "ushort", "int",     "uint",     "long",
      "ulong",    "int128",    "uint128",      "float",  "double",  "decimal",  "date",
      "datetime", "timestamp", "timestamp_tz", "time",   "time_ns", "interval", "interval_ns",
      "string",   "ustring",   "struct",       "vector"};
  for (std::string_view k : kKeywords)
    if (k == type) return true;
  return false;
}

}  // namespace kiv
