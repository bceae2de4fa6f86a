// kiv::DecimalGenerator: random unscaled values of a decimal(p, s) field,
// uniform over 1 - 10^p .. 10^p - 1 by default. "values" elements and the
// "min" and "max" of "range" are decimal texts (JSON strings) read as the
// field reads its own text (precision, scale and separators of the field);
// texts that do not read, values outside the domain and ranges with a
// missing end are dropped. Writes the 16-byte unscaled __int128.
// The field type must outlive the generator (it owns it); otherwise as
// kiv::Generator.
#pragma once

#include <string>
#include <string_view>

#include "common/generators/integral_generator.h"
#include "common/runtime/values/decimal.h"
#include "common/types/classes/decimal_type_traits.h"

namespace kiv {

template <typename S, typename Field>
class DecimalGenerator : public IntegralGenerator<S> {
 public:
  using Wide = typename IntegralGenerator<S>::Wide;

  DecimalGenerator(bool nullable, const Field& field)
      : IntegralGenerator<S>(nullable, -Limit(field), Limit(field), -Limit(field), Limit(field)),
        _field(&field) {}

  void Setup(const rapidjson::Value& spec) override {
    if (!spec.IsObject()) return;
    std::string text;
    this->SetupLists(spec, false, [this, &text](const rapidjson::Value& v, Wide& out) {
      S unscaled;
      if (!internal::SpecText(v, text) ||
          !__detail::ParseDecimalText(std::string_view(text), _field->precision, _field->scale,
                                      unscaled, _field->decimalSeparator,
                                      _field->thousandsSeparator))
        return false;
      out = unscaled;
      return true;
    });
  }

 private:
  // 10^p - 1; a precision above 38 counts as 38.
  static S Limit(const Field& field) {
    const unsigned p = field.precision < 38 ? field.precision : 38;
    return decimalPow10[p] - 1;
  }

  const Field* _field;
};

using DecimalFieldGenerator = DecimalGenerator<__int128, DecimalTypeTraits<__int128, long, decimal>>;

}  // namespace kiv
